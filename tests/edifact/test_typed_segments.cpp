/*
 * Checks the typed segment views (TUNB, TUNH, TBGM, TTDT, TNAD, TEQD, TLOC, TUNT, TUNZ) that sit
 * over a generic segment in a TSegmentGroup. Each view's static Add appends a segment with the
 * view's tag to the group. Each setter and getter pair reaches one element or one component of
 * that segment. A table-driven test writes every property, reads each one back and compares the
 * rendered EDI text. Further tests cover a fresh segment, a view over a segment with another tag,
 * a view over no segment, repeated Add, and values kept exactly as written.
 */
#include "edifact/typed_segments.h"

#include "common/test_support.h"
#include "edifact_test_support.h"

#include <functional>

namespace {

using namespace edifact;
using namespace Qt::StringLiterals;

// Fixture whose m_group starts empty for each test; the table-driven test ignores it and builds a
// fresh group per case.
class TypedSegment : public edifact_testing::WithDictionary {
protected:
    TSegmentGroup m_group;
};

// One row per segment tag. The name is also the SegmentID expected on the added segment, written
// is the list the lambda must return in its read order, and rendered is the full EDI text
// including the closing apostrophe.
struct PropertyCase {
    const char* name;
    // Adds a segment through the class, writes every property and reads them all back.
    std::function<QStringList(TSegmentGroup&)> writeAndReadBack;
    QStringList written;
    const char16_t* rendered;
};

TEST_F(TypedSegment, EveryPropertyReachesItsOwnElementOrComponent)
{
    const PropertyCase cases[] = {
        {"UNB",
         [](TSegmentGroup& g) {
             // Syntax identification and version share the first composite element, and date and
             // time share the fourth, so they render as UNOA:2 and 240305:1015.
             const TUNB s = TUNB::Add(g);
             s.setSyntaxIdentification(u"UNOA"_s);
             s.setSyntaxVersion(u"2"_s);
             s.setSenderId(u"S"_s);
             s.setRecipientId(u"R"_s);
             s.setDataMessage(u"240305"_s);
             s.setTimeMessage(u"1015"_s);
             s.setReferenceControl(u"9"_s);
             return QStringList{s.SyntaxIdentification(), s.SyntaxVersion(), s.SenderId(),        s.RecipientId(),
                                s.DataMessage(),          s.TimeMessage(),   s.ReferenceControl()};
         },
         {u"UNOA"_s, u"2"_s, u"S"_s, u"R"_s, u"240305"_s, u"1015"_s, u"9"_s},
         u"UNB+UNOA:2+S+R+240305:1015+9'"},
        {"UNH",
         [](TSegmentGroup& g) {
             // The reference number has its own element, and the five message identifier parts
             // fill one composite: CUSCAR:D:95B:UN:ES.
             const TUNH s = TUNH::Add(g);
             s.setReferenceNumber(u"1"_s);
             s.setMessageType(u"CUSCAR"_s);
             s.setMessageVersion(u"D"_s);
             s.setMessageRelease(u"95B"_s);
             s.setControllingAgency(u"UN"_s);
             s.setAssociationAssignedCode(u"ES"_s);
             return QStringList{s.ReferenceNumber(), s.MessageType(),       s.MessageVersion(),
                                s.MessageRelease(),  s.ControllingAgency(), s.AssociationAssignedCode()};
         },
         {u"1"_s, u"CUSCAR"_s, u"D"_s, u"95B"_s, u"UN"_s, u"ES"_s},
         u"UNH+1+CUSCAR:D:95B:UN:ES'"},
        {"BGM",
         [](TSegmentGroup& g) {
             const TBGM s = TBGM::Add(g);
             s.setDocumentNameCode(u"85"_s);
             s.setDocumentId(u"DOC1"_s);
             s.setFunctionCode(u"9"_s);
             return QStringList{s.DocumentNameCode(), s.DocumentId(), s.FunctionCode()};
         },
         {u"85"_s, u"DOC1"_s, u"9"_s},
         u"BGM+85+DOC1+9'"},
        {"TDT",
         [](TSegmentGroup& g) {
             // Carrier and transport id land in elements five and eight, so the rendering keeps
             // the empty elements between them as ++CAR+++. Inside element eight the third
             // component stays unset, which gives TI:L::NAME:ES.
             const TTDT s = TTDT::Add(g);
             s.setTransportStageCodeQualifier(u"20"_s);
             s.setMeansOfTransportId(u"V1"_s);
             s.setTransportModeCode(u"1"_s);
             s.setCarrierId(u"CAR"_s);
             s.setTransportId(u"TI"_s);
             s.setTransportListIdCode(u"L"_s);
             s.setTransportName(u"NAME"_s);
             s.setTransportNationality(u"ES"_s);
             return QStringList{s.TransportStageCodeQualifier(),
                                s.MeansOfTransportId(),
                                s.TransportModeCode(),
                                s.CarrierId(),
                                s.TransportId(),
                                s.TransportListIdCode(),
                                s.TransportName(),
                                s.TransportNationality()};
         },
         {u"20"_s, u"V1"_s, u"1"_s, u"CAR"_s, u"TI"_s, u"L"_s, u"NAME"_s, u"ES"_s},
         u"TDT+20+V1+1++CAR+++TI:L::NAME:ES'"},
        {"NAD",
         [](TSegmentGroup& g) {
             // Identifier, code and agency are the three components of the second element,
             // rendered as X:160:87.
             const TNAD s = TNAD::Add(g);
             s.setPartyFunctionCodeQualifier(u"CZ"_s);
             s.setPartyIdentifier(u"X"_s);
             s.setIdentificationCode(u"160"_s);
             s.setCodeListResponsibleAgencyCode(u"87"_s);
             return QStringList{s.PartyFunctionCodeQualifier(), s.PartyIdentifier(), s.IdentificationCode(),
                                s.CodeListResponsibleAgencyCode()};
         },
         {u"CZ"_s, u"X"_s, u"160"_s, u"87"_s},
         u"NAD+CZ+X:160:87'"},
        {"EQD",
         [](TSegmentGroup& g) {
             // Size, code list and agency form the third element. The fourth element is left
             // empty, which is why ++ appears before status 3 and full/empty 4.
             const TEQD s = TEQD::Add(g);
             s.setEquipmentTypeCodeQualifier(u"CN"_s);
             s.setEquipmentIdentifier(u"ABCU1234567"_s);
             s.setEquipmentSize(u"22G1"_s);
             s.setCodeListIdentification(u"6346"_s);
             s.setCodeListResponsibleAgency(u"5"_s);
             s.setEquipmentStatusCode(u"3"_s);
             s.setFullOrEmptyCode(u"4"_s);
             return QStringList{s.EquipmentTypeCodeQualifier(),
                                s.EquipmentIdentifier(),
                                s.EquipmentSize(),
                                s.CodeListIdentification(),
                                s.CodeListResponsibleAgency(),
                                s.EquipmentStatusCode(),
                                s.FullOrEmptyCode()};
         },
         {u"CN"_s, u"ABCU1234567"_s, u"22G1"_s, u"6346"_s, u"5"_s, u"3"_s, u"4"_s},
         u"EQD+CN+ABCU1234567+22G1:6346:5++3+4'"},
        {"LOC",
         [](TSegmentGroup& g) {
             // Two composite elements of three components each: the location in element two and
             // the first related location in element three.
             const TLOC s = TLOC::Add(g);
             s.setLocationCodeQualifier(u"9"_s);
             s.setLocationNameCode(u"ARBUE"_s);
             s.setLocationCodeListIdentification(u"139"_s);
             s.setLocationCodeListResponsibleAgency(u"6"_s);
             s.setFirstRelatedLocationNameCode(u"T1"_s);
             s.setFirstRelatedLocationCodeIdentification(u"TER"_s);
             s.setFirstRelatedLocationCodeResponsibleAgency(u"ZZZ"_s);
             return QStringList{s.LocationCodeQualifier(),
                                s.LocationNameCode(),
                                s.LocationCodeListIdentification(),
                                s.LocationCodeListResponsibleAgency(),
                                s.FirstRelatedLocationNameCode(),
                                s.FirstRelatedLocationCodeIdentification(),
                                s.FirstRelatedLocationCodeResponsibleAgency()};
         },
         {u"9"_s, u"ARBUE"_s, u"139"_s, u"6"_s, u"T1"_s, u"TER"_s, u"ZZZ"_s},
         u"LOC+9+ARBUE:139:6+T1:TER:ZZZ'"},
        {"UNT",
         [](TSegmentGroup& g) {
             const TUNT s = TUNT::Add(g);
             s.setNumberOfSegments(u"12"_s);
             s.setReferenceNumber(u"1"_s);
             return QStringList{s.NumberOfSegments(), s.ReferenceNumber()};
         },
         {u"12"_s, u"1"_s},
         u"UNT+12+1'"},
        {"UNZ",
         [](TSegmentGroup& g) {
             const TUNZ s = TUNZ::Add(g);
             s.setInterchangeControlCount(u"1"_s);
             s.setInterchangeControlReference(u"9"_s);
             return QStringList{s.InterchangeControlCount(), s.InterchangeControlReference()};
         },
         {u"1"_s, u"9"_s},
         u"UNZ+1+9'"},
    };
    // Each case gets its own group, so a count of one proves that the lambda added exactly one
    // segment. SCOPED_TRACE names the tag of the failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSegmentGroup group;
        EXPECT_EQ(c.writeAndReadBack(group), c.written);
        // ASSERT_EQ returns from the whole test body, so a wrong count also skips the cases after
        // this one; it keeps getitem(0) from being read on a group without a segment.
        ASSERT_EQ(group.Segments.Count(), 1);
        EXPECT_EQ(group.Segments.getitem(0).SegmentID, QString::fromLatin1(c.name));
        EXPECT_EQ(group.Segments.getitem(0).EdiData(), QString::fromUtf16(c.rendered));
    }
}

