#include "data/vel_query.h"

#include "data/date_settings.h"
#include "data/mem_table.h"
#include "data/sql_dataset.h"
#include "support/error.h"
#include "support/message_boxes.h"

#include "query_engines.h"

using namespace Qt::StringLiterals;

namespace {

using testing_support::Target;

TEST(GetTableName, NamesTheTableAStatementChanges)
{
    const struct {
        const char16_t* statement;
        const char16_t* table;
    } cases[] = {
        {u"update clientes set a=1 where id=2", u"CLIENTES"},
        {u"delete from clientes", u"CLIENTES"},
        {u"insert into clientes(a) values (1)", u"CLIENTES"},
        {u"insert into clientes (a) values (1)", u"CLIENTES"},
        {u"INSERT clientes values (1)", u"CLIENTES"},
        {u"\r\n\tdelete   from\r\n  t1\r\n", u"T1"},
        {u"update \"Mis Datos\" set a=1", u"MIS DATOS"},
        {u"select a from clientes", u""},
        {u"create table clientes (a int)", u""},
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.statement).toStdString());
        EXPECT_EQ(data::GetTableName(QString::fromUtf16(c.statement)), QString::fromUtf16(c.table));
    }
    EXPECT_EQ(data::RemoveDoubleSpaces(u"a     b  c d"_s), u"a b c d"_s);
}

// A clock that moves one millisecond per reading, so every stamp is newer than the one before.
class SteppingClock {
public:
    SteppingClock()
    {
        data::setDataClock([this] { return m_now += 1.0 / 86400000.0; });
    }
    ~SteppingClock() { data::setDataClock({}); }
    SteppingClock(const SteppingClock&) = delete;
    SteppingClock& operator=(const SteppingClock&) = delete;

private:
    support::DateTime m_now = data::encodeDateTime(2024, 3, 1, 9, 30, 0);
};

class NumberingOnEngine : public testing_support::QueryOnEngine {};

TEST_P(NumberingOnEngine, ProximoCodigoReservesTheNextKey)
{
    REQUIRE_ENGINE();
    std::vector<Target> targets = openTargets();
    useOwnSchema(targets, u"vq_numbering"_s);
    for (Target& t : targets) {
        SCOPED_TRACE(t.label.toStdString());
        data::TVelQuery& q = *t.query;
        testing_support::RecordingBoxes boxes;

        makeTable(t, u"vq_keys"_s, u"id integer, note varchar(10)"_s, {});
        EXPECT_EQ(q.ProximoCodigo(u"vq_keys"_s, 0, u"id"_s), 1);
        exec(t, u"insert into vq_keys values (41, 'x')"_s);
        EXPECT_EQ(q.ProximoCodigo(u"vq_keys"_s, 0, u"id"_s), 42);
        EXPECT_EQ(q.SQL(), (QStringList{u"INSERT INTO vq_keys (id) Values ("_s, u"42)"_s}));
        EXPECT_FALSE(q.Active());
        EXPECT_EQ(data::firstInteger(t.connectionName(), u"select count(*) from vq_keys where id in (1, 42)"_s), 2);

        // A fixed key replaces its row.
        EXPECT_EQ(q.ProximoCodigo(u"vq_keys"_s, 7, u"id"_s), 7);
        EXPECT_EQ(q.ProximoCodigo(u"vq_keys"_s, 7, u"id"_s), 7);
        EXPECT_EQ(data::firstInteger(t.connectionName(), u"select count(*) from vq_keys where id = 7"_s), 1);
        EXPECT_TRUE(q.SQL().isEmpty());
        EXPECT_TRUE(boxes.systemErrors.isEmpty());

        // A key another station holds: one window, then the next number.
        makeTable(t, u"vq_taken"_s, u"id integer check (id <> 42)"_s, {u"41"_s});
        EXPECT_EQ(q.ProximoCodigo(u"vq_taken"_s, 0, u"id"_s), 43);
        ASSERT_EQ(boxes.systemErrors.size(), 1);
        EXPECT_TRUE(boxes.systemErrors[0].join(u'\n').contains(u"Error al intentar hacer el insert"_s));
        boxes.systemErrors.clear();

        // No table: the maximum cannot be read, nothing else runs.
        EXPECT_EQ(q.ProximoCodigo(u"vq_missing"_s, 7, u"id"_s), 0);
        ASSERT_EQ(boxes.systemErrors.size(), 1);
        EXPECT_TRUE(boxes.systemErrors[0].join(u'\n').contains(u"Error al obtener el MAX"_s));
        boxes.systemErrors.clear();

        // An insert that can never succeed stops after ten attempts, each one shown.
        makeTable(t, u"vq_never"_s, u"id integer, must varchar(5) not null"_s, {});
        EXPECT_EQ(q.ProximoCodigo(u"vq_never"_s, 0, u"id"_s), 0);
        EXPECT_EQ(boxes.systemErrors.size(), 10);
        EXPECT_THROW((void)q.ProximoCodigoNombre(u"vq_never"_s, u"id"_s, 0), support::Error);

        makeTable(t, u"vq_named"_s, u"id integer"_s, {});
        EXPECT_EQ(q.ProximoCodigoNombre(u"vq_named"_s, u"id"_s, 0), 1);
        exec(t, u"insert into vq_named values (41)"_s);
        EXPECT_EQ(q.ProximoCodigoNombre(u"vq_named"_s, u"id"_s, 0), 42);
        EXPECT_EQ(q.ProximoCodigoNombre(u"vq_named"_s, u"id"_s, 5), 5);
        EXPECT_EQ(data::firstInteger(t.connectionName(), u"select count(*) from vq_named"_s), 4);
        EXPECT_THROW((void)q.ProximoCodigoNombre(u"vq_missing"_s, u"id"_s, 0), support::Error);
    }
}

