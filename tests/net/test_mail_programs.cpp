/*
 * Checks how mail programs are found on a freedesktop-style system. mailPrograms lists mailto
 * handlers from the XDG data folders, DesktopFolders::fromEnvironment derives the folders and
 * desktop names from the environment or its defaults, and defaultMailProgram reads mimeapps lists
 * in order. commandForUrl and splitExec turn an Exec line into an argument list for one link. Each
 * test builds a FakeDesktop with entries in its user ("data") or "system" folder and passes its
 * environment in.
 */
#include "net/mail_programs.h"

#include "common/test_support.h"
#include "net/mail_test_desktop.h"

#include <functional>

namespace {

using mail_testing::FakeDesktop;
using net::DesktopEntry;
using net::DesktopFolders;

TEST(MailPrograms, FirstEntryOfAnIdWinsAndTheListIsSortedIgnoringCase)
{
    FakeDesktop desktop;
    desktop.addEntry(QStringLiteral("data"), QStringLiteral("Zeta.desktop"), QStringLiteral("zeta %u"));
    desktop.addEntry(QStringLiteral("data"), QStringLiteral("alpha.desktop"), QStringLiteral("alpha %u"));
    // An entry in a subfolder gets an id with the slash turned into a dash: "kde-kmail.desktop".
    desktop.addEntry(QStringLiteral("data"), QStringLiteral("kde/kmail.desktop"), QStringLiteral("kmail %u"));
    // viewer handles only text/plain and is left out. multi lists "X-Scheme-Handler/MailTo" in
    // other letter case and is still taken.
    desktop.addEntry(QStringLiteral("data"), QStringLiteral("viewer.desktop"), QStringLiteral("viewer %f"),
                     QStringLiteral("text/plain;"));
    desktop.addEntry(QStringLiteral("data"), QStringLiteral("multi.desktop"), QStringLiteral("multi %u"),
                     QStringLiteral("text/html;X-Scheme-Handler/MailTo;"));
    // The user's copy decides: hidden, or no longer a mail handler, the system's copy is not used.
    desktop.addEntry(QStringLiteral("data"), QStringLiteral("gone.desktop"), QStringLiteral("gone %u"),
                     QStringLiteral("x-scheme-handler/mailto;"), QStringLiteral("Hidden=true\n"));
    // The user's hidden copy comes first, so this system copy is never listed.
    desktop.addEntry(QStringLiteral("system"), QStringLiteral("gone.desktop"), QStringLiteral("gone %u"));
    // The user's copy is not a mail handler, so the system copy of the same id, which is one, is
    // still left out.
    desktop.addEntry(QStringLiteral("data"), QStringLiteral("shadow.desktop"), QStringLiteral("shadow %f"),
                     QStringLiteral("text/plain;"));
    desktop.addEntry(QStringLiteral("system"), QStringLiteral("shadow.desktop"), QStringLiteral("shadow %u"));
    desktop.addEntry(QStringLiteral("system"), QStringLiteral("both.desktop"), QStringLiteral("old %u"));
    // Both folders hold both.desktop and the user's copy wins. Its four backslashes in the file
    // become two after file unescaping, then one after splitExec.
    desktop.addEntry(QStringLiteral("data"), QStringLiteral("both.desktop"), QStringLiteral("\"/opt/a\\\\\\\\b\" %u"));
    desktop.addEntry(QStringLiteral("system"), QStringLiteral("sys.desktop"), QStringLiteral("sys %u"));

    const std::vector<DesktopEntry> programs =
        net::mailPrograms(DesktopFolders::fromEnvironment(desktop.environment()));
    QStringList ids;
    for (const DesktopEntry& program : programs)
        ids.append(program.id);
    // Sorted ignoring case, so "Zeta.desktop" comes last. gone, shadow and viewer are absent,
    // leaving six.
    EXPECT_EQ(ids, QStringList({QStringLiteral("alpha.desktop"), QStringLiteral("both.desktop"),
                                QStringLiteral("kde-kmail.desktop"), QStringLiteral("multi.desktop"),
                                QStringLiteral("sys.desktop"), QStringLiteral("Zeta.desktop")}));
    ASSERT_EQ(programs.size(), 6U);
    // The file's "\\" escapes are undone once; the Exec quoting is undone by splitExec.
    EXPECT_EQ(programs[1].exec, QStringLiteral("\"/opt/a\\\\b\" %u"));
    EXPECT_EQ(programs[1].path, desktop.path(QStringLiteral("data/applications/both.desktop")));
    EXPECT_EQ(net::splitExec(programs[1].exec), QStringList({QStringLiteral("/opt/a\\b"), QStringLiteral("%u")}));
    EXPECT_EQ(programs[4].path, desktop.path(QStringLiteral("system/applications/sys.desktop")));
    EXPECT_EQ(programs[2].name, QStringLiteral("kmail"));
}

TEST(MailPrograms, FoldersComeFromTheEnvironmentOrTheirDefaults)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/ana"));
    // A relative XDG_DATA_HOME is ignored, so dataHome falls back to $HOME/.local/share.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QStringLiteral("relative/data"));
    // Empty and relative entries are dropped from XDG_DATA_DIRS, keeping the absolute ones in
    // order.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/opt/share::rel:/usr/share"));
    // An empty XDG_CONFIG_DIRS gives the default /etc/xdg, and configHome comes from HOME.
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), QString());
    // Desktop names are split on ':' and lowercased, "GNOME" becoming "gnome".
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("ubuntu:GNOME"));
    const DesktopFolders folders = DesktopFolders::fromEnvironment(environment);
    EXPECT_EQ(folders.dataHome, QStringLiteral("/home/ana/.local/share"));
    EXPECT_EQ(folders.dataDirs, QStringList({QStringLiteral("/opt/share"), QStringLiteral("/usr/share")}));
    EXPECT_EQ(folders.configHome, QStringLiteral("/home/ana/.config"));
    EXPECT_EQ(folders.configDirs, QStringList({QStringLiteral("/etc/xdg")}));
    EXPECT_EQ(folders.desktops, QStringList({QStringLiteral("ubuntu"), QStringLiteral("gnome")}));

    // With no HOME at all, dataHome stays empty while dataDirs takes its default pair.
    const DesktopFolders bare = DesktopFolders::fromEnvironment(QProcessEnvironment());
    EXPECT_EQ(bare.dataHome, QString());
    EXPECT_EQ(bare.dataDirs, QStringList({QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}));
}

