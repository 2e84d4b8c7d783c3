#include "edifact/message.h"

#include "data/date_settings.h"
#include "data/db_conn.h"
#include "data/odbc_link.h"
#include "data/sql_dataset.h"
#include "support/error.h"
#include "support/message_boxes.h"

#include "common/test_support.h"

#include <QMutex>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Message numbers on a SQLite file of the test's own and on the shared PostgreSQL database, there
// in a schema of the test's own, since the table's name is fixed.
class NumberingTest : public testing_support::TempDirTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override
    {
        data::setStatementTrace({});
        data::setDataClock({});
        testing_support::TempDirTest::TearDown();
    }

    [[nodiscard]] bool postgres() const { return QString::fromLatin1(GetParam()) == u"postgres"; }

    // A connection of the FireDAC kind to the database under test; schema names the test's own.
    std::unique_ptr<data::DBConn> connect(const QString& schema)
    {
        auto db = std::make_unique<data::DBConn>();
        data::TDBParameters p;
        p.Tipo = data::BDFireDac;
        if (postgres()) {
            p.Alias = testing_support::serviceValue("CUSCAR_PG_DSN");
            p.Username = testing_support::serviceValue("CUSCAR_PG_USER");
            p.Password = testing_support::serviceValue("CUSCAR_PG_PASSWORD");
        } else {
            p.Path = path(u"numbers.sqlite"_s);
        }
        EXPECT_TRUE(db->Connect(p, QString())) << db->lastError().toStdString();
        if (postgres()) {
            if (!m_schemaMade) {
                exec(*db, u"drop schema if exists "_s + schema + u" cascade"_s);
                exec(*db, u"create schema "_s + schema);
                m_schemaMade = true;
            }
            exec(*db, u"set search_path to "_s + schema);
        }
        return db;
    }

    static void exec(const data::DBConn& db, const QString& statement)
    {
        data::runStatement(db.link()->connectionName(), statement);
    }

    static int integer(const data::DBConn& db, const QString& statement)
    {
        return data::firstInteger(db.link()->connectionName(), statement);
    }

    // Records every statement sent to an engine from now on.
    QStringList& trace()
    {
        data::setStatementTrace([this](const QString& s) { m_trace.append(s.trimmed()); });
        return m_trace;
    }

private:
    bool m_schemaMade = false;
    QStringList m_trace;
};

#define REQUIRE_ENGINE()                                                                                               \
    if (postgres()) {                                                                                                  \
        CUSCAR_REQUIRE_SERVICE(dsn, "CUSCAR_PG_DSN");                                                                  \
    }

TEST_P(NumberingTest, TheTableIsMadeOnceAndNumbersFollowEachOther)
{
    REQUIRE_ENGINE();
    auto db = connect(u"msg_numbers"_s);
    QStringList& sent = trace();
    {
        edifact::TEdiFact builder(db.get());
        EXPECT_EQ(sent, (QStringList{u"select id from EDI00001\r\nwhere id=0"_s,
                                     u"create table EDI00001 (id integer, fecha varchar(8), hora varchar(8))"_s,
                                     u"create unique index EDI00001PX on EDI00001 (id)"_s}));
    }
    sent.clear();
    edifact::TEdiFact builder(db.get());
    EXPECT_EQ(sent, QStringList{u"select id from EDI00001\r\nwhere id=0"_s});

    exec(*db, u"insert into EDI00001 (id) values (40)"_s);
    const support::DateTime times[] = {data::encodeDateTime(2023, 12, 25, 14, 5, 9),
                                       data::encodeDateTime(2023, 12, 26, 8, 0, 0)};
    int reading = 0;
    data::setDataClock([&] { return times[std::min(reading++, 1)]; });
    EXPECT_EQ(builder.Get_Id_Message(), u"00041"_s);
    EXPECT_EQ(builder.Get_Id_Message(), u"00042"_s);
    EXPECT_EQ(reading, 2);
    EXPECT_EQ(
        integer(*db, u"select count(*) from EDI00001 where id = 41 and fecha = '20231225' and hora = '14:05:09'"_s), 1);
    EXPECT_EQ(
        integer(*db, u"select count(*) from EDI00001 where id = 42 and fecha = '20231226' and hora = '08:00:00'"_s), 1);
    // The unique index is there: a number already taken cannot go in again.
    EXPECT_THROW(exec(*db, u"insert into EDI00001 (id) values (42)"_s), support::Error);

    exec(*db, u"insert into EDI00001 (id) values (99999)"_s);
    EXPECT_EQ(builder.Get_Id_Message(), u"100000"_s);
}

