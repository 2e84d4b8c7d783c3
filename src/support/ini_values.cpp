#include "support/ini_values.h"

#include "support/error.h"
#include "support/field_splitter.h"
#include "support/program_info.h"
#include "support/registry.h"
#include "support/text.h"
#include "support/text_file.h"

#include <QFileInfo>

namespace {

// The last component of an ini file name; names written for Windows use "\" between folders.
QString lastComponent(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return name.mid(cut + 1);
}

QString withoutExtension(QString name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QString cacheKey(const QString& iniFile, const QString& section) {
    const QString stem = iniFile.isEmpty() ? support::programStem() : withoutExtension(lastComponent(iniFile));
    return QStringLiteral("Software\\Veltrano\\") + stem + QStringLiteral("\\Ini\\") + section;
}

bool isFile(const QString& path) {
    return QFileInfo(path).isFile();
}

// The ini file to read, or an empty text when there is none.
QString locateIniFile(const QString& iniFile) {
    const QString name = iniFile.isEmpty() ? support::programStem() + QStringLiteral(".ini") : iniFile;
    if (isFile(name))
        return name;
    const QString inSystem = directorio_windows() + u'/' + lastComponent(name);
    return isFile(inSystem) ? inSystem : QString();
}

bool isSectionHeader(const QString& line) {
    const QString trimmed = support::trimBlanks(line);
    return trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

// The text after the first "=" that stands outside double quotes; empty when there is none.
QString valueOf(const QString& line) {
    bool inside = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"')
            inside = !inside;
        else if (line[i] == u'=' && !inside)
            return line.mid(i + 1);
    }
    return {};
}

} // namespace

namespace {

// leo_ini's reading; the registry is written only when cache is set.
QString readIni(const QString& iniFile, const QString& section, const QString& key, bool cache) {
    const QString registryKey = cacheKey(iniFile, section);
    support::Registry registry = support::Registry::currentUser();
    const std::optional<support::RegistryValue> cached = registry.value(registryKey, key);
    if (!cached) {
        // An empty copy marks the value as known to the cache; the ini file is read until it fills.
        if (cache)
            registry.setValue(registryKey, key, QString());
    } else if (const auto* text = std::get_if<QString>(&*cached)) {
        if (!text->isEmpty())
            return *text;
    } else {
        support::raiseError(
            QStringLiteral("El valor \"%1\" de la clave \"%2\" del registro no es un texto").arg(key, registryKey));
    }
    const QString path = locateIniFile(iniFile);
    if (path.isEmpty())
        return {};
    support::TextLineReader lines(path);
    const QString value = support::iniValue(lines, section, key);
    if (cache && !value.isEmpty())
        registry.setValue(registryKey, key, value);
    return value;
}

} // namespace

QString leo_ini(const QString& iniFile, const QString& section, const QString& key) {
    return readIni(iniFile, section, key, true);
}

QString peekIni(const QString& iniFile, const QString& section, const QString& key) {
    return readIni(iniFile, section, key, false);
}

void grabo_ini(const QString& iniFile, const QString& section, const QString& key, const QString& value) {
    support::Registry::currentUser().setValue(cacheKey(iniFile, section), key, value);
}

namespace support {

QString iniValue(TextLineReader& lines, const QString& section, const QString& key) {
    const QString header = upperAscii(QStringLiteral("[") + section + u']');
    const QString wanted = upperAscii(key);
    QString line;
    // Lines of another length cannot be the header: most lines are passed over without a copy.
    bool inSection = false;
    while (!inSection && lines.next(line))
        inSection = line.size() == header.size() && upperAscii(line) == header;
    // A later section's keys belong to that section: the search ends at its header.
    while (inSection && lines.next(line) && !isSectionHeader(line)) {
        if (upperAscii(doy_campo(line, 1, u'=', 0, true)) == wanted)
            return valueOf(line);
    }
    if (!lines.detail().isEmpty())
        raiseError(lines.detail());
    return {};
}

} // namespace support
