/*
 * Tests the EDIFACT segment dictionary. It covers the built-in text from Get_Segments_Def, loading
 * that text into a TSegments tree installed as the process dictionary, writing it back with
 * segmentDictionaryLines and XMLDef, and loading single entries with Load_DataElement. A segment
 * holds DataElements, and a composite holds its components in DataGroup. Loading single fields is
 * lenient, while malformed XML or nesting deeper than kMaxNestingDepth throws support::Error.
 * AddSegment copies a segment's definition from the loaded dictionary, so tests install a
 * dictionary first and reset it after.
 */
#include "edifact/dictionary.h"

#include "common/test_support.h"
#include "edifact_test_support.h"
#include "support/error.h"
#include "support/text_file.h"

namespace {

using namespace edifact;
using namespace Qt::StringLiterals;

// Installs the built-in dictionary before each test and resets it after.
class LoadedDictionary : public edifact_testing::WithDictionary {};

// The built-in text split into its CR LF-terminated lines.
QStringList builtInLines()
{
    return support::splitLines(QString::fromLatin1(Get_Segments_Def()));
}

TEST(BuiltInDictionary, IsTheFixedTextLineForLineAndByteForByte)
{
    const QByteArray bytes = Get_Segments_Def();
    EXPECT_EQ(bytes.size(), 33539);
    // The CR LF, LF and CR counts are all equal, so every line ends in CR LF and there is no bare
    // CR or LF.
    EXPECT_EQ(bytes.count("\r\n"), 1482);
    EXPECT_EQ(bytes.count('\n'), 1482);
    EXPECT_EQ(bytes.count('\r'), 1482);
    EXPECT_TRUE(bytes.startsWith("<Segments>\r\n<UNB>\r\n<GroupElement>\r\n<Pos>010</Pos>\r\n"));
    EXPECT_TRUE(bytes.endsWith("</UNZ>\r\n</Segments>\r\n"));
    // Every byte is ASCII, so reading the text as Latin-1 changes nothing.
    for (const char byte : bytes)
        ASSERT_LT(static_cast<unsigned char>(byte), 0x80);
    const QStringList lines = builtInLines();
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        // One tag per line: no indentation, no declaration, no comment.
        EXPECT_TRUE(line.startsWith(u'<'));
        EXPECT_TRUE(line.endsWith(u'>'));
        EXPECT_FALSE(line.startsWith(u"<?"));
        EXPECT_FALSE(line.startsWith(u"<!"));
    }
}

// Per segment: entries are its top-level elements, composites are the entries with components, and
// components are counted over all its composites.
struct SegmentCounts {
    const char16_t* tag;
    int entries;
    int composites;
    int components;
};

// The totals follow from the table. For example, UNB contributes 11 entries, 5 composites and 16
// components toward 62, 29 and 109. UNT and UNZ have no composites.
TEST_F(LoadedDictionary, LoadsTheFourteenSegmentsWithTheirElements)
{
    const SegmentCounts expected[] = {
        {u"UNB", 11, 5, 16}, {u"UNH", 2, 1, 7}, {u"BGM", 4, 2, 7}, {u"DTM", 1, 1, 3},  {u"TMD", 3, 1, 2},
        {u"TDT", 9, 5, 16},  {u"RFF", 1, 1, 5}, {u"FTX", 6, 2, 8}, {u"NAD", 9, 5, 22}, {u"EQD", 6, 2, 8},
        {u"LOC", 5, 3, 12},  {u"CNT", 1, 1, 3}, {u"UNT", 2, 0, 0}, {u"UNZ", 2, 0, 0},
    };
    const TSegments& dictionary = *Segments_Def();
    ASSERT_EQ(dictionary.Count(), 14);
    int entries = 0, composites = 0, components = 0;
    for (int i = 0; i < 14; ++i) {
        const TSegment& segment = dictionary.getitem(i);
        const SegmentCounts& want = expected[i];
        SCOPED_TRACE(segment.SegmentID.toStdString());
        EXPECT_EQ(segment.SegmentID, QString::fromUtf16(want.tag));
        int segmentComposites = 0, segmentComponents = 0;
        for (const TDataElement& element : segment.DataElements) {
            if (element.DataGroup.Count() > 0)
                ++segmentComposites;
            segmentComponents += element.DataGroup.Count();
            for (const TDataElement& component : element.DataGroup) {
                // In the built-in text, components share their composite's Pos and nest no
                // further.
                EXPECT_EQ(component.Pos, element.Pos);
                EXPECT_EQ(component.DataGroup.Count(), 0);
            }
        }
        EXPECT_EQ(segment.DataElements.Count(), want.entries);
        EXPECT_EQ(segmentComposites, want.composites);
        EXPECT_EQ(segmentComponents, want.components);
        entries += segment.DataElements.Count();
        composites += segmentComposites;
        components += segmentComponents;
    }
    EXPECT_EQ(entries, 62);
    EXPECT_EQ(composites, 29);
    EXPECT_EQ(components, 109);
}

