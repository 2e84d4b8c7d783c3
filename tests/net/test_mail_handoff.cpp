/*
 * Checks how a composed mail is handed to an outside mail program. First, mailtoUrl and
 * xdgEmailArguments are compared with exact encoded strings, and ProcessLauncher with what a
 * spawned shell finds in its own /proc entry. Then the XdgEmail fixture runs TMailClient end to
 * end through the installed xdg-email, on a FakeDesktop whose fake programs record the arguments
 * they get. Each fixture test builds a client, fills it and calls Send, then reads the record back
 * through fieldsOf or withLinksDecoded and checks the message boxes gathered in m_boxes.
 */
#include "net/mail_handoff.h"

#include "common/test_support.h"
#include "net/mail_client.h"
#include "net/mail_test_desktop.h"
#include "support/error.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <unistd.h>

namespace {

using mail_testing::FakeDesktop;
using net::MailMessage;

// Every value is percent-encoded as UTF-8 (é becomes %C3%A9), and the subject escapes even ~, _,
// comma and apostrophe. Each body line ends in CR LF, and a CR or LF inside a line also becomes CR
// LF, so "cuatro\rcinco\nseis" yields three lines.
TEST(MailtoUrl, CarriesEveryFieldEncoded)
{
    MailMessage full;
    full.to = QStringList{QStringLiteral("ana@x.org"), QStringLiteral("josé@correo.es")};
    full.cc = QStringList{QStringLiteral("c1@x.org"), QStringLiteral("c2@x.org")};
    full.bcc = QStringList{QStringLiteral("b@x.org")};
    full.subject = QStringLiteral("Año 5 & más: 100% ~_,'\"\\");
    full.bodyLines = QStringList{QStringLiteral("uno"), QStringLiteral("dos\r\ntres"),
                                 QStringLiteral("cuatro\rcinco\nseis"), QString()};
    full.attachments = QStringList{QStringLiteral("/tmp/factura ñ.txt")};
    MailMessage bodyOnly;
    // A body that looks like a shell option, with no To, checks that "?body=" still follows a bare
    // "mailto:".
    bodyOnly.bodyLines = QStringList{QStringLiteral("-n")};

    struct Case {
        const char* name;
        MailMessage message;
        bool copiesAndFiles;
        QString expected;
    };
    // This is the part shared by both link forms: To addresses joined by commas with "@" left as
    // is, then the subject, then the body. The empty last body line adds one more %0D%0A.
    const QString head =
        QStringLiteral("mailto:ana@x.org,jos%C3%A9@correo.es?subject=A%C3%B1o%205%20%26%20m%C3%A1s%3A%20"
                       "100%25%20%7E%5F%2C%27%22%5C&body=uno%0D%0Ados%0D%0Atres%0D%0Acuatro%0D%0A"
                       "cinco%0D%0Aseis%0D%0A%0D%0A");
    // With copiesAndFiles false, only To, subject and body go in. With it true, cc and bcc repeat
    // once per address and attach carries the path, its blank written as %20. An empty message
    // gives just "mailto:".
    const Case cases[] = {
        {"subject, body and To only, for xdg-email", full, false, head},
        {"with copies and files, for a program's own command", full, true,
         head + QStringLiteral("&cc=c1@x.org&cc=c2@x.org&bcc=b@x.org&attach=/tmp/factura%20%C3%B1.txt")},
        {"nothing to carry", MailMessage{}, true, QStringLiteral("mailto:")},
        {"a body without To", bodyOnly, false, QStringLiteral("mailto:?body=-n%0D%0A")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(net::mailtoUrl(c.message, c.copiesAndFiles), c.expected);
    }
    // For xdg-email, copies and files travel as separate options with the path unencoded, and the
    // link comes last without them, equal to head.
    EXPECT_EQ(net::xdgEmailArguments(full),
              QStringList({QStringLiteral("--utf8"), QStringLiteral("--cc"), QStringLiteral("c1@x.org"),
                           QStringLiteral("--cc"), QStringLiteral("c2@x.org"), QStringLiteral("--bcc"),
                           QStringLiteral("b@x.org"), QStringLiteral("--attach"), QStringLiteral("/tmp/factura ñ.txt"),
                           head}));
}

// A mail program may stay open long after the hand-off: it must hold none of our descriptors (a
// server connection, a database file) open, and read nothing of ours.
TEST(ProcessLauncher, ChildKeepsNothingOfOursButItsOutput)
{
    // The write end's descriptor number is what each script looks for under the child's
    // /proc/$$/fd.
    int ours[2];
    ASSERT_EQ(::pipe(ours), 0); // no close-on-exec, as libcurl's sockets
    const QString fd = QString::number(ours[1]);
    struct Case {
        const char* name;
        QString script; // exit 0 when the child stands as it should
    };
    // $$ is the shell's own pid, so each test inspects the launched child itself. A script exits 0
    // only if the check holds.
    const Case cases[] = {
        {"our descriptor is closed", QStringLiteral("test ! -e /proc/$$/fd/") + fd},
        {"standard input is /dev/null", QStringLiteral("test \"$(readlink /proc/$$/fd/0)\" = /dev/null")},
        {"standard output is still open", QStringLiteral("test -e /proc/$$/fd/1")},
    };
    net::ProcessLauncher launcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // State Exited with exit code 0 means the script's test held inside the child.
        const net::LaunchOutcome outcome = launcher.launch(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), c.script});
        EXPECT_EQ(outcome.state, net::LaunchOutcome::State::Exited);
        EXPECT_EQ(outcome.exitCode, 0);
    }
    ::close(ours[0]);
    ::close(ours[1]);
}

