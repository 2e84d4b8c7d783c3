/*
 * Tests the reading of XML answers from the web data service. StrToFieldType maps type names,
 * webConnectAccepted judges a connect answer by its Error element, and LoadWebData fills a
 * TMemTable with field definitions from a Fields element and one row per child of Data. The
 * helpers field and value build the Field and V elements, so each answer can be written inline as
 * a string. The fixture keeps one table and one XmlDocument across loads, which lets tests check
 * that a later load replaces, or on failure closes, what an earlier one left.
 */
#include "data/web_answer.h"

#include "data/mem_table.h"
#include "support/error.h"
#include "support/xml_nodes.h"

#include "common/test_support.h"

#include <QDate>

namespace {

using data::TMemTable;

// Counts days from 30 Dec 1899, the day number the table's date values are compared with; for
// example, 31 Dec 1899 gives 1.
double dayNumber(int year, int month, int day)
{
    return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

QString field(const char* name, const char* type, int size)
{
    // The two-string arg fills %1 and %2; the second arg then fills %3, the lowest marker left,
    // with the size.
    return QStringLiteral("<Field><FieldName>%1</FieldName><FieldType>%2</FieldType><FieldSize>%3</FieldSize></Field>")
        .arg(QString::fromUtf8(name), QString::fromUtf8(type))
        .arg(size);
}

QString value(const char* name, const char* text)
{
    return QStringLiteral("<V><FieldName>%1</FieldName><FieldValue>%2</FieldValue></V>")
        .arg(QString::fromUtf8(name), QString::fromUtf8(text));
}

TEST(StrToFieldType, NamesAreComparedExactly)
{
    struct Case {
        const char16_t* name;
        data::TFieldType type;
    };
    // Names match only as written, case included. Any unknown name, including "ftBoolean",
    // "ftinteger" and the empty string, falls back to ftString, which is why "FTSTRING" still
    // yields ftString. ftSmallint and ftWord both become ftInteger, and "tDate" is taken as ftDate
    // along with "ftDate".
    const Case cases[] = {
        {u"ftString", data::ftString},   {u"ftSmallint", data::ftInteger},
        {u"ftInteger", data::ftInteger}, {u"ftWord", data::ftInteger},
        {u"ftFloat", data::ftFloat},     {u"ftCurrency", data::ftCurrency},
        {u"tDate", data::ftDate},        {u"ftDate", data::ftDate},
        {u"ftTime", data::ftTime},       {u"ftDateTime", data::ftDateTime},
        {u"ftBoolean", data::ftString},  {u"FTSTRING", data::ftString},
        {u"ftinteger", data::ftString},  {u"", data::ftString},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        EXPECT_EQ(data::StrToFieldType(QString::fromUtf16(c.name)), c.type);
    }
}

TEST(WebConnectAnswer, OnlyAnAbsentEmptyOrZeroErrorAccepts)
{
    struct Case {
        const char* name;
        const char16_t* answer;
        bool accepted;
    };
    // An answer is accepted when the root's own Error child is absent, empty, or a number equal to
    // zero, with blanks allowed around it (" 00 "). Any other number, any text, a number followed
    // by text, or child elements all refuse. The element is found by local name ignoring case and
    // prefix, and only directly under the root.
    const Case cases[] = {
        {"zero", u"<xml><Error>0</Error></xml>", true},
        {"zero with blanks and zeros", u"<r><Error> 00 </Error></r>", true},
        {"empty", u"<xml><Error></Error></xml>", true},
        {"self-closed", u"<xml><Error/></xml>", true},
        {"absent", u"<xml><Other>1</Other></xml>", true},
        {"one", u"<xml><Error>1</Error></xml>", false},
        {"negative", u"<xml><Error>-3</Error></xml>", false},
        {"a text that reads as no number", u"<xml><Error>Login failed</Error></xml>", false},
        {"a number followed by text", u"<xml><Error>0 but failed</Error></xml>", false},
        {"found by local name ignoring case", u"<xml><ns:ERROR xmlns:ns='u'>1</ns:ERROR></xml>", false},
        {"an error with parts of its own", u"<xml><Error><Code>0</Code></Error></xml>", false},
        {"an Error deeper down is not the answer's", u"<xml><a><Error>1</Error></a></xml>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::XmlDocument xml;
        EXPECT_EQ(data::webConnectAccepted(QString::fromUtf16(c.answer), xml), c.accepted);
    }
}

TEST(WebConnectAnswer, AnAnswerThatIsNotXmlRaises)
{
    for (const char16_t* answer : {u"", u"<html><body>Internal error", u"Login failed"}) {
        support::XmlDocument xml;
        // An answer that does not parse as XML raises rather than returning false.
        EXPECT_THROW((void)data::webConnectAccepted(QString::fromUtf16(answer), xml), support::Error);
    }
}

class LoadWebDataTest : public ::testing::Test {
protected:
    TMemTable table;
    support::XmlDocument xml;
};

TEST_F(LoadWebDataTest, FieldsAndRowsOfAnAnswerWithValuesForSomeFieldsOnly)
{
    // Row one gives every field a value, plus NOSUCH, which no Field names and so is dropped. Row
    // two gives only "cant" in lower case, which fills CANT. Row three is empty, so every field in
    // it is null.
    const QString answer =
        QStringLiteral("<Result><Fields>") + field("NOMBRE", "ftString", 40) + field("CANT", "ftSmallint", 0) +
        field("PESO", "ftFloat", 0) + field("ALTA", "tDate", 0) + field("MOD", "ftDateTime", 0) +
        field("HORA", "ftTime", 0) + field("OTRO", "ftBoolean", 0) + QStringLiteral("</Fields><Data>") +
        QStringLiteral("<Row>") + value("NOMBRE", "  Ana  ") + value("CANT", "12") + value("PESO", "3.75") +
        value("ALTA", "20231225") + value("MOD", "20231225") + value("HORA", "20231225") + value("OTRO", "S") +
        value("NOSUCH", "x") + QStringLiteral("</Row>") + QStringLiteral("<Row>") + value("cant", "7") +
        QStringLiteral("</Row>") + QStringLiteral("<Row></Row>") + QStringLiteral("</Data></Result>");
    data::LoadWebData(answer, table, xml);

    ASSERT_TRUE(table.Active());
    EXPECT_EQ(table.RecordCount(), 3);
    // RecNo counts from 0, so 0 is the first record.
    EXPECT_EQ(table.RecNo(), 0) << "positioned on the first record";
    EXPECT_FALSE(table.Eof());
    QStringList names;
    table.GetFieldNames(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("NOMBRE"), QStringLiteral("CANT"), QStringLiteral("PESO"),
                                  QStringLiteral("ALTA"), QStringLiteral("MOD"), QStringLiteral("HORA"),
                                  QStringLiteral("OTRO")}));
    // The size comes from FieldSize. ftSmallint became ftInteger and ftBoolean became ftString.
    EXPECT_EQ(table.FieldDefs()[0].size, 40);
    EXPECT_EQ(table.FieldDefs()[1].type, data::ftInteger);
    EXPECT_EQ(table.FieldDefs()[6].type, data::ftString);

    // The value "  Ana  " is trimmed to "Ana".
    EXPECT_EQ(table.FieldByName(QStringLiteral("NOMBRE")).AsString(), QStringLiteral("Ana"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("CANT")).AsInteger(), 12);
    EXPECT_DOUBLE_EQ(table.FieldByName(QStringLiteral("PESO")).AsFloat(), 3.75);
    const double christmas = dayNumber(2023, 12, 25);
    // The text 20231225 is read as year, month and day and stored as that date's day number; a
    // date-time field gets the same value, at midnight.
    EXPECT_DOUBLE_EQ(table.FieldByName(QStringLiteral("ALTA")).AsDateTime(), christmas);
    EXPECT_DOUBLE_EQ(table.FieldByName(QStringLiteral("MOD")).AsDateTime(), christmas) << "midnight";
    // Only the date arrives, and a time field keeps no date: it holds midnight.
    EXPECT_DOUBLE_EQ(table.FieldByName(QStringLiteral("HORA")).AsDateTime(), 0.0);
    EXPECT_EQ(table.FieldByName(QStringLiteral("HORA")).AsString(), QStringLiteral("00:00:00"));
    // A date field reads as text in day/month/year order.
    EXPECT_EQ(table.FieldByName(QStringLiteral("ALTA")).AsString(), QStringLiteral("25/12/2023"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("OTRO")).AsString(), QStringLiteral("S"));

    table.Next();
    EXPECT_EQ(table.FieldByName(QStringLiteral("CANT")).AsInteger(), 7) << "field names match ignoring case";
    EXPECT_TRUE(table.FieldByName(QStringLiteral("NOMBRE")).IsNull());
    EXPECT_TRUE(table.FieldByName(QStringLiteral("ALTA")).IsNull());
    table.Next();
    for (int i = 0; i < table.FieldCount(); ++i)
        EXPECT_TRUE(table.Fields(i).IsNull());
    table.Next();
    EXPECT_TRUE(table.Eof());
}

TEST_F(LoadWebDataTest, MissingValuesReadAsTheReadersGiveThem)
{
    // V elements with no FieldValue give each type its default: an empty string, an int 0 and a
    // currency 0.0. D's value sits under a lower-case fieldvalue element.
    const QString answer = QStringLiteral("<r><Fields>") + field("S", "ftString", 5) + field("I", "ftInteger", 0) +
                           field("F", "ftCurrency", 0) + field("D", "ftDate", 0) +
                           QStringLiteral("</Fields><Data><Row>") +
                           QStringLiteral("<V><FieldName>S</FieldName></V><V><FieldName>I</FieldName></V>"
                                          "<V><FieldName>F</FieldName></V>") +
                           QStringLiteral("<V><FieldName>D</FieldName><fieldvalue>20231225</fieldvalue></V>") +
                           QStringLiteral("</Row></Data></r>");
    data::LoadWebData(answer, table, xml);
    ASSERT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.FieldByName(QStringLiteral("S")).Value(), QVariant(QString()));
    EXPECT_EQ(table.FieldByName(QStringLiteral("I")).Value(), QVariant(static_cast<qint32>(0)));
    EXPECT_EQ(table.FieldByName(QStringLiteral("F")).Value(), QVariant(0.0));
    EXPECT_EQ(table.FieldByName(QStringLiteral("D")).Value(), QVariant(0.0))
        << "a date is found by its exact name only";
}

