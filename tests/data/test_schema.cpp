/*
 * Runs the schema helpers of TVelQuery on each engine, SQLite and PostgreSQL, against real tables.
 * The helpers add missing columns, set one value in every row after checking the value text, read
 * wide integers back, and copy a result set into an in-memory table. Each test builds its tables
 * with makeTable on the first target, while loops over all targets read those same tables.
 * Outcomes are checked both through the SQL text left in the query and by asking the engine
 * directly.
 */
#include "data/vel_query.h"

#include "data/mem_table.h"
#include "data/sql_dataset.h"
#include "support/error.h"

#include "query_engines.h"

using namespace Qt::StringLiterals;

namespace {

using testing_support::Target;

class SchemaOnEngine : public testing_support::QueryOnEngine {};

// Whether table has column, asked of the engine directly.
bool hasColumn(const Target& t, const QString& table, const QString& column)
{
    try {
        // A select with where 1=0 returns no rows but still fails when the column or table is
        // missing, so a thrown support::Error means absent.
        data::runStatement(t.connectionName(), u"select "_s + column + u" from "_s + table + u" where 1=0"_s);
        return true;
    } catch (const support::Error&) {
        return false;
    }
}

TEST_P(SchemaOnEngine, ColumnsAreAddedAndChecked)
{
    REQUIRE_ENGINE();
    std::vector<Target> targets = openTargets();
    const Target& t = targets[0];
    data::TVelQuery& q = *t.query;
    makeTable(t, u"vq_schema"_s, u"id integer"_s, {u"1"_s, u"2"_s});

    // verificar_campo returns true when its ALTER adds the column; repeated for a column that now
    // exists, it returns false.
    EXPECT_TRUE(q.verificar_campo(u"NOMBRE"_s, u"vq_schema"_s, data::ftString, 40, QString()));
    EXPECT_EQ(q.SQL(), QStringList{u"alter table vq_schema add NOMBRE varchar(40)"_s});
    EXPECT_FALSE(q.verificar_campo(u"NOMBRE"_s, u"vq_schema"_s, data::ftString, 40, QString()));
    // Float columns take the engine's double type name, DOUBLE PRECISION here.
    EXPECT_TRUE(q.verificar_campo(u"PRECIO"_s, u"vq_schema"_s, data::ftFloat, 0, QString()));
    EXPECT_EQ(q.SQL(), QStringList{u"alter table vq_schema add PRECIO DOUBLE PRECISION"_s});
    EXPECT_TRUE(q.verificar_campo(u"ALTA"_s, u"vq_schema"_s, data::ftDateTime, 0, QString()));
    EXPECT_TRUE(hasColumn(t, u"vq_schema"_s, u"ALTA"_s));

    // Kinds the routines do not know run nothing.
    q.SQL() = {u"untouched"_s};
    // Boolean is not among the kinds handled, so the call returns false and leaves the SQL text as
    // it was.
    EXPECT_FALSE(q.verificar_campo(u"FLAG"_s, u"vq_schema"_s, data::ftBoolean, 0, QString()));
    EXPECT_EQ(q.SQL(), QStringList{u"untouched"_s});

    // An existing column is found without an ALTER; a missing one is added.
    EXPECT_TRUE(q.verificar_campo_existencia(u"NOMBRE"_s, u"vq_schema"_s, data::ftString, 40, QString()));
    // verificar_campo_existencia probes with an empty select first and alters only when the probe
    // fails; NOMBRE exists, so the probe is the last SQL left.
    EXPECT_EQ(q.SQL(), QStringList{u"select NOMBRE from vq_schema where 1=0"_s});
    EXPECT_TRUE(q.verificar_campo_existencia(u"CANTIDAD"_s, u"vq_schema"_s, data::ftInteger, 0, QString()));
    EXPECT_TRUE(hasColumn(t, u"vq_schema"_s, u"CANTIDAD"_s));
    // On a missing table both the probe and the ALTER fail, so the call returns false.
    EXPECT_FALSE(q.verificar_campo_existencia(u"OTRA"_s, u"vq_missing"_s, data::ftInteger, 0, QString()));
}

TEST_P(SchemaOnEngine, OneValueInEveryRow)
{
    REQUIRE_ENGINE();
    std::vector<Target> targets = openTargets();
    const Target& t = targets[0];
    data::TVelQuery& q = *t.query;
    makeTable(t, u"vq_all"_s, u"id integer, activo varchar(5), n integer, f double precision"_s,
              {u"1, 'N', 0, 0"_s, u"2, 'N', 0, 0"_s});

    // String values are quoted with single quotes doubled, S'1 becoming 'S''1', and the update
    // carries a where 1=1 line.
    EXPECT_TRUE(q.set_value_for_all(u"activo"_s, u"vq_all"_s, u"S'1"_s, data::ftString));
    EXPECT_EQ(q.SQL(), (QStringList{u"update vq_all set activo = 'S''1'"_s, u"where 1=1"_s}));
    EXPECT_EQ(data::firstInteger(t.connectionName(), u"select count(*) from vq_all where activo = 'S''1'"_s), 2);
    EXPECT_TRUE(q.set_value_for_all(u"n"_s, u"vq_all"_s, u"-12"_s, data::ftInteger));
    EXPECT_TRUE(q.set_value_for_all(u"f"_s, u"vq_all"_s, u"2.5e1"_s, data::ftFloat));
    // With n = -12 and f = 25 (from 2.5e1) in both rows, the sums give -24 + 50 = 26.
    EXPECT_EQ(data::firstInteger(t.connectionName(), u"select sum(n) + sum(f) from vq_all"_s), 26);
    // An unknown column makes the update fail, and the call returns false.
    EXPECT_FALSE(q.set_value_for_all(u"missing"_s, u"vq_all"_s, u"1"_s, data::ftInteger));

    // Values that would go in bare but are no plain number never reach the engine.
    const struct {
        data::TFieldType type;
        const char16_t* value;
    } refused[] = {
        {data::ftInteger, u""},
        {data::ftFloat, u""},
        {data::ftInteger, u"1; drop table vq_all"},
        {data::ftInteger, u"1.5"},
        {data::ftFloat, u"1e"},
        {data::ftFloat, u" 1"},
        {data::ftDateTime, u"20240101"},
        {data::ftBoolean, u"1"},
        // An integer column holds 32 bits: one engine would refuse a larger number, another cut it.
        {data::ftInteger, u"2147483648"},
        {data::ftInteger, u"-2147483649"},
        {data::ftInteger, u"99999999999"},
    };
    // Each refused value must leave the SQL text untouched, showing nothing was sent; the count
    // and sum that follow show the rows unchanged.
    for (const auto& c : refused) {
        SCOPED_TRACE(QString::fromUtf16(c.value).toStdString());
        q.SQL() = {u"untouched"_s};
        EXPECT_FALSE(q.set_value_for_all(u"n"_s, u"vq_all"_s, QString::fromUtf16(c.value), c.type));
        EXPECT_EQ(q.SQL(), QStringList{u"untouched"_s});
    }
    EXPECT_EQ(data::firstInteger(t.connectionName(), u"select count(*) from vq_all"_s), 2);
    // The sum is still -24, from the value set before the refused attempts.
    EXPECT_EQ(data::firstInteger(t.connectionName(), u"select sum(n) from vq_all"_s), -24);

    // The ends of the range go in and read back as given.
    for (const QString& value : {u"2147483647"_s, u"-2147483648"_s, u"-0002147483648"_s}) {
        SCOPED_TRACE(value.toStdString());
        EXPECT_TRUE(q.set_value_for_all(u"n"_s, u"vq_all"_s, value, data::ftInteger));
        open(q, {u"select n from vq_all where id = 1"_s});
        EXPECT_EQ(q.Fields(0).AsFloat(), value.startsWith(u'-') ? -2147483648.0 : 2147483647.0);
        q.setActive(false);
    }
}

TEST_P(SchemaOnEngine, StoredIntegersReadBackWhole)
{
    REQUIRE_ENGINE();
    std::vector<Target> targets = openTargets();
    // Another program may have stored any 64-bit number: SQLite keeps it in an integer column,
    // PostgreSQL needs a bigint one.
    makeTable(targets[0], u"vq_wide"_s, postgres() ? u"id integer, n bigint"_s : u"id integer, n integer"_s,
              {u"1, 99999999999"_s, u"2, -99999999999"_s, u"3, 4294967296"_s, u"4, 7"_s});
    // Every target reads the rows made on the first one; values beyond 32 bits, such as
    // 4294967296, must come back exact both as text and as a float.
    for (Target& t : targets) {
        SCOPED_TRACE(t.label.toStdString());
        open(*t.query, {u"select n from vq_wide order by id"_s});
        EXPECT_EQ(readAll(*t.query), (QStringList{u"99999999999"_s, u"-99999999999"_s, u"4294967296"_s, u"7"_s}));
        t.query->setActive(false);
        open(*t.query, {u"select n from vq_wide where id = 1"_s});
        EXPECT_EQ(t.query->Fields(0).AsFloat(), 99999999999.0);
        t.query->setActive(false);
    }
}

TEST_P(SchemaOnEngine, RowsCopyIntoAMemoryTable)
{
    REQUIRE_ENGINE();
    std::vector<Target> targets = openTargets();
    makeTable(targets[0], u"vq_copy"_s, u"id integer, name varchar(10), price double precision"_s,
              {u"1, 'one', 1.5"_s, u"2, null, 2.5"_s, u"3, 'three', null"_s});
    for (Target& t : targets) {
        SCOPED_TRACE(t.label.toStdString());
        data::TVelQuery& q = *t.query;
        data::TMemTable copy;
        open(q, {u"select id, name, price from vq_copy order by id"_s});
        // Starting from the second row shows that the copy still takes every row, not only those
        // from the cursor onward.
        q.Next();
        // Only the FireDAC kind copies with CopyToMemTable; copio_a_memTable copies every kind.
        q.CopyToMemTable(copy);
        EXPECT_EQ(copy.Active(), q.Kind() == data::BDFireDac);
        if (q.Kind() != data::BDFireDac)
            q.copio_a_memTable(copy);
        // Either path leaves the copy open with all three rows, positioned on the first, whatever
        // row the source was on.
        ASSERT_TRUE(copy.Active());
        ASSERT_EQ(copy.RecordCount(), 3);
        EXPECT_EQ(copy.FieldByName(u"NAME"_s).AsString(), u"one"_s);
        copy.Next();
        // SQL nulls carry over as null fields, and field names in the copy match without regard to
        // case.
        EXPECT_TRUE(copy.FieldByName(u"name"_s).IsNull());
        EXPECT_DOUBLE_EQ(copy.FieldByName(u"price"_s).AsFloat(), 2.5);
        copy.Next();
        EXPECT_EQ(copy.FieldByName(u"id"_s).AsInteger(), 3);
        EXPECT_TRUE(copy.FieldByName(u"price"_s).IsNull());
        // Copying leaves the source query at its end.
        EXPECT_TRUE(q.Eof());
        q.setActive(false);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaOnEngine, ::testing::Values("sqlite", "postgres"),
                         [](const auto& param) { return std::string(param.param); });

} // namespace
