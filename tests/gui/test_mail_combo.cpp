/*
 * Tests gui::Cargo_Combo_Programas, which fills a QComboBox with the programs listed by a
 * TMailClient and binds the combo's user choices to that client. A fake desktop offers three
 * entries, with beta as the default. The launcher fails the test if anything is started. The tests
 * check that filling shows the list and selects the default without storing anything. They also
 * check that it drops earlier activated handlers, and that a user's pick changes the client index
 * and writes the program's desktop id under "MailClient".
 */
#include "app/gui/mail_combo.h"

#include "common/test_support.h"
#include "net/mail_test_desktop.h"
#include "support/program_settings.h"

#include <QComboBox>
#include <QTest>

namespace {

// Nothing may be started from here: a message that reached the launcher fails the test.
class NoLauncher : public net::MailLauncher {
public:
    // Records the failure but returns a default outcome, so the caller carries on and the
    // remaining checks still run.
    net::LaunchOutcome launch(const QString& program, const QStringList&) override
    {
        ADD_FAILURE() << "started " << program.toStdString();
        return {};
    }
};

class MailComboTest : public testing_support::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The entries are added in order, so alpha, beta and gamma sit at indexes 0, 1 and 2, and
        // the default beta is index 1.
        for (const char* id : {"alpha.desktop", "beta.desktop", "gamma.desktop"})
            m_desktop.addEntry(QStringLiteral("data"), QString::fromLatin1(id), QStringLiteral("prog %u"));
        m_desktop.setDefault(QStringLiteral("beta.desktop"));
        m_client = std::make_unique<net::TMailClient>(m_desktop.environment(), std::make_unique<NoLauncher>());
    }

    mail_testing::FakeDesktop m_desktop;
    std::unique_ptr<net::TMailClient> m_client;
    // Collects the error messages shown; each test ends by requiring that none were shown.
    testing_support::RecordingBoxes m_boxes;
};

TEST_F(MailComboTest, FillingShowsTheProgramsAndStoresNothing)
{
    QComboBox combo;
    combo.addItems({QStringLiteral("viejo 1"), QStringLiteral("viejo 2")});
    // Connected before filling: since the count must stay 0 after a user key, filling removes
    // earlier activated connections.
    int earlierHandler = 0;
    QObject::connect(&combo, &QComboBox::activated, &combo, [&earlierHandler] { ++earlierHandler; });

    gui::Cargo_Combo_Programas(*m_client, combo);
    gui::Cargo_Combo_Programas(*m_client, combo); // filled again: still one binding
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items.append(combo.itemText(i));
    EXPECT_EQ(items, m_client->MailClients());
    EXPECT_EQ(combo.currentIndex(), 1);
    combo.setCurrentIndex(2); // set by the program, not picked by the user
    // setCurrentIndex emits no activated signal, so the client keeps index 1 and nothing reaches
    // the registry store.
    EXPECT_EQ(m_client->ClientIndex(), 1);
    EXPECT_EQ(leo_registro(QStringLiteral("MailClient")), QString());

    combo.show();
    // A user key moving from gamma to beta fires activated; only the handler bound by filling may
    // run.
    QTest::keyClick(&combo, Qt::Key_Up);
    EXPECT_EQ(earlierHandler, 0);
    EXPECT_TRUE(m_boxes.errors.isEmpty());
}

TEST_F(MailComboTest, UsersPickChoosesTheProgramAndStoresIt)
{
    QComboBox combo;
    gui::Cargo_Combo_Programas(*m_client, combo);
    combo.show();
    // From the default index 1, Up selects alpha at index 0, and its desktop id is what gets
    // stored.
    QTest::keyClick(&combo, Qt::Key_Up);
    EXPECT_EQ(m_client->ClientIndex(), 0);
    EXPECT_EQ(leo_registro(QStringLiteral("MailClient")), QStringLiteral("alpha.desktop"));
    // End jumps to the last entry, gamma at index 2.
    QTest::keyClick(&combo, Qt::Key_End);
    EXPECT_EQ(m_client->ClientIndex(), 2);
    EXPECT_EQ(leo_registro(QStringLiteral("MailClient")), QStringLiteral("gamma.desktop"));
    EXPECT_TRUE(m_boxes.errors.isEmpty());
}

} // namespace
