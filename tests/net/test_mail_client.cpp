/*
 * Tests the mail client: the recipient and attachment lists, which mail program a new TMailClient
 * picks, how Send hands a message to xdg-email or to the chosen program's own command, how each
 * launch outcome is reported, which addresses and files are refused, and the process-wide
 * instance. The fixture builds each client over a FakeDesktop environment and injects a
 * RecordingLauncher, so no real process ever starts. The fixture keeps a raw pointer to that
 * launcher, and RecordingBoxes collects the error boxes the user would see. Loops that reuse the
 * fixture wipe the fake desktop entries between cases.
 */
#include "net/mail_client.h"

#include "common/test_support.h"
#include "net/mail_test_desktop.h"
#include "support/error.h"
#include "support/program_settings.h"

#include <functional>

namespace {

using mail_testing::FakeDesktop;
using net::LaunchOutcome;
using State = net::LaunchOutcome::State;

// The box text expected whenever Send runs with no program chosen; it is compared exactly, so it
// must match the client's message character for character.
const QString kNoClient =
    QStringLiteral("Falta definir el cliente de correo a utilizar (Outlook, Hotmail, Thunderbird, etc)");

// One recorded launch; the defaulted equality lets whole vectors of launches be compared with
// EXPECT_EQ.
struct Launch {
    QString program;
    QStringList arguments;
    bool operator==(const Launch&) const = default;
};

// GoogleTest calls this to print a Launch in failure messages: the program, then the arguments
// joined by single spaces.
void PrintTo(const Launch& launch, std::ostream* os)
{
    *os << launch.program.toStdString() << ' ' << launch.arguments.join(u' ').toStdString();
}

// Records every launch and answers with a set outcome.
class RecordingLauncher : public net::MailLauncher {
public:
    // Only appends the call and returns the preset answer, so tests can script any outcome without
    // starting anything.
    LaunchOutcome launch(const QString& program, const QStringList& arguments) override
    {
        launches.push_back({program, arguments});
        return answer;
    }

    std::vector<Launch> launches;
    // Defaults to a clean exit with code 0, so tests that never set it see a successful hand-off.
    LaunchOutcome answer{State::Exited, 0};
};

TEST(MailCollections, AddMailAndAddAttachmentStoreWhatTheyAreGiven)
{
    // Each case gives what AddMail receives and the single entry expected, or nullopt when nothing
    // may be added.
    struct MailCase {
        const char* name;
        QString email;
        QString givenName;
        std::optional<net::TRecipient> stored;
    };
    // The cases show how AddMail treats its input: only an empty address is dropped, and an
    // all-blank one is kept with its address trimmed to empty. Address and name are trimmed, and
    // an empty name takes the trimmed address.
    const MailCase mails[] = {
        {"an empty address adds nothing", QString(), QStringLiteral("Juan"), std::nullopt},
        {"an address of blanks is kept, empty", QStringLiteral("   "), QStringLiteral("Juan"),
         net::TRecipient{QString(), QStringLiteral("Juan")}},
        {"a padded address without a name", QStringLiteral(" \tana@x.org \n"), QString(),
         net::TRecipient{QStringLiteral("ana@x.org"), QStringLiteral("ana@x.org")}},
        {"a padded name", QStringLiteral("ana@x.org"), QStringLiteral("  Ana Pérez "),
         net::TRecipient{QStringLiteral("ana@x.org"), QStringLiteral("Ana Pérez")}},
    };
    for (const MailCase& c : mails) {
        SCOPED_TRACE(c.name);
        net::TRecipients recipients;
        recipients.AddMail(c.email, c.givenName);
        // ASSERT stops the case here, so GetItem(0) is never reached on a list that turned out
        // empty.
        ASSERT_EQ(recipients.Count(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(recipients.GetItem(0).email, c.stored->email);
            EXPECT_EQ(recipients.GetItem(0).Name, c.stored->Name);
        }
    }

    // Attachments follow other rules than recipients: the file name is kept untrimmed, an empty
    // file name is still added, and an empty display name falls back to the file name.
    net::TAttachments attachments;
    attachments.AddAttachment(QStringLiteral("/tmp/a.txt"), QString());
    attachments.AddAttachment(QStringLiteral(" b.txt "), QStringLiteral("Factura"));
    attachments.AddAttachment(QString(), QString());
    ASSERT_EQ(attachments.Count(), 3);
    EXPECT_EQ(attachments.GetItem(0).DisplayName, QStringLiteral("/tmp/a.txt"));
    EXPECT_EQ(attachments.GetItem(1).FileName, QStringLiteral(" b.txt "));
    EXPECT_EQ(attachments.GetItem(1).DisplayName, QStringLiteral("Factura"));
    EXPECT_EQ(attachments.GetItem(2).FileName, QString());
    // Reading past the last item throws std::out_of_range.
    EXPECT_THROW((void)attachments.GetItem(3), std::out_of_range);
}

class MailClientTest : public testing_support::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // Creates factura.txt in the test folder so later tests can attach an existing, readable
        // file by its relative name.
        writeFile(QStringLiteral("factura.txt"), "adjunto\n");
    }

