#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace mail_testing {

// A private desktop in a temporary folder: a home, user and system folders for applications and
// settings, fake mail programs that record what they are given, and the environment that points
// at all of it (and at nothing of the tester's own desktop).
class FakeDesktop {
public:
    FakeDesktop()
    {
        for (const char* folder : {"home", "data/applications", "system/applications", "config", "sysconfig", "bin"})
            QDir(root()).mkpath(QString::fromLatin1(folder));
    }

    [[nodiscard]] QString root() const { return m_dir.path(); }
    [[nodiscard]] QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // Writes a desktop entry under <base>/applications (base "data" for the user's, "system"
    // for the system's) with the given Exec and MimeType, and any further lines.
    void addEntry(const QString& base, const QString& relative, const QString& exec,
                  const QString& mimeTypes = QStringLiteral("x-scheme-handler/mailto;"),
                  const QString& more = QString()) const
    {
        const QString file = path(base + QStringLiteral("/applications/") + relative);
        QDir().mkpath(QFileInfo(file).path());
        write(file, QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nMimeType=%3\nNoDisplay=true\n")
                            .arg(QFileInfo(relative).baseName(), exec, mimeTypes) +
                        more);
    }

    // Writes mimeapps.list in folder (relative to the root) with a [Default Applications] line
    // for mailto links.
    void setDefault(const QString& value, const QString& folder = QStringLiteral("config"),
                    const QString& fileName = QStringLiteral("mimeapps.list")) const
    {
        write(path(folder + QLatin1Char('/') + fileName),
              QStringLiteral("[Added Associations]\nx-scheme-handler/mailto=nobody.desktop;\n\n"
                             "[Default Applications]\nx-scheme-handler/mailto=") +
                  value + QLatin1Char('\n'));
    }

    // A fake mail program in bin/ that appends each argument, NUL-terminated, to recorded.<name>.
    // With $FAKEMAIL_RELEASE set it then stays until that file exists (30 s at most).
    QString addProgram(const QString& name) const
    {
        const QString file = path(QStringLiteral("bin/") + name);
        write(file, QStringLiteral(
                        "#!/bin/sh\n"
                        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >>\"%1/recorded.$(basename \"$0\")\"\n"
                        "if [ -n \"${FAKEMAIL_RELEASE:-}\" ]; then\n"
                        "    i=0\n"
                        "    while [ ! -e \"$FAKEMAIL_RELEASE\" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n"
                        "fi\n")
                        .arg(root()));
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return file;
    }

    // The arguments the fake program name was given (every run, in order); nullopt when it never ran.
    [[nodiscard]] std::optional<QStringList> recorded(const QString& name) const
    {
        QFile file(path(QStringLiteral("recorded.") + name));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QStringList arguments = QString::fromUtf8(file.readAll()).split(QChar(0));
        arguments.removeLast(); // after the last NUL
        return arguments;
    }

    // The environment of this desktop: a display that is never opened, no MAILER, BROWSER that
    // always fails and a PATH of the system folders, so only the desktop entries can take a message.
    [[nodiscard]] QProcessEnvironment environment() const
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":77"));
        environment.insert(QStringLiteral("BROWSER"), QStringLiteral("/bin/false"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), path(QStringLiteral("system")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), path(QStringLiteral("sysconfig")));
        return environment;
    }

    static void write(const QString& file, const QString& text)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        out.write(text.toUtf8());
    }

private:
    QTemporaryDir m_dir;
};

} // namespace mail_testing
