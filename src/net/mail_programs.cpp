/*
 * Finds the desktop's mail programs and its default mail program by the XDG base-directory,
 * desktop-entry and mime-apps rules, and turns a program's Exec line into an argument vector that
 * carries a link. fromEnvironment reads the folders from the environment. mailPrograms and
 * defaultMailProgram each scan the applications folders through scanEntries, reading every file
 * anew on each call and keeping no state between calls. commandForUrl splits the Exec value with
 * splitExec, then replaces its field codes.
 */
#include "net/mail_programs.h"

#include "support/text.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <map>
#include <utility>

namespace net {

namespace {

const QString kMailtoType = QStringLiteral("x-scheme-handler/mailto");

// An absolute folder from an environment value, or the fallback when it is unset, empty or
// relative (relative base folders are invalid and must be ignored).
QString baseFolder(const QProcessEnvironment& environment, const QString& name, const QString& fallback)
{
    const QString value = environment.value(name);
    // Example: a relative XDG_DATA_HOME such as "share" with HOME /home/u gives
    // /home/u/.local/share; with HOME empty as well the result is empty, and the callers below
    // skip an empty folder.
    return QDir::isAbsolutePath(value) ? value : fallback;
}

QStringList baseFolders(const QProcessEnvironment& environment, const QString& name, const QStringList& fallback)
{
    QStringList folders;
    // Example: "/opt/share::rel:/usr/share" gives /opt/share and /usr/share; when no absolute item
    // remains, the whole fallback list is used.
    for (const QString& folder : environment.value(name).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    }
    return folders.isEmpty() ? fallback : folders;
}

// A desktop-entry string with its escapes (\s \n \t \r \\) undone; any other backslash stays.
QString unescapeString(QStringView value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            text.append(c);
            continue;
        }
        // Each escape consumes two characters: "a\sb\q" gives "a b\q", the unknown "\q" kept
        // whole.
        switch (value[i + 1].unicode()) {
        case 's':
            text.append(QLatin1Char(' '));
            break;
        case 'n':
            text.append(QLatin1Char('\n'));
            break;
        case 't':
            text.append(QLatin1Char('\t'));
            break;
        case 'r':
            text.append(QLatin1Char('\r'));
            break;
        case '\\':
            text.append(QLatin1Char('\\'));
            break;
        default:
            text.append(c).append(value[i + 1]);
            break;
        }
        ++i;
    }
    return text;
}

// A list value: items end at ";" (an escaped "\;" belongs to the item), each unescaped.
QStringList splitList(QStringView value)
{
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // "\;" is undone here, before unescapeString, which does not know that escape.
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size() && value[i + 1] == QLatin1Char(';')) {
            item.append(QLatin1Char(';'));
            ++i;
        } else if (value[i] == QLatin1Char(';')) {
            items.append(unescapeString(item));
            item.clear();
        } else {
            item.append(value[i]);
        }
    }
    // Only empty text after the last ";" is dropped, so "a.desktop;b.desktop;" gives two items.
    if (!item.isEmpty())
        items.append(unescapeString(item));
    return items;
}

// The keys of one group of a key file ("[Desktop Entry]", "[Default Applications]"), as written;
// the first of a repeated key counts. Empty when the file cannot be read or has no such group.
std::map<QString, QString> readGroup(const QString& path, QLatin1StringView group)
{
    std::map<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    const QString text = QString::fromUtf8(file.readAll());
    bool inGroup = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A line opening with "[" ends the current group whatever follows; the group is entered
        // only when the trimmed line equals "[name]" exactly.
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line.trimmed() == QStringLiteral("[%1]").arg(group);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Localized keys such as "Name[es]" are stored under their own key, so only the plain key
        // is read by readEntry. Example: "Exec = thunderbird %u" gives key Exec and value
        // "thunderbird %u".
        if (!inGroup || line.startsWith(QLatin1Char('#')) || equals < 0)
            continue;
        // Blanks around "=" belong to neither the key nor the value.
        keys.try_emplace(line.left(equals).trimmed().toString(), line.mid(equals + 1).trimmed().toString());
    }
    return keys;
}

struct ScannedEntry {
    DesktopEntry entry;
    bool hidden = false;
    bool mailto = false;
};

