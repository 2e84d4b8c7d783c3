/*
 * Tests TSegment and its collections. Values are set and read by element position and tag. EdiData
 * renders a segment as its tag, then plus-separated elements and colon-separated components,
 * ending in an apostrophe. Proceso splits raw segment text into DataEDI fields without touching
 * values, and AddSegment copies a dictionary entry's element structure. DataSegment adds its
 * segments to its own TSegments so they take their shape from the dictionary that WithDictionary
 * loads; the SegmentRendering, SegmentCreation and SegmentCollections tests build segments or
 * dictionaries by hand.
 */
#include "edifact/segment.h"

#include "common/test_support.h"
#include "edifact_test_support.h"

#include <stdexcept>

namespace {

using namespace edifact;
using namespace Qt::StringLiterals;

class DataSegment : public edifact_testing::WithDictionary {
protected:
    // Returns a new segment appended to m_segments and shaped by the dictionary entry for the tag.
    TSegment& add(const QString& tag) { return m_segments.AddSegment(tag); }

    TSegments m_segments;
};

// A segment with one composite whose components hold the given values.
void addComposite(TSegment& segment, const QString& pos, const QStringList& values)
{
    // The composite takes the given position and a fixed C000 tag; it gets one component per
    // value, in order, and empty strings stay as empty components.
    TDataElement& composite = segment.DataElements.Add();
    composite.Pos = pos;
    composite.Tag = u"C000"_s;
    for (const QString& value : values)
        composite.DataGroup.Add().Value = value;
}

TEST_F(DataSegment, ValuesAreAddressedByPositionThenTag)
{
    struct Case {
        const char* name;
        const char16_t* segment;
        const char16_t* pos;
        const char16_t* tag;
        bool reached;
    };
    // A value is reached when pos finds an element and the tag names either that element or a
    // component in its group. A miss writes nothing, so the rendering is unchanged and reads give
    // an empty string and 0. GID has no dictionary entry and so no elements.
    const Case cases[] = {
        {"simple element by its own tag", u"UNH", u"010", u"0062", true},
        {"component inside the composite at the position", u"UNH", u"020", u"0065", true},
        {"composite by its own tag", u"UNH", u"020", u"S009", true},
        {"tag of another position", u"UNH", u"010", u"0065", false},
        {"position the segment lacks", u"UNH", u"030", u"0062", false},
        {"position compared exactly", u"UNH", u"10", u"0062", false},
        {"tag compared exactly", u"UNH", u"010", u"62", false},
        {"segment without elements", u"GID", u"010", u"7224", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSegment& segment = add(QString::fromUtf16(c.segment));
        const QString pos = QString::fromUtf16(c.pos);
        const QString tag = QString::fromUtf16(c.tag);
        const QString before = segment.EdiData();
        // Each case writes to a fresh segment, so an earlier write cannot satisfy a later read.
        segment.Set_Value(u"12"_s, pos, tag);
        EXPECT_EQ(segment.Get_Value(pos, tag), c.reached ? u"12"_s : QString());
        EXPECT_EQ(segment.Get_Value_Int(pos, tag), c.reached ? 12 : 0);
        if (!c.reached) {
            EXPECT_EQ(segment.EdiData(), before);
        }
    }
}

TEST_F(DataSegment, TheCompositesOwnValueIsNotTheJoinedComponents)
{
    TSegment& unh = add(u"UNH"_s);
    // 0065 is a component of the composite S009 at 020, so the value is rendered as that
    // composite's first component.
    unh.Set_Value(u"CUSCAR"_s, u"020"_s, u"0065"_s);
    // The composite's own Value is kept apart from its components: it stays empty after a
    // component is set, and a write to it is not rendered.
    EXPECT_EQ(unh.Get_Value(u"020"_s, u"S009"_s), QString());
    unh.Set_Value(u"ignored"_s, u"020"_s, u"S009"_s);
    EXPECT_EQ(unh.EdiData(), u"UNH++CUSCAR'"_s);
}

TEST_F(DataSegment, OnlyTheLastOfRepeatedComponentsCanBeAddressed)
{
    TSegment& ftx = add(u"FTX"_s);
    // The composite at 040 has repeated 4440 components; the lookup reaches only the last, so the
    // four before it stay empty and render as four colons.
    ftx.Set_Value(u"TEXT"_s, u"040"_s, u"4440"_s);
    const TDataElement& c108 = *ftx.DataElements.Get_Pos(u"040"_s);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c108.DataGroup.Get_item(i).Value, QString());
    EXPECT_EQ(c108.DataGroup.Get_item(4).Value, u"TEXT"_s);
    EXPECT_EQ(ftx.EdiData(), u"FTX++++::::TEXT'"_s);
}

TEST_F(DataSegment, IntegersAreWrittenInPlainDecimal)
{
    struct Case {
        std::int32_t value;
        const char16_t* text;
    };
    // The integer overload writes plain decimal with a leading minus and no padding, up to
    // 2147483647, and Get_Value_Int reads the same number back.
    const Case cases[] = {{0, u"0"}, {-7, u"-7"}, {-42, u"-42"}, {160, u"160"}, {2147483647, u"2147483647"}};
    TSegment& unt = add(u"UNT"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        unt.Set_Value(c.value, u"010"_s, u"0074"_s);
        EXPECT_EQ(unt.Get_Value(u"010"_s, u"0074"_s), QString::fromUtf16(c.text));
        EXPECT_EQ(unt.Get_Value_Int(u"010"_s, u"0074"_s), c.value);
    }
}

TEST(SegmentRendering, WritesElementsUpToTheLastOneHoldingData)
{
    struct Case {
        const char* name;
        QStringList simpleValues;
        QStringList componentValues; // a composite after the simple elements; empty for none
        const char16_t* expected;
    };
    // Trailing empty elements and components are dropped, but empty ones before data stay as empty
    // fields. A composite with no component data counts as empty, a blank counts as data, and each
    // of + : ' ? inside a value is preceded by ?.
    const Case cases[] = {
        {"empty first element stays as an empty field", {u""_s, u"X"_s}, {}, u"XYZ++X'"},
        {"only the third element holds data", {u""_s, u""_s, u"C"_s, u""_s, u""_s}, {}, u"XYZ+++C'"},
        {"trailing empty elements dropped", {u"A"_s, u""_s, u""_s}, {}, u"XYZ+A'"},
        {"a blank is data", {u" "_s}, {}, u"XYZ+ '"},
        {"components with gaps", {u"1"_s}, {u"A"_s, u""_s, u"C"_s, u""_s}, u"XYZ+1+A::C'"},
        {"leading empty component", {u"1"_s}, {u""_s, u"B"_s}, u"XYZ+1+:B'"},
        {"two leading empty components", {u"1"_s}, {u""_s, u""_s, u"C"_s}, u"XYZ+1+::C'"},
        {"all components empty", {u"1"_s}, {u""_s, u""_s}, u"XYZ+1'"},
        {"empty composite before data", {u""_s}, {u"A"_s}, u"XYZ++A'"},
        {"service characters released", {u"a+b:c'd?e"_s}, {u"1:2"_s, u"?"_s}, u"XYZ+a?+b?:c?'d?\?e+1?:2:?\?'"},
        {"no data at all is the tag and the terminator", {u""_s, u""_s}, {u""_s}, u"XYZ'"},
        {"no elements at all", {}, {}, u"XYZ'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSegment segment;
        segment.SegmentID = u"XYZ"_s;
        for (const QString& value : c.simpleValues)
            segment.DataElements.Add().Value = value;
        if (!c.componentValues.isEmpty())
            addComposite(segment, u"090"_s, c.componentValues);
        EXPECT_EQ(segment.EdiData(), QString::fromUtf16(c.expected));
        // A second rendering must match the first, so EdiData keeps no state between calls.
        EXPECT_EQ(segment.EdiData(), QString::fromUtf16(c.expected)) << "a second rendering differs";
    }
}

TEST_F(DataSegment, RendersTheMessageHeader)
{
    TSegment& unh = add(u"UNH"_s);
    unh.Set_Value(u"1"_s, u"010"_s, u"0062"_s);
    unh.Set_Value(u"CUSCAR"_s, u"020"_s, u"0065"_s);
    unh.Set_Value(u"D"_s, u"020"_s, u"0052"_s);
    unh.Set_Value(u"95B"_s, u"020"_s, u"0054"_s);
    unh.Set_Value(u"UN"_s, u"020"_s, u"0051"_s);
    EXPECT_EQ(unh.EdiData(), u"UNH+1+CUSCAR:D:95B:UN'"_s);
    // A header with no values set renders as just the tag and terminator.
    EXPECT_EQ(add(u"UNH"_s).EdiData(), u"UNH'"_s);
}

TEST_F(DataSegment, SplittingATextFillsDataEdiOnly)
{
    TSegment& unh = add(u"UNH"_s);
    // Proceso takes the text after the tag: + separates elements and : separates a composite's
    // components, with each part landing in DataEDI.
    unh.Proceso(u"1+CUSCAR:D:95B:UN"_s);
    const TDataElement& e010 = unh.DataElements.Get_item(0);
    const TDataElement& s009 = unh.DataElements.Get_item(1);
    EXPECT_EQ(e010.DataEDI, u"1"_s);
    EXPECT_EQ(s009.DataEDI, u"CUSCAR:D:95B:UN"_s);
    // Components past the four given in the text are expected to hold empty DataEDI.
    const QStringList expected{u"CUSCAR"_s, u"D"_s, u"95B"_s, u"UN"_s, u""_s, u""_s, u""_s};
    for (int i = 0; i < s009.DataGroup.Count(); ++i)
        EXPECT_EQ(s009.DataGroup.Get_item(i).DataEDI, expected[i]);
    // For the composite, Definition gives its components' DataEDI joined by colons, which here is
    // the original field again.
    EXPECT_EQ(s009.Definition(), u"CUSCAR:D:95B:UN"_s);
    EXPECT_EQ(e010.Definition(), u"1"_s);
    // Values are still empty, so the rendering remains the bare tag.
    EXPECT_EQ(unh.EdiData(), u"UNH'"_s) << "values were touched";
}

TEST_F(DataSegment, SplittingFollowsTheFieldSplitterRules)
{
    TSegment& bgm = add(u"BGM"_s);
    // Fields are trimmed of blanks, and double quotes keep a + inside one field without the quotes
    // themselves.
    bgm.Proceso(u" 85 +\"A+B\"+9+X+beyond"_s);
    EXPECT_EQ(bgm.DataElements.Get_item(0).DataEDI, u"85"_s);
    EXPECT_EQ(bgm.DataElements.Get_item(1).DataEDI, u"A+B"_s);
    EXPECT_EQ(bgm.DataElements.Get_item(3).DataEDI, u"X"_s);
    // A simple element keeps its whole field, ":" included.
    TSegment& unt = add(u"UNT"_s);
    unt.Proceso(u"1:2"_s);
    EXPECT_EQ(unt.DataElements.Get_item(0).DataEDI, u"1:2"_s);
    // Only one field was given, so the second element's DataEDI stays empty.
    EXPECT_EQ(unt.DataElements.Get_item(1).DataEDI, QString());
}

TEST_F(DataSegment, UnknownTagsGiveASegmentWithoutElements)
{
    // A tag with no dictionary entry keeps its tag, has no elements, is printable, reads as empty
    // and renders as the bare tag.
    TSegment& gid = add(u"GID"_s);
    EXPECT_EQ(gid.SegmentID, u"GID"_s);
    EXPECT_EQ(gid.DataElements.Count(), 0);
    EXPECT_TRUE(gid.imprimir);
    EXPECT_EQ(gid.Get_Value(u"010"_s, u"7224"_s), QString());
    EXPECT_EQ(gid.EdiData(), u"GID'"_s);
}

TEST(SegmentCreation, WithoutADictionaryEverySegmentHasNoElements)
{
    // With no dictionary loaded, Segments_Def is null and AddSegment still appends a segment
    // holding only its tag.
    resetSegmentsDef();
    ASSERT_EQ(Segments_Def(), nullptr);
    TSegments segments;
    TSegment& unb = segments.AddSegment(u"UNB"_s);
    EXPECT_EQ(unb.SegmentID, u"UNB"_s);
    EXPECT_EQ(unb.DataElements.Count(), 0);
    EXPECT_EQ(segments.Count(), 1);
}

TEST(SegmentCreation, CopiesStartWithoutValuesAndOwnTheirElements)
{
    // The dictionary's element and component carry values. The copy must keep structure, flags and
    // lengths but clear Value and DataEDI at both levels.
    auto dictionary = std::make_unique<TSegments>();
    TSegment& definition = dictionary->Add();
    definition.SegmentID = u"ABC"_s;
    TDataElement& element = definition.DataElements.Add();
    element.Pos = u"010"_s;
    element.Tag = u"C1"_s;
    element.Mandatory = true;
    element.DataLength = 5;
    element.Value = u"v"_s;
    element.DataEDI = u"d"_s;
    TDataElement& component = element.DataGroup.Add();
    component.Tag = u"1"_s;
    component.Value = u"cv"_s;
    component.DataEDI = u"cd"_s;
    // replaceSegmentsDef takes ownership of the dictionary through the unique_ptr.
    replaceSegmentsDef(std::move(dictionary));

    TSegments data;
    TSegment& copy = data.AddSegment(u"ABC"_s);
    ASSERT_EQ(copy.DataElements.Count(), 1);
    TDataElement& copied = copy.DataElements.Get_item(0);
    EXPECT_EQ(copied.Pos, u"010"_s);
    EXPECT_TRUE(copied.Mandatory);
    EXPECT_EQ(copied.DataLength, 5);
    EXPECT_EQ(copied.Value, QString());
    EXPECT_EQ(copied.DataEDI, QString());
    ASSERT_EQ(copied.DataGroup.Count(), 1);
    EXPECT_EQ(copied.DataGroup.Get_item(0).Value, QString());
    EXPECT_EQ(copied.DataGroup.Get_item(0).DataEDI, QString());

    // Replacing the dictionary leaves earlier copies whole.
    resetSegmentsDef();
    // After the dictionary is reset, the copy's component can still be written and rendered, so
    // the copy holds its own elements.
    copied.DataGroup.Get_item(0).Value = u"x"_s;
    EXPECT_EQ(copy.EdiData(), u"ABC+x'"_s);
}

TEST(SegmentCreation, CopyingAStructureAppendsAfterExistingElements)
{
    TSegment source;
    source.SegmentID = u"SRC"_s;
    source.DataElements.Add().Pos = u"010"_s;
    source.DataElements.Add().Pos = u"020"_s;
    TSegment target;
    target.SegmentID = u"OLD"_s;
    target.Codigo = u"0110"_s;
    target.imprimir = false;
    target.DataElements.Add().Pos = u"900"_s;
    target.SegmentGroup.Add();
    // CopyEstructure takes the source's tag and appends its elements after the target's own, while
    // Codigo, imprimir and the existing group stay as they were.
    target.CopyEstructure(source);
    EXPECT_EQ(target.SegmentID, u"SRC"_s);
    EXPECT_EQ(target.Codigo, u"0110"_s);
    EXPECT_FALSE(target.imprimir);
    EXPECT_EQ(target.SegmentGroup.Count(), 1);
    ASSERT_EQ(target.DataElements.Count(), 3);
    EXPECT_EQ(target.DataElements.Get_item(0).Pos, u"900"_s);
    EXPECT_EQ(target.DataElements.Get_item(2).Pos, u"020"_s);

    // Onto itself: the elements are doubled once.
    source.CopyEstructure(source);
    // The two original elements are appended once, giving four, rather than copying without end.
    EXPECT_EQ(source.DataElements.Count(), 4);
}

TEST(SegmentCollections, LookUpsTakeTheLastExactMatchAndIndexesAreChecked)
{
    // Lookups by id, position and tag are exact and case-sensitive, and among duplicates the last
    // match wins; a new segment is printable by default.
    TSegments segments;
    segments.Add().SegmentID = u"NAD"_s;
    TSegment& second = segments.Add();
    second.SegmentID = u"NAD"_s;
    EXPECT_EQ(segments.GetId(u"NAD"_s), &second);
    EXPECT_EQ(segments.GetId(u"nad"_s), nullptr);
    EXPECT_TRUE(second.imprimir);

    TDataElements elements;
    elements.Add().Pos = u"010"_s;
    TDataElement& last = elements.Add();
    last.Pos = u"010"_s;
    last.Tag = u"3124"_s;
    EXPECT_EQ(elements.Get_Pos(u"010"_s), &last);
    EXPECT_EQ(elements.Get_Tag(u"3124"_s), &last);
    EXPECT_EQ(elements.Get_Pos(u"10"_s), nullptr);

    // Indexed access throws std::out_of_range past the end, for a negative index and on an empty
    // collection.
    EXPECT_THROW((void)elements.Get_item(2), std::out_of_range);
    EXPECT_THROW((void)elements.Get_item(-1), std::out_of_range);
    EXPECT_THROW((void)segments.getitem(2), std::out_of_range);
    TSegmentsGroup groups;
    EXPECT_THROW((void)groups.getitem(0), std::out_of_range);
    // A new group has an empty Id, and getitem(0) is the same object the iterator begins with.
    EXPECT_EQ(groups.Add().Id, QString());
    EXPECT_EQ(&groups.getitem(0), &*groups.begin());
}

} // namespace
