/*
 * Runs TVelQuery against real engines. QueryOnEngine is instantiated once for "sqlite" and once
 * for "postgres", and most tests build their tables through targets[0] and then repeat the checks
 * through every target from openTargets. The tests cover placeholder substitution on open, the
 * update guard seen through ExecSQL and the recorded error box, RecordCount against the rows read,
 * case-insensitive field lookup, navigation and Eof, literals built per driver, characters beyond
 * U+FFFF, the web data kind and refused connection kinds. A query is used as: set SQL and
 * parameters, open with setActive(true) or run with ExecSQL, then setActive(false) before the next
 * statement.
 */
#include "data/vel_query.h"

#include "data/date_settings.h"
#include "data/sql_dataset.h"
#include "data/web_request.h"
#include "support/error.h"
#include "support/message_boxes.h"

#include "query_engines.h"

using namespace Qt::StringLiterals;

namespace {

using testing_support::QueryOnEngine;
using testing_support::Target;

// Opens a query where no fixture helper is at hand, in the free function below and in the plain
// TEST cases.
void openWith(data::TVelQuery& q, const QStringList& sql)
{
    // Writes through the SQL() reference instead of calling setSQL; the navigation test shows that
    // opening after such an in-place edit runs the new text.
    q.SQL() = sql;
    q.setActive(true);
}

// Three rows with a = 0 and t = 'x'.
void makeThreeRows(const Target& t, const QString& table)
{
    // Dropping the table first lets every caller start from the same three rows, with the sum of a
    // at 0.
    data::runStatement(t.connectionName(), u"drop table if exists "_s + table);
    data::runStatement(t.connectionName(), u"create table "_s + table + u" (id integer, a integer, t varchar(20))"_s);
    data::runStatement(t.connectionName(),
                       u"insert into "_s + table + u" values (1, 0, 'x'), (2, 0, 'x'), (3, 0, 'x')"_s);
}

TEST_P(QueryOnEngine, ParametersAreReplacedOnceAsWritten)
{
    REQUIRE_ENGINE();
    // The table is made once through targets[0] and read through every target, so every target
    // must reach the same data.
    std::vector<Target> targets = openTargets();
    makeTable(targets[0], u"vq_params"_s, u"id integer, name varchar(20)"_s,
              {u"1, 'one'"_s, u"2, 'two'"_s, u"5, 'five'"_s, u"7, 'seven'"_s});
    for (Target& t : targets) {
        SCOPED_TRACE(t.label.toStdString());
        data::TVelQuery& q = *t.query;

        // With id=5 and idx=7, :idx must take 7 and :id 5; the check on SQL() shows that, after
        // opening, the lines hold the substituted text.
        q.ParamByName(u"id"_s, u"5"_s);
        q.ParamByName(u"idx"_s, u"7"_s);
        open(q, {u"select name from vq_params"_s, u"where id = :idx or id = :id order by id"_s});
        EXPECT_EQ(readAll(q), (QStringList{u"five"_s, u"seven"_s}));
        EXPECT_EQ(q.SQL().join(u'\n'), u"select name from vq_params\nwhere id = 7 or id = 5 order by id"_s);

        // Closing empties the parameters; opening again runs the text put in the first time.
        q.setActive(false);
        // Closing empties the parameters. Reopening still returns the same two rows, because the
        // lines already hold the values.
        EXPECT_TRUE(q.Parameters().isEmpty());
        q.setActive(true);
        EXPECT_EQ(readAll(q), (QStringList{u"five"_s, u"seven"_s}));
        q.setActive(false);

        // "Key" and "KEY" differ only in case, so the first entry fills both :key and :KEY; both
        // become 1 and only "one" is read.
        q.ParamByName(u"Key"_s, u"1"_s);
        q.ParamByName(u"KEY"_s, u"2"_s);
        open(q, {u"select name from vq_params where id = :key or id = :KEY"_s});
        EXPECT_EQ(readAll(q), QStringList{u"one"_s});
        q.setActive(false);
    }
}

TEST_P(QueryOnEngine, UpdateWithoutWhereRunsNothing)
{
    REQUIRE_ENGINE();
    std::vector<Target> targets = openTargets();
    // Each case starts from two rows with a = 10 and a = 20, so the sum is 30. A refused statement
    // leaves 30, an update limited to id = 2 gives 31, and the unguarded delete empties the table,
    // leaving 0 rows and a sum of 0.
    const struct {
        const char* name;
        QStringList sql;
        bool refused;
        int sumAfter; // of column a, 30 before
        int rowsAfter;
    } cases[] = {
        {"update alone", {u"update vq_guard set a = a + 1"_s}, true, 30, 2},
        {"where on the next line", {u"update vq_guard set a = a + 1"_s, u"where id = 2"_s}, false, 31, 2},
        {"where at a line end", {u"update vq_guard set a = a + 1 where"_s, u"id = 2"_s}, false, 31, 2},
        {"leading newline", {QString(), u"UPDATE vq_guard SET a = a + 1"_s}, true, 30, 2},
        {"leading comment", {u"-- every row"_s, u"update vq_guard set a = a + 1"_s}, true, 30, 2},
        {"where inside a literal", {u"update vq_guard set b = 'where'"_s}, true, 30, 2},
        {"where inside a dollar-quoted text", {u"update vq_guard set a = a + 1, b = $$ where $$"_s}, true, 30, 2},
        {"where inside an escape string", {u"update vq_guard set a = a + 1, b = E'\\' where --'"_s}, true, 30, 2},
        {"second statement without where",
         {u"update vq_guard set b = 'y' where id = 2;"_s, u"update vq_guard set a = a + 1"_s},
         true,
         30,
         2},
        {"update after a with clause", {u"with c as (select 1)"_s, u"update vq_guard set a = a + 1"_s}, true, 30, 2},
        {"delete without where", {u"delete from vq_guard"_s}, false, 0, 0},
    };
    for (Target& t : targets) {
        for (const auto& c : cases) {
            SCOPED_TRACE(t.label.toStdString() + ": " + c.name);
            makeTable(t, u"vq_guard"_s, u"id integer, a integer, b varchar(10)"_s, {u"1, 10, 'x'"_s, u"2, 20, 'x'"_s});
            // Made inside the loop, so each case starts with no recorded errors; a refused case
            // expects exactly one.
            testing_support::RecordingBoxes boxes;
            t.query->SQL() = c.sql;
            // ExecSQL returns an empty string whether the statement ran or was refused, so a
            // refusal shows only in the recorded box and the unchanged data.
            EXPECT_EQ(t.query->ExecSQL(), QString());
            EXPECT_EQ(data::firstInteger(t.connectionName(), u"select sum(a) from vq_guard"_s), c.sumAfter);
            EXPECT_EQ(data::firstInteger(t.connectionName(), u"select count(*) from vq_guard"_s), c.rowsAfter);
            if (c.refused) {
                ASSERT_EQ(boxes.systemErrors.size(), 1);
                // The expected box is built by lineas_error_sistema from "VelQuery", the message,
                // no optional value and the statement lines joined by CR LF with a final CR LF,
                // which is the same form statementText gives.
                EXPECT_EQ(boxes.systemErrors[0], lineas_error_sistema(u"VelQuery"_s, u"Falta el where en la consulta"_s,
                                                                      std::nullopt, c.sql.join(u"\r\n"_s) + u"\r\n"_s));
            } else {
                EXPECT_TRUE(boxes.systemErrors.isEmpty());
            }
        }
    }
}

TEST_P(QueryOnEngine, RecordCountMatchesTheRowsRead)
{
    REQUIRE_ENGINE();
    std::vector<Target> targets = openTargets();
    makeTable(
        targets[0], u"vq_orders"_s, u"customer varchar(10), product varchar(10), qty integer"_s,
        {u"'ana', 'pen', 1"_s, u"'ana', 'ink', 2"_s, u"'bob', 'pen', 3"_s, u"'bob', 'pen', 4"_s, u"'cy', 'cap', 5"_s});
    // RecordCount is checked against the number of rows readAll actually returns, so the counting
    // statement must agree with the real result. For example, distinct customer gives ana, bob and
    // cy, which is 3, and distinct customer, product gives ana-pen, ana-ink, bob-pen and cy-cap,
    // which is 4.
    const struct {
        const char* name;
        QStringList sql;
        int rows;
    } cases[] = {
        {"order by", {u"select product from vq_orders order by product"_s}, 5},
        {"distinct", {u"select distinct customer from vq_orders"_s}, 3},
        {"group by and order by",
         {u"select customer, count(*) from vq_orders group by customer order by customer"_s},
         3},
        {"sub-select in the select list",
         {u"select (select count(*) from vq_orders i where i.customer = o.customer) as n, product"_s,
          u"from vq_orders o"_s},
         5},
        {"distinct after the first from",
         {u"select product from vq_orders where product in (select distinct product from vq_orders)"_s},
         5},
        {"group by with two blanks", {u"select customer from vq_orders group  by customer"_s}, 3},
        {"order by inside a literal", {u"select product from vq_orders where product <> 'order by'"_s}, 5},
        {"distinct over two columns", {u"select distinct customer, product from vq_orders"_s}, 4},
        {"no rows", {u"select product from vq_orders where qty < 0"_s}, 0},
    };
    for (Target& t : targets) {
        for (const auto& c : cases) {
            SCOPED_TRACE(t.label.toStdString() + ": " + c.name);
            open(*t.query, c.sql);
            EXPECT_EQ(t.query->RecordCount(), c.rows);
            EXPECT_EQ(readAll(*t.query).size(), c.rows);
            // Closing before the next case lets open start a fresh statement on the same query.
            t.query->setActive(false);
        }
    }
}

TEST_P(QueryOnEngine, FieldsEofAndNavigation)
{
    REQUIRE_ENGINE();
    std::vector<Target> targets = openTargets();
    makeTable(targets[0], u"vq_fields"_s, u"id integer, Descripcion varchar(20)"_s,
              {u"1, 'one'"_s, u"2, 'two'"_s, u"3, 'three'"_s});
    makeTable(targets[0], u"vq_none"_s, u"id integer"_s, {});
    for (Target& t : targets) {
        SCOPED_TRACE(t.label.toStdString());
        data::TVelQuery& q = *t.query;

        // PostgreSQL folds the unquoted alias to lower case; the name is found either way.
        open(q, {u"select max(id) as MaxCodigo from vq_none"_s});
        // max over an empty table still yields one row holding null, so Eof is false; that null
        // reads as 0 through AsInteger.
        EXPECT_FALSE(q.Eof());
        EXPECT_TRUE(q.FieldByName(u"MaxCodigo"_s).IsNull());
        EXPECT_EQ(q.FieldByName(u"MAXCODIGO"_s).AsInteger(), 0);
        q.setActive(false);
        EXPECT_FALSE(q.Active());

        // A select with no rows leaves the query active but already at Eof.
        open(q, {u"select id from vq_none"_s});
        EXPECT_TRUE(q.Active());
        EXPECT_TRUE(q.Eof());
        q.setActive(false);

        open(q, {u"select id, Descripcion from vq_fields order by id"_s});
        QStringList names;
        q.GetFieldNames(names);
        EXPECT_EQ(names.size(), 2);
        EXPECT_EQ(q.FieldByName(u"DESCRIPCION"_s).AsString(), u"one"_s);
        EXPECT_EQ(q.FieldByName(u"descripcion"_s).AsString(), u"one"_s);
        q.Next();
        EXPECT_EQ(q.FieldByName(u"ID"_s).AsInteger(), 2);
        // After Last, Eof is true while the fields still read the last row.
        q.Last();
        EXPECT_TRUE(q.Eof());
        EXPECT_EQ(q.FieldByName(u"Descripcion"_s).AsString(), u"three"_s);
        // An unknown field name raises support::Error rather than returning an empty field.
        EXPECT_THROW((void)q.FieldByName(u"missing"_s), support::Error);
        // Assigning the same text keeps the statement open; another text closes it.
        q.setSQL({u"select id, Descripcion from vq_fields order by id"_s});
        EXPECT_TRUE(q.Active());
        q.setSQL({u"select id from vq_fields"_s});
        EXPECT_FALSE(q.Active());
        EXPECT_EQ(q.SQL(), QStringList{u"select id from vq_fields"_s});
        // Lines edited in place while open: opening runs the new text, not the old rows again.
        open(q, {u"select id from vq_fields order by id"_s});
        q.SQL() = {u"select Descripcion from vq_fields where id = 3"_s};
        q.setActive(true);
        EXPECT_EQ(readAll(q), QStringList{u"three"_s});
        q.setActive(false);

        // The engine's refusal travels with the driver's text; the statement stays closed.
        q.SQL() = {u"select nothing from vq_no_such_table"_s};
        // A failed open raises an error carrying text, and the query stays closed.
        try {
            q.setActive(true);
            ADD_FAILURE() << "no error";
        } catch (const support::Error& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        EXPECT_FALSE(q.Active());
        q.SQL() = {u"insert into vq_no_such_table values (1)"_s};
        // ExecSQL raises on an engine error, unlike the guard's refusal, which returns an empty
        // string.
        EXPECT_THROW((void)q.ExecSQL(), support::Error);
    }
}

TEST_P(QueryOnEngine, LiteralsRunOnTheEngine)
{
    REQUIRE_ENGINE();
    std::vector<Target> targets = openTargets();
    const Target& t = targets[0];
    // Dates are day numbers held as doubles, so they are compared with EXPECT_DOUBLE_EQ.
    const support::DateTime when = data::encodeDateTime(2023, 12, 27, 14, 5, 9);
    // PostgreSQL reads month-first dates and the ISO form; SQLite's driver reads the ISO form only.
    QStringList drivers{u"MYSQL"_s};
    if (postgres())
        drivers << u"SQLSERVER"_s << u"INTERBASE"_s;
    for (const QString& driver : drivers) {
        SCOPED_TRACE(driver.toStdString());
        data::TVelQuery& q = *t.query;
        // setDriver chooses how fecha_sql, bool_sql and StrQuoted write their literals; each form
        // is inserted, then used in a where and read back.
        q.setDriver(driver);
        // The table is rebuilt for each driver so it holds only that driver's two rows, and each
        // flag value selects exactly one of them.
        makeTable(t, u"vq_literals"_s, u"d timestamp, flag char(1), name varchar(20)"_s, {});
        // StrQuoted must double or escape the apostrophe in O'Neil so the literal stays one
        // string.
        q.SQL() = {u"insert into vq_literals values ("_s + q.fecha_sql(when) + u", "_s + q.bool_sql(true) + u", "_s +
                   q.StrQuoted(u"O'Neil"_s) + u")"_s};
        q.ExecSQL();
        q.SQL() = {u"insert into vq_literals values ("_s + q.fecha_sql(data::encodeDateTime(2023, 12, 27)) + u", "_s +
                   q.bool_sql(false) + u", "_s + q.StrQuoted(QString()) + u")"_s};
        q.ExecSQL();
        open(q, {u"select d, flag, name from vq_literals where flag = "_s + q.bool_sql(true)});
        ASSERT_FALSE(q.Eof());
        EXPECT_DOUBLE_EQ(q.FieldByName(u"d"_s).AsDateTime(), when);
        EXPECT_EQ(q.FieldByName(u"name"_s).AsString(), u"O'Neil"_s);
        q.Next();
        EXPECT_TRUE(q.Eof());
        q.setActive(false);
        open(q, {u"select d, name from vq_literals where flag = "_s + q.bool_sql(false)});
        ASSERT_FALSE(q.Eof());
        EXPECT_DOUBLE_EQ(q.FieldByName(u"d"_s).AsDateTime(), data::encodeDateTime(2023, 12, 27));
        EXPECT_EQ(q.FieldByName(u"name"_s).AsString(), QString());
        q.setActive(false);
    }
    // Outside MySQL a backslash is an ordinary character and stays single.
    data::TVelQuery& q = *t.query;
    q.setDriver(QString());
    open(q, {u"select "_s + q.StrQuoted(u"C:\\it's"_s) + u" as v"_s});
    EXPECT_EQ(q.Fields(0).AsString(), u"C:\\it's"_s);
    q.setActive(false);
}

// Characters beyond U+FFFF, as emoji, in a statement, a parameter value and a value set in every
// row: the SQLite driver would mangle them (and what follows them), so there they run nothing.
void checkCharactersBeyondTheBmp(Target& t, bool refused)
{
    const QString smile = u"\U0001F600"_s;
    const QString table = u"vq_emoji"_s;
    // Reads the current sum of a; it is 0 right after makeThreeRows.
    auto sumOfA = [&t, &table] { return data::firstInteger(t.connectionName(), u"select sum(a) from "_s + table); };
    data::TVelQuery& q = *t.query;
    const struct {
        const char* name;
        QStringList sql;
        int sumAfter; // 0 before
    } updates[] = {
        {"line comment before the where", {u"update "_s + table + u" set a = 1 -- "_s + smile, u"where id = 1"_s}, 1},
        {"block comment before the where",
         {u"update "_s + table + u" set a = 1 /* "_s + smile + u" */ where id = 1"_s},
         1},
        {"literal", {u"update "_s + table + u" set a = 1, t = '"_s + smile + u"' where id = 1"_s}, 1},
    };
    for (const auto& c : updates) {
        SCOPED_TRACE(c.name);
        makeThreeRows(t, table);
        q.SQL() = c.sql;
        // A refusal raises support::Error whose message names U+FFFF, and the sum stays 0.
        if (refused) {
            try {
                (void)q.ExecSQL();
                ADD_FAILURE() << "ran";
            } catch (const support::Error& e) {
                EXPECT_TRUE(e.message().contains(u"U+FFFF"_s)) << e.message().toStdString();
            }
        } else {
            EXPECT_EQ(q.ExecSQL(), QString());
        }
        EXPECT_EQ(sumOfA(), refused ? 0 : c.sumAfter);
    }
    // Where the statement ran, the character must read back unchanged.
    if (!refused) {
        openWith(q, {u"select t from "_s + table + u" where id = 1"_s});
        EXPECT_EQ(q.Fields(0).AsString(), smile);
        q.setActive(false);
    }

    // A parameter value that lands in the statement.
    makeThreeRows(t, table);
    // The quoted value reaches the statement through parameter substitution, so opening must be
    // refused just like a statement holding the character.
    q.ParamByName(u"v"_s, u"'"_s + smile + u"'"_s);
    q.SQL() = {u"select id from "_s + table + u" where t <> :v order by id"_s};
    if (refused)
        EXPECT_THROW(q.setActive(true), support::Error);
    else
        q.setActive(true);
    EXPECT_EQ(q.Active(), !refused);
    q.setActive(false);

    // A value set in every row: False and nothing changed, or every row holds it.
    EXPECT_EQ(q.set_value_for_all(u"t"_s, table, smile + u"!"_s, data::ftString), !refused);
    openWith(q, {u"select t from "_s + table + u" order by id"_s});
    EXPECT_EQ(q.Fields(0).AsString(), refused ? u"x"_s : smile + u"!"_s);
    q.setActive(false);

    // Characters up to U+FFFF go in and come back as they are, on every driver.
    q.SQL() = {u"update "_s + table + u" set t = '\u00d1and\u00fa \u20ac' where id = 2"_s};
    // Characters within U+FFFF must run and read back unchanged on every driver.
    q.ExecSQL();
    openWith(q, {u"select t from "_s + table + u" where id = 2"_s});
    EXPECT_EQ(q.Fields(0).AsString(), u"\u00d1and\u00fa \u20ac"_s);
    q.setActive(false);
}

TEST_P(QueryOnEngine, CharactersBeyondTheBmpNeverRunAsSomethingElse)
{
    REQUIRE_ENGINE();
    std::vector<Target> targets = openTargets();
    for (Target& t : targets) {
        SCOPED_TRACE(t.label.toStdString());
        // Refused on every engine except PostgreSQL.
        checkCharactersBeyondTheBmp(t, !postgres());
    }
}

// The same on a SQLite data source, whose driver shows only once it is open, and integers beyond
// 32 bits read back whole there too.
TEST(SqliteDataSource, CharactersBeyondTheBmpAreRefusedAndIntegersReadWhole)
{
    // Runs only when the service setting is given; its value is the data source name.
    CUSCAR_REQUIRE_SERVICE(dsn, "CUSCAR_SQLITE_DSN");
    for (const auto kind : {data::BDFireDac, data::BDAdo}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Target is built by hand with an empty label and its own DBConn; the query is made only
        // after Connect succeeds.
        Target t{QString(), std::make_unique<data::DBConn>(), nullptr, nullptr};
        data::TDBParameters p;
        p.Alias = dsn;
        p.Tipo = kind;
        ASSERT_TRUE(t.db->Connect(p, u"lite"_s)) << t.db->lastError().toStdString();
        t.query = std::make_unique<data::TVelQuery>(*t.db, false);
        checkCharactersBeyondTheBmp(t, true);

        // 99999999999 is above 2147483647, so a read through a 32-bit integer could not hold it;
        // AsString must return all eleven digits.
        data::runStatement(t.connectionName(), u"update vq_emoji set a = 99999999999 where id = 3"_s);
        openWith(*t.query, {u"select a from vq_emoji where id = 3"_s});
        EXPECT_EQ(t.query->Fields(0).AsString(), u"99999999999"_s);
        t.query->setActive(false);
    }
}

TEST(WebQuery, RowsComeFromTheServiceAndStatementsGiveItsAnswer)
{
    CUSCAR_REQUIRE_SERVICE(url, "CUSCAR_WEBDATA_URL");
    data::DBConn db;
    db.Host = url;
    data::TDBParameters p;
    p.Alias = testing_support::serviceValue("CUSCAR_WEBDATA_ALIAS");
    p.Username = testing_support::serviceValue("CUSCAR_WEBDATA_USER");
    p.Password = testing_support::serviceValue("CUSCAR_WEBDATA_PASSWORD");
    p.Tipo = data::BdWebData;
    // The web kind gets its service address from db.Host and its alias and credentials from the
    // parameters.
    ASSERT_TRUE(db.Connect(p, QString()));

    data::TVelQuery q(db, false);
    q.SQL() = {u"drop table if exists vq_web"_s};
    q.ExecSQL();
    q.SQL() = {u"create table vq_web (id integer, name text, price real, day date)"_s};
    q.ExecSQL();
    q.SQL() = {u"insert into vq_web values (1, 'O''Neil', 2.5, '2023-12-25'),"_s,
               u"(2, 'two', null, null), (3, 'three', 1.25, '2024-02-29')"_s};
    // On the web kind, ExecSQL returns the service's answer text, here "OK 3" for the three
    // inserted rows.
    EXPECT_EQ(q.ExecSQL(), u"OK 3"_s);

    q.ParamByName(u"low"_s, u"1"_s);
    openWith(q, {u"select id, name, price, day from vq_web where id > :low order by id"_s});
    EXPECT_TRUE(q.Active());
    // With low=1, only ids 2 and 3 pass id > :low, so there are two records.
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName(u"NAME"_s).AsString(), u"two"_s);
    // Row 2 was inserted with a null price, and it reads as null.
    EXPECT_TRUE(q.FieldByName(u"price"_s).IsNull());
    q.Next();
    EXPECT_EQ(q.FieldByName(u"Id"_s).AsInteger(), 3);
    EXPECT_DOUBLE_EQ(q.FieldByName(u"price"_s).AsFloat(), 1.25);
    EXPECT_DOUBLE_EQ(q.FieldByName(u"day"_s).AsDateTime(), data::encodeDateTime(2024, 2, 29));
    q.Next();
    EXPECT_TRUE(q.Eof());
    // Closing closes the rows too: nothing of the last answer stays readable.
    q.setActive(false);
    EXPECT_FALSE(q.Active());
    EXPECT_TRUE(q.Parameters().isEmpty());

    openWith(q, {u"select name from vq_web where id = 99"_s});
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecordCount(), 0);
    q.setActive(false);