std::optional<ScannedEntry> readEntry(const QString& id, const QString& path)
{
    std::map<QString, QString> keys = readGroup(path, QLatin1StringView("Desktop Entry"));
    // An empty map means the file could not be read or has no such group (or no key in it); such a
    // file gives no entry.
    if (keys.empty())
        return std::nullopt;
    ScannedEntry scanned;
    scanned.entry.id = id;
    scanned.entry.path = path;
    // operator[] gives an empty string for a missing key, so a file without Name, Icon or Exec
    // still gives an entry with those fields empty. Exec is unescaped twice: four backslashes in
    // the file become two here and one inside a quoted argument in splitExec.
    scanned.entry.name = unescapeString(keys[QStringLiteral("Name")]);
    scanned.entry.icon = unescapeString(keys[QStringLiteral("Icon")]);
    scanned.entry.exec = unescapeString(keys[QStringLiteral("Exec")]);
    // Only the exact value "true" hides an entry.
    scanned.hidden = keys[QStringLiteral("Hidden")] == QStringLiteral("true");
    for (const QString& type : splitList(keys[QStringLiteral("MimeType")])) {
        if (support::equalsIgnoringAsciiCase(type, kMailtoType))
            scanned.mailto = true;
    }
    return scanned;
}

// Every entry by desktop ID, the first found of each ID winning.
std::map<QString, ScannedEntry> scanEntries(const DesktopFolders& folders)
{
    std::map<QString, ScannedEntry> entries;
    // The user's data folder comes first, so the user's file of an ID overrides a system file of
    // that ID. An entry kept with Hidden=true still takes its ID, which keeps the system file of
    // that ID out of mailPrograms and out of the defaults.
    QStringList bases{folders.dataHome};
    bases.append(folders.dataDirs);
    for (const QString& base : bases) {
        const QDir applications(base + QStringLiteral("/applications"));
        // An empty base (no HOME and no XDG_DATA_HOME) would name "/applications", so it is
        // skipped.
        if (base.isEmpty() || !applications.exists())
            continue;
        // Sorted, so two files of one ID ("a-b.desktop" and "a/b.desktop") resolve the same way on
        // every run.
        QStringList relatives;
        QDirIterator it(applications.path(), {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            relatives.append(applications.relativeFilePath(it.next()));
        relatives.sort();
        for (const QString& relative : relatives) {
            QString id = relative;
            // The ID is the path below applications with "/" turned into "-": "kde/mail.desktop"
            // becomes "kde-mail.desktop".
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // Only an entry that was read takes its ID, so a file with no readable group leaves
            // the ID free for a later file.
            if (entries.count(id))
                continue;
            if (std::optional<ScannedEntry> scanned = readEntry(id, applications.filePath(relative)))
                entries.emplace(id, std::move(*scanned));
        }
    }
    return entries;
}

} // namespace

DesktopFolders DesktopFolders::fromEnvironment(const QProcessEnvironment& environment)
{
    const QString home = environment.value(QStringLiteral("HOME"));
    DesktopFolders folders;
    folders.dataHome = baseFolder(environment, QStringLiteral("XDG_DATA_HOME"),
                                  home.isEmpty() ? QString() : home + QStringLiteral("/.local/share"));
    folders.dataDirs = baseFolders(environment, QStringLiteral("XDG_DATA_DIRS"),
                                   {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    folders.configHome = baseFolder(environment, QStringLiteral("XDG_CONFIG_HOME"),
                                    home.isEmpty() ? QString() : home + QStringLiteral("/.config"));
    folders.configDirs = baseFolders(environment, QStringLiteral("XDG_CONFIG_DIRS"), {QStringLiteral("/etc/xdg")});
    // Desktop names are lowercased to build list names: XDG_CURRENT_DESKTOP "ubuntu:GNOME" gives
    // ubuntu and gnome, which lead to ubuntu-mimeapps.list and gnome-mimeapps.list.
    for (const QString& desktop :
         environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders.desktops.append(desktop.toLower());
    return folders;
}

std::vector<DesktopEntry> mailPrograms(const DesktopFolders& folders)
{
    std::vector<DesktopEntry> programs;
    for (auto& [id, scanned] : scanEntries(folders)) {
        if (scanned.mailto && !scanned.hidden)
            programs.push_back(std::move(scanned.entry));
    }
    // The map gives the entries in exact ID order, which the stable sort keeps among IDs equal
    // ignoring case.
    std::stable_sort(programs.begin(), programs.end(), [](const DesktopEntry& a, const DesktopEntry& b) {
        return support::upperAscii(a.id) < support::upperAscii(b.id);
    });
    return programs;
}

QString defaultMailProgram(const DesktopFolders& folders)
{
    QStringList lists;
    QStringList places;
    if (!folders.configHome.isEmpty())
        places.append(folders.configHome);
    places.append(folders.configDirs);
    if (!folders.dataHome.isEmpty())
        places.append(folders.dataHome + QStringLiteral("/applications"));
    for (const QString& dir : folders.dataDirs)
        places.append(dir + QStringLiteral("/applications"));
    // In each place the desktop-specific lists come before the plain one, and the places run from
    // the user's config folder to the system data folders. With desktop gnome and config home
    // /home/u/.config, the first two lists are /home/u/.config/gnome-mimeapps.list and
    // /home/u/.config/mimeapps.list.
    for (const QString& place : places) {
        for (const QString& desktop : folders.desktops)
            lists.append(place + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        lists.append(place + QStringLiteral("/mimeapps.list"));
    }

    // The applications folders are scanned only once a list names a mailto default, and then just
    // once.
    std::optional<std::map<QString, ScannedEntry>> installed;
    QString firstNamed;
    for (const QString& list : lists) {
        for (const auto& [key, value] : readGroup(list, QLatin1StringView("Default Applications"))) {
            if (!support::equalsIgnoringAsciiCase(key, kMailtoType))
                continue;
            if (!installed)
                installed = scanEntries(folders);
            // The first ID, in list order, that is installed and not hidden wins. When none is,
            // the first non-empty ID named at all is returned even though it is not installed, and
            // an empty string when no list names one.
            for (const QString& id : splitList(value)) {
                const auto found = installed->find(id);
                if (found != installed->end() && !found->second.hidden)
                    return id;
                if (firstNamed.isEmpty())
                    firstNamed = id;
            }
        }
    }
    return firstNamed;
}

std::optional<QStringList> splitExec(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    // Space, tab and newline separate arguments outside quotes. Inside double quotes a backslash
    // escapes only the characters " ` $ and \; any other backslash is kept. Example: "echo \"hi\""
    // gives the single argument echo "hi". An opening quote starts an argument even when nothing
    // follows, so "" gives an empty argument.
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                current.append(exec[++i]);
            } else {
                current.append(c);
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArgument)
                arguments.append(std::exchange(current, QString()));
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else {
            current.append(c);
            inArgument = true;
        }
    }
    // An unclosed quote, no argument at all, or an empty program name leaves no usable command.
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    if (arguments.isEmpty() || arguments.front().isEmpty())
        return std::nullopt;
    return arguments;
}

std::optional<QStringList> commandForUrl(const DesktopEntry& entry, const QString& url)
{
    const std::optional<QStringList> split = splitExec(entry.exec);
    if (!split)
        return std::nullopt;
    // Codes for files, folders and long-gone KDE values have nothing to give for a link.
    const QStringView dropped = u"fFdDnNvm";
    QStringList command;
    bool urlPlaced = false;
    for (const QString& argument : *split) {
        // A whole-argument code: "%u" or "%U" becomes the link as one argument. A dropped code
        // removes the argument entirely. "%i" becomes two arguments, --icon and the icon, or
        // nothing when there is no icon. A whole "%c", "%k" or "%%" falls through to the expansion
        // below.
        if (argument.size() == 2 && argument[0] == QLatin1Char('%')) {
            const QChar code = argument[1];
            if (code == QLatin1Char('u') || code == QLatin1Char('U')) {
                command.append(url);
                urlPlaced = true;
                continue;
            }
            if (dropped.contains(code))
                continue;
            if (code == QLatin1Char('i')) {
                if (!entry.icon.isEmpty())
                    command << QStringLiteral("--icon") << entry.icon;
                continue;
            }
        }
        // Inside a longer argument each code is replaced in place: "--compose=%u" gives
        // "--compose=" followed by the link, an unknown or dropped code gives nothing, and a
        // trailing lone "%" stays.
        QString expanded;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] != QLatin1Char('%') || i + 1 == argument.size()) {
                expanded.append(argument[i]);
                continue;
            }
            switch (argument[++i].unicode()) {
            case 'u':
            case 'U':
                expanded.append(url);
                urlPlaced = true;
                break;
            case '%':
                expanded.append(QLatin1Char('%'));
                break;
            case 'c':
                expanded.append(entry.name);
                break;
            case 'k':
                expanded.append(entry.path);
                break;
            case 'i':
                expanded.append(entry.icon);
                break;
            default:
                break; // unknown and dropped codes give nothing
            }
        }
        command.append(expanded);
    }
    // An Exec line without %u or %U has no place for the link, so there is no command. Example:
    // Exec "foo %i %U" with icon mail gives foo, --icon, mail and the link.
    if (!urlPlaced || command.isEmpty() || command.front().isEmpty())
        return std::nullopt;
    return command;
}

} // namespace net