TEST_F(LoadedDictionary, WritesBackToTheBuiltInTextByteForByte)
{
    // Loading and writing back gives the built-in text byte for byte.
    EXPECT_EQ(support::renderTextLines(segmentDictionaryLines(*Segments_Def())), Get_Segments_Def());
}

TEST_F(LoadedDictionary, EachSegmentMadeFromTheDictionaryWritesItsOwnLines)
{
    const QStringList lines = builtInLines();
    TSegments data;
    QStringList written;
    for (const TSegment& definition : *Segments_Def()) {
        SCOPED_TRACE(definition.SegmentID.toStdString());
        // XMLDef replaces the list's contents, so written holds only this segment's lines from
        // <TAG> to </TAG>.
        data.AddSegment(definition.SegmentID).XMLDef(written);
        const qsizetype first = lines.indexOf(u'<' + definition.SegmentID + u'>');
        const qsizetype last = lines.indexOf(QStringLiteral("</") + definition.SegmentID + u'>');
        ASSERT_GE(first, 0);
        EXPECT_EQ(written, lines.mid(first, last - first + 1));
    }
}

TEST_F(LoadedDictionary, LoadsDefinitionDataAsTheTablesGiveIt)
{
    const TSegments& dictionary = *Segments_Def();
    // S001 is a composite, so it carries no type or length of its own. Its first component is
    // mandatory with length 4.
    const TDataElement& s001 = dictionary.GetId(QStringLiteral("UNB"))->DataElements.Get_item(0);
    EXPECT_EQ(s001.Tag, QStringLiteral("S001"));
    EXPECT_EQ(s001.Info, QStringLiteral("SYNTAX IDENTIFIER"));
    EXPECT_FALSE(s001.Mandatory);
    EXPECT_EQ(s001.DataType, QString());
    EXPECT_EQ(s001.DataLength, 0);
    EXPECT_TRUE(s001.DataGroup.Get_item(0).Mandatory);
    EXPECT_EQ(s001.DataGroup.Get_item(0).DataLength, 4);

    // Get_Pos finds an entry by its Pos text and returns a pointer to it.
    const TDataElement& c108 = *dictionary.GetId(QStringLiteral("FTX"))->DataElements.Get_Pos(QStringLiteral("040"));
    ASSERT_EQ(c108.DataGroup.Count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c108.DataGroup.Get_item(i).Tag, QStringLiteral("4440"));
        EXPECT_EQ(c108.DataGroup.Get_item(i).Mandatory, i == 0);
        EXPECT_EQ(c108.DataGroup.Get_item(i).DataLength, 512);
    }

    // The seven elements without a data type.
    QStringList untyped;
    // Collects components with an empty DataType in dictionary order. NAD's 3042 occurs four
    // times, each with length 0.
    for (const TSegment& segment : dictionary) {
        for (const TDataElement& element : segment.DataElements) {
            for (const TDataElement& component : element.DataGroup) {
                if (component.DataType.isEmpty())
                    untyped.append(segment.SegmentID + u' ' + component.Tag + u' ' +
                                   QString::number(component.DataLength));
            }
        }
    }
    EXPECT_EQ(untyped, (QStringList{u"DTM 2005 0"_s, u"TDT 7130 0"_s, u"TDT 8213 0"_s, u"NAD 3042 0"_s, u"NAD 3042 0"_s,
                                    u"NAD 3042 0"_s, u"NAD 3042 0"_s}));

    // Details of the first UNT element, held as one text.
    const TDataElement& unt0074 = dictionary.GetId(QStringLiteral("UNT"))->DataElements.Get_item(0);
    EXPECT_EQ(unt0074.Details,
              QStringLiteral("The number of segments in a message body, plus the message header segment "
                             "and message trailer segment."));
}

struct EntryCase {
    const char* name;
    const char16_t* xml;
    bool mandatory;
    const char16_t* dataType;
    int dataLength;
    int components;
};