    // Registers one mail program per ID (its command "<stem> --compose %u"), sets the default.
    std::unique_ptr<net::TMailClient> client(const QStringList& ids, const QString& defaultId = QString())
    {
        // The command stem is the ID's complete base name, so "alpha.desktop" gets "alpha
        // --compose %u" and "outlook.desktop" gets "outlook --compose %u".
        for (const QString& id : ids)
            m_desktop.addEntry(QStringLiteral("system"), id,
                               QFileInfo(id).completeBaseName() + QStringLiteral(" --compose %u"));
        if (!defaultId.isEmpty())
            m_desktop.setDefault(defaultId);
        auto launcher = std::make_unique<RecordingLauncher>();
        // The client takes ownership of the launcher, so this pointer is valid only while the
        // returned client lives. Each call replaces it.
        m_launcher = launcher.get();
        return std::make_unique<net::TMailClient>(m_desktop.environment(), std::move(launcher));
    }

    // Adds recipients out of field order, with Bcc first and To mixed with Cc, plus one blank To
    // address that AddMail keeps. This checks that Send orders the fields itself and skips blank
    // entries.
    static void fill(net::TMailClient& mail)
    {
        mail.setSubject(QStringLiteral("Aviso"));
        mail.Body() = QStringList{QStringLiteral("Hola")};
        mail.MailBCC().AddMail(QStringLiteral("b1@x.org"), QStringLiteral("Oculto"));
        mail.MailTo().AddMail(QStringLiteral("t1@x.org"), QStringLiteral("Uno"));
        mail.MailCC().AddMail(QStringLiteral("c1@x.org"), QString());
        mail.MailTo().AddMail(QStringLiteral("  "), QStringLiteral("Nadie"));
        mail.MailTo().AddMail(QStringLiteral("t2@x.org"), QString());
        mail.MailCC().AddMail(QStringLiteral("c2@x.org"), QString());
    }

    // Entries and the default persist across loop iterations within a test, which is why the loops
    // delete them after each case.
    FakeDesktop m_desktop;
    RecordingLauncher* m_launcher = nullptr;
    // Collects the error boxes the client would show, so tests can check what the user is told.
    testing_support::RecordingBoxes m_boxes;
};

TEST_F(MailClientTest, ClearEmptiesEverythingButTheSubject)
{
    auto mail = client({});
    fill(*mail);
    mail->AttachmentFiles().AddAttachment(QStringLiteral("x"), QString());
    // Clear empties the body, attachments and all three recipient lists, but keeps the subject.
    mail->Clear();
    EXPECT_EQ(mail->Subject(), QStringLiteral("Aviso"));
    EXPECT_TRUE(mail->Body().isEmpty());
    EXPECT_EQ(
        mail->AttachmentFiles().Count() + mail->MailTo().Count() + mail->MailCC().Count() + mail->MailBCC().Count(), 0);
}