// The fields of a recorded mailto link, decoded: name, then value, in order.
QList<std::pair<QString, QString>> fieldsOf(const QString& url)
{
    QList<std::pair<QString, QString>> fields;
    const qsizetype question = url.indexOf(QLatin1Char('?'));
    fields.append(
        {QStringLiteral("to"), QUrl::fromPercentEncoding(url.mid(7, question < 0 ? -1 : question - 7).toUtf8())});
    if (question < 0)
        return fields;
    // The split on '&' comes before decoding, so an encoded %26 inside a subject stays within its
    // own value.
    for (const QString& field : url.mid(question + 1).split(QLatin1Char('&'))) {
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        fields.append({field.left(equals), QUrl::fromPercentEncoding(field.mid(equals + 1).toUtf8())});
    }
    return fields;
}

// The real xdg-email, on a private desktop whose mail programs are fakes that record what they get.
class XdgEmail : public testing_support::ProgramTest {
protected:
    // Skips the test when xdg-email is absent, unless services are required. It then registers
    // three mail entries, makes fakemail the default and writes one attachment whose canonical
    // path is the value expected back.
    void SetUp() override
    {
        ProgramTest::SetUp();
        const QStringList systemPath{QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-email"), systemPath).isEmpty()) {
            if (testing_support::servicesRequired())
                FAIL() << "xdg-email is not installed (package xdg-utils)";
            GTEST_SKIP() << "xdg-email is not installed (package xdg-utils)";
        }
        // A hook would take every message before any desktop entry is asked.
        ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("xdg-email-hook.sh"), systemPath).isEmpty());
        m_desktop.addEntry(QStringLiteral("data"), QStringLiteral("fakemail.desktop"),
                           m_desktop.addProgram(QStringLiteral("fakemail")) + QStringLiteral(" %u"));
        // The system folder's program has a blank in its name, so its Exec quotes it to keep one
        // word. --compose comes before the link.
        m_desktop.addEntry(QStringLiteral("system"), QStringLiteral("otro.desktop"),
                           QLatin1Char('"') + m_desktop.addProgram(QStringLiteral("otro correo")) +
                               QStringLiteral("\" --compose %u"));
        // xdg-email gives a program by this name a -compose argument instead of the link, as
        // ProgramNamedThunderbirdGetsAComposeArgument expects.
        m_desktop.addEntry(QStringLiteral("data"), QStringLiteral("thunderbird.desktop"),
                           m_desktop.addProgram(QStringLiteral("thunderbird")) + QStringLiteral(" %u"));
        m_desktop.setDefault(QStringLiteral("fakemail.desktop"));
        writeFile(QStringLiteral("factura ñ 1.txt"), "adjunto\n");
        // Canonical form, because the recorded attach value is compared with this exact string.
        m_attachment = QFileInfo(path(QStringLiteral("factura ñ 1.txt"))).canonicalFilePath();
    }

    // Each call makes a new launcher. m_launcher points at the one owned by the returned client,
    // so it is valid only while that client lives, and the latest call replaces it.
    std::unique_ptr<net::TMailClient> client(const QProcessEnvironment& environment)
    {
        auto launcher = std::make_unique<net::ProcessLauncher>(environment);
        m_launcher = launcher.get();
        return std::make_unique<net::TMailClient>(environment, std::move(launcher));
    }

    void fill(net::TMailClient& mail) const
    {
        mail.setSubject(QStringLiteral("Año 5 & más: 100%"));
        mail.Body() = QStringList{QStringLiteral("línea uno"), QStringLiteral("línea dos")};
        mail.MailTo().AddMail(QStringLiteral("to@example.org"), QStringLiteral("Ana"));
        mail.MailTo().AddMail(QStringLiteral("  "), QStringLiteral("Nadie"));
        mail.MailTo().AddMail(QStringLiteral("to2@example.org"), QString());
        mail.MailCC().AddMail(QStringLiteral("cc@example.org"), QString());
        mail.MailBCC().AddMail(QStringLiteral("bcc@example.org"), QString());
        mail.AttachmentFiles().AddAttachment(path(QStringLiteral("factura ñ 1.txt")), QStringLiteral("Factura"));
    }

    // The link's fields for the message that fill() writes: blank addresses and names left out.
    [[nodiscard]] QList<std::pair<QString, QString>> filledFields() const
    {
        // The order follows the recorded link: To, subject and body from the link itself, then cc,
        // bcc and attach as xdg-email appends them.
        return {
            {QStringLiteral("to"), QStringLiteral("to@example.org,to2@example.org")},
            {QStringLiteral("subject"), QStringLiteral("Año 5 & más: 100%")},
            {QStringLiteral("body"), QStringLiteral("línea uno\r\nlínea dos\r\n")},
            {QStringLiteral("cc"), QStringLiteral("cc@example.org")},
            {QStringLiteral("bcc"), QStringLiteral("bcc@example.org")},
            {QStringLiteral("attach"), m_attachment},
        };
    }

    FakeDesktop m_desktop;
    QString m_attachment;
    net::ProcessLauncher* m_launcher = nullptr;
    // Gathers the texts of message boxes shown during a test. Successful sends expect it empty,
    // and failures expect exactly one text.
    testing_support::RecordingBoxes m_boxes;
};

