/*
 * Builds the mailto link and the xdg-email argument list for a MailMessage, and starts a program
 * with posix_spawn. percentEncode is the one encoder every field goes through. mailtoUrl assembles
 * the link from it, and xdgEmailArguments puts the same link last, with the copies and files as
 * options of their own. ProcessLauncher keeps the pids of children it stopped waiting for, and
 * reaps them at the start of each launch, in running() and in its destructor.
 */
#include "net/mail_handoff.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace net {

namespace {

const QString kLineEnd = QStringLiteral("%0D%0A");

// A body line with each of its own line breaks (CR LF, CR or LF) written as one encoded CR LF.
QString encodeBodyLine(QString line)
{
    // CR LF becomes LF before a lone CR does, so it counts as one break, not two: "a\r\nb\rc"
    // splits into a, b and c, joined as "a%0D%0Ab%0D%0Ac".
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    line.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList parts = line.split(QLatin1Char('\n'));
    for (QString& part : parts)
        part = percentEncode(part);
    return parts.join(kLineEnd);
}

// posix_spawn wants NUL-terminated C strings that outlive the call.
class CStrings {
public:
    explicit CStrings(const QStringList& texts)
    {
        m_bytes.reserve(texts.size());
        for (const QString& text : texts)
            m_bytes.push_back(QFile::encodeName(text));
        // The pointers are taken only after every QByteArray is in place, and the list ends in a
        // null pointer as posix_spawn's argv and envp require; the object must live until the
        // spawn call returns.
        for (QByteArray& bytes : m_bytes)
            m_pointers.push_back(bytes.data());
        m_pointers.push_back(nullptr);
    }

    [[nodiscard]] char* const* get() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<char*> m_pointers;
};

} // namespace

QString percentEncode(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString encoded;
    const QByteArray bytes = text.toUtf8();
    encoded.reserve(bytes.size());
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        const bool kept = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '.' ||
                          b == '-' || b == '@' || b == '/';
        if (kept) {
            encoded.append(QLatin1Char(byte));
        } else {
            // A byte outside the kept set becomes "%" and two hexadecimal digits, high half first:
            // a space, 0x20, gives b >> 4 = 2 and b & 0xF = 0, so "%20"; "é", UTF-8 C3 A9, gives
            // "%C3%A9".
            encoded.append(QLatin1Char('%'));
            encoded.append(QLatin1Char(hex[b >> 4]));
            encoded.append(QLatin1Char(hex[b & 0xF]));
        }
    }
    return encoded;
}

QString mailtoUrl(const MailMessage& message, bool copiesAndFiles)
{
    QStringList to;
    for (const QString& address : message.to)
        to.append(percentEncode(address));
    QStringList fields;
    if (!message.subject.isEmpty())
        fields.append(QStringLiteral("subject=") + percentEncode(message.subject));
    if (!message.bodyLines.isEmpty()) {
        QString body = QStringLiteral("body=");
        for (const QString& line : message.bodyLines)
            body += encodeBodyLine(line) + kLineEnd;
        fields.append(body);
    }
    // False when the link goes to xdg-email, whose --cc, --bcc and --attach options add these
    // fields themselves; true for a program started by its own command line.
    if (copiesAndFiles) {
        for (const QString& address : message.cc)
            fields.append(QStringLiteral("cc=") + percentEncode(address));
        for (const QString& address : message.bcc)
            fields.append(QStringLiteral("bcc=") + percentEncode(address));
        for (const QString& file : message.attachments)
            fields.append(QStringLiteral("attach=") + percentEncode(file));
    }
    QString url = QStringLiteral("mailto:") + to.join(QLatin1Char(','));
    if (!fields.isEmpty())
        url += QLatin1Char('?') + fields.join(QLatin1Char('&'));
    return url;
}

QStringList xdgEmailArguments(const MailMessage& message)
{
    QStringList arguments{QStringLiteral("--utf8")};
    for (const QString& address : message.cc)
        arguments << QStringLiteral("--cc") << address;
    for (const QString& address : message.bcc)
        arguments << QStringLiteral("--bcc") << address;
    for (const QString& file : message.attachments)
        arguments << QStringLiteral("--attach") << file;
    arguments.append(mailtoUrl(message, false));
    return arguments;
}

ProcessLauncher::ProcessLauncher(QProcessEnvironment environment, std::chrono::milliseconds wait)
    : m_environment(std::move(environment)), m_wait(wait)
{
}

ProcessLauncher::~ProcessLauncher()
{
    reap();
}

void ProcessLauncher::reap()
{
    // waitpid with WNOHANG returns 0 for a child still running; a returned pid (ended, now reaped)
    // or -1 (no longer a child of ours) takes the pid out of the list.
    std::erase_if(m_running, [](pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) != 0;
    });
}

int ProcessLauncher::running()
{
    reap();
    return static_cast<int>(m_running.size());
}

LaunchOutcome ProcessLauncher::launch(const QString& program, const QStringList& arguments)
{
    reap();
    // The program is looked up in the PATH of the environment it will run in, not in ours.
    QString path = program;
    if (!program.contains(QLatin1Char('/'))) {
        path = QStandardPaths::findExecutable(
            program, m_environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts));
        // A name not found there gives the default outcome, NotStarted, without a spawn.
        if (path.isEmpty())
            return {};
    }

    // argv[0] is the program as given; only file carries the resolved path.
    CStrings argv(QStringList{program} + arguments);
    CStrings envp(m_environment.toStringList());
    const QByteArray file = QFile::encodeName(path);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The mail program may outlive us by hours: it must not hold our other descriptors (libcurl's
    // keep-alive sockets carry no close-on-exec) open all that time.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Signals ignored or blocked here (a window program ignores SIGPIPE) must not be the mail
    // program's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An empty mask leaves the child with no blocked signal, and a full default set returns every
    // signal to its default action; neither applies unless its flag is set below.
    sigset_t signalSet;
    sigemptyset(&signalSet);
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    sigfillset(&signalSet);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, file.constData(), &actions, &attributes, argv.get(), envp.get());
    // Attributes and file actions are destroyed before the result is checked, so neither leaks
    // when the spawn fails.
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return {};

    // Polls every 10 ms until the child ends or the wait runs out; the default 5 s wait allows
    // about 500 polls. An interrupted waitpid (EINTR) only leads to another poll.
    const auto deadline = std::chrono::steady_clock::now() + m_wait;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status))
                return {LaunchOutcome::State::Exited, WEXITSTATUS(status)};
            return {LaunchOutcome::State::Killed, -1};
        }
        if (done < 0 && errno != EINTR) // reaped elsewhere: it ran, and no more is known
            return {LaunchOutcome::State::Running, -1};
        if (std::chrono::steady_clock::now() >= deadline) {
            m_running.push_back(pid);
            return {LaunchOutcome::State::Running, -1};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace net