// Before any write, every getter on a new segment reads as empty.
TEST_F(TypedSegment, ANewSegmentReadsEmptyAndRendersWhatIsWritten)
{
    const TNAD nad = TNAD::Add(m_group);
    EXPECT_EQ(nad.PartyFunctionCodeQualifier(), QString());
    EXPECT_EQ(nad.PartyIdentifier(), QString());
    EXPECT_EQ(nad.IdentificationCode(), QString());
    EXPECT_EQ(nad.CodeListResponsibleAgencyCode(), QString());
    nad.setPartyFunctionCodeQualifier(u"CZ"_s);
    nad.setPartyIdentifier(u"X"_s);
    EXPECT_EQ(nad.PartyFunctionCodeQualifier(), u"CZ"_s);
    EXPECT_EQ(nad.PartyIdentifier(), u"X"_s);
    // Rendering stops after the last value set: no + for the unset elements and no : for the two
    // empty trailing components of the party element.
    EXPECT_EQ(nad.segment()->EdiData(), u"NAD+CZ+X'"_s);
}

// The NAD party identifier and the UNB sender both render as the second element. Even so, the test
// expects the NAD view to read nothing there and its write to leave "S" in place, so a view only
// reaches segments of its own tag.
TEST_F(TypedSegment, AViewOfAnotherTagReachesNothingItLacks)
{
    const TUNB unb = TUNB::Add(m_group);
    unb.setSenderId(u"S"_s);
    const TNAD asNad(unb.segment());
    EXPECT_EQ(asNad.PartyIdentifier(), QString());
    asNad.setPartyIdentifier(u"X"_s);
    EXPECT_EQ(unb.segment()->EdiData(), u"UNB++S'"_s);
}

