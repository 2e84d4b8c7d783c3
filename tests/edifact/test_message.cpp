/*
 * Tests TEdiFact, the message builder. Constructing one reloads the process-wide segment
 * dictionary. Add_Def reads XML listings of Element and GroupElement entries into structures, and
 * the Add methods look codes up in those structures to append dictionary-shaped segments to Data,
 * recording misses in NotFound. The MessageBuilder fixture runs each test in a temporary directory
 * and clears the dictionary afterwards. Its listing and interchange helpers seed a stale line
 * first, so their results also show that Get_definition and EdiFile replace their output rather
 * than append to it.
 */
#include "edifact/message.h"

#include "common/test_support.h"
#include "edifact/dictionary.h"
#include "support/error.h"
#include "support/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using namespace edifact;
using namespace Qt::StringLiterals;

// Wraps entry markup in an xml root and splits it into lines, the form Add_Def takes; an empty
// argument gives a root with no entries.
QStringList structure(const QString& entries)
{
    return support::splitLines(u"<xml>\n"_s + entries + u"\n</xml>"_s);
}

// One segment entry: the Id becomes the tag shown in the listing and Codigo is the code the Add
// methods search for, so element("UNB", "0000") lists as "UNB-0000".
QString element(const QString& id, const QString& codigo)
{
    return u"<Element>\n<Id>"_s + id + u"</Id>\n<Codigo>"_s + codigo + u"</Codigo>\n</Element>"_s;
}

class MessageBuilder : public testing_support::TempDirTest {
protected:
    // The dictionary is shared by the whole process; resetting it before the base teardown keeps
    // one test's dictionary from leaking into the next.
    void TearDown() override
    {
        resetSegmentsDef();
        TempDirTest::TearDown();
    }

    QStringList listing(const TEdiFact& builder)
    {
        // The stale line must disappear, proving Get_definition fills the list from scratch.
        QStringList lines{u"stale"_s};
        builder.Get_definition(lines);
        return lines;
    }

    QStringList interchange(const TEdiFact& builder)
    {
        // Same stale-line check, here for EdiFile.
        QStringList lines{u"stale"_s};
        builder.EdiFile(lines);
        return lines;
    }
};

TEST_F(MessageBuilder, ConstructionLoadsTheDictionaryAndNothingElse)
{
    // Resetting first means the count of 14 below can only come from this constructor loading the
    // default dictionary.
    resetSegmentsDef();
    // With a null connection no numbering table is used, and Get_Id_Message later returns "0".
    TEdiFact builder(nullptr);
    ASSERT_NE(Segments_Def(), nullptr);
    EXPECT_EQ(Segments_Def()->Count(), 14);
    EXPECT_EQ(builder.Definition().Count(), 0);
    EXPECT_EQ(builder.Data().Count(), 0);
    EXPECT_EQ(builder.NotFound().Count(), 0);
    EXPECT_EQ(listing(builder), QStringList());
    EXPECT_EQ(interchange(builder), QStringList());
    EXPECT_EQ(builder.Get_Id_Message(), u"0"_s);
    // With no structure loaded, Procesar leaves the input lines unchanged and adds nothing to
    // Data.
    QStringList edi{u"UNB+X'"_s};
    builder.Procesar(edi);
    EXPECT_EQ(edi, QStringList{u"UNB+X'"_s});
    EXPECT_EQ(builder.Data().Count(), 0);
}

TEST_F(MessageBuilder, EveryConstructionReplacesTheDictionaryAndABrokenOneChangesNothing)
{
    {
        // While this override is in scope, construction reads this one-segment text instead of the
        // default dictionary.
        const DictionaryTextOverride small(u"<Segments><NAD><DataElement><Pos>010</Pos><Tag>3035</Tag>"
                                           u"</DataElement></NAD></Segments>"_s);
        TEdiFact first(nullptr);
        EXPECT_EQ(Segments_Def()->Count(), 1);
    }
    {
        const DictionaryTextOverride broken(u"<Segments>\n<UNB>\n</Segments>"_s);
        try {
            TEdiFact second(nullptr);
            FAIL() << "no error";
        } catch (const support::Error& error) {
            EXPECT_EQ(error.message(), u"El texto XML no es válido (línea 3): Start-end tags mismatch"_s);
        }
        EXPECT_EQ(Segments_Def()->Count(), 1) << "the dictionary in use was lost";
    }
    // With both overrides gone, construction loads the full default dictionary again.
    TEdiFact third(nullptr);
    EXPECT_EQ(Segments_Def()->Count(), 14);
}

