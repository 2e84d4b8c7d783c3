/*
 * Tests the XML helpers over support::XmlDocument: loading text and reporting malformed input,
 * reading a child's text, integer, decimal and date, finding nodes by local name, cleaning text
 * for XML output, and splitting node names. The XmlNodes fixture parses into its own m_document
 * and returns the root element, and a parse that fails marks the test as failed. Dates are
 * compared as day counts from 30 December 1899, which dayNumber computes with QDate and not with
 * the code under test.
 */
#include "support/xml_nodes.h"

#include "common/test_support.h"

#include <QDate>
#include <QLocale>

namespace {

using support::XmlDocument;
using support::XmlNode;

// Days since 30 December 1899 of a calendar date, computed independently of the reader.
double dayNumber(int year, int month, int day)
{
    // daysTo is negative for earlier dates, so 29 December 1899 gives -1 and the origin itself
    // gives 0.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

class XmlNodes : public ::testing::Test {
protected:
    // A failed parse is reported with its detail, but the root element is still returned, so later
    // checks run and also fail.
    XmlNode load(const QString& text)
    {
        const support::XmlParseResult result = m_document.loadText(text);
        EXPECT_TRUE(result) << result.detail.toStdString();
        return m_document.documentElement();
    }

    XmlDocument m_document;
};

// The exact name is tried first. If it is found, its text is the answer, even when empty because
// the child holds elements. Only when there is no exact match does the search fall back to the
// last direct child whose local name matches, ignoring case. Text is trimmed, entities are decoded
// and CDATA counts as text.
TEST_F(XmlNodes, TextReaderFindsTheChildByExactNameThenByLocalNameIgnoringCase)
{
    struct Case {
        const char* name;
        const char16_t* xml;
        const char16_t* wanted;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"exact name, text trimmed", u"<r><Id> 0010 </Id><Codigo>0060</Codigo></r>", u"Id", u"0010"},
        {"absent child gives empty", u"<r><Id>1</Id></r>", u"Other", u""},
        {"upper-case child found by local name", u"<r><CODIGO>7</CODIGO></r>", u"Codigo", u"7"},
        {"lower-case child found by local name", u"<r><codigo>8</codigo></r>", u"Codigo", u"8"},
        {"prefixed child found by local name", u"<r xmlns:ns='u'><ns:Codigo>9</ns:Codigo></r>", u"Codigo", u"9"},
        {"last local-name match wins", u"<r><CODIGO>1</CODIGO><codigo>2</codigo></r>", u"Codigo", u"2"},
        {"exact name beats a later local-name match", u"<r><Codigo>1</Codigo><CODIGO>2</CODIGO></r>", u"Codigo", u"1"},
        {"exact child with element content gives empty, no second search",
         u"<r><Codigo><x>1</x></Codigo><CODIGO>2</CODIGO></r>", u"Codigo", u""},
        {"local-name child with element content gives empty", u"<r><CODIGO><x>1</x></CODIGO></r>", u"Codigo", u""},
        {"empty element gives empty", u"<r><Details></Details></r>", u"Details", u""},
        {"grandchildren are not searched", u"<r><a><Id>5</Id></a></r>", u"Id", u""},
        {"entities are decoded", u"<r><Info>A &amp; B</Info></r>", u"Info", u"A & B"},
        {"CDATA is text", u"<r><Info><![CDATA[<x>]]></Info></r>", u"Info", u"<x>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const XmlNode root = load(QString::fromUtf16(c.xml));
        EXPECT_EQ(doy_texto_nodo(root, QString::fromUtf16(c.wanted)), QString::fromUtf16(c.expected));
    }
}

// Both readers follow the rules of readInteger and readDecimal after trimming and removing line
// breaks. So "1&#10;2" reads as 12, "12.5x" gives 12 and 125, and "0x1F" gives 31 as an integer
// but 0 as a decimal.
TEST_F(XmlNodes, NumberReadersCleanTheTextAndNeverFail)
{
    struct Case {
        const char* name;
        const char16_t* xml;
        std::int32_t integer;
        double real;
    };
    const Case cases[] = {
        {"blanks around a number", u"<r><v> 42 </v></r>", 42, 42},
        {"empty child", u"<r><v></v></r>", 0, 0},
        {"missing child", u"<r><w>5</w></r>", 0, 0},
        {"partial number", u"<r><v>12abc</v></r>", 12, 12},
        {"negative", u"<r><v>-7</v></r>", -7, -7},
        {"hexadecimal integer", u"<r><v>0x1F</v></r>", 31, 0},
        {"point decimal", u"<r><v>3.75</v></r>", 3, 3.75},
        {"comma is no decimal point", u"<r><v>3,75</v></r>", 3, 3},
        {"partial decimal keeps the mantissa digits", u"<r><v>12.5x</v></r>", 12, 125},
        {"line breaks inside are removed", u"<r><v>1&#10;2</v></r>", 12, 12},
        {"found by local name", u"<r><p:V>8</p:V></r>", 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const XmlNode root = load(QString::fromUtf16(c.xml));
        EXPECT_EQ(doy_entero_nodo(root, QStringLiteral("v")), c.integer);
        EXPECT_EQ(doy_real_nodo(root, QStringLiteral("v")), c.real);
    }
}

TEST_F(XmlNodes, DecimalReadingIgnoresTheLocale)
{
    const QLocale saved;
    // Spanish uses a comma as decimal separator, yet "3.75" must still read as 3.75.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    const XmlNode root = load(QStringLiteral("<r><v>3.75</v></r>"));
    EXPECT_EQ(doy_real_nodo(root, QStringLiteral("v")), 3.75);
    QLocale::setDefault(saved);
}

// Digits are read at the positions the format gives, with no trimming, so a leading blank or a
// separator in the wrong place fails. Only the exact child name is used. An invalid date gives 0,
// the same value as the origin date itself, so 0 alone cannot tell a failure from 30 December
// 1899.
TEST_F(XmlNodes, DateReaderReadsTheTextsOwnPositions)
{
    struct Case {
        const char* name;
        const char16_t* xml;
        const char16_t* format;
        double expected;
    };
    const Case cases[] = {
        {"compact date", u"<r><d>20240305</d></r>", u"yyyyMMdd", dayNumber(2024, 3, 5)},
        {"dashed date with a time after it", u"<r><d>2024-03-05T10:15:00</d></r>", u"yyyy-MM-dd",
         dayNumber(2024, 3, 5)},
        {"slashed date", u"<r><d>2024/12/31</d></r>", u"yyyy/MM/dd", dayNumber(2024, 12, 31)},
        {"the day the count starts", u"<r><d>18991230</d></r>", u"yyyyMMdd", 0},
        {"a date before the day the count starts", u"<r><d>18991229</d></r>", u"yyyyMMdd", -1},
        {"not a date", u"<r><d>xyz</d></r>", u"yyyyMMdd", 0},
        {"empty text", u"<r><d></d></r>", u"yyyyMMdd", 0},
        {"missing child", u"<r><e>20240305</e></r>", u"yyyyMMdd", 0},
        {"no look-up by local name", u"<r><D>20240305</D></r>", u"yyyyMMdd", 0},
        {"month 13", u"<r><d>20241305</d></r>", u"yyyyMMdd", 0},
        {"30 February", u"<r><d>20240230</d></r>", u"yyyyMMdd", 0},
        {"29 February of a leap year", u"<r><d>20240229</d></r>", u"yyyyMMdd", dayNumber(2024, 2, 29)},
        {"year 0", u"<r><d>00000101</d></r>", u"yyyyMMdd", 0},
        {"the text is not trimmed", u"<r><d> 20240305</d></r>", u"yyyyMMdd", 0},
        {"dashed text read with the compact format", u"<r><d>2024-03-05</d></r>", u"yyyyMMdd", 0},
        {"a sign is no digit", u"<r><d>2024+3+5</d></r>", u"yyyyMMdd", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const XmlNode root = load(QString::fromUtf16(c.xml));
        EXPECT_EQ(doy_fecha_nodo(root, QStringLiteral("d"), QString::fromUtf16(c.format)), c.expected);
    }
}

// The same text must give the same day count under each default locale.
TEST(DateText, DoesNotDependOnTheLocale)
{
    const QLocale saved;
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German),
                                  QLocale(QLocale::Spanish, QLocale::Spain)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        EXPECT_EQ(fecha_aaaammdd(QStringLiteral("20240305")), dayNumber(2024, 3, 5));
    }
    QLocale::setDefault(saved);
}

// busco_nodo compares local names ignoring case and keeps the last match, so "y:data" wins over
// "x:Data". No match, or a null start node, gives a null node.
TEST_F(XmlNodes, LocalNameSearchTakesTheLastMatchOfAnyNodeType)
{
    const XmlNode root = load(QStringLiteral("<r><x:Data>1</x:Data><y:data>2</y:data><z>3</z></r>"));
    const XmlNode found = busco_nodo(root, QStringLiteral("Data"));
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(found.name(), QStringLiteral("y:data"));
    EXPECT_TRUE(busco_nodo(root, QStringLiteral("Fields")).isNull());
    EXPECT_TRUE(busco_nodo(XmlNode(), QStringLiteral("Data")).isNull());
}

// A length of 0 means no cut. The cut comes before trimming, so "AB  CD" cut to 3 is "AB " and
// then "AB". Some pairs starting with Ã fold to one plain letter; any other Ã becomes A and the
// character after it stays, as "Ã©" gives "A©". Angle brackets are dropped and & becomes "&amp;".
TEST(XmlCleaning, FoldsAccentsDropsMarkupAndCuts)
{
    struct Case {
        const char* name;
        const char16_t* text;
        int length;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"ampersand kept as entity, angle brackets removed", u"A\u00D1O & Ca<\u00F1>", 0, u"ANO &amp; Can"},
        {"cut to the maximum length", u"A\u00D1O & Ca<\u00F1>", 3, u"ANO"},
        {"cut happens before trimming", u"AB  CD", 3, u"AB"},
        {"acute vowels folded", u"\u00C1\u00C9\u00CD\u00D3\u00DA\u00E1\u00E9\u00ED\u00F3\u00FA", 0, u"AEIOUaeiou"},
        {"UTF-8 n with tilde read as Windows-1252", u"\u00C3\u00B1", 0, u"n"},
        {"UTF-8 o acute read as Windows-1252", u"\u00C3\u00B3", 0, u"o"},
        {"UTF-8 i acute read as Windows-1252", u"\u00C3\u00AD", 0, u"i"},
        {"UTF-8 capital N with tilde read as Windows-1252", u"\u00C3\u2018", 0, u"N"},
        {"UTF-8 capital A acute read as Windows-1252", u"\u00C3\u0081", 0, u"A"},
        {"a lone A tilde and an A acute", u"\u00C3\u00C1", 0, u"AA"},
        {"other pairs keep their second character", u"\u00C3\u00A9", 0, u"A\u00A9"},
        {"other accents stay", u"\u00FC\u00E0", 0, u"\u00FC\u00E0"},
        {"line ends removed", u"a\r\nb", 0, u"ab"},
        {"trimmed at both ends", u"\t x \n", 0, u"x"},
        {"empty", u"", 5, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(limpio_texto_xml(QString::fromUtf16(c.text), c.length), QString::fromUtf16(c.expected));
    }
}

// Only the field after the first colon and before any next colon is taken, blanks included; a name
// without a colon is returned whole.
TEST(LocalName, IsTheFieldAfterTheFirstColon)
{
    struct Case {
        const char* name;
        const char16_t* nodeName;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"prefixed", u"soap:Envelope", u"Envelope"},
        {"no prefix", u"Envelope", u"Envelope"},
        {"two colons", u"a:b:c", u"b"},
        {"trailing colon", u"a:", u""},
        {"blanks kept", u"a: b ", u" b "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nombre_local(QString::fromUtf16(c.nodeName)), QString::fromUtf16(c.expected));
    }
}

TEST(XmlDocumentLoading, ReportsWhereAMalformedTextFails)
{
    struct Case {
        const char* name;
        const char16_t* text;
        int line;
    };
    const Case cases[] = {
        {"empty text has no root", u"", 1},
        {"unclosed element on the second line", u"<a>\r\n<b>\r\n</a>", 3},
        {"text only", u"hello", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocument document;
        const support::XmlParseResult result = document.loadText(QString::fromUtf16(c.text));
        EXPECT_FALSE(result);
        EXPECT_EQ(result.status, support::XmlParseResult::Status::Malformed);
        EXPECT_EQ(result.line, c.line);
        EXPECT_FALSE(result.detail.isEmpty());
        EXPECT_TRUE(document.documentElement().isNull());
    }
}

// Whitespace-only text between elements is dropped, so each element here has no sibling, and a
// root named "xml" is accepted as an ordinary element.
TEST(XmlDocumentLoading, AcceptsARootNamedXmlAndDropsWhitespaceBetweenElements)
{
    XmlDocument document;
    ASSERT_TRUE(document.loadText(QStringLiteral("<xml>\r\n  <Element>\r\n<Id>UNB</Id>\r\n</Element>\r\n</xml>\r\n")));
    const XmlNode root = document.documentElement();
    EXPECT_EQ(root.name(), QStringLiteral("xml"));
    const XmlNode first = root.firstChild();
    EXPECT_EQ(first.name(), QStringLiteral("Element"));
    EXPECT_TRUE(first.nextSibling().isNull());
    EXPECT_EQ(first.firstChild().name(), QStringLiteral("Id"));
    EXPECT_TRUE(first.firstChild().nextSibling().isNull());
}

// Text beside an element is kept as a node named "#text" that is not an element, and text() gives
// empty for it rather than "lead".
TEST(XmlDocumentLoading, KeepsTextNodesBesideElements)
{
    XmlDocument document;
    ASSERT_TRUE(document.loadText(QStringLiteral("<r>lead<a/></r>")));
    const XmlNode first = document.documentElement().firstChild();
    EXPECT_EQ(first.name(), QStringLiteral("#text"));
    EXPECT_FALSE(first.isElement());
    EXPECT_EQ(first.text(), QString());
    EXPECT_EQ(first.nextSibling().name(), QStringLiteral("a"));
}

} // namespace