TEST_F(LoadWebDataTest, ASecondAnswerReplacesFieldsAndRows)
{
    // The second load drops A and redefines B as a string, so "12x" reads back whole and asking
    // for A raises.
    data::LoadWebData(QStringLiteral("<r><Fields>") + field("A", "ftString", 5) + field("B", "ftInteger", 0) +
                          QStringLiteral("</Fields><Data><x>") + value("A", "one") + QStringLiteral("</x><x>") +
                          value("A", "two") + QStringLiteral("</x></Data></r>"),
                      table, xml);
    ASSERT_EQ(table.RecordCount(), 2);
    data::LoadWebData(QStringLiteral("<r><Fields>") + field("B", "ftString", 9) + QStringLiteral("</Fields><Data><x>") +
                          value("B", "12x") + QStringLiteral("</x></Data></r>"),
                      table, xml);
    ASSERT_EQ(table.FieldCount(), 1);
    EXPECT_EQ(table.FieldDefs()[0].type, data::ftString);
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.FieldByName(QStringLiteral("B")).AsString(), QStringLiteral("12x"));
    EXPECT_THROW((void)table.FieldByName(QStringLiteral("A")), support::Error);
}

TEST_F(LoadWebDataTest, FieldsAndDataAreFoundByLocalNameTheLastOneWinning)
{
    // Two Fields elements differ only in case and prefix, and the later ns:fields replaces the
    // first, leaving only A. The Error element inside this answer does not stop the load.
    data::LoadWebData(QStringLiteral("<ns:r xmlns:ns='u'><FIELDS>") + field("OLD", "ftString", 1) +
                          QStringLiteral("</FIELDS><ns:fields>") + field("A", "ftInteger", 0) +
                          QStringLiteral("</ns:fields><data><x>") + value("A", "5") + QStringLiteral("</x></data>") +
                          QStringLiteral("<Error>1</Error></ns:r>"),
                      table, xml);
    ASSERT_EQ(table.FieldCount(), 1);
    EXPECT_EQ(table.FieldDefs()[0].name, QStringLiteral("A"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("A")).AsInteger(), 5);
}