TEST_F(MessageBuilder, ReadsStructuresWhateverTheEntryNamesCase)
{
    struct Case {
        const char* name;
        QString entries;
        QStringList listing;
    };
    // Each listing line is Id-Codigo, indented four spaces per enclosing group. Entry and child
    // names match in any case, blanks around an Id are trimmed, a missing Codigo gives an empty
    // code, and other elements or namespace-prefixed entries are skipped.
    const Case cases[] = {
        {"no entries", u""_s, {}},
        {"segment and group",
         element(u"UNB"_s, u"0000"_s) + u"<GroupElement><Id>Segment group 1</Id><Codigo>0050</Codigo>"_s +
             element(u"TDT"_s, u"0060"_s) + u"</GroupElement>"_s,
         {u"UNB-0000"_s, u"Segment group 1-0050"_s, u"    TDT-0060"_s}},
        {"entry names in any case",
         u"<element><Id>A</Id><Codigo>1</Codigo></element>"_s
         u"<GROUPELEMENT><Id>G</Id><Codigo>2</Codigo>"_s
         u"<Element><Id>B</Id><Codigo>3</Codigo></Element></GROUPELEMENT>"_s,
         {u"A-1"_s, u"G-2"_s, u"    B-3"_s}},
        {"other elements skipped",
         u"<Comment>x</Comment><Element><Id>A</Id><Codigo>1</Codigo></Element>"_s,
         {u"A-1"_s}},
        {"missing code and blanks",
         u"<Element><Id> A </Id></Element><Element><ID>B</ID><codigo>7</codigo></Element>"_s,
         {u"A-"_s, u"B-7"_s}},
        {"prefixed entry names are not entries",
         u"<x:Element xmlns:x='u'><Id>A</Id><Codigo>1</Codigo></x:Element>"_s,
         {}},
        {"nested two deep",
         u"<GroupElement><Id>G1</Id><Codigo>1</Codigo><GroupElement><Id>G2</Id><Codigo>2</Codigo>"_s
         u"<Element><Id>S</Id><Codigo>3</Codigo></Element></GroupElement></GroupElement>"_s,
         {u"G1-1"_s, u"    G2-2"_s, u"        S-3"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TEdiFact builder(nullptr);
        builder.Add_Def(structure(c.entries));
        // Even a root with no entries counts as one structure for each Add_Def call.
        EXPECT_EQ(builder.Definition().Count(), 1);
        EXPECT_EQ(listing(builder), c.listing);
    }
}

TEST_F(MessageBuilder, AMalformedStructureRaisesAndKeepsTheStructure)
{
    TEdiFact builder(nullptr);
    // One good structure goes in first, so every failure below can be checked against it.
    builder.Add_Def(structure(element(u"UNB"_s, u"0000"_s)));
    // Both an empty line list and an unclosed Element must raise, without adding a second
    // structure or altering the first.
    for (const QStringList& bad : {QStringList(), QStringList{u"<xml>"_s, u"<Element>"_s, u"</xml>"_s}}) {
        SCOPED_TRACE(bad.join(u' ').toStdString());
        EXPECT_THROW(builder.Add_Def(bad), support::Error);
        EXPECT_EQ(builder.Definition().Count(), 1);
        EXPECT_EQ(listing(builder), QStringList{u"UNB-0000"_s});
    }
}

TEST_F(MessageBuilder, FindsCodesDepthFirstAndPrefersTheLaterStructure)
{
    TEdiFact builder(nullptr);
    // Codes here are UNB 1, UNH 2, group G 3 holding NAD 4 and LOC 4, then EQD 4 after the group;
    // the second structure gives BGM the code 2 as well.
    builder.Add_Def(structure(element(u"UNB"_s, u"1"_s) + element(u"UNH"_s, u"2"_s) +
                              u"<GroupElement><Id>G</Id><Codigo>3</Codigo>"_s + element(u"NAD"_s, u"4"_s) +
                              element(u"LOC"_s, u"4"_s) + u"</GroupElement>"_s + element(u"EQD"_s, u"4"_s)));
    builder.Add_Def(structure(element(u"BGM"_s, u"2"_s)));
    struct Case {
        const char* name;
        const char16_t* code;
        const char16_t* tag;
    };
    // Structures are searched from the last added back to the first. Within one structure the walk
    // is depth-first in document order, so code 4 reaches NAD inside G before LOC and before EQD.
    const Case cases[] = {
        {"code held only by the first structure", u"1", u"UNB"},
        {"code in both structures: the later wins", u"2", u"BGM"},
        {"a group's code finds the group entry itself", u"3", u"G"},
        {"the same code twice: the first depth-first", u"4", u"NAD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // AddNAD is used for every code because the entry found, not the adder, decides which
        // segment is appended.
        const TNAD added = builder.AddNAD(QString::fromUtf16(c.code));
        ASSERT_NE(added.segment(), nullptr);
        EXPECT_EQ(added.segment()->SegmentID, QString::fromUtf16(c.tag));
    }
    // Each of the four successful lookups appended one segment.
    EXPECT_EQ(builder.Data().Count(), 4);
    EXPECT_EQ(builder.NotFound().Count(), 0);
    // A code compared exactly.
    EXPECT_EQ(builder.AddUNB(u"01"_s).segment(), nullptr);
}

TEST_F(MessageBuilder, AnUnknownCodeIsRecordedAndGivesAViewThatIgnoresWrites)
{
    TEdiFact builder(nullptr);
    builder.Add_Def(structure(element(u"NAD"_s, u"0110"_s)));
    // 0999 matches no entry. The returned view wraps no segment, so its setter does nothing and
    // its getter gives an empty string.
    const TNAD missing = builder.AddNAD(u"0999"_s);
    EXPECT_EQ(missing.segment(), nullptr);
    missing.setPartyIdentifier(u"X"_s);
    EXPECT_EQ(missing.PartyIdentifier(), QString());
    // The miss becomes one NotFound entry with no segments, and nothing reaches Data or the
    // interchange.
    EXPECT_EQ(builder.NotFound().Count(), 1);
    EXPECT_EQ(builder.NotFound().getitem(0).Segments.Count(), 0);
    EXPECT_EQ(builder.Data().Count(), 0);
    EXPECT_EQ(interchange(builder), QStringList());

    // A builder with no structure at all also records the miss.
    TEdiFact empty(nullptr);
    EXPECT_EQ(empty.AddUNB(u"0000"_s).segment(), nullptr);
    EXPECT_EQ(empty.NotFound().Count(), 1);
}

TEST_F(MessageBuilder, TheEntryDecidesTheTagNotTheAdder)
{
    TEdiFact builder(nullptr);
    builder.Add_Def(structure(element(u"UNB"_s, u"0000"_s) + element(u"CTA"_s, u"0120"_s)));
    // The entry for 0000 is UNB, so AddNAD appends a UNB carrying the dictionary's 11 UNB data
    // elements rather than NAD's.
    const TNAD unbAsNad = builder.AddNAD(u"0000"_s);
    EXPECT_EQ(unbAsNad.segment()->SegmentID, u"UNB"_s);
    EXPECT_EQ(unbAsNad.segment()->DataElements.Count(), 11);
    // CTA gets no data elements from the dictionary, yet it is still appended and written.
    const TNAD cta = builder.AddNAD(u"0120"_s);
    EXPECT_EQ(cta.segment()->DataElements.Count(), 0);
    // Segments holding no values are written as tag plus terminator, in the order they were added.
    EXPECT_EQ(interchange(builder), (QStringList{u"UNB'"_s, u"CTA'"_s}));
}

TEST_F(MessageBuilder, WritesOneLinePerPrintableSegmentInCallOrder)
{
    TEdiFact builder(nullptr);
    builder.Add_Def(structure(element(u"NAD"_s, u"0110"_s) + element(u"LOC"_s, u"0080"_s)));
    // All three segments are added before any value is set, which shows the output order follows
    // the Add calls and not the set calls.
    const TNAD first = builder.AddNAD(u"0110"_s);
    const TLOC hidden = builder.AddLOC(u"0080"_s);
    const TNAD second = builder.AddNAD(u"0110"_s);
    first.setPartyFunctionCodeQualifier(u"CZ"_s);
    hidden.setLocationCodeQualifier(u"9"_s);
    // With imprimir cleared, this LOC is left out of EdiFile even though it holds a value.
    hidden.segment()->imprimir = false;
    second.setPartyFunctionCodeQualifier(u"CN"_s);
    EXPECT_EQ(builder.Data().Count(), 3);
    // AddGroup appends a named group to Data, and a segment added to it is written after the
    // earlier ones.
    TSegmentGroup& own = builder.AddGroup(u"Mine"_s);
    TLOC::Add(own).setLocationCodeQualifier(u"5"_s);
    // Segments nested inside a segment's groups are not written.
    TLOC::Add(second.segment()->SegmentGroup.Add()).setLocationCodeQualifier(u"7"_s);
    // Only the two NADs and the LOC in the named group are written.
    EXPECT_EQ(interchange(builder), (QStringList{u"NAD+CZ'"_s, u"NAD+CN'"_s, u"LOC+5'"_s}));
}

TEST_F(MessageBuilder, GroupsAreFoundByTheirExactName)
{
    TEdiFact builder(nullptr);
    builder.Add_Def(structure(element(u"NAD"_s, u"0110"_s)));
    // Two groups with the same name are both kept as separate objects.
    TSegmentGroup& first = builder.AddGroup(u"G"_s);
    TSegmentGroup& second = builder.AddGroup(u"G"_s);
    EXPECT_NE(&first, &second);
    // GetGroup compares names exactly and, among equal names, returns the later group.
    EXPECT_EQ(builder.GetGroup(u"G"_s), &second);
    EXPECT_EQ(builder.GetGroup(u"g"_s), nullptr);
    EXPECT_EQ(builder.GetGroup(QString()), nullptr);
    (void)builder.AddNAD(u"0110"_s);
    // AddNAD appended an unnamed group as Data's third item, so a lookup with an empty name now
    // finds it.
    EXPECT_EQ(builder.GetGroup(QString()), &builder.Data().getitem(2));
}

TEST_F(MessageBuilder, ASavedStructureReadsBackToTheSameListing)
{
    TEdiFact builder(nullptr);
    // The group Id holds escaped characters and the inner group has no entries; both must survive
    // a save and a read back.
    builder.Add_Def(structure(element(u"UNB"_s, u"0000"_s) +
                              u"<GroupElement><Id>A &amp; &lt;B&gt;</Id><Codigo>0050</Codigo>"_s
                              u"<GroupElement><Id>Empty</Id><Codigo>1</Codigo></GroupElement></GroupElement>"_s));
    builder.Add_Def(structure(element(u"UNZ"_s, u"9999"_s)));
    // Both structures are written one after another inside a single xml root, with Id text escaped
    // again.
    builder.Save_Definition(path(u"structure.xml"_s));
    const QByteArray saved = readFile(u"structure.xml"_s);
    EXPECT_EQ(saved, support::renderTextLines(
                         {u"<xml>"_s, u"<Element>"_s, u"<Id>UNB</Id>"_s, u"<Codigo>0000</Codigo>"_s, u"</Element>"_s,
                          u"<GroupElement>"_s, u"<Id>A &amp; &lt;B&gt;</Id>"_s, u"<Codigo>0050</Codigo>"_s,
                          u"<GroupElement>"_s, u"<Id>Empty</Id>"_s, u"<Codigo>1</Codigo>"_s, u"</GroupElement>"_s,
                          u"</GroupElement>"_s, u"<Element>"_s, u"<Id>UNZ</Id>"_s, u"<Codigo>9999</Codigo>"_s,
                          u"</Element>"_s, u"</xml>"_s}));

    TEdiFact reader(nullptr);
    const support::TextFileResult read = support::readTextFile(path(u"structure.xml"_s));
    ASSERT_TRUE(read);
    // The single root reads back as one structure holding every entry, yet its listing matches the
    // two-structure builder's.
    reader.Add_Def(read.lines);
    EXPECT_EQ(reader.Definition().Count(), 1) << "several structures read back as one";
    EXPECT_EQ(listing(reader), listing(builder));
    EXPECT_EQ(listing(reader), (QStringList{u"UNB-0000"_s, u"A & <B>-0050"_s, u"    Empty-1"_s, u"UNZ-9999"_s}));
}

TEST_F(MessageBuilder, AFailedSaveIsAnErrorAndLeavesTheOldFile)
{
    TEdiFact builder(nullptr);
    builder.Add_Def(structure(element(u"UNB"_s, u"0000"_s)));
    // The parent directory does not exist, so the save fails and no file is created.
    EXPECT_THROW(builder.Save_Definition(path(u"missing/structure.xml"_s)), support::Error);
    EXPECT_FALSE(QFile::exists(path(u"missing/structure.xml"_s)));

    // A folder where the file should go cannot be replaced by it.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"taken"_s));
    try {
        // Saving over a directory must raise an error that names the path and must leave the
        // directory in place.
        builder.Save_Definition(path(u"taken"_s));
        ADD_FAILURE() << "no error";
    } catch (const support::Error& error) {
        EXPECT_TRUE(error.message().contains(u"taken")) << error.what();
    }
    EXPECT_TRUE(QFileInfo(path(u"taken"_s)).isDir());
}

// An entry at level `levels`: levels - 1 groups, each inside the one before, around one segment.
QStringList nestedStructure(int levels)
{
    // For levels = 3 the text is group G coded 1 holding group G coded 2 around NAD; for levels =
    // 1 it is NAD alone.
    QString text = u"<xml>"_s;
    for (int level = 1; level < levels; ++level)
        text += u"<GroupElement><Id>G</Id><Codigo>"_s + QString::number(level) + u"</Codigo>"_s;
    text += element(u"NAD"_s, u"deepest"_s);
    for (int level = 1; level < levels; ++level)
        text += u"</GroupElement>"_s;
    return {text + u"</xml>"_s};
}

TEST_F(MessageBuilder, NestingIsBoundedWhileLoadingSoEveryWalkOfTheStructureIsSafe)
{
    TEdiFact builder(nullptr);
    // Exactly kMaxNestingDepth levels is accepted, and the listing has one line per level, the
    // deepest indented four spaces per enclosing group.
    builder.Add_Def(nestedStructure(kMaxNestingDepth));
    const QStringList lines = listing(builder);
    ASSERT_EQ(lines.size(), kMaxNestingDepth);
    EXPECT_EQ(lines.last(), QString(4 * (kMaxNestingDepth - 1), u' ') + u"NAD-deepest"_s);
    // Lookup, save and read back all walk the full accepted depth.
    EXPECT_EQ(builder.AddNAD(u"deepest"_s).segment()->SegmentID, u"NAD"_s);
    builder.Save_Definition(path(u"deep.xml"_s));
    TEdiFact reader(nullptr);
    reader.Add_Def(support::readTextFile(path(u"deep.xml"_s)).lines);
    EXPECT_EQ(listing(reader), lines);

    // Past the limit, however far (about 47,600 levels once overflowed the stack while loading):
    // refused whole, the structure stays as it was.
    for (const int levels : {kMaxNestingDepth + 1, 100000}) {
        SCOPED_TRACE(levels);
        try {
            // One level past the limit and a far deeper text give the same message, naming the
            // first level beyond the limit; neither adds a structure or changes the listing.
            builder.Add_Def(nestedStructure(levels));
            ADD_FAILURE() << "no error";
        } catch (const support::Error& error) {
            EXPECT_EQ(error.message(), u"La estructura del mensaje tiene una entrada en el nivel 257; el máximo es 256"_s);
        }
        EXPECT_EQ(builder.Definition().Count(), 1);
        EXPECT_EQ(listing(builder), lines);
    }
}

} // namespace
