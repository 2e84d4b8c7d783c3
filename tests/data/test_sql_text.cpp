/*
 * Checks the text-only SQL helpers, each as a table of cases run in a loop where SCOPED_TRACE
 * names any failing case. ApplyParams fills ":name" placeholders from "name=value" entries.
 * tieneWhere decides whether a statement may run, refusing an update that has no top-level where
 * of its own. CountRecords wraps a select in a count over a subquery after cutting its final order
 * by. statementText joins lines, ending each with CR LF. No database is involved: every check
 * compares the returned text or boolean with a literal.
 */
#include "data/sql_text.h"

#include "common/test_support.h"

using namespace Qt::StringLiterals;

namespace {

// One ApplyParams case: the statement lines, the "name=value" entries in the order given, and the
// lines expected back; name only labels the trace.
struct ParamCase {
    const char* name;
    QStringList sql;
    QStringList params;
    QStringList expected;
};

TEST(ApplyParams, ReplacesEachPlaceholderOnceAsWritten)
{
    // A placeholder ends at the first character that cannot continue a name, so ":idx" is matched
    // whole to idx=7 and never read as ":id" plus "x". When two entries differ only in case, the
    // first listed (Name='x') serves both :name and :NAME. Inserted text is not rescanned, so a
    // value ':b' survives even though b is also given. "::int" is a cast, while the ":int" after
    // it is replaced.
    const ParamCase cases[] = {
        {"a name does not eat the start of a longer one",
         {u"select a from T where b = :idx and c = :id"_s},
         {u"id=5"_s, u"idx=7"_s},
         {u"select a from T where b = 7 and c = 5"_s}},
        {"first line of a name wins, names ignore case",
         {u"where n = :name or m = :NAME"_s},
         {u"Name='x'"_s, u"NAME='y'"_s},
         {u"where n = 'x' or m = 'x'"_s}},
        {"an inserted value is never scanned again",
         {u"values (:a, :b)"_s},
         {u"a=':b'"_s, u"b=2"_s},
         {u"values (':b', 2)"_s}},
        {"a cast is no placeholder", {u"select x::int, :int"_s}, {u"int=3"_s}, {u"select x::int, 3"_s}},
        {"placeholders end at any other character", {u"f(:a,:a):a;"_s, u":a"_s}, {u"a=1"_s}, {u"f(1,1)1;"_s, u"1"_s}},
        {"an unknown name stays", {u"where t = :other"_s}, {u"id=5"_s}, {u"where t = :other"_s}},
        {"the value is the text after the first equals sign", {u"where s = :s"_s}, {u"s=a=b"_s}, {u"where s = a=b"_s}},
        {"no parameters leave the lines as they are", {u"select :x"_s}, {}, {u"select :x"_s}},
    };
    // Every case runs even after one fails; the trace label tells which one broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(data::ApplyParams(c.sql, c.params), c.expected);
    }
}

// passes is what tieneWhere must return; false means the statement is refused.
struct GuardCase {
    const char* name;
    const char16_t* statement;
    bool passes;
};

