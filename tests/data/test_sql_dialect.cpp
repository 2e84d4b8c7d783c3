/*
 * Checks the SQL dialect helpers that turn dates, booleans, strings and numbers into literal text
 * for each driver name. Also covers date reading and formatting, which depend on the process-wide
 * date settings. Several tests change those shared settings or the data clock. DialectTest
 * restores the settings after each test, while the clock and the statement log are reset by the
 * test that changes them.
 */
#include "data/sql_dialect.h"

#include "data/date_settings.h"
#include "data/db_conn.h"

#include "common/test_support.h"

#include <clocale>

using namespace Qt::StringLiterals;

namespace {

// Puts the process-wide date settings back after each test: some tests change them on purpose.
class DialectTest : public ::testing::Test {
protected:
    // Assigning a default-constructed DateSettings restores the separators and the short date
    // format before the next test.
    void TearDown() override { data::dateSettings() = data::DateSettings(); }
};

// Three fixed instants on one day: midnight, a time with seconds, and noon.
const support::DateTime midnight = data::encodeDateTime(2023, 12, 27);
const support::DateTime afternoon = data::encodeDateTime(2023, 12, 27, 14, 5, 9);
const support::DateTime noon = data::encodeDateTime(2023, 12, 27, 12, 0, 0);

struct DateLiteralCase {
    const char16_t* driver;
    support::DateTime value;
    const char16_t* expected;
};

TEST_F(DialectTest, DateLiteralsByEngine)
{
    // Driver names match only in upper case, so "mysql" gets the empty literal, as do DBF, PARADOX
    // and an empty name. SQL Server drops the time at midnight, MySQL and Sybase always write it,
    // Oracle uses a two-digit year, and Access writes the bare day number with ten decimals, the
    // time being its fraction (.5 at noon).
    const DateLiteralCase cases[] = {
        {u"SQLSERVER", midnight, u"'12/27/2023'"},
        {u"SQLSERVER", afternoon, u"'12/27/2023 14:05:09'"},
        {u"INTERBASE", afternoon, u"'12/27/2023 14:05:09'"},
        {u"MYSQL", midnight, u"'2023-12-27 00:00:00'"},
        {u"MYSQL", afternoon, u"'2023-12-27 14:05:09'"},
        {u"SYBASE", midnight, u"'2023-12-27 00:00:00'"},
        {u"ORACLE", midnight, u"'27/12/23'"},
        {u"ORACLE", afternoon, u"'27/12/23 14:05:09'"},
        {u"ACCESS", noon, u"45287.5000000000"},
        {u"ACCESS", midnight, u"45287.0000000000"},
        {u"DBF", afternoon, u""},
        {u"PARADOX", afternoon, u""},
        {u"", afternoon, u""},
        {u"mysql", afternoon, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.driver).toStdString() + " " + std::to_string(c.value));
        EXPECT_EQ(data::fecha_sql(QString::fromUtf16(c.driver), c.value), QString::fromUtf16(c.expected));
    }
}

TEST_F(DialectTest, DateLiteralsTakeTheProcessSeparators)
{
    // The separators are read from dateSettings at call time, whatever the driver.
    data::dateSettings().dateSeparator = u'.';
    data::dateSettings().timeSeparator = u'h';
    EXPECT_EQ(data::fecha_sql(u"SQLSERVER"_s, afternoon), u"'12.27.2023 14h05h09'"_s);
    // The dashes of the MySQL form are no separators.
    EXPECT_EQ(data::fecha_sql(u"MYSQL"_s, afternoon), u"'2023-12-27 14h05h09'"_s);
}

