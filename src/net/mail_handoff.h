#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <sys/types.h>
#include <vector>

// Handing one message to a mail program: the mailto link that carries it, the xdg-email command
// for the desktop's default program, and the launcher that starts a program without a shell.
namespace net {

// One message as it is handed over: every address non-empty and checked, every attachment an
// absolute path of a readable file.
struct MailMessage {
    QStringList to;
    QStringList cc;
    QStringList bcc;
    QString subject;
    QStringList bodyLines;
    QStringList attachments;
};

// text as UTF-8 with every byte other than letters, digits and ". - @ /" written %XX (upper-case
// hexadecimal), the characters xdg-email itself leaves as they are.
[[nodiscard]] QString percentEncode(const QString& text);

// "mailto:" with the To addresses (joined by ","), then "subject=" and "body=" when not empty.
// Every body line ends in %0D%0A, and so does a line break inside a line, whatever its kind: the
// mail program gets the text's lines exactly. With copiesAndFiles, "cc=", "bcc=" and "attach="
// fields follow, one per address or file, as xdg-email adds them to the link it is given.
[[nodiscard]] QString mailtoUrl(const MailMessage& message, bool copiesAndFiles);

// The arguments of xdg-email for message: --utf8, --cc, --bcc and --attach for each address and
// file, then mailtoUrl(message, false) as the address argument. Subject and body travel inside
// the link because xdg-email's own --subject and --body pass them through the shell's echo.
[[nodiscard]] QStringList xdgEmailArguments(const MailMessage& message);

// How a started program stood when the launcher stopped waiting for it.
struct LaunchOutcome {
    enum class State {
        NotStarted, // the program was not found or could not be run
        Exited,     // it ended by itself with exitCode
        Killed,     // it ended by a signal
        Running,    // it was still running when the wait ran out; it is reaped later
    };
    State state = State::NotStarted;
    int exitCode = -1;
};

// Starts one program and reports how it went; behind an interface so that tests can record.
class MailLauncher {
public:
    virtual ~MailLauncher() = default;

    // Runs program (a path, or a name looked up in the launcher's PATH) with arguments.
    virtual LaunchOutcome launch(const QString& program, const QStringList& arguments) = 0;
};

// Starts programs as child processes with an argument vector (no shell), the given environment,
// standard input from /dev/null, the caller's output and error streams and no other descriptor
// of ours. A child still running after the wait is counted as handed over and reaped by a later
// launch or the destructor; one still running then is left to the system.
class ProcessLauncher : public MailLauncher {
public:
    explicit ProcessLauncher(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                             std::chrono::milliseconds wait = std::chrono::seconds(5));
    ~ProcessLauncher() override;
    ProcessLauncher(const ProcessLauncher&) = delete;
    ProcessLauncher& operator=(const ProcessLauncher&) = delete;

    LaunchOutcome launch(const QString& program, const QStringList& arguments) override;

    // How many children were handed over still running and have not ended since.
    [[nodiscard]] int running();

private:
    void reap();

    QProcessEnvironment m_environment;
    std::chrono::milliseconds m_wait;
    std::vector<pid_t> m_running;
};

} // namespace net