TEST(UpdateGuard, RefusesOnlyAnUpdateWithoutItsOwnWhere)
{
    // A where counts only if it is a keyword outside literals, E'' strings with backslash escapes,
    // quoted names, comments and dollar-quoted text ($$ or $tag$), and at bracket depth zero of
    // the update itself. Semicolons outside literals split statements, and every update needs its
    // own where. A "$1" parameter or a "$" inside a name does not open dollar quoting. The last
    // three cases are updates the text check lets through.
    const GuardCase cases[] = {
        {"update alone", u"update T set a = 1\r\n", false},
        {"where on the next line", u"update T set a = 1\r\nwhere id = 2\r\n", true},
        {"where at a line end", u"update T set a = 1 where\r\nid = 2\r\n", true},
        {"delete without where", u"delete from T\r\n", true},
        {"select without where", u"select a from T\r\n", true},
        {"leading newline and tab", u"\r\n\tUPDATE T SET a = 1\r\n", false},
        {"leading line comment", u"-- fix\r\nupdate T set a = 1\r\n", false},
        {"leading block comment", u"/* fix */update T set a = 1\r\n", false},
        {"tab before where", u"update T set a = 1\twhere id = 2", true},
        {"where inside a longer word", u"update T set nowhere = 1", false},
        {"where inside a literal", u"update T set a = 'x where y'", false},
        {"where inside a comment", u"update T set a = 1 -- where id = 2", false},
        {"where inside a quoted name", u"update T set \"where\" = 1", false},
        {"where inside a dollar-quoted text", u"update T set a = $$ where id = 2 $$", false},
        {"where inside a tagged dollar-quoted text", u"update T set a = $q$ $$ where $q$", false},
        {"where inside an escape string", u"update T set a = E'x\\' where id = 2 --'", false},
        {"own where after a dollar-quoted text", u"update T set a = $$x$$ where id = 2", true},
        {"own where after a positional parameter", u"update T set a = $1 where id = $2", true},
        {"own where after a name holding a dollar", u"update T set a$b$ = 1 where id = 2", true},
        {"own where after an escape string", u"update T set a = e'x\\'' where id = 2", true},
        {"where only in a sub-select", u"update T set a = (select max(b) from U where c = 1)", false},
        {"own where after a sub-select", u"update T set a = (select 1) where id = 2", true},
        {"lower case update word inside an identifier", u"updated T set a = 1", true},
        {"second statement without where", u"update T set a = 1 where id = 2; update T set b = 1", false},
        {"first statement without where", u"update T set a = 1; update T set b = 1 where id = 2", false},
        {"update after a delete", u"delete from T;\r\n-- next\r\nupdate T set a = 1", false},
        {"each statement with its where", u"update T set a = 1 where id = 1; update T set a = 2 where id = 2;", true},
        {"semicolon inside a literal", u"update T set a = ';' where id = 2", true},
        {"empty statement", u"", true},
        {"update after a with clause", u"with c as (select 1) update T set a = 1", false},
        {"update after a with clause, with its where", u"with c as (select 1)\r\nupdate T set a = 1 where id = 2",
         true},
        {"where only inside the with clause", u"with c as (select id from U where id = 1) update T set a = 1", false},
        {"update after several definitions",
         u"WITH RECURSIVE c(n) AS (select 1 union all select n + 1 from c where n < 3)\r\n"
         u"search depth first by n set o, d as not materialized (select 2) UPDATE T SET a = 1",
         false},
        {"update after a definition holding brackets and literals",
         u"with c as (select ')' as x, (1) from U where (a) = ';') /* ) */ update T set a = 1", false},
        {"select after a with clause", u"with c as (select 1) select * from c", true},
        {"second statement is an update after with", u"select 1; with c as (select 1) update T set a = 1", false},
        // What a text guard cannot see into stays as it is.
        {"update inside a with's definition", u"with u as (update T set a = 1 returning id) select * from u", true},
        {"update after explain", u"explain analyze update T set a = 1", true},
        {"update inside a do block", u"do $$ begin update T set a = 1; end $$", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // fromUtf16 reads each literal up to its terminating zero; the empty statement must pass.
        EXPECT_EQ(data::tieneWhere(QString::fromUtf16(c.statement)), c.passes);
    }
}

// expected is the exact text CountRecords builds, including any blank left where order by was cut.
struct CountCase {
    const char* name;
    const char16_t* statement;
    const char16_t* expected;
};

TEST(CountRecords, WrapsTheStatementWithoutItsFinalOrder)
{
    // Only a top-level order by that ends the statement is cut, and the text before it keeps its
    // trailing blank. For example, "select a from T order by a\r\n" becomes "select a from T "
    // inside the brackets. When nothing is cut, the trailing CR LF, semicolons and a final line
    // comment are dropped instead. An order by followed by limit, or inside a sub-select or a
    // literal, stays.
    const CountCase cases[] = {
        {"order by cut", u"select a from T order by a\r\n", u"select count(*) from (select a from T ) q"},
        {"distinct kept whole", u"select distinct a, b from T\r\n",
         u"select count(*) from (select distinct a, b from T) q"},
        {"group by with two blanks", u"select a, count(*) from T group  by a order by a",
         u"select count(*) from (select a, count(*) from T group  by a ) q"},
        {"order by inside a literal stays", u"select a from T where b = 'order by'",
         u"select count(*) from (select a from T where b = 'order by') q"},
        {"order by of a sub-select stays", u"select (select b from U order by b limit 1) from T",
         u"select count(*) from (select (select b from U order by b limit 1) from T) q"},
        {"order by before a limit stays", u"select a from T order by a limit 3",
         u"select count(*) from (select a from T order by a limit 3) q"},
        {"closing semicolons dropped", u"select a from T;\r\n;", u"select count(*) from (select a from T) q"},
        {"trailing comment dropped", u"select a from T -- all", u"select count(*) from (select a from T) q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(data::CountRecords(QString::fromUtf16(c.statement)), QString::fromUtf16(c.expected));
    }
}

TEST(StatementText, EndsEveryLineWithCrLf)
{
    // Every line, including the last, gets CR LF; an empty list gives an empty QString rather than
    // a lone line end.
    EXPECT_EQ(data::statementText({u"a"_s, u"b"_s}), u"a\r\nb\r\n"_s);
    EXPECT_EQ(data::statementText({}), QString());
}

} // namespace
