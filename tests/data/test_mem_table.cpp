/*
 * Exercises the in-memory table. Field definitions are added while the table is closed, Open makes
 * it usable, Append and Post add rows, and First, Next and Last, with Eof and RecNo, walk those
 * rows. Field accessors fetched by name or index read and write the current row, converting
 * between string, integer, float, date-time, time and boolean. A closed table raises
 * support::Error on row or field access, so the tests keep the order AddFieldDef, then Open, then
 * row work.
 */
#include "data/mem_table.h"

#include "support/error.h"

#include "common/test_support.h"

#include <QDate>

#include <cmath>

namespace {

using data::TMemTable;

// Counts days from 30 December 1899 to the given date, the day base the date-time values here use;
// dayNumber(1899, 12, 31) is 1.0, and callers add fractions for the time of day.
double dayNumber(int year, int month, int day)
{
    return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

TEST(MemTable, RowsAreWalkedLikeTheEnginesDatasets)
{
    TMemTable table;
    table.AddFieldDef(QStringLiteral("ID"), data::ftInteger, 0);
    // A closed table reports Eof rather than throwing.
    EXPECT_TRUE(table.Eof()) << "closed";
    table.Open();
    EXPECT_TRUE(table.Eof()) << "no rows";
    // With no rows there is no current record, so RecNo is -1; RecNo counts from zero, as the
    // value 2 after Last on three rows shows.
    EXPECT_EQ(table.RecNo(), -1);
    // Names match without regard to case, since the field was defined as ID.
    EXPECT_TRUE(table.FieldByName(QStringLiteral("id")).IsNull());
    for (int id = 1; id <= 3; ++id) {
        // Each row needs Append, then the field writes, then Post; the loop leaves rows with IDs
        // 1, 2 and 3.
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        table.Post();
    }
    table.First();
    QList<int> seen;
    while (!table.Eof()) {
        seen.append(table.Fields(0).AsInteger());
        table.Next();
    }
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    // Next on the final row sets Eof but stays on that row, so the field still reads 3.
    EXPECT_EQ(table.Fields(0).AsInteger(), 3) << "past the end the last row stays current";
    table.First();
    // Last both moves to the final row and leaves Eof true.
    table.Last();
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(table.RecordCount(), 3);

    // Close drops the rows but keeps the definitions; afterwards Append, field writes and an index
    // past the last field all throw.
    table.Close();
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.FieldCount(), 1) << "closing keeps the structure";
    EXPECT_THROW(table.Append(), support::Error);
    EXPECT_THROW(table.Fields(0).SetAsInteger(1), support::Error);
    EXPECT_THROW((void)table.Fields(1), support::Error);
}

TEST(MemTable, TheStructureChangesOnlyWhileClosedAndNamesAreUnique)
{
    TMemTable table;
    table.AddFieldDef(QStringLiteral("Nombre"), data::ftString, 10);
    // Names clash without regard to case, so NOMBRE is refused after Nombre; an empty name is
    // refused too.
    EXPECT_THROW(table.AddFieldDef(QStringLiteral("NOMBRE"), data::ftInteger, 0), support::Error);
    EXPECT_THROW(table.AddFieldDef(QString(), data::ftInteger, 0), support::Error);
    table.Open();
    // Once open, the structure is fixed: adding and clearing definitions both throw until Close.
    EXPECT_THROW(table.AddFieldDef(QStringLiteral("Otro"), data::ftInteger, 0), support::Error);
    EXPECT_THROW(table.ClearFieldDefs(), support::Error);
    table.Close();
    table.ClearFieldDefs();
    EXPECT_EQ(table.FieldCount(), 0);
}

TEST(MemTable, FieldsStoreTheirTypeAndReadAsOthers)
{
    TMemTable table;
    table.AddFieldDef(QStringLiteral("S"), data::ftString, 3);
    table.AddFieldDef(QStringLiteral("I"), data::ftInteger, 0);
    table.AddFieldDef(QStringLiteral("F"), data::ftFloat, 0);
    table.AddFieldDef(QStringLiteral("D"), data::ftDateTime, 0);
    table.AddFieldDef(QStringLiteral("B"), data::ftBoolean, 0);
    table.AddFieldDef(QStringLiteral("T"), data::ftTime, 0);
    table.Open();
    table.Append();
    auto s = table.FieldByName(QStringLiteral("S"));
    auto i = table.FieldByName(QStringLiteral("I"));
    auto f = table.FieldByName(QStringLiteral("F"));
    auto d = table.FieldByName(QStringLiteral("D"));
    auto b = table.FieldByName(QStringLiteral("B"));
    auto t = table.FieldByName(QStringLiteral("T"));

    // The declared size of 3 does not cut the stored text.
    s.SetAsString(QStringLiteral("longer than three"));
    EXPECT_EQ(s.AsString(), QStringLiteral("longer than three")) << "the size does not cut a text";
    // An integer written to a string field is stored as its text, which still reads back as an
    // integer.
    s.SetAsInteger(42);
    EXPECT_EQ(s.Value(), QVariant(QStringLiteral("42")));
    EXPECT_EQ(s.AsInteger(), 42);

    // Integer reading takes the leading digits and stops at the first other character, so "12A"
    // stores 12 instead of failing.
    i.SetAsString(QStringLiteral("12A"));
    EXPECT_EQ(i.Value(), QVariant(static_cast<qint32>(12))) << "the system's integer reading";
    // The float is cut to its whole part: 7.9 stores 7, not 8.
    i.SetAsFloat(7.9);
    EXPECT_EQ(i.AsInteger(), 7);
    EXPECT_EQ(i.AsString(), QStringLiteral("7"));

    f.SetAsString(QStringLiteral("3.5"));
    EXPECT_DOUBLE_EQ(f.AsFloat(), 3.5);
    EXPECT_EQ(f.AsString(), QStringLiteral("3.5"));
    EXPECT_EQ(f.AsInteger(), 3);

    // Half a day past the start of 25 December 2023, that is noon.
    const double noon = dayNumber(2023, 12, 25) + 0.5;
    d.SetAsDateTime(noon);
    EXPECT_EQ(d.AsString(), QStringLiteral("25/12/2023 12:00:00"));
    // Date text is read as day/month/year, so this is 1 February; a date with no time writes back
    // without one, and the ISO form is refused.
    d.SetAsString(QStringLiteral("01/02/2024"));
    EXPECT_DOUBLE_EQ(d.AsDateTime(), dayNumber(2024, 2, 1));
    EXPECT_EQ(d.AsString(), QStringLiteral("01/02/2024"));
    EXPECT_THROW(d.SetAsString(QStringLiteral("2024-02-01")), support::Error);
    // NaN, infinities and values past any calendar date are stored without error but write back as
    // an empty string.
    for (const double noDay : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
        d.SetAsDateTime(noDay);
        EXPECT_EQ(d.AsString(), QString()) << noDay << " is no day of the calendar";
    }

    // A time field keeps the time of day alone, whatever date comes with it.
    t.SetAsDateTime(noon);
    // Only the fraction of the day survives: noon on any date stores 0.5.
    EXPECT_DOUBLE_EQ(t.AsDateTime(), 0.5);
    t.SetAsString(QStringLiteral("25/12/2023 06:30:00"));
    EXPECT_EQ(t.AsString(), QStringLiteral("06:30:00"));
    t.SetAsDateTime(dayNumber(2023, 12, 25));
    EXPECT_DOUBLE_EQ(t.AsDateTime(), 0.0);
    // The time is measured forward from the value's day, not as a signed fraction: -1.25 shows
    // 06:00, not 18:00.
    t.SetAsDateTime(-1.25);
    EXPECT_EQ(t.AsString(), QStringLiteral("06:00:00"));

    // Lowercase "true" is accepted and writes back as "True"; an integer 0 reads as false.
    b.SetAsString(QStringLiteral("true"));
    EXPECT_TRUE(b.AsBoolean());
    EXPECT_EQ(b.AsString(), QStringLiteral("True"));
    b.SetAsInteger(0);
    EXPECT_FALSE(b.AsBoolean());

    // Clear makes the field null; a null integer field reads 0 as an integer and an empty string
    // as text.
    i.Clear();
    EXPECT_TRUE(i.IsNull());
    EXPECT_EQ(i.AsInteger(), 0);
    EXPECT_EQ(i.AsString(), QString());
}

} // namespace
