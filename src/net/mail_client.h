#pragma once

#include "net/mail_handoff.h"
#include "net/mail_programs.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The mail client: one message (subject, plain-text body, To, Cc and Bcc, attachments) handed to
// a mail program of the desktop, whose compose window opens with it; the user sends from there.
namespace net {

// One file attachment.
struct TAttachment {
    QString FileName;    // path of the file, as given
    QString DisplayName; // the name shown for it; FileName when none was given
};

// The attachments of a message, in the order added.
class TAttachments {
public:
    // Appends an empty attachment and returns it.
    TAttachment& Add();
    // Appends FileName as given (not checked, an empty one too), shown as DisplayName or, when
    // that is empty, as FileName.
    void AddAttachment(const QString& FileName, const QString& DisplayName);
    // The attachment at index, counted from 0; std::out_of_range past the end.
    [[nodiscard]] TAttachment& GetItem(qsizetype index) { return *m_items.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] const TAttachment& GetItem(qsizetype index) const
    {
        return *m_items.at(static_cast<std::size_t>(index));
    }
    [[nodiscard]] qsizetype Count() const { return static_cast<qsizetype>(m_items.size()); }
    // Removes every attachment.
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TAttachment>> m_items;
};

// One recipient.
struct TRecipient {
    QString email; // the address, trimmed (a blank address becomes empty)
    QString Name;  // the display name, trimmed; the address when none was given
};

// One recipient list, in the order added.
class TRecipients {
public:
    // Appends an empty recipient and returns it.
    TRecipient& Add();
    // Appends a recipient unless Email is exactly empty: the address trimmed, and the name
    // trimmed or, when Name is empty, the trimmed address.
    void AddMail(const QString& Email, const QString& Name);
    // The recipient at index, counted from 0; std::out_of_range past the end.
    [[nodiscard]] TRecipient& GetItem(qsizetype index) { return *m_items.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] const TRecipient& GetItem(qsizetype index) const
    {
        return *m_items.at(static_cast<std::size_t>(index));
    }
    [[nodiscard]] qsizetype Count() const { return static_cast<qsizetype>(m_items.size()); }
    // Removes every recipient.
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TRecipient>> m_items;
};

class TMailClient {
public:
    // Reads the mail programs registered on the desktop of environment and the user's default,
    // and chooses the default (found ignoring case), else the first program, else none (-1).
    // Messages go through launcher; without one, through a ProcessLauncher on environment.
    explicit TMailClient(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                         std::unique_ptr<MailLauncher> launcher = nullptr);
    ~TMailClient();
    TMailClient(const TMailClient&) = delete;
    TMailClient& operator=(const TMailClient&) = delete;

    [[nodiscard]] const QString& Subject() const { return fSubject; }
    void setSubject(const QString& subject) { fSubject = subject; }
    // The body lines, plain text; the caller may change them in place.
    [[nodiscard]] QStringList& Body() { return fBody; }
    void setBody(const QStringList& body) { fBody = body; }
    [[nodiscard]] TAttachments& AttachmentFiles() { return fAttachments; }
    [[nodiscard]] TRecipients& MailTo() { return fTo; }
    [[nodiscard]] TRecipients& MailCC() { return fCC; }
    [[nodiscard]] TRecipients& MailBCC() { return fBCC; }

    // The desktop IDs of the registered mail programs, sorted ignoring case.
    [[nodiscard]] const QStringList& MailClients() const { return FMailClients; }
    // The position of the chosen program in MailClients(); -1 for none.
    [[nodiscard]] int ClientIndex() const { return fClientIndex; }

    // Empties the attachments, the body and the three recipient lists; the subject stays.
    void Clear();

    // The combo box's change handler: the user picked the program at itemIndex, which is chosen
    // and stored as "MailClient" in the program's settings. An index that names no program
    // (-1: nothing selected) chooses none and stores nothing. support::Error when the settings
    // cannot be written.
    void cambio_cliente(int itemIndex);

    // Hands the message to the chosen program, whose compose window opens with it. True when the
    // program took it (or still runs after the launcher's wait). False after an error box when no
    // program is chosen or the hand-off failed. support::Error, before anything is started, for
    // an address or attachment that cannot travel safely, or a program without a usable command,
    // and when xdg-email refuses the message.
    [[nodiscard]] bool Send();

private:
    [[nodiscard]] MailMessage checkedMessage() const;

    QString fSubject;
    QStringList fBody;
    int fClientIndex = -1;
    QStringList FMailClients;
    TAttachments fAttachments;
    TRecipients fTo;
    TRecipients fCC;
    TRecipients fBCC;
    std::vector<DesktopEntry> m_programs; // matches FMailClients by position
    QString m_default;                    // the user's default program as read at creation
    std::unique_ptr<MailLauncher> m_launcher;
};

// The current user's default mail program: the desktop ID set for mailto links on the desktop of
// environment; empty when none is set.
[[nodiscard]] QString
leo_cliente_correo(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Creates the process-wide mail client from the process's environment; main() calls it once,
// before the window. A second call keeps the first client.
void createMailClient();

// The process-wide mail client; std::logic_error before createMailClient().
[[nodiscard]] TMailClient& cliente_correo();

} // namespace net