TEST_F(MailClientTest, CreationChoosesTheDefaultElseTheFirstProgram)
{
    struct Case {
        const char* name;
        QStringList ids;
        QString defaultId;
        int expected;
    };
    // An expected index of -1 means no program is chosen. The default is matched regardless of
    // letter case, so "BETA.desktop" selects index 1. A default that is not among the mail
    // programs falls back to the first one, index 0.
    const Case cases[] = {
        {"no program", {}, QStringLiteral("beta.desktop"), -1},
        {"the default, written in other letter case",
         {QStringLiteral("alpha.desktop"), QStringLiteral("beta.desktop")},
         QStringLiteral("BETA.desktop"),
         1},
        {"a default that is not a mail program",
         {QStringLiteral("alpha.desktop"), QStringLiteral("beta.desktop")},
         QStringLiteral("viewer.desktop"),
         0},
        {"no default", {QStringLiteral("alpha.desktop"), QStringLiteral("beta.desktop")}, QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A viewer entry for text/plain is registered in every case; it never shows up in
        // MailClients, so only mail programs are listed.
        m_desktop.addEntry(QStringLiteral("system"), QStringLiteral("viewer.desktop"), QStringLiteral("v %f"),
                           QStringLiteral("text/plain;"));
        auto mail = client(c.ids, c.defaultId);
        EXPECT_EQ(mail->MailClients(), c.ids);
        EXPECT_EQ(mail->ClientIndex(), c.expected);
        // leo_cliente_correo returns the default exactly as it was set, even in another letter
        // case or when it names the viewer.
        EXPECT_EQ(net::leo_cliente_correo(m_desktop.environment()), c.defaultId.isEmpty() ? QString() : c.defaultId);
        // Removing mimeapps.list and the applications folder gives the next case a desktop with no
        // default and no programs.
        QFile::remove(m_desktop.path(QStringLiteral("config/mimeapps.list")));
        QDir(m_desktop.path(QStringLiteral("system/applications"))).removeRecursively();
    }

    // With nothing chosen the message goes nowhere and the user is told.
    auto mail = client({});
    fill(*mail);
    // With no program to choose, Send returns false, shows kNoClient, and never calls the
    // launcher.
    EXPECT_FALSE(mail->Send());
    EXPECT_EQ(m_boxes.errors, QStringList{kNoClient});
    EXPECT_TRUE(m_launcher->launches.empty());
}

TEST_F(MailClientTest, DefaultProgramGetsTheMessageThroughXdgEmail)
{
    // A name holding Outlook has no automation to go through here: it takes the same way, and
    // its result is the hand-off's.
    for (const QString& id : {QStringLiteral("fakemail.desktop"), QStringLiteral("Microsoft-OUTLOOK.desktop")}) {
        SCOPED_TRACE(id.toStdString());
        // Each ID starts from an empty applications folder, so the previous iteration's entries do
        // not leak into the program list.
        QDir(m_desktop.path(QStringLiteral("system/applications"))).removeRecursively();
        auto mail = client({id, QStringLiteral("zeta.desktop")}, id);
        fill(*mail);
        mail->AttachmentFiles().AddAttachment(QStringLiteral("factura.txt"), QStringLiteral("Factura de marzo"));
        EXPECT_TRUE(mail->Send());
        // The attachment was added by its relative name, but xdg-email receives the canonical
        // absolute path.
        const QString file = QFileInfo(path(QStringLiteral("factura.txt"))).canonicalFilePath();
        // To, then Cc, then Bcc, each in its order; blank addresses and display names left behind.
        const std::vector<Launch> expected{
            {QStringLiteral("xdg-email"),
             {QStringLiteral("--utf8"), QStringLiteral("--cc"), QStringLiteral("c1@x.org"), QStringLiteral("--cc"),
              QStringLiteral("c2@x.org"), QStringLiteral("--bcc"), QStringLiteral("b1@x.org"),
              QStringLiteral("--attach"), file,
              QStringLiteral("mailto:t1@x.org,t2@x.org?subject=Aviso&body=Hola%0D%0A")}}};
        // In the expected call, only the To addresses go into the mailto URI, comma-joined. Cc,
        // Bcc and attachments become separate xdg-email options, and the body line "Hola" ends
        // with an encoded CRLF, %0D%0A.
        EXPECT_EQ(m_launcher->launches, expected);
        EXPECT_TRUE(m_boxes.errors.isEmpty());
    }
}

TEST_F(MailClientTest, ChosenProgramIsStartedByItsCommandAndStored)
{
    auto mail =
        client({QStringLiteral("alpha.desktop"), QStringLiteral("outlook.desktop")}, QStringLiteral("alpha.desktop"));
    // Choosing index 1 changes the selection and stores that program's ID under the MailClient
    // setting.
    mail->cambio_cliente(1);
    EXPECT_EQ(mail->ClientIndex(), 1);
    EXPECT_EQ(leo_registro(QStringLiteral("MailClient")), QStringLiteral("outlook.desktop"));
    fill(*mail);
    EXPECT_TRUE(mail->Send());
    // A chosen, non-default program is started by its own command. %u is replaced by one mailto
    // URI that carries cc and bcc as query fields, one field per address, instead of xdg-email
    // options. The name outlook takes no special path here.
    const std::vector<Launch> expected{
        {QStringLiteral("outlook"),
         {QStringLiteral("--compose"), QStringLiteral("mailto:t1@x.org,t2@x.org?subject=Aviso&body=Hola%0D%0A"
                                                      "&cc=c1@x.org&cc=c2@x.org&bcc=b1@x.org")}}};
    EXPECT_EQ(m_launcher->launches, expected);

    // No selection: nothing chosen, nothing stored over the earlier choice, nothing sent.
    mail->cambio_cliente(-1);
    EXPECT_EQ(mail->ClientIndex(), -1);
    EXPECT_EQ(leo_registro(QStringLiteral("MailClient")), QStringLiteral("outlook.desktop"));
    EXPECT_FALSE(mail->Send());
    EXPECT_EQ(m_boxes.errors, QStringList{kNoClient});
    // The count is still one, so the second Send launched nothing.
    EXPECT_EQ(m_launcher->launches.size(), 1U);
}

TEST_F(MailClientTest, SendReportsHowTheHandOffWent)
{
    const QString notOpened = QStringLiteral("El programa de correo no pudo abrir el mensaje");
    struct Case {
        const char* name;
        bool chosen; // the non-default program, started by its own command
        LaunchOutcome outcome;
        bool result;
        QString box;
        QString error;
    };
    // For xdg-email, exit codes 1 and 2 throw an error that quotes the code, and code 3 shows a
    // box saying no mail program is available. Code 4 and a killed xdg-email show the not-opened
    // box. For the chosen program, any nonzero exit shows the not-opened box, and a failed start
    // shows a box naming its stem. A still-running launch counts as success on both paths.
    const Case cases[] = {
        {"xdg-email ends well", false, {State::Exited, 0}, true, QString(), QString()},
        {"xdg-email still waits for the program", false, {State::Running, -1}, true, QString(), QString()},
        {"xdg-email refuses its command",
         false,
         {State::Exited, 1},
         false,
         QString(),
         QStringLiteral("El programa de correo rechazó el mensaje (xdg-email terminó con el código 1)")},
        {"xdg-email misses an attachment",
         false,
         {State::Exited, 2},
         false,
         QString(),
         QStringLiteral("El programa de correo rechazó el mensaje (xdg-email terminó con el código 2)")},
        {"xdg-email finds no way",
         false,
         {State::Exited, 3},
         false,
         QStringLiteral("No hay un programa de correo disponible para abrir el mensaje"),
         QString()},
        {"the program fails under xdg-email", false, {State::Exited, 4}, false, notOpened, QString()},
        {"xdg-email is killed", false, {State::Killed, -1}, false, notOpened, QString()},
        {"no xdg-email",
         false,
         {State::NotStarted, -1},
         false,
         QStringLiteral("No se pudo iniciar xdg-email, que entrega el mensaje al programa de correo"),
         QString()},
        {"the chosen program ends well", true, {State::Exited, 0}, true, QString(), QString()},
        {"the chosen program stays open", true, {State::Running, -1}, true, QString(), QString()},
        {"the chosen program fails", true, {State::Exited, 1}, false, notOpened, QString()},
        {"the chosen program is missing",
         true,
         {State::NotStarted, -1},
         false,
         QStringLiteral("No se pudo iniciar el programa de correo: \"beta\""),
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes persist across cases, so they are cleared before each Send is checked.
        m_boxes.errors.clear();
        auto mail =
            client({QStringLiteral("alpha.desktop"), QStringLiteral("beta.desktop")}, QStringLiteral("alpha.desktop"));
        if (c.chosen)
            mail->cambio_cliente(1);
        // The answer must be set after client(), because client() creates a fresh launcher and
        // repoints m_launcher at it.
        m_launcher->answer = c.outcome;
        mail->MailTo().AddMail(QStringLiteral("t1@x.org"), QString());
        bool result = false;
        QString error;
        // A failure is reported either as a thrown support::Error or as a box; every case expects
        // at most one of the two.
        try {
            result = mail->Send();
        } catch (const support::Error& e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m_boxes.errors, c.box.isEmpty() ? QStringList() : QStringList{c.box});
        // Each case launches exactly once, whatever the outcome.
        EXPECT_EQ(m_launcher->launches.size(), 1U);
    }
}

TEST_F(MailClientTest, UnsafeAddressesAndFilesAreRefusedBeforeAnythingStarts)
{
    // Each helper returns a callable that adds one entry to a given field. It captures by value,
    // so the callable outlives the helper's argument.
    const auto to = [](const char* address) {
        return [=](net::TMailClient& m) { m.MailTo().AddMail(QString::fromUtf8(address), QString()); };
    };
    const auto cc = [](const char* address) {
        return [=](net::TMailClient& m) { m.MailCC().AddMail(QString::fromUtf8(address), QString()); };
    };
    const auto attach = [](const QString& file) {
        return [=](net::TMailClient& m) { m.AttachmentFiles().AddAttachment(file, QString()); };
    };
    const QString badAddress = QStringLiteral("Dirección de correo no válida: ");
    const QString badFile = QStringLiteral("Archivo adjunto no válido: ");
    const QString noFile = QStringLiteral("Archivo adjunto no existe o no se puede leer: ");
    // These files and the folder exist, so their refusals below come from the name or the file
    // type, not from the file being missing.
    writeFile(QStringLiteral("it's.txt"), "x");
    QDir(m_dir.path()).mkpath(QStringLiteral("carpeta"));
    // A link to a file whose resolved path holds a refused character.
    writeFile(QStringLiteral("a,b.txt"), "x");
    // The refusal for the link reports the target's canonical path, so the check applies to the
    // resolved path, not the name given.
    QFile::link(path(QStringLiteral("a,b.txt")), path(QStringLiteral("enlace.txt")));

    struct Case {
        const char* name;
        std::function<void(net::TMailClient&)> add;
        QString error;
    };
    // Addresses are refused for a mailto prefix in any case, a leading dash or slash, a second @,
    // quotes, ?&=,;<> or a backslash, and any blank, including no-break spaces and C1 controls. An
    // apostrophe at the end or in the domain is refused too. Attachments are refused for a quote,
    // comma, backslash or line break in the name. Missing files, folders and empty names get the
    // separate "does not exist" message. Each message quotes the value in double quotes.
    const Case cases[] = {
        {"a link that adds an attachment", to("mailto:x@y.org?attach=/etc/hostname"),
         badAddress + QStringLiteral("\"mailto:x@y.org?attach=/etc/hostname\"")},
        {"mailto: in capitals", to("MAILTO:x@y.org"), badAddress + QStringLiteral("\"MAILTO:x@y.org\"")},
        {"an option for xdg-email", to("--attach"), badAddress + QStringLiteral("\"--attach\"")},
        {"a path for xdg-email", to("/etc/hostname"), badAddress + QStringLiteral("\"/etc/hostname\"")},
        {"a leading dash", to("-n@x.org"), badAddress + QStringLiteral("\"-n@x.org\"")},
        {"two @", to("a@b@x.org"), badAddress + QStringLiteral("\"a@b@x.org\"")},
        {"a quote that opens an attachment field", cc("c@x.org',attachment='/etc/hostname"),
         badAddress + QStringLiteral("\"c@x.org',attachment='/etc/hostname\"")},
        {"an apostrophe ending the address", cc("c@x.org'"), badAddress + QStringLiteral("\"c@x.org'\"")},
        {"an apostrophe in the domain", to("a@x'y.org"), badAddress + QStringLiteral("\"a@x'y.org\"")},
        {"a question mark", to("a?b@x.org"), badAddress + QStringLiteral("\"a?b@x.org\"")},
        {"an ampersand", to("a&b@x.org"), badAddress + QStringLiteral("\"a&b@x.org\"")},
        {"an equals sign", to("a=b@x.org"), badAddress + QStringLiteral("\"a=b@x.org\"")},
        {"a double quote", to("a\"b@x.org"), badAddress + QStringLiteral("\"a\"b@x.org\"")},
        {"a comma", to("a,b@x.org"), badAddress + QStringLiteral("\"a,b@x.org\"")},
        {"a semicolon", to("a;b@x.org"), badAddress + QStringLiteral("\"a;b@x.org\"")},
        {"angle brackets", to("<a@x.org>"), badAddress + QStringLiteral("\"<a@x.org>\"")},
        {"a backslash", to("a\\b@x.org"), badAddress + QStringLiteral("\"a\\b@x.org\"")},
        {"a blank inside", to("a b@x.org"), badAddress + QStringLiteral("\"a b@x.org\"")},
        {"a tab inside", to("a\tb@x.org"), badAddress + QStringLiteral("\"a\tb@x.org\"")},
        {"a no-break space", to("a\u00A0b@x.org"), badAddress + QStringLiteral("\"a\u00A0b@x.org\"")},
        {"a C1 control", to("a\u0085b@x.org"), badAddress + QStringLiteral("\"a\u0085b@x.org\"")},
        {"an attachment with a quote", attach(path(QStringLiteral("it's.txt"))),
         badFile + QLatin1Char('"') + path(QStringLiteral("it's.txt")) + QLatin1Char('"')},
        {"an attachment with a comma", attach(QStringLiteral("a,b.txt")), badFile + QStringLiteral("\"a,b.txt\"")},
        {"an attachment with a backslash", attach(QStringLiteral("a\\b.txt")),
         badFile + QStringLiteral("\"a\\b.txt\"")},
        {"an attachment with a line break", attach(QStringLiteral("a\nb.txt")),
         badFile + QStringLiteral("\"a\nb.txt\"")},
        {"a link resolving to a refused name", attach(QStringLiteral("enlace.txt")),
         badFile + QLatin1Char('"') + QFileInfo(path(QStringLiteral("a,b.txt"))).canonicalFilePath() +
             QLatin1Char('"')},
        {"a missing attachment", attach(QStringLiteral("falta.txt")), noFile + QStringLiteral("\"falta.txt\"")},
        {"a folder", attach(QStringLiteral("carpeta")), noFile + QStringLiteral("\"carpeta\"")},
        {"an empty file name", attach(QString()), noFile + QStringLiteral("\"\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_desktop.path(QStringLiteral("system/applications"))).removeRecursively();
        auto mail = client({QStringLiteral("alpha.desktop")}, QStringLiteral("alpha.desktop"));
        // A valid To address comes first, so the refusal can only come from the entry the case
        // adds.
        mail->MailTo().AddMail(QStringLiteral("ok@x.org"), QString());
        c.add(*mail);
        try {
            (void)mail->Send();
            // Send returning normally is a failure here; every case must throw.
            ADD_FAILURE() << "not refused";
        } catch (const support::Error& e) {
            EXPECT_EQ(e.message(), c.error);
        }
        // Refusals throw before any launch and show no box.
        EXPECT_TRUE(m_launcher->launches.empty());
        EXPECT_TRUE(m_boxes.errors.isEmpty());
    }

    // What may travel: a non-ASCII address with an apostrophe, a file name with blanks and accents
    // (each mail program gets them exactly: XdgEmail.EveryProgramGetsTheAddressesExactly).
    writeFile(QStringLiteral("factura ñ 1.txt"), "x");
    // An apostrophe in the local part and non-ASCII letters are accepted in addresses, and blanks
    // and accents are accepted in file names.
    auto mail = client({QStringLiteral("alpha.desktop")}, QStringLiteral("alpha.desktop"));
    mail->MailTo().AddMail(QStringLiteral("josé.o'neil+x@correo.es"), QString());
    mail->MailCC().AddMail(QStringLiteral("o'neil@x.org"), QString());
    mail->AttachmentFiles().AddAttachment(QStringLiteral("factura ñ 1.txt"), QString());
    EXPECT_TRUE(mail->Send());
    EXPECT_EQ(m_launcher->launches.size(), 1U);
}

TEST(MailClientProcess, ExistsOnlyOnceCreated)
{
    // Before createMailClient, cliente_correo throws std::logic_error, so this test relies on no
    // earlier createMailClient call in the same process.
    EXPECT_THROW((void)net::cliente_correo(), std::logic_error);
    net::createMailClient();
    net::TMailClient* first = &net::cliente_correo();
    // A second createMailClient keeps the existing instance; the address stays the same.
    net::createMailClient();
    EXPECT_EQ(&net::cliente_correo(), first);
}

} // namespace
