#include "app/reference_tables.h"

#include "support/error.h"
#include "support/text.h"
#include "support/text_file.h"

#include <QDir>
#include <QFileInfo>

namespace app {

void ReferenceTables::Table::load(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return;
    // Read line by line, keeping only what a look-up can find: a file of any size costs memory
    // for its entries, not for its lines.
    support::TextLineReader lines(path);
    QHash<QString, QString> loaded;
    QString line;
    while (lines.next(line)) {
        // Nothing is trimmed: blanks around "=" belong to the code or the translation.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString code = support::upperAscii(QStringView(line).first(equals));
        if (!loaded.contains(code))
            loaded.insert(code, support::upperAscii(QStringView(line).sliced(equals + 1)));
    }
    if (!lines.detail().isEmpty())
        support::raiseError(lines.detail());
    byCode = std::move(loaded);
}

QString ReferenceTables::Table::lookUp(QStringView cod) const
{
    if (byCode.isEmpty())
        return cod.toString();
    const auto found = byCode.constFind(support::upperAscii(cod));
    if (found == byCode.constEnd() || found->isEmpty())
        return cod.toString();
    return *found;
}

void ReferenceTables::cargo_referencias()
{
    const QDir folder(m_folder);
    m_bultos.load(folder.filePath(QStringLiteral("ref_bultos.txt")));
    m_contenedores.load(folder.filePath(QStringLiteral("ref_cont.txt")));
    m_puertos.load(folder.filePath(QStringLiteral("ref_puertos.txt")));
}

QString ReferenceTables::doy_codigo_tipo_bulto(QStringView cod) const
{
    return m_bultos.lookUp(cod);
}

QString ReferenceTables::doy_codigo_tipo_contenedor(QStringView cod) const
{
    return m_contenedores.lookUp(cod);
}

QString ReferenceTables::doy_codigo_puerto(QStringView cod) const
{
    // Without a table the code itself is formed, with no copy in between.
    const QString translated = m_puertos.byCode.isEmpty() ? QString() : m_puertos.lookUp(cod);
    const QStringView port = m_puertos.byCode.isEmpty() ? cod : QStringView(translated);
    if (port.contains(u' '))
        return port.toString();
    QString formed;
    formed.reserve(6);
    formed.append(port.left(2));
    formed.append(u' ');
    if (port.size() > 2)
        formed.append(port.sliced(2, std::min<qsizetype>(3, port.size() - 2)));
    return formed;
}

QStringList ReferenceTables::paths() const
{
    const QDir folder(m_folder);
    return {folder.filePath(QStringLiteral("ref_bultos.txt")), folder.filePath(QStringLiteral("ref_cont.txt")),
            folder.filePath(QStringLiteral("ref_puertos.txt"))};
}

} // namespace app