TEST_F(DialectTest, BooleanLiteralsAndDoubleType)
{
    // Only ACCESS changes the double type name; DEFAULT gives bare TRUE/FALSE, and Sybase or an
    // unknown driver gives empty boolean literals.
    const struct {
        const char16_t* driver;
        const char16_t* yes;
        const char16_t* no;
        const char16_t* doubleType;
    } cases[] = {
        {u"INTERBASE", u"'T'", u"'F'", u"DOUBLE PRECISION"},  {u"SQLSERVER", u"'T'", u"'F'", u"DOUBLE PRECISION"},
        {u"ORACLE", u"'T'", u"'F'", u"DOUBLE PRECISION"},     {u"MYSQL", u"'T'", u"'F'", u"DOUBLE PRECISION"},
        {u"DEFAULT", u"TRUE", u"FALSE", u"DOUBLE PRECISION"}, {u"ACCESS", u"-1", u"0", u"DOUBLE"},
        {u"SYBASE", u"", u"", u"DOUBLE PRECISION"},           {u"", u"", u"", u"DOUBLE PRECISION"},
    };
    for (const auto& c : cases) {
        const QString driver = QString::fromUtf16(c.driver);
        SCOPED_TRACE(driver.toStdString());
        EXPECT_EQ(data::bool_sql(driver, true), QString::fromUtf16(c.yes));
        EXPECT_EQ(data::bool_sql(driver, false), QString::fromUtf16(c.no));
        EXPECT_EQ(data::DoubleDef(driver), QString::fromUtf16(c.doubleType));
    }
}

TEST_F(DialectTest, QuotedStrings)
{
    // Single quotes are doubled for every driver; MySQL also doubles backslashes, and Access turns
    // empty text into one space between quotes.
    const struct {
        const char16_t* driver;
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"INTERBASE", u"O'Neil", u"'O''Neil'"},
        {u"", u"''", u"''''''"},
        {u"ACCESS", u"", u"' '"},
        {u"SQLSERVER", u"", u"''"},
        {u"INTERBASE", u"a\\'b", u"'a\\''b'"},
        {u"MYSQL", u"a\\'b", u"'a\\\\''b'"},
        {u"MYSQL", u"C:\\", u"'C:\\\\'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.driver).toStdString());
        EXPECT_EQ(data::StrQuoted(QString::fromUtf16(c.driver), QString::fromUtf16(c.text)),
                  QString::fromUtf16(c.expected));
    }
}

TEST_F(DialectTest, FixedPointNumbersIgnoreTheLocale)
{
    // A locale with comma decimals shows that FloatToStr still writes a point and six decimals;
    // the former locale, or C if none was reported, is set back at the end.
    const char* old = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {3.14159, "3.141590"},
        {-2.5, "-2.500000"},
        {1E15, "1000000000000000.000000"},
        {0, "0.000000"},
        {123456789.123456789, "123456789.123457"},
    };
    // Values are rounded to six places, so 123456789.123456789 prints as 123456789.123457.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(data::FloatToStr(c.value), QString::fromLatin1(c.expected));
    }
    setlocale(LC_NUMERIC, old ? old : "C");
}