TEST_P(NumberingOnEngine, ChangeStampsTellWhetherATableChanged)
{
    REQUIRE_ENGINE();
    std::vector<Target> targets = openTargets();
    useOwnSchema(targets, u"vq_stamps"_s);
    SteppingClock clock;
    const Target& t = targets[0];
    makeTable(t, u"vq_clients"_s, u"id integer, name varchar(10)"_s, {u"1, 'a'"_s});

    data::TVelQuery& q = *t.query;
    // Off: every table counts as current and nothing runs.
    q.SQL() = {u"kept"_s};
    EXPECT_TRUE(q.Datos_Vigentes(u"vq_clients"_s));
    EXPECT_EQ(q.SQL(), QStringList{u"kept"_s});

    q.setValidarUpdate(true);
    EXPECT_FALSE(q.Datos_Vigentes(QString()));
    // The first look makes the stamp table; a stamp is then stored on the second.
    EXPECT_FALSE(q.Datos_Vigentes(u"vq_clients"_s));
    EXPECT_FALSE(q.Datos_Vigentes(u"vq_clients"_s));
    EXPECT_TRUE(q.Datos_Vigentes(u"vq_clients"_s));

    // A fresh reader on another connection sees the stored stamp once as new.
    data::TVelQuery reader(*targets[1].db, false);
    reader.setValidarUpdate(true);
    EXPECT_FALSE(reader.Datos_Vigentes(u"VQ_CLIENTS"_s));
    EXPECT_TRUE(reader.Datos_Vigentes(u"vq_clients"_s));

    // A stamped UPDATE through another query object shows up as a change, once.
    data::TVelQuery writer(*targets[1].db, false);
    writer.setValidarUpdate(true);
    writer.SQL() = {u"update vq_clients set name = 'b'"_s, u"where id = 1"_s};
    writer.ExecSQL();
    ASSERT_EQ(writer.SQL().size(), 2);
    EXPECT_TRUE(writer.SQL()[0].startsWith(u"update TABLESUPDATE set vigencia='2024030109300"_s));
    EXPECT_EQ(writer.SQL()[1], u"where tabla='VQ_CLIENTS'"_s);
    EXPECT_FALSE(reader.Datos_Vigentes(u"vq_clients"_s));
    EXPECT_TRUE(reader.Datos_Vigentes(u"vq_clients"_s));
    EXPECT_FALSE(q.Datos_Vigentes(u"vq_clients"_s));

    // Each table keeps its own last stamp: a newer stamp seen on another table hides no change.
    writer.SQL() = {u"update vq_clients set name = 'c'"_s, u"where id = 1"_s};
    writer.ExecSQL();
    writer.Seteo_Vigencia(u"vq_other"_s, QString());
    EXPECT_FALSE(reader.Datos_Vigentes(u"vq_other"_s));
    EXPECT_FALSE(reader.Datos_Vigentes(u"vq_clients"_s));

    // The stamp table itself is never stamped.
    writer.Seteo_Vigencia(u"tablesupdate"_s, u"x"_s);
    EXPECT_EQ(data::firstInteger(t.connectionName(), u"select count(*) from TABLESUPDATE where vigencia = 'x'"_s), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, NumberingOnEngine, ::testing::Values("sqlite", "postgres"),
                         [](const auto& param) { return std::string(param.param); });

} // namespace
