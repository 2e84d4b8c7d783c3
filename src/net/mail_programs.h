#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The mail programs the desktop knows: the desktop entries that declare themselves handlers of
// mailto links, and the one the user made the default in mimeapps.list. Everything is read from
// the folders an environment names, so a caller (or a test) decides whose desktop it looks at.
namespace net {

// The folders of the desktop's base-directory layout, as an environment gives them.
struct DesktopFolders {
    QString dataHome;       // $XDG_DATA_HOME, else $HOME/.local/share
    QStringList dataDirs;   // $XDG_DATA_DIRS, else /usr/local/share and /usr/share
    QString configHome;     // $XDG_CONFIG_HOME, else $HOME/.config
    QStringList configDirs; // $XDG_CONFIG_DIRS, else /etc/xdg
    QStringList desktops;   // $XDG_CURRENT_DESKTOP, lower case, for the desktop's own mimeapps.list

    // The folders of environment; unset, empty and relative entries take the defaults above or
    // are left out.
    [[nodiscard]] static DesktopFolders fromEnvironment(const QProcessEnvironment& environment);
};

// What the hand-off needs from one desktop entry.
struct DesktopEntry {
    QString id;   // desktop ID: the path under applications/ with "/" written "-" ("kde-kmail2.desktop")
    QString path; // the file the entry was read from
    QString name; // Name, unescaped
    QString icon; // Icon, unescaped
    QString exec; // Exec, unescaped as a string (its own quoting is still there)
};

// The entries whose MimeType lists x-scheme-handler/mailto, sorted by ID ignoring letter case.
// An ID found in an earlier folder hides the same ID further on (data home first, then each data
// folder in order); an entry marked Hidden=true, or one that is unreadable, counts as not there.
[[nodiscard]] std::vector<DesktopEntry> mailPrograms(const DesktopFolders& folders);

// The desktop ID set for x-scheme-handler/mailto under [Default Applications] of mimeapps.list,
// in the config folders, then the data folders' applications/ (the desktop's own list before the
// plain one in each). Of the IDs a value lists, the first of an installed entry is taken; when
// none is installed, the first one named. Empty when no list sets one: no default is invented.
[[nodiscard]] QString defaultMailProgram(const DesktopFolders& folders);

// The arguments of an Exec value after the desktop-entry quoting is undone (double quotes, with
// \" \` \$ \\ inside them); field codes are left as they stand. nullopt for an unterminated quote
// or an empty command.
[[nodiscard]] std::optional<QStringList> splitExec(const QString& exec);

// The command line that opens url with entry: every field code of the split Exec expanded
// (%u and %U the url, %i the icon option, %c the name, %k the file, %% a percent sign; the file
// codes and deprecated ones dropped). nullopt when the Exec cannot be split or takes no URL
// (no %u or %U), as the message would silently be lost.
[[nodiscard]] std::optional<QStringList> commandForUrl(const DesktopEntry& entry, const QString& url);

} // namespace net
