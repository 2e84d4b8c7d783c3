/*
 * Exercises TEdiCuscar, which holds its own copy of the CUSCAR message structure. That structure
 * has 48 entries in segment groups, each identified by a code such as "0010". The tests save and
 * list the structure, add segments by code through typed wrappers, render them as EDIFACT lines,
 * and check what each code yields. Segment contents come from the process segment dictionary,
 * which constructing an object loads. So the fixture resets the dictionary after each test, and
 * constructCuscarMessage either reloads it or throws the loader's error while keeping the
 * dictionary already loaded.
 */
#include "edifact/cuscar.h"

#include "common/test_support.h"
#include "edifact/dictionary.h"
#include "support/error.h"
#include "support/text_file.h"

namespace {

using namespace edifact;
using namespace Qt::StringLiterals;

// Resets the process dictionary, which any TEdiCuscar constructed in the test has loaded, before
// the temporary directory is removed.
class CuscarMessage : public testing_support::TempDirTest {
protected:
    void TearDown() override
    {
        resetSegmentsDef();
        TempDirTest::TearDown();
    }
};

TEST_F(CuscarMessage, SavesExactlyTheBuiltInStructureText)
{
    const TEdiCuscar cuscar(nullptr);
    // The whole structure sits under a single top-level item of Definition.
    ASSERT_EQ(cuscar.Definition().Count(), 1);
    cuscar.Save_Definition(path(u"cuscar.xml"_s));
    const QByteArray saved = readFile(u"cuscar.xml"_s);
    const QStringList lines = support::splitLines(QString::fromLatin1(saved));
    // 194 lines, each ending in CR LF. The saved bytes equal the built-in text once both pass
    // through splitLines and renderTextLines.
    EXPECT_EQ(lines.size(), 194);
    EXPECT_EQ(saved.count("\r\n"), 194);
    EXPECT_EQ(saved, support::renderTextLines(support::splitLines(QString::fromLatin1(builtInCuscarStructureText()))));
    EXPECT_EQ(lines.mid(0, 5), (QStringList{u"<xml>"_s, u"<Element>"_s, u"<Id>UNB</Id>"_s, u"<Codigo>0000</Codigo>"_s,
                                            u"</Element>"_s}));
    // 41 segment entries plus 7 groups give the 48 entries that Get_definition lists.
    EXPECT_EQ(lines.count(u"<Element>"_s), 41);
    EXPECT_EQ(lines.count(u"<GroupElement>"_s), 7);
    EXPECT_EQ(lines.last(), u"</xml>"_s);
}

TEST_F(CuscarMessage, ListsTheFortyEightEntriesIndentedByGroup)
{
    const TEdiCuscar cuscar(nullptr);
    QStringList listing;
    // Each entry is listed as "tag-code" and indented four blanks per enclosing group. A group is
    // listed under its name, so "Segment group 4" sits inside group 3. FTX-0160 appears twice
    // because two entries share one code.
    cuscar.Get_definition(listing);
    const QStringList expected{
        u"UNB-0000"_s,
        u"UNH-0010"_s,
        u"BGM-0020"_s,
        u"FTX-0030"_s,
        u"RFF-0040"_s,
        u"Segment group 1-0050"_s,
        u"    TDT-0060"_s,
        u"    RFF-0070"_s,
        u"    LOC-0080"_s,
        u"    DTM-0090"_s,
        u"Segment group 2-0100"_s,
        u"    NAD-0110"_s,
        u"    CTA-0120"_s,
        u"Segment group 3-0130"_s,
        u"    GID-0140"_s,
        u"    HAN-0150"_s,
        u"    FTX-0160"_s,
        u"    FTX-0160"_s,
        u"    PIA-0170"_s,
        u"    MEA-0180"_s,
        u"    TMP-0190"_s,
        u"    RNG-0200"_s,
        u"    SGP-0210"_s,
        u"    Segment group 4-0220"_s,
        u"        DGS-0230"_s,
        u"        FTX-0240"_s,
        u"Segment group 5-0250"_s,
        u"    EQD-0260"_s,
        u"    RFF-0270"_s,
        u"    TMD-0280"_s,
        u"    DTM-0290"_s,
        u"    LOC-0300"_s,
        u"    MEA-0310"_s,
        u"    DIM-0320"_s,
        u"    SEL-0330"_s,
        u"    FTX-0340"_s,
        u"    EQA-0350"_s,
        u"    Segment group 6-0360"_s,
        u"        DAM-0370"_s,
        u"        COD-0380"_s,
        u"    Segment group 7-0390"_s,
        u"        TDT-0400"_s,
        u"        LOC-0410"_s,
        u"        DTM-0420"_s,
        u"    NAD-0430"_s,
        u"CNT-0440"_s,
        u"UNT-0450"_s,
        u"UNZ-9999"_s,
    };
    EXPECT_EQ(listing, expected);
}

// Adds segments by code and renders them with EdiFile. Each segment becomes one line ending in
// "'", with elements joined by "+" and components by ":". Empty trailing elements are dropped, so
// LOC with only a qualifier gives "LOC+9'".
TEST_F(CuscarMessage, BuildsAnInterchangeThroughTheTypedSegments)
{
    TEdiCuscar cuscar(nullptr);
    const TUNB unb = cuscar.AddUNB(u"0000"_s);
    unb.setSyntaxIdentification(u"UNOA"_s);
    unb.setSyntaxVersion(u"2"_s);
    unb.setSenderId(u"SENDER"_s);
    unb.setRecipientId(u"ADUANA"_s);
    unb.setDataMessage(u"240305"_s);
    unb.setTimeMessage(u"1015"_s);
    unb.setReferenceControl(u"00042"_s);
    const TUNH unh = cuscar.AddUNH(u"0010"_s);
    unh.setReferenceNumber(u"1"_s);
    unh.setMessageType(u"CUSCAR"_s);
    unh.setMessageVersion(u"D"_s);
    unh.setMessageRelease(u"95B"_s);
    unh.setControllingAgency(u"UN"_s);
    const TBGM bgm = cuscar.AddBGM(u"0020"_s);
    bgm.setDocumentNameCode(u"85"_s);
    bgm.setDocumentId(u"MAN 1/2024"_s);
    bgm.setFunctionCode(u"9"_s);
    // The transport name goes into a component of a later element. The skipped elements and
    // components therefore appear as runs of empty separators in "++++++:::MSC ANNA".
    const TTDT tdt = cuscar.AddTDT(u"0060"_s);
    tdt.setTransportStageCodeQualifier(u"20"_s);
    tdt.setMeansOfTransportId(u"V.123"_s);
    tdt.setTransportName(u"MSC ANNA"_s);
    cuscar.AddLOC(u"0080"_s).setLocationCodeQualifier(u"9"_s);
    // The same tag under another code (0080 in group 1, 0410 in group 7) adds a separate LOC line.
    const TLOC port = cuscar.AddLOC(u"0410"_s);
    port.setLocationCodeQualifier(u"11"_s);
    port.setLocationNameCode(u"ARBUE"_s);
    const TNAD carrier = cuscar.AddNAD(u"0110"_s);
    carrier.setPartyFunctionCodeQualifier(u"CA"_s);
    carrier.setPartyIdentifier(u"MSC"_s);
    const TEQD eqd = cuscar.AddEQD(u"0260"_s);
    eqd.setEquipmentTypeCodeQualifier(u"CN"_s);
    eqd.setEquipmentIdentifier(u"MSCU1234567"_s);
    eqd.setEquipmentSize(u"22G1"_s);
    eqd.setFullOrEmptyCode(u"5"_s);
    cuscar.AddNAD(u"0430"_s).setPartyFunctionCodeQualifier(u"CZ"_s);
    const TUNT unt = cuscar.AddUNT(u"0450"_s);
    unt.setNumberOfSegments(u"10"_s);
    unt.setReferenceNumber(u"1"_s);
    const TUNZ unz = cuscar.AddUNZ(u"9999"_s);
    unz.setInterchangeControlCount(u"1"_s);
    unz.setInterchangeControlReference(u"00042"_s);

    QStringList edi;
    cuscar.EdiFile(edi);
    EXPECT_EQ(edi, (QStringList{
                       u"UNB+UNOA:2+SENDER+ADUANA+240305:1015+00042'"_s,
                       u"UNH+1+CUSCAR:D:95B:UN'"_s,
                       u"BGM+85+MAN 1/2024+9'"_s,
                       u"TDT+20+V.123++++++:::MSC ANNA'"_s,
                       u"LOC+9'"_s,
                       u"LOC+11+ARBUE'"_s,
                       u"NAD+CA+MSC'"_s,
                       u"EQD+CN+MSCU1234567+22G1+++5'"_s,
                       u"NAD+CZ'"_s,
                       u"UNT+10+1'"_s,
                       u"UNZ+1+00042'"_s,
                   }));
    // NotFound collects codes with no entry in the structure, and every code used here has one.
    EXPECT_EQ(cuscar.NotFound().Count(), 0);
}

// The segment added follows the entry's tag, whichever typed Add is called. Its elements come from
// the dictionary: a tag the dictionary lacks, or a group's name, gives a segment with no elements.
TEST_F(CuscarMessage, CodesOfGroupsAndOfSegmentsTheDictionaryLacksGiveSegmentsWithoutElements)
{
    struct Case {
        const char* name;
        const char16_t* code;
        const char16_t* tag;
        int elements;
    };
    const Case cases[] = {
        {"NAD inside group 5", u"0430", u"NAD", 9},
        {"NAD of group 2", u"0110", u"NAD", 9},
        {"the first of two FTX with one code", u"0160", u"FTX", 6},
        {"a segment the dictionary lacks", u"0120", u"CTA", 0},
        {"a group's code", u"0050", u"Segment group 1", 0},
        {"the last entry", u"9999", u"UNZ", 2},
    };
    TEdiCuscar cuscar(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TNAD added = cuscar.AddNAD(QString::fromUtf16(c.code));
        ASSERT_NE(added.segment(), nullptr);
        EXPECT_EQ(added.segment()->SegmentID, QString::fromUtf16(c.tag));
        EXPECT_EQ(added.segment()->DataElements.Count(), c.elements);
    }
    // Code 0460 has no entry, so the Add returns no segment and the code is recorded in NotFound.
    EXPECT_EQ(cuscar.AddNAD(u"0460"_s).segment(), nullptr);
    EXPECT_EQ(cuscar.NotFound().Count(), 1);
}

// Each object keeps its own structure, but constructing an object reloads the one process
// dictionary. The dictionary stays loaded after the override's scope ends.
TEST_F(CuscarMessage, EachObjectHasItsOwnStructureAndTheLastLoadsTheDictionary)
{
    TEdiCuscar first(nullptr);
    (void)first.AddUNB(u"0000"_s);
    {
        // For its scope, supplies this text in place of the built-in dictionary text.
        const DictionaryTextOverride small(u"<Segments><UNB/></Segments>"_s);
        const TEdiCuscar second(nullptr);
        EXPECT_EQ(second.Definition().Count(), 1);
        EXPECT_EQ(second.Data().Count(), 0);
        EXPECT_EQ(Segments_Def()->Count(), 1);
    }
    EXPECT_EQ(first.Definition().Count(), 1);
    // The UNB added before the reload keeps its 11 elements.
    EXPECT_EQ(first.Data().getitem(0).Segments.getitem(0).DataElements.Count(), 11) << "an earlier copy changed";
    // A UNB added now takes the dictionary loaded last, whose UNB has no elements.
    EXPECT_EQ(first.AddUNB(u"0000"_s).segment()->DataElements.Count(), 0) << "not the dictionary loaded last";
}

TEST_F(CuscarMessage, TheConversionsFirstStepReloadsTheDictionaryOrStopsWithTheLoadersError)
{
    resetSegmentsDef();
    // After a reset, this first step loads the built-in dictionary of 14 segments.
    constructCuscarMessage();
    ASSERT_NE(Segments_Def(), nullptr);
    EXPECT_EQ(Segments_Def()->Count(), 14);

    const DictionaryTextOverride broken(u"<Segments>\r\n<UNB>\r\n</Segments>\r\n"_s);
    try {
        constructCuscarMessage();
        FAIL() << "no error";
    } catch (const support::Error& error) {
        EXPECT_EQ(error.message(), u"El texto XML no es válido (línea 3): Start-end tags mismatch"_s);
    }
    EXPECT_EQ(Segments_Def()->Count(), 14);
}

} // namespace