TEST_F(LoadWebDataTest, AnswersWithoutFieldsOrDataOpenEmpty)
{
    // An empty root still opens the table, active with no fields and no rows. Fields without Data
    // gives definitions and no rows; Data without Fields gives one row with no fields.
    data::LoadWebData(QStringLiteral("<r/>"), table, xml);
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.FieldCount(), 0);
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_TRUE(table.Eof());
    data::LoadWebData(QStringLiteral("<r><Fields>") + field("A", "ftString", 1) + QStringLiteral("</Fields></r>"),
                      table, xml);
    EXPECT_EQ(table.FieldCount(), 1);
    EXPECT_EQ(table.RecordCount(), 0);
    data::LoadWebData(QStringLiteral("<r><Data><x>") + value("A", "1") + QStringLiteral("</x></Data></r>"), table, xml);
    EXPECT_EQ(table.FieldCount(), 0);
    EXPECT_EQ(table.RecordCount(), 1) << "a row with no known field is still a row";
}

TEST_F(LoadWebDataTest, BadAnswersRaiseAndLeaveTheTableClosed)
{
    // An empty answer, non-XML, two fields named A and a (the same name ignoring case), and a
    // field with an empty name.
    const QString cases[] = {
        QString(),
        QStringLiteral("<html><body>404 Not Found"),
        QStringLiteral("<r><Fields>") + field("A", "ftString", 1) + field("a", "ftInteger", 0) +
            QStringLiteral("</Fields></r>"),
        QStringLiteral("<r><Fields>") + field("", "ftString", 1) + QStringLiteral("</Fields></r>"),
    };
    for (const QString& answer : cases) {
        SCOPED_TRACE(answer.toStdString());
        // A good one-row load first, so that closing after the failed load is visible.
        data::LoadWebData(QStringLiteral("<r><Fields>") + field("A", "ftString", 1) +
                              QStringLiteral("</Fields><Data><x/></Data></r>"),
                          table, xml);
        ASSERT_TRUE(table.Active());
        EXPECT_THROW(data::LoadWebData(answer, table, xml), support::Error);
        EXPECT_FALSE(table.Active());
        EXPECT_EQ(table.RecordCount(), 0);
    }
}

} // namespace