TEST_P(NumberingTest, AFailingIndexIsIgnored)
{
    REQUIRE_ENGINE();
    auto db = connect(u"msg_index"_s);
    // A table holding the index's name makes the index statement fail.
    exec(*db, u"create table EDI00001PX (x integer)"_s);
    edifact::TEdiFact builder(db.get());
    EXPECT_EQ(builder.Get_Id_Message(), u"00001"_s);
    EXPECT_EQ(builder.Get_Id_Message(), u"00002"_s);
}

TEST_P(NumberingTest, ANumberThatCannotBeDrawnRaisesAndUpdatesNothing)
{
    REQUIRE_ENGINE();
    auto db = connect(u"msg_dropped"_s);
    edifact::TEdiFact builder(db.get());
    exec(*db, u"drop table EDI00001"_s);
    testing_support::RecordingBoxes boxes;
    QStringList& sent = trace();
    EXPECT_THROW((void)builder.Get_Id_Message(), support::Error);
    EXPECT_EQ(boxes.systemErrors.size(), 1);
    for (const QString& statement : sent)
        EXPECT_FALSE(statement.startsWith(u"update"_s, Qt::CaseInsensitive)) << statement.toStdString();
}

// Collects the windows of several threads.
class SharedBoxes : public support::MessageBoxes {
public:
    SharedBoxes() { support::setMessageBoxes(this); }
    ~SharedBoxes() override { support::setMessageBoxes(nullptr); }
    SharedBoxes(const SharedBoxes&) = delete;
    SharedBoxes& operator=(const SharedBoxes&) = delete;
    void showError(const QString&) override {}
    void showSystemError(const QStringList&) override
    {
        QMutexLocker lock(&m_mutex);
        ++count;
    }
    int count = 0;

private:
    QMutex m_mutex;
};

// SQLite serialises its writers: the race between stations is a server's.
class StationsTest : public NumberingTest {};

TEST_P(StationsTest, TwoStationsNeverDrawTheSameNumber)
{
    REQUIRE_ENGINE();
    {
        auto setup = connect(u"msg_race"_s);
        edifact::TEdiFact builder(setup.get());
    }
    SharedBoxes boxes;
    QMutex construction;
    std::vector<QString> drawn[2];
    bool failed[2] = {false, false};
    auto station = [&](int i) {
        // Each station has its own connection, made and used on its own thread.
        std::unique_ptr<data::DBConn> db;
        std::unique_ptr<edifact::TEdiFact> builder;
        {
            // The builder reloads the process's dictionary: one at a time.
            QMutexLocker lock(&construction);
            db = connect(u"msg_race"_s);
            builder = std::make_unique<edifact::TEdiFact>(db.get());
        }
        // In a tight loop a station can lose ten inserts in a row to the other, which takes one
        // number per draw while the loser tries one per insert; it then raises, and a caller draws
        // again. What must hold is that no number is given twice and every row is completed.
        int raised = 0;
        while (drawn[i].size() < 50 && raised < 50) {
            try {
                drawn[i].push_back(builder->Get_Id_Message());
            } catch (const support::Error&) {
                ++raised;
            }
        }
        failed[i] = drawn[i].size() < 50;
    };
    std::thread a(station, 0);
    std::thread b(station, 1);
    a.join();
    b.join();
    EXPECT_FALSE(failed[0] || failed[1]);
    std::set<QString> all(drawn[0].begin(), drawn[0].end());
    all.insert(drawn[1].begin(), drawn[1].end());
    EXPECT_EQ(all.size(), 100u);
    auto check = connect(u"msg_race"_s);
    EXPECT_EQ(integer(*check, u"select count(*) from EDI00001"_s), 100);
    EXPECT_EQ(integer(*check, u"select count(*) from EDI00001 where fecha is null or hora is null"_s), 0);
}

INSTANTIATE_TEST_SUITE_P(Server, StationsTest, ::testing::Values("postgres"),
                         [](const auto& param) { return std::string(param.param); });

INSTANTIATE_TEST_SUITE_P(Engines, NumberingTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& param) { return std::string(param.param); });

} // namespace