TEST(MailPrograms, DefaultIsReadFromMimeappsListsInTheirOrder)
{
    struct Case {
        const char* name;
        std::function<void(const FakeDesktop&)> setUp;
        QString expected;
    };
    // Returns a setUp that writes one default into the given folder and list file, the user's
    // config "mimeapps.list" unless told otherwise.
    const auto set = [](const char* value, const char* folder = "config", const char* file = "mimeapps.list") {
        return [=](const FakeDesktop& d) {
            d.setDefault(QString::fromLatin1(value), QString::fromLatin1(folder), QString::fromLatin1(file));
        };
    };
    // The cases fix the order: the desktop's own list, then user config, system config and
    // data/applications. Within a list, the first installed entry wins. If nothing named is
    // installed anywhere, the first name is returned.
    const Case cases[] = {
        {"no list sets one: none is invented", [](const FakeDesktop&) {}, QString()},
        {"the user's config list", set("beta.desktop"), QStringLiteral("beta.desktop")},
        {"the system config list", set("beta.desktop", "sysconfig"), QStringLiteral("beta.desktop")},
        {"the data folder's list", set("beta.desktop", "data/applications"), QStringLiteral("beta.desktop")},
        {"the first installed of a list", set("missing.desktop;beta.desktop;alpha.desktop;"),
         QStringLiteral("beta.desktop")},
        {"a hidden entry is not installed", set("hidden.desktop;alpha.desktop"), QStringLiteral("alpha.desktop")},
        {"config before data",
         [](const FakeDesktop& d) {
             d.setDefault(QStringLiteral("beta.desktop"), QStringLiteral("data/applications"));
             d.setDefault(QStringLiteral("alpha.desktop"), QStringLiteral("sysconfig"));
         },
         QStringLiteral("alpha.desktop")},
        {"a list naming nothing installed gives way to the next",
         [](const FakeDesktop& d) {
             d.setDefault(QStringLiteral("missing.desktop"));
             d.setDefault(QStringLiteral("beta.desktop"), QStringLiteral("sysconfig"));
         },
         QStringLiteral("beta.desktop")},
        {"nothing installed anywhere: the first named", set("missing.desktop;other.desktop"),
         QStringLiteral("missing.desktop")},
        {"the desktop's own list first",
         [](const FakeDesktop& d) {
             d.setDefault(QStringLiteral("beta.desktop"));
             d.setDefault(QStringLiteral("alpha.desktop"), QStringLiteral("config"),
                          QStringLiteral("xfce-mimeapps.list"));
         },
         QStringLiteral("alpha.desktop")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        desktop.addEntry(QStringLiteral("data"), QStringLiteral("alpha.desktop"), QStringLiteral("alpha %u"));
        desktop.addEntry(QStringLiteral("system"), QStringLiteral("beta.desktop"), QStringLiteral("beta %u"));
        // A hidden mail handler counts as not installed, so a list naming it falls through to the
        // next name.
        desktop.addEntry(QStringLiteral("data"), QStringLiteral("hidden.desktop"), QStringLiteral("h %u"),
                         QStringLiteral("x-scheme-handler/mailto;"), QStringLiteral("Hidden=true\n"));
        c.setUp(desktop);
        QProcessEnvironment environment = desktop.environment();
        // "XFCE" becomes the prefix of "xfce-mimeapps.list", the list read before the plain ones.
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE"));
        EXPECT_EQ(net::defaultMailProgram(DesktopFolders::fromEnvironment(environment)), c.expected);
    }
}

// The result replaces %u and %U with the link. %i expands to "--icon" plus the icon, or nothing
// without one. %c gives the entry's name, %k its path and %% a single %.
TEST(MailPrograms, ExecLinesBecomeCommandsForALink)
{
    const QString url = QStringLiteral("mailto:a@x.org?subject=Hola");
    DesktopEntry entry;
    entry.name = QStringLiteral("Correo Uno");
    entry.path = QStringLiteral("/usr/share/applications/uno.desktop");
    struct Case {
        const char* name;
        QString exec;
        QString icon;
        std::optional<QStringList> expected;
    };
    const Case cases[] = {
        {"a plain %u", QStringLiteral("fakemail %u"), QString(), QStringList{QStringLiteral("fakemail"), url}},
        {"a quoted program with a blank, %U", QStringLiteral("\"/opt/my mail/bin\"  --compose\t%U"), QString(),
         QStringList{QStringLiteral("/opt/my mail/bin"), QStringLiteral("--compose"), url}},
        {"escapes inside quotes", QStringLiteral("sh -c \"echo \\\"hi\\\" \\$HOME \\` \\\\ \\x\" %u"), QString(),
         QStringList{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo \"hi\" $HOME ` \\ \\x"), url}},
        {"an empty quoted argument", QStringLiteral("prog \"\" %u"), QString(),
         QStringList{QStringLiteral("prog"), QString(), url}},
        {"every other field code", QStringLiteral("prog --url=%u %i %c %k %f %F %d %n %m 100%% %z"),
         QStringLiteral("mail-icon"),
         QStringList{QStringLiteral("prog"), QStringLiteral("--url=") + url, QStringLiteral("--icon"),
                     QStringLiteral("mail-icon"), QStringLiteral("Correo Uno"), entry.path, QStringLiteral("100%"),
                     QString()}},
        {"%i without an icon", QStringLiteral("prog %i %u"), QString(), QStringList{QStringLiteral("prog"), url}},
        {"no place for the link", QStringLiteral("prog --compose"), QString(), std::nullopt},
        {"only a file code", QStringLiteral("prog %f"), QString(), std::nullopt},
        {"an unterminated quote", QStringLiteral("prog \"%u"), QString(), std::nullopt},
        {"an empty program", QStringLiteral("\"\" %u"), QString(), std::nullopt},
        {"nothing", QString(), QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entry.exec = c.exec;
        entry.icon = c.icon;
        EXPECT_EQ(net::commandForUrl(entry, url), c.expected);
    }
}

} // namespace
