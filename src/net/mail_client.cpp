#include "net/mail_client.h"

#include "support/error.h"
#include "support/message_boxes.h"
#include "support/program_settings.h"
#include "support/text.h"

#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace net {

namespace {

const QString kNoClient =
    QStringLiteral("Falta definir el cliente de correo a utilizar (Outlook, Hotmail, Thunderbird, etc)");
const QString kNotOpened = QStringLiteral("El programa de correo no pudo abrir el mensaje");

std::unique_ptr<TMailClient>& processClient()
{
    static std::unique_ptr<TMailClient> client;
    return client;
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// An address reaches the mail program through a mailto link, through xdg-email's own link
// building and, for a program named thunderbird, through a -compose argument in which xdg-email
// decodes the addresses again, quotes the list with "'" and separates it with ",". A second "@", a
// leading "-" or "mailto:", a link delimiter, a double quote, a blank or a line end would let an
// address add fields of its own (an attachment among them), so such an address is refused rather
// than passed on. An apostrophe is an ordinary character of an address's own part (o'neil@x.org):
// the link carries it encoded, and Thunderbird reads a "'" in the -compose list as the list's end
// only when a "," follows it, which one before the "@" never has. After the "@", in the domain,
// where no address has one, it is refused.
void checkAddress(const QString& address)
{
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    bool sound = address.count(QLatin1Char('@')) == 1 && !address.startsWith(QLatin1Char('-')) &&
                 !support::upperAscii(address).startsWith(QStringLiteral("MAILTO:"));
    for (qsizetype i = 0; i < address.size(); ++i) {
        const QChar c = address[i];
        if (QStringView(u"?&=\",;<>\\").contains(c) || c.isSpace() || isControl(c) || (c == QLatin1Char('\'') && i > at))
            sound = false;
    }
    if (!sound)
        support::raiseError(QStringLiteral("Dirección de correo no válida: ") + quoted(address));
}

// The absolute path of a readable attachment. "'" and "," would split xdg-email's -compose
// argument, "\" is read as an escape by its echo, and a control character would end a field.
QString checkedAttachment(const QString& fileName)
{
    const auto unsafe = [](const QString& path) {
        return std::any_of(path.begin(), path.end(), [](QChar c) {
            return c == QLatin1Char('\'') || c == QLatin1Char(',') || c == QLatin1Char('\\') || isControl(c);
        });
    };
    if (unsafe(fileName))
        support::raiseError(QStringLiteral("Archivo adjunto no válido: ") + quoted(fileName));
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile() || !info.isReadable())
        support::raiseError(QStringLiteral("Archivo adjunto no existe o no se puede leer: ") + quoted(fileName));
    // The resolved path is what travels, so a link cannot bring a refused character back in.
    const QString path = info.canonicalFilePath();
    if (unsafe(path))
        support::raiseError(QStringLiteral("Archivo adjunto no válido: ") + quoted(path));
    return path;
}

QStringList checkedAddresses(const TRecipients& recipients)
{
    QStringList addresses;
    for (qsizetype i = 0; i < recipients.Count(); ++i) {
        // A blank address is kept in the list but has nothing to carry; a display name has no
        // place in a mailto link and is left behind.
        const QString& address = recipients.GetItem(i).email;
        if (address.isEmpty())
            continue;
        checkAddress(address);
        addresses.append(address);
    }
    return addresses;
}

} // namespace

TAttachment& TAttachments::Add()
{
    m_items.push_back(std::make_unique<TAttachment>());
    return *m_items.back();
}

void TAttachments::AddAttachment(const QString& FileName, const QString& DisplayName)
{
    TAttachment& item = Add();
    item.FileName = FileName;
    item.DisplayName = DisplayName.isEmpty() ? FileName : DisplayName;
}

TRecipient& TRecipients::Add()
{
    m_items.push_back(std::make_unique<TRecipient>());
    return *m_items.back();
}

void TRecipients::AddMail(const QString& Email, const QString& Name)
{
    // Only an address that is empty as given is skipped; one of blanks is kept, empty once trimmed.
    if (Email.isEmpty())
        return;
    TRecipient& item = Add();
    item.email = support::trimBlanks(Email);
    item.Name = Name.isEmpty() ? item.email : support::trimBlanks(Name);
}