// Mandatory is true only for the exact text "M". Missing children keep their defaults, and the
// length is read up to its first non-digit, so "12abc" gives 12. Fields are found by local name
// without regard to case. Components, however, must be named exactly "DataElement", so
// "dataelement" and "x:DataElement" are not counted. The entry's own name does not matter.
TEST(DictionaryEntry, LoadsWhatItFindsAndNothingFails)
{
    const EntryCase cases[] = {
        {"full entry",
         u"<DataElement><Pos>010</Pos><Tag>0062</Tag><Mandatory>M</Mandatory><DataType>A</DataType>"
         u"<DataLength>14</DataLength></DataElement>",
         true, u"A", 14, 0},
        {"lower-case m is not mandatory", u"<DataElement><Mandatory>m</Mandatory></DataElement>", false, u"", 0, 0},
        {"missing children", u"<DataElement/>", false, u"", 0, 0},
        {"length read as far as it is a number", u"<DataElement><DataLength>12abc</DataLength></DataElement>", false,
         u"", 12, 0},
        {"children found by local name",
         u"<DataElement><x:MANDATORY>M</x:MANDATORY><datalength>3</datalength>"
         u"</DataElement>",
         true, u"", 3, 0},
        {"any entry name with DataElement children is a composite",
         u"<Whatever><Pos>020</Pos><DataElement><Tag>1</Tag></DataElement><DataElement/></Whatever>", false, u"", 0, 2},
        {"only children named DataElement exactly are components",
         u"<GroupElement><dataelement/><x:DataElement/><DataElement/></GroupElement>", false, u"", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::XmlDocument xml;
        ASSERT_TRUE(xml.loadText(QString::fromUtf16(c.xml)));
        TDataElement element;
        Load_DataElement(xml.documentElement(), element);
        EXPECT_EQ(element.Mandatory, c.mandatory);
        EXPECT_EQ(element.DataType, QString::fromUtf16(c.dataType));
        EXPECT_EQ(element.DataLength, c.dataLength);
        EXPECT_EQ(element.DataGroup.Count(), c.components);
    }
}

// Components nested inside components load as a tree of any depth.
TEST(DictionaryEntry, NestedComponentsLoadToAnyDepth)
{
    support::XmlDocument xml;
    ASSERT_TRUE(
        xml.loadText(QStringLiteral("<E><DataElement><DataElement><Tag>X</Tag></DataElement></DataElement></E>")));
    TDataElement element;
    Load_DataElement(xml.documentElement(), element);
    ASSERT_EQ(element.DataGroup.Count(), 1);
    ASSERT_EQ(element.DataGroup.Get_item(0).DataGroup.Count(), 1);
    EXPECT_EQ(element.DataGroup.Get_item(0).DataGroup.Get_item(0).Tag, QStringLiteral("X"));
}

// A dictionary of one segment ABC whose entry nests components down to level `levels`.
QString nestedDictionary(int levels)
{
    // With levels = 2 this builds
    // <Segments><ABC><DataElement><Pos>010</Pos><Tag>1</Tag><DataElement><Pos>010</Pos><Tag>2</Tag></DataElement></DataElement></ABC></Segments>.
    QString text = u"<Segments><ABC>"_s;
    for (int level = 1; level <= levels; ++level)
        text += u"<DataElement><Pos>010</Pos><Tag>"_s + QString::number(level) + u"</Tag>"_s;
    for (int level = 1; level <= levels; ++level)
        text += u"</DataElement>"_s;
    return text + u"</ABC></Segments>"_s;
}

// kMaxNestingDepth levels load, and the copy made by AddSegment reaches down to the deepest
// component.
TEST(DictionaryLoading, NestingIsBoundedWhileLoadingSoEveryWalkOfTheElementsIsSafe)
{
    replaceSegmentsDef(loadSegmentDictionary(nestedDictionary(kMaxNestingDepth)));
    // A data segment copies the definition down to its deepest component.
    TSegments data;
    TSegment& segment = data.AddSegment(u"ABC"_s);
    const TDataElement* deepest = &segment.DataElements.Get_item(0);
    for (int level = 2; level <= kMaxNestingDepth; ++level)
        deepest = &deepest->DataGroup.Get_item(0);
    EXPECT_EQ(deepest->Tag, QString::number(kMaxNestingDepth));
    // Parsing and rendering over the deepest definition completes, and the rendered line keeps
    // only the tag.
    segment.Proceso(u"ABC+a:b"_s);
    EXPECT_EQ(segment.EdiData(), u"ABC'"_s);
    resetSegmentsDef();

    // Past the limit, however far (about 75,000 levels once overflowed the stack while loading).
    for (const int levels : {kMaxNestingDepth + 1, 100000}) {
        SCOPED_TRACE(levels);
        try {
            (void)loadSegmentDictionary(nestedDictionary(levels));
            ADD_FAILURE() << "no error";
        } catch (const support::Error& error) {
            EXPECT_EQ(error.message(), u"El diccionario de segmentos tiene un elemento en el nivel 257; el máximo es 256"_s);
        }
    }
}

// A malformed text's error names its line. An empty text also raises.
TEST(DictionaryLoading, AMalformedTextRaisesTheParserError)
{
    try {
        (void)loadSegmentDictionary(QStringLiteral("<Segments>\r\n<UNB>\r\n</Segments>\r\n"));
        FAIL() << "no error";
    } catch (const support::Error& error) {
        EXPECT_TRUE(error.message().contains(u"línea 3")) << error.what();
    }
    EXPECT_THROW((void)loadSegmentDictionary(QString()), support::Error);
}

// Both ABC entries load, with XYZ at index 1 between them. AddSegment takes the later ABC, which
// has two elements.
TEST(DictionaryLoading, ATagGivenTwiceLoadsBothAndTheLaterIsUsed)
{
    replaceSegmentsDef(loadSegmentDictionary(QStringLiteral(
        "<Segments><ABC><DataElement><Pos>010</Pos></DataElement></ABC><XYZ/>"
        "<ABC><DataElement><Pos>010</Pos></DataElement><DataElement><Pos>020</Pos></DataElement></ABC></Segments>")));
    EXPECT_EQ(Segments_Def()->Count(), 3);
    EXPECT_EQ(Segments_Def()->getitem(1).DataElements.Count(), 0);
    TSegments data;
    EXPECT_EQ(data.AddSegment(QStringLiteral("ABC")).DataElements.Count(), 2);
    resetSegmentsDef();
}

// XMLDef escapes "&", "<" and ">" in Info and Details. lines[4] is the Info line, after <ABC>,
// <DataElement>, Pos and Tag.
TEST(DictionaryWriting, MarkupInTextsIsEscapedSoTheFileLoadsAgain)
{
    TSegments segments;
    TSegment& segment = segments.Add();
    segment.SegmentID = QStringLiteral("ABC");
    TDataElement& element = segment.DataElements.Add();
    element.Pos = QStringLiteral("010");
    element.Info = QStringLiteral("A & <B>");
    element.Details = QStringLiteral("x>y");
    QStringList lines;
    segment.XMLDef(lines);
    EXPECT_EQ(lines[4], QStringLiteral("<Info>A &amp; &lt;B&gt;</Info>"));

    // Lines joined with a bare LF load as well.
    const auto loaded = loadSegmentDictionary(segmentDictionaryLines(segments).join(u'\n'));
    ASSERT_EQ(loaded->Count(), 1);
    EXPECT_EQ(loaded->getitem(0).DataElements.Get_item(0).Info, QStringLiteral("A & <B>"));
    EXPECT_EQ(loaded->getitem(0).DataElements.Get_item(0).Details, QStringLiteral("x>y"));
}

// A composite is written as a GroupElement with only Pos, Tag, Info and Details. Its Mandatory
// flag is left out.
TEST(DictionaryWriting, WritesTheNineLinesOfAnElementAndLeavesOutNestedComponents)
{
    TSegment segment;
    segment.SegmentID = QStringLiteral("ABC");
    TDataElement& composite = segment.DataElements.Add();
    composite.Pos = QStringLiteral("010");
    composite.Tag = QStringLiteral("C001");
    composite.Mandatory = true; // not written for a composite
    TDataElement& component = composite.DataGroup.Add();
    component.Tag = QStringLiteral("1");
    component.DataGroup.Add().Tag = QStringLiteral("deeper");
    QStringList lines{QStringLiteral("old line")};
    segment.XMLDef(lines);
    // Each component takes nine lines, with Mandatory false written as "C". The "old line" is
    // replaced, and the component's own nested "deeper" is not written.
    EXPECT_EQ(lines,
              (QStringList{u"<ABC>"_s, u"<GroupElement>"_s, u"<Pos>010</Pos>"_s, u"<Tag>C001</Tag>"_s,
                           u"<Info></Info>"_s, u"<Details></Details>"_s, u"<DataElement>"_s, u"<Pos></Pos>"_s,
                           u"<Tag>1</Tag>"_s, u"<Info></Info>"_s, u"<Details></Details>"_s,
                           u"<Mandatory>C</Mandatory>"_s, u"<DataType></DataType>"_s, u"<DataLength>0</DataLength>"_s,
                           u"</DataElement>"_s, u"</GroupElement>"_s, u"</ABC>"_s}));
}

} // namespace