TEST_F(XdgEmail, DefaultProgramGetsTheWholeMessageAsOneLink)
{
    auto mail = client(m_desktop.environment());
    // The default read from the fake desktop's mimeapps list must be the one preselected.
    ASSERT_EQ(mail->MailClients()[mail->ClientIndex()], QStringLiteral("fakemail.desktop"));
    fill(*mail);
    EXPECT_TRUE(mail->Send());
    EXPECT_TRUE(m_boxes.errors.isEmpty()) << m_boxes.errors.join(u'\n').toStdString();

    const std::optional<QStringList> recorded = m_desktop.recorded(QStringLiteral("fakemail"));
    ASSERT_TRUE(recorded);
    // Exactly one argument, the whole link, because fakemail's Exec is just "%u".
    ASSERT_EQ(recorded->size(), 1);
    // cc, bcc and the file arrive beside the link, as xdg-email adds them.
    EXPECT_EQ(fieldsOf(recorded->front()), filledFields()) << recorded->front().toStdString();
    // Only the default program may start.
    EXPECT_FALSE(m_desktop.recorded(QStringLiteral("otro correo")));
}

TEST_F(XdgEmail, TextsReachTheProgramUnchanged)
{
    // What xdg-email's own --subject and --body would have changed: echo's escapes, its -n, the
    // trailing line ends that $(...) drops.
    struct Case {
        const char* name;
        QString subject;
        QStringList body;
    };
    const Case cases[] = {
        {"echo escapes",
         QStringLiteral("tab\\there \\\\ \\n \\0101"),
         {QStringLiteral("a\\tb"), QStringLiteral("c\\cd")}},
        {"a subject that is echo's option", QStringLiteral("-n"), {QStringLiteral("-n"), QStringLiteral("-e")}},
        {"line ends and blanks kept", QStringLiteral("  fin \t"), {QStringLiteral("uno"), QString(), QString()}},
        {"real tabs, quotes and shell characters",
         QStringLiteral("a\tb 'c' \"d\" $HOME `x` ;&|"),
         {QStringLiteral("€ ñ 日本"), QStringLiteral("x=1&y=2?z#")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's record, so recorded() reflects only this Send.
        QFile::remove(m_desktop.path(QStringLiteral("recorded.fakemail")));
        auto mail = client(m_desktop.environment());
        mail->setSubject(c.subject);
        mail->Body() = c.body;
        mail->MailTo().AddMail(QStringLiteral("to@example.org"), QString());
        EXPECT_TRUE(mail->Send());
        const std::optional<QStringList> recorded = m_desktop.recorded(QStringLiteral("fakemail"));
        ASSERT_TRUE(recorded && recorded->size() == 1);
        const QList<std::pair<QString, QString>> expected{
            {QStringLiteral("to"), QStringLiteral("to@example.org")},
            {QStringLiteral("subject"), c.subject},
            {QStringLiteral("body"), c.body.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")},
        };
        EXPECT_EQ(fieldsOf(recorded->front()), expected) << recorded->front().toStdString();
    }
}

TEST_F(XdgEmail, ChosenProgramIsStartedByItsOwnCommand)
{
    auto mail = client(m_desktop.environment());
    ASSERT_EQ(mail->MailClients(), QStringList({QStringLiteral("fakemail.desktop"), QStringLiteral("otro.desktop"),
                                                QStringLiteral("thunderbird.desktop")}));
    // Index 1 of the sorted list is otro.desktop. Send then runs that entry's own Exec rather than
    // xdg-email's default.
    mail->cambio_cliente(1);
    fill(*mail);
    EXPECT_TRUE(mail->Send());
    const std::optional<QStringList> recorded = m_desktop.recorded(QStringLiteral("otro correo"));
    ASSERT_TRUE(recorded);
    // "--compose" from the Exec line, then the full link with cc, bcc and the file inside it.
    ASSERT_EQ(recorded->size(), 2);
    EXPECT_EQ(recorded->at(0), QStringLiteral("--compose"));
    EXPECT_EQ(fieldsOf(recorded->at(1)), filledFields()) << recorded->at(1).toStdString();
    EXPECT_FALSE(m_desktop.recorded(QStringLiteral("fakemail")));
}

TEST_F(XdgEmail, ProgramNamedThunderbirdGetsAComposeArgument)
{
    m_desktop.setDefault(QStringLiteral("thunderbird.desktop"));
    auto mail = client(m_desktop.environment());
    fill(*mail);
    // The same file added again without a name, so the expected attachment list names its path
    // twice, joined by a comma.
    mail->AttachmentFiles().AddAttachment(path(QStringLiteral("factura ñ 1.txt")), QString());
    EXPECT_TRUE(mail->Send());
    const std::optional<QStringList> recorded = m_desktop.recorded(QStringLiteral("thunderbird"));
    ASSERT_TRUE(recorded);
    // xdg-email rewrites the link into this syntax: each address list in single quotes with a
    // trailing comma, while subject and body stay percent-encoded.
    EXPECT_EQ(*recorded, QStringList({QStringLiteral("-compose"),
                                      QStringLiteral("to='to@example.org,to2@example.org,',cc='cc@example.org,',"
                                                     "bcc='bcc@example.org,',subject=A%C3%B1o%205%20%26%20m%C3%A1s%3A"
                                                     "%20100%25,body=l%C3%ADnea%20uno%0D%0Al%C3%ADnea%20dos%0D%0A,"
                                                     "attachment='") +
                                          m_attachment + QLatin1Char(',') + m_attachment + QLatin1Char('\'')}));
}

// A recorded argument list with each mailto link written as its decoded fields, "name=value"
// joined by "|".
QStringList withLinksDecoded(QStringList arguments)
{
    for (QString& argument : arguments) {
        if (!argument.startsWith(QStringLiteral("mailto:")))
            continue;
        QStringList fields;
        for (const auto& [name, value] : fieldsOf(argument))
            fields.append(name + QLatin1Char('=') + value);
        argument = fields.join(QLatin1Char('|'));
    }
    return arguments;
}

// Each way of starting a program must deliver these addresses character for character. The
// thunderbird form wraps lists in single quotes around addresses that contain them.
TEST_F(XdgEmail, EveryProgramGetsTheAddressesExactly)
{
    // Apostrophes in an address's own part, at its start and end too, beside an accent and a "+".
    const QString linkFields = QStringLiteral("to=o'neil@x.org,josé.o'neil+x@correo.es|cc='quoted'@x.org|"
                                              "bcc=d'arcy@x.org");
    struct Case {
        const char* name;
        QString defaultEntry;
        int chosen; // -1: the default program
        QString program;
        QStringList expected;
    };
    const Case cases[] = {
        {"the default program, through xdg-email", QStringLiteral("fakemail.desktop"), -1,
         QStringLiteral("fakemail"), {linkFields}},
        {"a chosen program, by its own command", QStringLiteral("fakemail.desktop"), 1,
         QStringLiteral("otro correo"), {QStringLiteral("--compose"), linkFields}},
        {"a program named thunderbird, through xdg-email's compose argument", QStringLiteral("thunderbird.desktop"),
         -1, QStringLiteral("thunderbird"),
         {QStringLiteral("-compose"), QStringLiteral("to='o'neil@x.org,josé.o'neil+x@correo.es,',cc=''quoted'@x.org,',"
                                                     "bcc='d'arcy@x.org,'")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The default and the client are rebuilt for each case, so one case's choice does not
        // carry into the next.
        m_desktop.setDefault(c.defaultEntry);
        auto mail = client(m_desktop.environment());
        if (c.chosen >= 0)
            mail->cambio_cliente(c.chosen);
        // The display name "Ann O'Neil" has its own apostrophe but must not appear in any expected
        // output.
        mail->MailTo().AddMail(QStringLiteral("o'neil@x.org"), QStringLiteral("Ann O'Neil"));
        mail->MailTo().AddMail(QStringLiteral("josé.o'neil+x@correo.es"), QString());
        mail->MailCC().AddMail(QStringLiteral("'quoted'@x.org"), QString());
        mail->MailBCC().AddMail(QStringLiteral("d'arcy@x.org"), QString());
        EXPECT_TRUE(mail->Send());
        EXPECT_TRUE(m_boxes.errors.isEmpty()) << m_boxes.errors.join(u'\n').toStdString();
        const std::optional<QStringList> recorded = m_desktop.recorded(c.program);
        ASSERT_TRUE(recorded);
        EXPECT_EQ(withLinksDecoded(*recorded), c.expected) << recorded->join(u' ').toStdString();
    }
}

TEST_F(XdgEmail, NothingIsStartedWithoutAProgramOrAFile)
{
    struct Case {
        const char* name;
        bool emptyDesktop;
        QString attachment;
        QString box;
        QString error;
    };
    const Case cases[] = {
        {"no program registered", true, QString(),
         QStringLiteral("Falta definir el cliente de correo a utilizar (Outlook, Hotmail, Thunderbird, etc)"),
         QString()},
        {"a missing attachment", false, QStringLiteral("no-such-file.txt"), QString(),
         QStringLiteral("Archivo adjunto no existe o no se puede leer: \"no-such-file.txt\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.errors.clear();
        QProcessEnvironment environment = m_desktop.environment();
        if (c.emptyDesktop) {
            // Both data folders point at a path that does not exist, so no mail program is
            // registered.
            environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("none")));
            environment.insert(QStringLiteral("XDG_DATA_DIRS"), path(QStringLiteral("none")));
        }
        auto mail = client(environment);
        mail->MailTo().AddMail(QStringLiteral("to@example.org"), QString());
        if (!c.attachment.isEmpty())
            mail->AttachmentFiles().AddAttachment(c.attachment, QString());
        QString error;
        bool sent = true;
        // A missing attachment throws support::Error naming the file, instead of showing a box and
        // returning.
        try {
            sent = mail->Send();
        } catch (const support::Error& e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(m_boxes.errors, c.box.isEmpty() ? QStringList() : QStringList{c.box});
        // sent keeps its initial true when Send throws, so the error case expects true and the
        // no-program case expects false.
        EXPECT_EQ(sent, c.error.isEmpty() ? false : true);
        EXPECT_FALSE(m_desktop.recorded(QStringLiteral("fakemail")));
    }
}

TEST_F(XdgEmail, FailedHandOffIsReportedAsFalse)
{
    struct Case {
        const char* name;
        const char* unset;
        QString exec;
        QString box;
    };
    const Case cases[] = {
        {"no display: xdg-email finds no way", "DISPLAY", QString(),
         QStringLiteral("No hay un programa de correo disponible para abrir el mensaje")},
        {"the program fails", nullptr, QStringLiteral("/bin/false %u"),
         QStringLiteral("El programa de correo no pudo abrir el mensaje")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.errors.clear();
        if (!c.exec.isEmpty())
            m_desktop.addEntry(QStringLiteral("data"), QStringLiteral("fakemail.desktop"), c.exec);
        QProcessEnvironment environment = m_desktop.environment();
        // Without DISPLAY, xdg-email has no way to open the link.
        if (c.unset)
            environment.remove(QString::fromLatin1(c.unset));
        auto mail = client(environment);
        mail->MailTo().AddMail(QStringLiteral("to@example.org"), QString());
        EXPECT_FALSE(mail->Send());
        EXPECT_EQ(m_boxes.errors, QStringList{c.box});
        EXPECT_FALSE(m_desktop.recorded(QStringLiteral("fakemail")));
    }
}

TEST_F(XdgEmail, ProgramThatStaysOpenCountsAsHandedOver)
{
    // The fake stays until it is released (30 s at most), as a compose window would; xdg-email
    // waits for it, Send does not.
    const QString release = path(QStringLiteral("release"));
    QProcessEnvironment environment = m_desktop.environment();
    // The fake waits until this file exists, up to 30 s.
    environment.insert(QStringLiteral("FAKEMAIL_RELEASE"), release);
    auto mail = client(environment);
    mail->MailTo().AddMail(QStringLiteral("to@example.org"), QString());

    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(mail->Send());
    // Returning in under 20 s shows Send did not wait the fake's full 30 s.
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_TRUE(m_desktop.recorded(QStringLiteral("fakemail")));
    // The launcher still tracks the open child after Send returns.
    EXPECT_EQ(m_launcher->running(), 1);

    writeFile(QStringLiteral("release"), "");
    // Polls for up to 150 × 100 ms = 15 s for the child to end and be reaped once released.
    for (int i = 0; i < 150 && m_launcher->running() > 0; ++i)
        QThread::msleep(100);
    EXPECT_EQ(m_launcher->running(), 0); // ended, and reaped
}

} // namespace