TMailClient::TMailClient(const QProcessEnvironment& environment, std::unique_ptr<MailLauncher> launcher)
    : m_launcher(launcher ? std::move(launcher) : std::make_unique<ProcessLauncher>(environment))
{
    const DesktopFolders folders = DesktopFolders::fromEnvironment(environment);
    m_programs = mailPrograms(folders);
    for (const DesktopEntry& program : m_programs)
        FMailClients.append(program.id);
    m_default = defaultMailProgram(folders);
    fClientIndex = FMailClients.isEmpty() ? -1 : 0;
    for (qsizetype i = 0; i < FMailClients.size(); ++i) {
        if (support::equalsIgnoringAsciiCase(FMailClients[i], m_default)) {
            fClientIndex = static_cast<int>(i);
            break;
        }
    }
}

TMailClient::~TMailClient() = default;

void TMailClient::Clear()
{
    fAttachments.Clear();
    fBody.clear();
    fTo.Clear();
    fCC.Clear();
    fBCC.Clear();
}

void TMailClient::cambio_cliente(int itemIndex)
{
    if (itemIndex < 0 || itemIndex >= FMailClients.size()) {
        fClientIndex = -1;
        return;
    }
    fClientIndex = itemIndex;
    grabo_registro(QStringLiteral("MailClient"), FMailClients[itemIndex]);
}

MailMessage TMailClient::checkedMessage() const
{
    MailMessage message;
    message.to = checkedAddresses(fTo);
    message.cc = checkedAddresses(fCC);
    message.bcc = checkedAddresses(fBCC);
    message.subject = fSubject;
    message.bodyLines = fBody;
    // The shown names have no carrier in a mailto link: the files travel under their own names.
    for (qsizetype i = 0; i < fAttachments.Count(); ++i)
        message.attachments.append(checkedAttachment(fAttachments.GetItem(i).FileName));
    return message;
}

bool TMailClient::Send()
{
    if (fClientIndex < 0 || fClientIndex >= FMailClients.size()) {
        mensaje_error(kNoClient);
        return false;
    }
    const MailMessage message = checkedMessage();
    // Every program, one named Outlook included, takes the same way: its compose window opens
    // through the desktop's mailto hand-off (there is no Outlook automation to drive here).
    const DesktopEntry& program = m_programs[static_cast<std::size_t>(fClientIndex)];

    if (!support::equalsIgnoringAsciiCase(program.id, m_default)) {
        // A program other than the desktop's default is started by its own command line, as the
        // desktop would start it for a mailto link.
        const std::optional<QStringList> command = commandForUrl(program, mailtoUrl(message, true));
        if (!command)
            support::raiseError(QStringLiteral("El programa de correo no tiene una orden que acepte el mensaje: ") +
                                quoted(program.id));
        const LaunchOutcome outcome = m_launcher->launch(command->front(), command->mid(1));
        switch (outcome.state) {
        case LaunchOutcome::State::NotStarted:
            mensaje_error(QStringLiteral("No se pudo iniciar el programa de correo: ") + quoted(command->front()));
            return false;
        case LaunchOutcome::State::Running:
            return true;
        case LaunchOutcome::State::Exited:
            if (outcome.exitCode == 0)
                return true;
            break;
        case LaunchOutcome::State::Killed:
            break;
        }
        mensaje_error(kNotOpened);
        return false;
    }

    const LaunchOutcome outcome = m_launcher->launch(QStringLiteral("xdg-email"), xdgEmailArguments(message));
    switch (outcome.state) {
    case LaunchOutcome::State::NotStarted:
        mensaje_error(QStringLiteral("No se pudo iniciar xdg-email, que entrega el mensaje al programa de correo"));
        return false;
    case LaunchOutcome::State::Running:
        return true;
    case LaunchOutcome::State::Killed:
        break;
    case LaunchOutcome::State::Exited:
        switch (outcome.exitCode) {
        case 0:
            return true;
        case 1: // a malformed command
        case 2: // an attachment that vanished after it was checked
            support::raiseError(QStringLiteral("El programa de correo rechazó el mensaje (xdg-email terminó con "
                                               "el código %1)")
                                    .arg(outcome.exitCode));
        case 3: // no program for mailto links, or no display to show one on
            mensaje_error(QStringLiteral("No hay un programa de correo disponible para abrir el mensaje"));
            return false;
        default:
            break;
        }
        break;
    }
    mensaje_error(kNotOpened);
    return false;
}

QString leo_cliente_correo(const QProcessEnvironment& environment)
{
    return defaultMailProgram(DesktopFolders::fromEnvironment(environment));
}

void createMailClient()
{
    if (!processClient())
        processClient() = std::make_unique<TMailClient>();
}

TMailClient& cliente_correo()
{
    if (!processClient())
        throw std::logic_error("the mail client is used before createMailClient()");
    return *processClient();
}

} // namespace net