TEST_F(DialectTest, YyyymmddDatesSetTheShortFormat)
{
    // The format set here differs on purpose: each call resets it to dd/MM/yyyy, as the check
    // inside the loop shows.
    data::dateSettings().shortDateFormat = u"MM/dd/yyyy"_s;
    // Eight digits read as yyyymmdd; with seven the last digit is the day, so 2023122 is 2
    // December. Invalid days, the dashed form and empty text give 0, and 18991230 is day 0 itself,
    // so it cannot be told from failure, while 18991229 gives -1.
    const struct {
        const char16_t* text;
        support::DateTime expected;
    } cases[] = {
        {u"20231227", midnight},
        {u"2023122", data::encodeDateTime(2023, 12, 2)},
        {u"2023-12-27", 0},
        {u"", 0},
        {u"20231332", 0},
        {u"20230229", 0},
        {u"20240229", data::encodeDateTime(2024, 2, 29)},
        {u"18991230", 0},
        {u"18991229", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(data::strYYYYMMDDtodate(QString::fromUtf16(c.text)), c.expected);
        EXPECT_EQ(data::dateSettings().shortDateFormat, u"dd/MM/yyyy"_s);
    }
    // Only the format is set: under another separator the text holds no date.
    data::dateSettings().dateSeparator = u'-';
    EXPECT_EQ(data::strYYYYMMDDtodate(u"20231227"_s), 0);
}

TEST_F(DialectTest, FormatterPatterns)
{
    // 4 March 2005 at 07:08:09 and 12 milliseconds.
    const support::DateTime morning = data::encodeDateTime(2005, 3, 4, 7, 8, 9, 12);
    const struct {
        const char16_t* pattern;
        const char16_t* expected;
    } cases[] = {
        {u"dd/MM/yyyy - hh:nn:ss", u"04/03/2005 - 07:08:09"},
        {u"d/m/yy h:n:s.zzz", u"4/3/05 7:8:9.012"},
        {u"hh:mm", u"07:08"},
        {u"yyyy'y dd'MM", u"2005y dd03"},
    };
    // In these patterns nn is minutes and m right after an hour also means minutes (hh:mm gives
    // 07:08), while m in the date part is the month; zzz pads milliseconds to three digits, and
    // quoted text is copied without the quotes.
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pattern).toStdString());
        EXPECT_EQ(data::formatDateTime(QString::fromUtf16(c.pattern), morning), QString::fromUtf16(c.expected));
    }
    // A time a hair before midnight rounds to the next day, never to a 24th hour.
    EXPECT_EQ(data::formatDateTime(u"dd/MM/yyyy hh:nn:ss"_s, data::encodeDateTime(2023, 12, 27) + 0.99999999999),
              u"28/12/2023 00:00:00"_s);
    // A negative value counts days back from 30 December 1899 and reads its time forward: -1.25 is
    // 29 December at 06:00.
    EXPECT_EQ(data::formatDateTime(u"dd/MM/yyyy hh:nn"_s, -1.25), u"29/12/1899 06:00"_s);
}

TEST_F(DialectTest, DatesReadInTheOrderOfTheShortFormat)
{
    // Spaces around the parts are allowed; trailing text or a missing part gives no date, and 31
    // April is refused rather than rolled over.
    const struct {
        const char16_t* format;
        const char16_t* text;
        support::DateTime expected; // 0 for no date
    } cases[] = {
        {u"dd/MM/yyyy", u"27/12/2023", midnight},
        {u"dd/MM/yyyy", u" 2 / 12 / 2023 ", data::encodeDateTime(2023, 12, 2)},
        {u"MM/dd/yyyy", u"12/27/2023", midnight},
        {u"yyyy/MM/dd", u"2023/12/27", midnight},
        {u"dd/MM/yyyy", u"27/12/2023x", 0},
        {u"dd/MM/yyyy", u"27/12", 0},
        {u"dd/MM/yyyy", u"31/04/2023", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        data::dateSettings().shortDateFormat = QString::fromUtf16(c.format);
        // readDate returns an optional, and value_or(0) maps "no date" onto 0.
        EXPECT_EQ(data::readDate(QString::fromUtf16(c.text)).value_or(0), c.expected);
    }
}

TEST_F(DialectTest, TheStatementLogWritesTheProcessSeparators)
{
    data::dateSettings().dateSeparator = u'.';
    data::dateSettings().timeSeparator = u'h';
    // A fixed clock makes the log's stamp predictable; the clock and the shared log are reset at
    // the end, since TearDown restores only the date settings.
    data::setDataClock([] { return data::encodeDateTime(2023, 12, 25, 14, 5, 9); });
    data::SqlLog().clear();
    data::LogSql({u"select 1"_s});
    // LogSql writes a date-time line first, using the current separators.
    EXPECT_EQ(data::SqlLog().first(), u"25.12.2023 - 14h05h09"_s);
    data::setDataClock({});
    data::SqlLog().clear();
}

} // namespace