// A default-built view has no segment: writes do nothing and reads stay empty.
TEST_F(TypedSegment, AViewOfNoSegmentReadsEmptyAndIgnoresWrites)
{
    const TLOC none;
    EXPECT_EQ(none.segment(), nullptr);
    none.setLocationNameCode(u"ARBUE"_s);
    EXPECT_EQ(none.LocationNameCode(), QString());
}

// Add appends in call order, and the first segment's address is unchanged after the second Add, so
// a view stays valid when later segments are added.
TEST_F(TypedSegment, AddingTwiceAppendsInCallOrder)
{
    const TEQD first = TEQD::Add(m_group);
    const TEQD second = TEQD::Add(m_group);
    ASSERT_EQ(m_group.Segments.Count(), 2);
    EXPECT_EQ(first.segment(), &m_group.Segments.getitem(0));
    EXPECT_EQ(second.segment(), &m_group.Segments.getitem(1));
    // Add leaves imprimir set on the segment it creates.
    EXPECT_TRUE(second.segment()->imprimir);
}

// No trimming and no length limit: the spaces and the overlong time come back exactly as they were
// set.
TEST_F(TypedSegment, ValuesAreStoredAsTheyStand)
{
    const TUNB unb = TUNB::Add(m_group);
    unb.setDataMessage(u" 240305 "_s);
    unb.setTimeMessage(u"toolongforthefield"_s);
    EXPECT_EQ(unb.DataMessage(), u" 240305 "_s);
    EXPECT_EQ(unb.TimeMessage(), u"toolongforthefield"_s);
}

} // namespace