    // The guard holds for the web kind too: nothing is sent.
    testing_support::RecordingBoxes boxes;
    q.SQL() = {u"update vq_web set price = 0"_s};
    // The guard refuses before anything is sent. No row had price 0 (the prices were 2.5, null and
    // 1.25), so a count of 0 afterwards shows nothing changed.
    EXPECT_EQ(q.ExecSQL(), QString());
    EXPECT_EQ(boxes.systemErrors.size(), 1);
    openWith(q, {u"select count(*) as n from vq_web where price = 0"_s});
    EXPECT_EQ(q.FieldByName(u"n"_s).AsInteger(), 0);
    q.setActive(false);

    EXPECT_EQ(q.ProximoCodigoNombre(u"vq_web"_s, u"id"_s, 0), 0);

    // A failing service is an error, never an empty answer that looks like success.
    db.Request->Alias = u"reply-500"_s;
    q.SQL() = {u"delete from vq_web"_s};
    EXPECT_THROW((void)q.ExecSQL(), support::Error);
    q.SQL() = {u"select id from vq_web"_s};
    EXPECT_THROW(q.setActive(true), support::Error);
    // The failed open leaves the query closed.
    EXPECT_FALSE(q.Active());
}

TEST(QueryConstruction, KindsWithoutADatasetAreRefused)
{
    for (const auto kind : {data::BDParadox, data::BDBDE, data::BDUnDefined}) {
        data::DBConn db;
        data::TDBParameters p;
        p.Tipo = kind;
        // Connect fails for these kinds, and constructing a query on such a connection raises at
        // once.
        EXPECT_FALSE(db.Connect(p, QString()));
        EXPECT_THROW(data::TVelQuery(db, false), support::Error);
    }
    data::OdbcLink link;
    EXPECT_THROW(data::TVelQuery(link, data::BdWebData, false), support::Error);
    // A query on a connection never opened raises when it runs, not before.
    data::DBConn db;
    data::TVelQuery q(db, false);
    q.SQL() = {u"select 1"_s};
    // Constructing the query on a DBConn with no Connect call succeeds; only opening it raises.
    EXPECT_THROW(q.setActive(true), support::Error);
}

TEST(QueryFieldNames, DbfKeepsTenCharacters)
{
    data::DBConn db;
    data::TVelQuery q(db, false);
    const struct {
        const char16_t* driver;
        const char16_t* name;
    } cases[] = {{u"DBF", u"DESCRIPCIO"}, {u"dbf", u"DESCRIPCION_LARGA"}, {u"", u"DESCRIPCION_LARGA"}};
    for (const auto& c : cases) {
        q.setDriver(QString::fromUtf16(c.driver));
        EXPECT_EQ(q.FieldName(u"DESCRIPCION_LARGA"_s), QString::fromUtf16(c.name));
    }
}

// The lambda turns each engine name into the test-name suffix, such as
// Engines/QueryOnEngine.FieldsEofAndNavigation/sqlite.
INSTANTIATE_TEST_SUITE_P(Engines, QueryOnEngine, ::testing::Values("sqlite", "postgres"),
                         [](const auto& param) { return std::string(param.param); });

} // namespace
