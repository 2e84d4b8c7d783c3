/*
 * Tests Tsegmentos, the store that splits EDIFACT-style input into segments, each a tag followed
 * by numbered elements whose colon-separated components can be read by number. Input comes through
 * agrego_linea for one line, leo_texto for text, leo_windows1252 for bytes and leo_archivo for
 * files, read whole or streamed to a callback. Many tests compare two readings: bytes against
 * their decoded text, a file against its bytes, streamed against whole, and every field against
 * plainReading, a byte-by-byte reference for unquoted segments. File tests also cover encoding
 * marks, files changed while read, and errors naming the file.
 */
#include "app/segment_store.h"

#include "common/test_support.h"
#include "support/code_page.h"
#include "support/error.h"
#include "support/text.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace {

using app::Tsegmentos;

// A segment as plain strings: the tag, then its elements in order, element 1 first.
struct ReadSegment {
    QString tag;
    QStringList elements;
};

// Reads one line through a fresh store and returns every segment it yields, since one line can
// hold several. It also checks that element e carries the number e + 1 in its seg field.
std::vector<ReadSegment> readLine(const QString& line)
{
    Tsegmentos store;
    store.agrego_linea(line);
    std::vector<ReadSegment> segments;
    for (int i = 0; i < store.count(); ++i) {
        const app::Tsegmento segment = store.get_item(i);
        ReadSegment read{segment.SegId().toString(), {}};
        const app::TValoresSeg values = segment.valores();
        for (int e = 0; e < values.count(); ++e) {
            EXPECT_EQ(values.get_item(e).seg, e + 1);
            read.elements.append(values.get_item(e).Value.toString());
        }
        segments.push_back(read);
    }
    return segments;
}

TEST(SegmentStore, ReadsEachLineIntoTagAndNumberedElements)
{
    struct Case {
        const char* name;
        QString line;
        std::vector<ReadSegment> expected;
    };
    // Traced: in "FTX+AAA+++IT?'S'" the apostrophe after '?' does not end the segment but still
    // cuts its element, leaving "IT?" and dropping "S". A quoted apostrophe likewise cuts "A" from
    // "A'B" while "C" still follows. A tag runs to the first separator, so "UNT'" keeps its
    // apostrophe. In the long case, element 18 is cut to "18?" and " 19 " is trimmed to "19".
    const Case cases[] = {
        {"elements follow the tag and the terminator is dropped",
         QStringLiteral("LOC+9+ARBUE'"),
         {{QStringLiteral("LOC"), {QStringLiteral("9"), QStringLiteral("ARBUE")}}}},
        {"an empty element keeps its number",
         QStringLiteral("NAD+CN++ACME SA"),
         {{QStringLiteral("NAD"), {QStringLiteral("CN"), QString(), QStringLiteral("ACME SA")}}}},
        {"blanks before a separator are trimmed",
         QStringLiteral("FTX+AAA+++GOODS +X'"),
         {{QStringLiteral("FTX"),
           {QStringLiteral("AAA"), QString(), QString(), QStringLiteral("GOODS"), QStringLiteral("X")}}}},
        {"blanks after the terminator change nothing",
         QStringLiteral("MEA+WT+G+KGM:100'  "),
         {{QStringLiteral("MEA"), {QStringLiteral("WT"), QStringLiteral("G"), QStringLiteral("KGM:100")}}}},
        {"quotes protect a plus and are removed",
         QStringLiteral("PCI+1+\"A+B\"'"),
         {{QStringLiteral("PCI"), {QStringLiteral("1"), QStringLiteral("A+B")}}}},
        {"a quoted colon stays in the element",
         QStringLiteral("PCI+1+\"A:B\"'"),
         {{QStringLiteral("PCI"), {QStringLiteral("1"), QStringLiteral("A:B")}}}},
        {"a quoted terminator still ends its element",
         QStringLiteral("PCI+1+\"A'B\"+C'"),
         {{QStringLiteral("PCI"), {QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("C")}}}},
        {"a bar separates like a plus",
         QStringLiteral("GID+1+10|CT'"),
         {{QStringLiteral("GID"), {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("CT")}}}},
        {"an empty line is an empty segment", QString(), {{QString(), {}}}},
        {"a tag is not cut at the terminator", QStringLiteral("UNT'"), {{QStringLiteral("UNT'"), {}}}},
        {"nothing after the tag's separator gives no element", QStringLiteral("LOC+"), {{QStringLiteral("LOC"), {}}}},
        {"two separators give two empty elements",
         QStringLiteral("LOC++"),
         {{QStringLiteral("LOC"), {QString(), QString()}}}},
        {"a question mark releases nothing",
         QStringLiteral("FTX+AAA+++IT?+S'"),
         {{QStringLiteral("FTX"),
           {QStringLiteral("AAA"), QString(), QString(), QStringLiteral("IT?"), QStringLiteral("S")}}}},
        {"two segments on one line are read as two",
         QStringLiteral("UNH+1+CUSCAR:D:95B:UN'BGM+85'"),
         {{QStringLiteral("UNH"), {QStringLiteral("1"), QStringLiteral("CUSCAR:D:95B:UN")}},
          {QStringLiteral("BGM"), {QStringLiteral("85")}}}},
        {"a terminator after a question mark does not split the line",
         QStringLiteral("FTX+AAA+++IT?'S'"),
         {{QStringLiteral("FTX"), {QStringLiteral("AAA"), QString(), QString(), QStringLiteral("IT?")}}}},
        {"a quoted terminator does not split the line",
         QStringLiteral("FTX+AAA+++\"A'B\"'LOC+9'"),
         {{QStringLiteral("FTX"), {QStringLiteral("AAA"), QString(), QString(), QStringLiteral("A")}},
          {QStringLiteral("LOC"), {QStringLiteral("9")}}}},
        {"long elements keep their texts, and so do the elements after them",
         QStringLiteral("FTX+") + QString(254, u'a') + u'+' + QString(255, u'b') + u'+' + QString(256, u'c') + u'+' +
             QString(70000, u'd') + QStringLiteral("+X'"),
         {{QStringLiteral("FTX"),
           {QString(254, u'a'), QString(255, u'b'), QString(256, u'c'), QString(70000, u'd'), QStringLiteral("X")}}}},
        {"a long tag is kept whole and its elements follow it",
         QString(300, u'T') + QStringLiteral("+1'"),
         {{QString(300, u'T'), {QStringLiteral("1")}}}},
        {"elements past the first sixteen keep their numbers and their cut",
         QStringLiteral("X+1+2+3+4+5+6+7+8+9+10+11+12+13+14+15+16+17+18?' 18b+ 19 |20'"),
         {{QStringLiteral("X"),
           {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
            QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"),
            QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14"),
            QStringLiteral("15"), QStringLiteral("16"), QStringLiteral("17"), QStringLiteral("18?"),
            QStringLiteral("19"), QStringLiteral("20")}}}},
        {"a service string advice before the next segment",
         QStringLiteral("UNA:+.? 'UNB+UNOA:1'"),
         {{QStringLiteral("UNA:"), {QStringLiteral(".?")}}, {QStringLiteral("UNB"), {QStringLiteral("UNOA:1")}}}},
    };
    // The segment count is compared first, so a line read into the wrong number of segments stops
    // before any indexing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ReadSegment> read = readLine(c.line);
        ASSERT_EQ(read.size(), c.expected.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].tag, c.expected[i].tag);
            EXPECT_EQ(read[i].elements, c.expected[i].elements);
        }
    }
}

TEST(SegmentStore, GivesElementsAndComponentsByNumber)
{
    Tsegmentos store;
    // Three elements: "BM:ABC123", " KGM : 100 " and "::X". Component 0 is the whole element
    // trimmed at both ends; components are counted from 1 between colons and trimmed too.
    store.agrego_linea(QStringLiteral("RFF+BM:ABC123+ KGM : 100 +::X'"));
    const app::TValoresSeg values = store.get_item(0).valores();
    struct Case {
        const char* name;
        int campo;
        int sector;
        QString expected;
    };
    const Case cases[] = {
        {"component 0 is the whole element", 1, 0, QStringLiteral("BM:ABC123")},
        {"component 1", 1, 1, QStringLiteral("BM")},
        {"component 2", 1, 2, QStringLiteral("ABC123")},
        {"a missing component is empty", 1, 3, QString()},
        {"components are trimmed", 2, 2, QStringLiteral("100")},
        {"empty components keep their numbers", 3, 3, QStringLiteral("X")},
        {"a missing element is empty", 4, 0, QString()},
        {"element 0 is empty", 0, 0, QString()},
        {"a negative element is empty", -1, 0, QString()},
        {"a negative component is empty", 1, -1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(values.doy_valor_campo(c.campo, c.sector), c.expected);
    }
    // doy_valores puts a '~' before each element, so three elements give three; blanks inside an
    // element are kept.
    EXPECT_EQ(values.doy_valores(), QStringLiteral("~BM:ABC123~KGM : 100~::X"));
}

// The plain reading of one segment's bytes, byte by byte, for segments without quotes: what the
// store must give wherever separators, terminators, colons and blanks fall in the blocks it reads.
struct PlainSegment {
    QByteArray tag;
    std::vector<QByteArray> elements; // cut at their first terminator, not trimmed
};

// Trims through support::trimmedView and returns an owning copy, so the result outlives the view
// it came from.
QByteArray trimmedBytes(QByteArrayView bytes)
{
    return support::trimmedView(bytes).toByteArray();
}

// The tag is the trimmed bytes before the first '+' or '|'. With no byte after that separator
// (tagEnd + 1 >= size) there are no elements, so "LOC+" gives none while "LOC++" gives two empty
// ones. After an apostrophe, the rest of an element is skipped until the next separator.
PlainSegment plainReading(const QByteArray& segment)
{
    const auto isSeparator = [](char c) { return c == '+' || c == '|'; };
    qsizetype tagEnd = 0;
    while (tagEnd < segment.size() && !isSeparator(segment[tagEnd]))
        ++tagEnd;
    PlainSegment plain{trimmedBytes(segment.left(tagEnd)), {}};
    if (tagEnd + 1 >= segment.size())
        return plain;
    QByteArray element;
    bool cut = false;
    // i runs one past the last byte so that the final element is pushed by the same branch as a
    // separator.
    for (qsizetype i = tagEnd + 1; i <= segment.size(); ++i) {
        if (i == segment.size() || isSeparator(segment[i])) {
            plain.elements.push_back(element);
            element.clear();
            cut = false;
        } else if (segment[i] == '\'') {
            cut = true;
        } else if (!cut) {
            element += segment[i];
        }
    }
    return plain;
}

// Reference for valueView(campo, sector). It gives nullopt where the store must give a null Text:
// an element number outside 1..count, or a component past those the colons make. For "A:B", sector
// 0 is "A:B", sector 2 is "B" and sector 3 is nullopt.
std::optional<QByteArray> plainValue(const PlainSegment& plain, int campo, int sector)
{
    if (campo < 1 || campo > int(plain.elements.size()))
        return std::nullopt;
    const QByteArray& element = plain.elements[std::size_t(campo - 1)];
    if (sector == 0)
        return trimmedBytes(element);
    const QList<QByteArray> components = element.split(':');
    if (sector > components.size())
        return std::nullopt;
    return trimmedBytes(components[sector - 1]);
}

// Every field of the store's segments against the plain reading of lines; the mismatches, the first
// few of them.
QStringList mismatchesWithPlainReading(const Tsegmentos& store, const std::vector<QByteArray>& lines)
{
    QStringList mismatches;
    // Keeps only the first ten messages, so many differing fields still give a short report.
    const auto mismatch = [&](const QByteArray& line, const QString& what) {
        if (mismatches.size() < 10)
            mismatches.append(QString::fromLatin1(line) + QStringLiteral(": ") + what);
    };
    // With a different segment count, lines and segments cannot be paired, so one message is
    // returned at once.
    if (store.count() != int(lines.size())) {
        mismatch(QByteArray(), QStringLiteral("%1 segments").arg(store.count()));
        return mismatches;
    }
    for (int i = 0; i < store.count(); ++i) {
        const QByteArray& line = lines[std::size_t(i)];
        const PlainSegment plain = plainReading(line);
        const app::Tsegmento segment = store.get_item(i);
        if (segment.SegId().bytes() != plain.tag)
            mismatch(line, QStringLiteral("tag"));
        const app::TValoresSeg values = segment.valores();
        if (values.count() != int(plain.elements.size()))
            mismatch(line, QStringLiteral("count %1").arg(values.count()));
        // campo runs from 0 to count + 1 and sector from 0 to 4, so numbers out of range on both
        // sides must read as null too.
        for (int campo = 0; campo <= int(plain.elements.size()) + 1; ++campo) {
            for (int sector = 0; sector <= 4; ++sector) {
                const app::Text value = values.valueView(campo, sector);
                const std::optional<QByteArray> expected = plainValue(plain, campo, sector);
                // A field must be null exactly when the reference has no value, and otherwise
                // equal it byte for byte.
                if (value.isNull() != !expected.has_value() || (expected && value.bytes() != *expected))
                    mismatch(line, QStringLiteral("field %1:%2 is \"%3\"").arg(campo).arg(sector).arg(value.toString()));
            }
        }
    }
    return mismatches;
}

TEST(SegmentStore, FindsFieldsWhereverTheyFallInTheBlocksASegmentIsReadIn)
{
    // Segments are read sixteen bytes at a time, their first 64 bytes marked: separators,
    // terminators, colons and blanks at every position, in segments shorter and longer than those,
    // read amid others, alone, and as the input's last bytes.
    const QByteArray pattern = "AB+C:D+ E : F +G|H?'I+:+ J+KLMNOPQRSTUV:W ";
    std::vector<QByteArray> lines;
    for (qsizetype size = 1; size <= 100; ++size) {
        // Each rotation of the pattern, repeated and cut to size, puts every pattern character at
        // every position of lines from 1 to 100 bytes long.
        for (qsizetype phase = 0; phase < pattern.size(); ++phase) {
            QByteArray line;
            while (line.size() < size)
                line += pattern.mid(phase) + pattern.left(phase);
            line.truncate(size);
            // A terminator without a release before it ends a segment: the lines keep one segment each.
            if (line.endsWith('?'))
                line.chop(1);
            if (!line.isEmpty() && !line.startsWith('\''))
                lines.push_back(line);
        }
        // Two more lines per size: a tag of size bytes before "+1:2+3", and an element made of
        // size blanks, a colon and size 'c's with a final apostrophe. They cover long tags, long
        // blank runs and components far from the start.
        lines.push_back(QByteArray(size, 'T') + "+1:2+3");
        lines.push_back("X+" + QByteArray(size, ' ') + ":" + QByteArray(size, 'c') + "'");
    }
    struct Case {
        const char* name;
        QByteArray lineEnd;
    };
    const Case cases[] = {{"lines ending in LF", "\n"}, {"lines ending in CR LF", "\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tsegmentos all;
        // All lines are joined with the case's line end into one input, so only the last line ends
        // without a line end.
        all.leo_windows1252(lines.front() + [&] {
            QByteArray rest;
            for (std::size_t i = 1; i < lines.size(); ++i)
                rest += c.lineEnd + lines[i];
            return rest;
        }());
        EXPECT_EQ(mismatchesWithPlainReading(all, lines), QStringList());
    }
    QStringList alone;
    // Each line is also read as an input of its own, so every segment is also seen ending at the
    // input's last byte.
    for (const QByteArray& line : lines) {
        Tsegmentos store;
        store.leo_windows1252(line);
        alone += mismatchesWithPlainReading(store, {line});
    }
    EXPECT_EQ(alone.mid(0, 10), QStringList()) << "each line as a whole input";
}

TEST(SegmentStore, FindsFieldsOfQuotedSegmentsWhereverTheyFall)
{
    // Quoted segments are kept apart in a cleaned form, where "+" is text: at every position, amid
    // other quoted segments and as the last of them.
    QByteArray input;
    std::vector<QByteArray> firsts;
    // Each line puts size 'a's before a quoted "X+Y", so the quoted part starts at every offset
    // from 4 to 84. firsts holds element 1 as expected: the 'a's, then X+Y with the quotes gone
    // and the '+' kept as text.
    for (qsizetype size = 0; size <= 80; ++size) {
        firsts.push_back(QByteArray(size, 'a') + "X+Y");
        input += "PCI+" + QByteArray(size, 'a') + "\"X+Y\"+Z: W'\n";
    }
    Tsegmentos store;
    store.leo_windows1252(input);
    ASSERT_EQ(store.count(), int(firsts.size()));
    for (int i = 0; i < store.count(); ++i) {
        SCOPED_TRACE(i);
        const app::Tsegmento segment = store.get_item(i);
        EXPECT_EQ(segment.SegId().bytes(), "PCI");
        const app::TValoresSeg values = segment.valores();
        EXPECT_EQ(values.count(), 2);
        EXPECT_EQ(values.valueView(1, 0).bytes(), firsts[std::size_t(i)]);
        EXPECT_EQ(values.valueView(2, 1).bytes(), "Z");
        EXPECT_EQ(values.valueView(2, 2).bytes(), "W");
        // A component past the last colon reads as null, not merely as empty.
        EXPECT_TRUE(values.valueView(2, 3).isNull());
    }
}

TEST(SegmentStore, ReadsTextLineByLineWhateverTheLineEnd)
{
    Tsegmentos store;
    // '\r\n', a lone '\r' and a lone '\n' each end a line. The empty line between the first two
    // becomes a segment with no elements, so the input gives five segments.
    store.leo_texto(u"LOC+1\r\n\r\nLOC+2\rLOC+3\nLOC+4");
    ASSERT_EQ(store.count(), 5);
    const QStringList expected{QStringLiteral("~1"), QString(), QStringLiteral("~2"), QStringLiteral("~3"),
                               QStringLiteral("~4")};
    for (int i = 0; i < store.count(); ++i)
        EXPECT_EQ(store.get_item(i).valores().doy_valores(), expected[i]) << i;

    // clear empties the store before the next reading, since readings add to what the store
    // already holds.
    store.clear();
    store.leo_texto(u"UNT+1'\n");
    EXPECT_EQ(store.count(), 1) << "a final line end adds no empty line";
}

TEST(SegmentStore, KeepsEachSegmentApartFromItsNeighboursWhateverTheirForm)
{
    // Quoted segments are kept in a cleaned form of their own, the others where they were read: a
    // segment must end where it ends, whatever its neighbours are.
    Tsegmentos store;
    // Traced: "LOC+2'X+3'" holds two segments on one line, and the empty line gives an empty
    // segment. "RFF+\"C\"'FTX+4" splits after the quoted segment. The last two "LOC+" lines have
    // no elements, one ended by '\r\n' and one by the end of the input.
    store.leo_texto(u"LOC+1\r\nPCI+\"A+B\"\rLOC+2'X+3'\n\nRFF+\"C\"'FTX+4\nLOC+\r\nLOC+");
    const std::vector<std::pair<QString, QString>> expected = {
        {QStringLiteral("LOC"), QStringLiteral("~1")}, {QStringLiteral("PCI"), QStringLiteral("~A+B")},
        {QStringLiteral("LOC"), QStringLiteral("~2")}, {QStringLiteral("X"), QStringLiteral("~3")},
        {QString(), QString()},                         {QStringLiteral("RFF"), QStringLiteral("~C")},
        {QStringLiteral("FTX"), QStringLiteral("~4")}, {QStringLiteral("LOC"), QString()},
        {QStringLiteral("LOC"), QString()},
    };
    // No segment has the tag NEW, so get_segment appends one at the end; agrego_linea then adds
    // after it.
    store.get_segment(u"NEW");
    ASSERT_EQ(store.count(), int(expected.size()) + 1);
    for (int i = 0; i < int(expected.size()); ++i) {
        EXPECT_EQ(store.get_item(i).SegId(), expected[std::size_t(i)].first) << i;
        EXPECT_EQ(store.get_item(i).valores().doy_valores(), expected[std::size_t(i)].second) << i;
    }
    EXPECT_EQ(store.get_item(store.count() - 1).SegId(), u"NEW");
    store.agrego_linea(u"LOC+5");
    EXPECT_EQ(store.get_item(store.count() - 2).SegId(), u"NEW");
    EXPECT_EQ(store.get_item(store.count() - 1).valores().doy_valores(), QStringLiteral("~5"));
}

TEST(SegmentStore, FindsEverySegmentOfALongInputWhateverTheirSizes)
{
    // Segments are found by where they start, kept in groups: very long and quoted segments at the
    // start, the end and across the edge of a group must not shift any segment.
    struct Case {
        const char* name;
        std::vector<int> longAt;
        std::vector<int> quotedAt;
    };
    const std::vector<Case> cases = {
        {"only short segments", {}, {}},
        {"a long first segment", {0}, {}},
        {"a long last segment of a group", {255}, {}},
        {"a long first segment of a group", {256}, {}},
        {"a quoted segment", {}, {300}},
        {"a long and a quoted segment on either side of a group's edge", {511}, {512}},
    };
    // 700 segments run past two group edges, which the case names place at multiples of 256.
    constexpr int kSegments = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto contains = [](const std::vector<int>& at, int i) { return std::find(at.begin(), at.end(), i) != at.end(); };
        QByteArray input;
        std::vector<QByteArray> values;
        for (int i = 0; i < kSegments; ++i) {
            QByteArray value = QByteArray::number(i);
            if (contains(c.longAt, i))
                value = QByteArray(70000, 'L') + value;
            values.push_back(value);
            // Tags cycle S0 to S9 and each value carries its index, so a segment shifted by one
            // would show in both its tag and its value.
            input += "S" + QByteArray::number(i % 10) + "+" +
                     (contains(c.quotedAt, i) ? "\"" + value + "\"" : value) + "'\n";
        }
        Tsegmentos store;
        store.leo_windows1252(input);
        ASSERT_EQ(store.count(), kSegments);
        for (int i = 0; i < kSegments; ++i) {
            const app::Tsegmento segment = store.get_item(i);
            ASSERT_EQ(segment.SegId().bytes(), "S" + QByteArray::number(i % 10)) << i;
            ASSERT_EQ(segment.valores().valueView(1, 0).bytes(), values[std::size_t(i)]) << i;
        }
    }
}

TEST(SegmentStore, ReadsWindows1252BytesAsTheirDecodedText)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"plain segments", "UNB+UNOC:3'\nLOC+9+ARBUE'\n"},
        {"every line end, empty lines, no final end", "LOC+1\r\n\r\nLOC+2\rLOC+3\nLOC+4\r"},
        {"bytes of the Windows part and Latin-1", "FTX+AAA+++\x80 \x93"
                                                  "A\x94 \xF1\x9F'\nNAD+CN++\xD1"
                                                  "AND\xDA'"},
        {"blanks, quotes, bars and a cut element", "  PCI +1+\"A+B\"| x +ab'cd+e '  \nLOC\"+\"X+1"},
        {"several segments on one line", "LOC+1'LOC+2?'X'LOC+\"3'\"'  RFF"},
        {"a tag alone and a plus alone", "UNT'\nLOC+\n+\n\x7F\x01+\t"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tsegmentos fromText;
        // The reference is leo_texto over support::decodeWindows1252 of the same bytes.
        // leo_windows1252 must match it in count, tags and elements, empty input included.
        fromText.leo_texto(support::decodeWindows1252(c.bytes));
        Tsegmentos fromBytes;
        fromBytes.leo_windows1252(c.bytes);
        ASSERT_EQ(fromBytes.count(), fromText.count());
        for (int i = 0; i < fromText.count(); ++i) {
            EXPECT_EQ(fromBytes.get_item(i).SegId(), fromText.get_item(i).SegId()) << i;
            EXPECT_EQ(fromBytes.get_item(i).valores().doy_valores(), fromText.get_item(i).valores().doy_valores()) << i;
        }
    }
}

// Gives the file tests a temporary directory, used through writeFile and path.
class SegmentFileTest : public testing_support::TempDirTest {};

// Each segment as the reading that maps while it reads hands it out: its tag and its elements.
std::vector<std::pair<QString, QString>> readStreamed(Tsegmentos& store, const QString& file)
{
    std::vector<std::pair<QString, QString>> segments;
    // Collects the tag and doy_valores of each segment the callback receives, in order.
    // leo_archivo must return true, which the tests below take as the streamed reading finishing
    // on its own.
    EXPECT_TRUE(store.leo_archivo(file, [&](const app::Tsegmento& segment) {
        segments.emplace_back(segment.SegId().toString(), segment.valores().doy_valores());
    }));
    return segments;
}

// The streamed segments, and the store they leave, are those of reading the file whole.
void expectStreamedAsWhole(const QString& file)
{
    // The file is read once without a callback as the reference, then streamed into a second
    // store. The handed-out segments and the second store's contents must both match the reference
    // one by one.
    Tsegmentos whole;
    whole.leo_archivo(file);
    Tsegmentos store;
    const auto streamed = readStreamed(store, file);
    ASSERT_EQ(streamed.size(), std::size_t(whole.count()));
    ASSERT_EQ(store.count(), whole.count());
    for (int i = 0; i < whole.count(); ++i) {
        const QString tag = whole.get_item(i).SegId().toString();
        const QString elements = whole.get_item(i).valores().doy_valores();
        ASSERT_EQ(streamed[std::size_t(i)].first, tag) << i;
        ASSERT_EQ(streamed[std::size_t(i)].second, elements) << i;
        ASSERT_EQ(store.get_item(i).SegId().toString(), tag) << i;
        ASSERT_EQ(store.get_item(i).valores().doy_valores(), elements) << i;
    }
}

TEST_F(SegmentFileTest, ReadsAFileInWhicheverEncodingItsMarkSays)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString elements; // of the last segment
    };
    // Without a mark the bytes read as Windows-1252, and a UTF-8 or UTF-16 mark selects that
    // encoding. The UTF-16 bytes are given with an explicit length of 12 so that their zero bytes
    // are kept. The last case quotes characters Windows-1252 lacks, one of them needing a
    // surrogate pair.
    const Case cases[] = {
        {"Windows-1252 without a mark",
         "UNB+X'\r\nNAD+CN++\xD1"
         "A\x80'",
         QString::fromUtf16(u"~CN~~\u00D1A\u20AC")},
        {"UTF-8 after its mark",
         "\xEF\xBB\xBFNAD+CN++\xC3\x91"
         "A'",
         QString::fromUtf16(u"~CN~~\u00D1A")},
        {"UTF-16 after its mark",
         QByteArray("\xFF\xFEL\0O\0C\0+\0"
                    "9\0",
                    12),
         QStringLiteral("~9")},
        {"UTF-8 with characters Windows-1252 lacks, quoted too",
         "\xEF\xBB\xBFRFF+BM:\xD0\x96'\nNAD+CN+\"\xD0\xA8+\xF0\x9F\x98\x80\"+\xC5\x9F'",
         QString::fromUtf16(u"~CN~\u0428+\U0001F600~\u015F")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("in.edi"), c.bytes);
        Tsegmentos store;
        store.leo_archivo(path(QStringLiteral("in.edi")));
        ASSERT_GT(store.count(), 0);
        EXPECT_EQ(store.get_item(store.count() - 1).valores().doy_valores(), c.elements);
        // Each file is also streamed and checked against its whole reading.
        expectStreamedAsWhole(path(QStringLiteral("in.edi")));
    }
}

TEST_F(SegmentFileTest, WhatIsReadAfterAMarkedFileKeepsItsCharacters)
{
    // The marked file makes the store hold CESU-8: later input, however it comes, is held the same way.
    const std::function<void(Tsegmentos&)> readers[] = {
        [](Tsegmentos& store) { store.leo_windows1252("NAD+CN++\xD1\x80'"); },
        [](Tsegmentos& store) { store.leo_texto(QString::fromUtf16(u"NAD+CN++\u00D1\u20AC'")); },
        [this](Tsegmentos& store) {
            writeFile(QStringLiteral("more.edi"), "NAD+CN++\xD1\x80'");
            store.leo_archivo(path(QStringLiteral("more.edi")));
        },
    };
    // Each reader adds a segment after a file with the UTF-8 mark has been read. The new segment
    // must decode to the same text whether it came as Windows-1252 bytes, as text or as an
    // unmarked file.
    for (std::size_t i = 0; i < std::size(readers); ++i) {
        SCOPED_TRACE(i);
        writeFile(QStringLiteral("in.edi"), "\xEF\xBB\xBFRFF+BM:\xD0\x96'");
        Tsegmentos store;
        store.leo_archivo(path(QStringLiteral("in.edi")));
        readers[i](store);
        ASSERT_EQ(store.count(), 2);
        EXPECT_EQ(store.get_item(0).valores().doy_valores(), QString::fromUtf16(u"~BM:\u0416"));
        EXPECT_EQ(store.get_item(1).valores().doy_valores(), QString::fromUtf16(u"~CN~~\u00D1\u20AC"));
    }
}

TEST_F(SegmentFileTest, ReadsALargeFileAsItsWholeText)
{
    // The file is read a megabyte at a time: line ends and long lines must come out the same
    // wherever the pieces meet.
    constexpr qsizetype kPiece = qsizetype(1) << 20;
    const auto filler = [](qsizetype size) {
        QByteArray line = "FTX+AAA+++";
        line.append(QByteArray(size - line.size(), 'x'));
        return line;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Cases are sized against kPiece = 2^20. filler(kPiece - 1) + "\r\n" puts the CR as a piece's
    // last byte and its LF first in the next piece. filler(kPiece - 2) + "\r\r\n" ends the piece
    // with the second CR. The repeated cases spread line ends many pieces apart.
    const Case cases[] = {
        {"a CR LF split between two pieces", filler(kPiece - 1) + "\r\nLOC+1'\r\nLOC+2"},
        {"a CR alone ending a piece", filler(kPiece - 1) + "\rLOC+1'\n"},
        {"a CR LF ending a piece", filler(kPiece - 2) + "\r\nLOC+1'"},
        {"two CRs across a piece's end", filler(kPiece - 2) + "\r\r\nLOC+1'"},
        {"a line longer than a piece", "LOC+0'\n" + filler(3 * kPiece + 5) + "'\nLOC+1'\r"},
        {"many short lines", QByteArray("LOC+9+ARBUE'\r\nRFF+BM:B1'\n").repeated(100000)},
        {"quoted and shared lines across pieces",
         QByteArray("NAD+CN+\"A+B\"+C'FTX+AAA'\r\nLOC+\"9\"'\rGID+1'\n\nEQD+CN+X ").repeated(60000)},
        {"line ends pieces apart, segments sharing the lines between them",
         QByteArray("LOC+9+ARBUE'").repeated(150000) + "\n" + QByteArray("RFF+BM:B1'").repeated(150000) + "\r\nGID+1'"},
        {"nothing at all", QByteArray()},
        {"one line without an end", QByteArray("UNB+X")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("in.edi"), c.bytes);
        Tsegmentos fromFile;
        fromFile.leo_archivo(path(QStringLiteral("in.edi")));
        Tsegmentos whole;
        // None of these inputs has a mark, so the bytes read whole through leo_windows1252 are the
        // reference for the file.
        whole.leo_windows1252(c.bytes);
        ASSERT_EQ(fromFile.count(), whole.count());
        for (int i = 0; i < whole.count(); ++i) {
            ASSERT_EQ(fromFile.get_item(i).SegId(), whole.get_item(i).SegId()) << i;
            ASSERT_EQ(fromFile.get_item(i).valores().doy_valores(), whole.get_item(i).valores().doy_valores()) << i;
        }
        expectStreamedAsWhole(path(QStringLiteral("in.edi")));
    }
}

TEST_F(SegmentFileTest, AStreamedReadingStoppedHalfWayLeavesTheStoreEmpty)
{
    // 400000 lines, far more than the three segments the callback lets through before it raises.
    writeFile(QStringLiteral("in.edi"), QByteArray("LOC+9+ARBUE'\n").repeated(400000));
    Tsegmentos store;
    int handed = 0;
    // Raising from the callback at the third segment aborts the reading: the error reaches the
    // caller and the store keeps none of the segments read so far.
    EXPECT_THROW(store.leo_archivo(path(QStringLiteral("in.edi")),
                                   [&](const app::Tsegmento&) {
                                       if (++handed == 3)
                                           support::raiseError(QStringLiteral("stop"));
                                   }),
                 support::Error);
    EXPECT_EQ(store.count(), 0);
    // The store reads again as new.
    EXPECT_EQ(readStreamed(store, path(QStringLiteral("in.edi"))).size(), 400000u);
}

TEST_F(SegmentFileTest, AStreamedReadingWithoutAThreadReadsOnTheCallersThread)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker stops a child forked from a process with threads";
#endif
    const QByteArray text = QByteArray("UNH+1'\nNAD+CN+\"A+B\"'\nLOC+9+ARBUE'\n").repeated(1000);
    writeFile(QStringLiteral("in.edi"), text);
    const QString file = path(QStringLiteral("in.edi"));
    Tsegmentos whole;
    whole.leo_archivo(file);
    // The lambda returns 0 when all went well. It returns 1 when the streamed reading did not
    // finish on its own, 2 when segments or counts differ from the reference, and 3 when an
    // aborted reading left segments behind.
    const int result = testing_support::resultWithoutThreads([&] {
        Tsegmentos store;
        int handed = 0;
        bool same = true;
        if (!store.leo_archivo(file, [&](const app::Tsegmento& segment) {
                // handed both counts the segments and indexes the reference store, so their order
                // is checked too.
                same = same && segment.valores().doy_valores() == whole.get_item(handed).valores().doy_valores();
                ++handed;
            }))
            return 1;
        if (!same || handed != whole.count() || store.count() != whole.count())
            return 2;
        // Stopped half-way by the caller: nothing of it stays.
        try {
            store.leo_archivo(file, [](const app::Tsegmento&) { support::raiseError(QStringLiteral("stop")); });
        } catch (const support::Error&) {
        }
        return store.count() == 0 ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(SegmentFileTest, AStoreMovedFromIsLeftEmptyAndReadsAgain)
{
    writeFile(QStringLiteral("in.edi"), QByteArray("NAD+CN+\"A+B\"'\nLOC+9+ARBUE'\n").repeated(100));
    // In both modes, moving leaves the source empty and able to read again. The moved store keeps
    // all 100 × 2 = 200 segments, and index 198, the last NAD, still gives "A+B". Moving back
    // empties moved again.
    for (const bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "read whole");
        Tsegmentos store;
        if (streamed)
            readStreamed(store, path(QStringLiteral("in.edi")));
        else
            store.leo_archivo(path(QStringLiteral("in.edi")));
        Tsegmentos moved(std::move(store));
        EXPECT_EQ(store.count(), 0);
        // A quoted segment is kept apart: never in the blocks the other store now owns.
        store.agrego_linea(u"FTX+\"C+D\"'");
        ASSERT_EQ(store.count(), 1);
        EXPECT_EQ(store.get_item(0).valores().doy_valores(), QStringLiteral("~C+D"));
        ASSERT_EQ(moved.count(), 200);
        EXPECT_EQ(moved.get_item(198).valores().doy_valores(), QStringLiteral("~CN~A+B"));
        store = std::move(moved);
        EXPECT_EQ(moved.count(), 0);
        EXPECT_EQ(store.count(), 200);
    }
}

TEST_F(SegmentFileTest, AFileThatGrowsWhileStreamedIsLeftToTheWholeReading)
{
    // Appended to as soon as its first segment arrives, well before the reading thread is through
    // its 12 MB: the segments handed out so far are void, and the store is left empty.
    const QByteArray lines = QByteArray("LOC+9+ARBUE'\n").repeated(1000000);
    writeFile(QStringLiteral("in.edi"), lines);
    QFile more(path(QStringLiteral("in.edi")));
    ASSERT_TRUE(more.open(QIODevice::Append));
    Tsegmentos store;
    int handed = 0;
    // The first handed segment appends one line through the handle opened before the reading
    // started.
    const bool whole = store.leo_archivo(path(QStringLiteral("in.edi")), [&](const app::Tsegmento&) {
        if (++handed == 1) {
            more.write("RFF+BM:B1'\n");
            more.flush();
        }
    });
    // leo_archivo returns false when it left the grown file to a whole reading; reading again then
    // gives the million lines plus the appended one.
    if (whole) {
        // The reading was through before the file grew: exactly what it held.
        EXPECT_EQ(store.count(), 1000000);
    } else {
        EXPECT_EQ(store.count(), 0);
        store.leo_archivo(path(QStringLiteral("in.edi")));
        EXPECT_EQ(store.count(), 1000001);
    }
}

// Makes change run once, as soon as the first piece of a file has been read, while the set lives.
class ChangeAfterFirstPiece {
public:
    explicit ChangeAfterFirstPiece(std::function<void()> change)
    {
        // Installs a hook through app::setPieceReadHookForTests, called after a piece is read with
        // a qsizetype argument that is ignored here; m_changed lets change run only on the first
        // call.
        app::setPieceReadHookForTests([this, change = std::move(change)](qsizetype) {
            if (!m_changed) {
                m_changed = true;
                change();
            }
        });
    }
    // Clearing the hook with an empty function keeps later readings free of it, so this object
    // must not outlive the reading it targets.
    ~ChangeAfterFirstPiece() { app::setPieceReadHookForTests({}); }
    ChangeAfterFirstPiece(const ChangeAfterFirstPiece&) = delete;
    ChangeAfterFirstPiece& operator=(const ChangeAfterFirstPiece&) = delete;

private:
    bool m_changed = false;
};

TEST_F(SegmentFileTest, AFileChangedWhileItIsReadIsAnError)
{
    // Three pieces of lines; each change comes after the first piece and would make what is read
    // part one version of the file, part another.
    const QString file = path(QStringLiteral("in.edi"));
    const QByteArray lines = QByteArray("LOC+9+ARBUE'\n").repeated(250000);
    const QByteArray others = QByteArray("LOC+8+CLVAP'\n").repeated(250000);
    const auto overwrite = [file](const QByteArray& bytes, QIODevice::OpenMode mode) {
        QFile out(file);
        ASSERT_TRUE(out.open(mode));
        ASSERT_EQ(out.write(bytes), bytes.size());
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool streamedGoesWhole; // the streamed reading leaves a grown file to the whole reading
    };
    const Case cases[] = {
        {"overwritten by a smaller file", [&] { overwrite(others.left(5000), QIODevice::WriteOnly | QIODevice::Truncate); }, false},
        {"rewritten in place at its size, with another modification time",
         [&] {
             overwrite(others, QIODevice::ReadWrite); // not cut first
             // UTIME_OMIT leaves the access time alone, and the modification time is set to
             // 1000000000 seconds. With the size unchanged, only the time tells this rewrite
             // apart.
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
         },
         false},
        {"replaced by another file of its size",
         [&] {
             writeFile(QStringLiteral("new.edi"), others);
             // rename puts a new file of the same size in place of the one being read.
             ASSERT_TRUE(::rename(QFile::encodeName(path(QStringLiteral("new.edi"))).constData(),
                                  QFile::encodeName(file).constData()) == 0);
         },
         false},
        {"cut short", [&] { ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), 1500000), 0); }, false},
        {"grown", [&] { overwrite(others.left(13), QIODevice::Append); }, true},
    };
    // Every change except growth must raise exactly this message, naming the file.
    const QString message = QStringLiteral("El archivo \"%1\" cambio mientras se leia").arg(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool streamed : {false, true}) {
            SCOPED_TRACE(streamed ? "streamed" : "read whole");
            writeFile(QStringLiteral("in.edi"), lines);
            Tsegmentos store;
            const ChangeAfterFirstPiece change(c.change);
            try {
                // Read whole, every change must raise. Streamed, only the grown file may end with
                // leo_archivo returning false and no error; returning true would mean segments
                // from two versions of the file were accepted.
                if (!streamed)
                    store.leo_archivo(file);
                else if (!store.leo_archivo(file, [](const app::Tsegmento&) {}))
                    EXPECT_TRUE(c.streamedGoesWhole);
                else
                    ADD_FAILURE() << "read as one version";
                if (!streamed || !c.streamedGoesWhole)
                    ADD_FAILURE() << "no error";
            } catch (const support::Error& error) {
                EXPECT_EQ(error.message(), message);
            }
            // Whatever the outcome, nothing read stays in the store.
            EXPECT_EQ(store.count(), 0);
        }
    }
}

TEST_F(SegmentFileTest, AFileThatCannotBeReadIsAnErrorNamingIt)
{
    // A FIFO nobody writes to and a link to /dev/zero join a missing file. Each must raise, for
    // both the whole and the streamed reading, an error whose message starts with the fixed
    // wording naming the file, and leave the store empty.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.edi"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("zero.edi"))));
    const struct {
        const char* name;
        QString file;
    } cases[] = {
        {"a missing file", path(QStringLiteral("missing.edi"))},
        {"a pipe that nobody writes to", path(QStringLiteral("pipe.edi"))},
        {"a device without an end", path(QStringLiteral("zero.edi"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tsegmentos store;
        try {
            store.leo_archivo(c.file);
            FAIL() << "no error";
        } catch (const support::Error& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("No se puede leer el archivo \"%1\": ").arg(c.file)))
                << error.message().toStdString();
        }
        try {
            store.leo_archivo(c.file, [](const app::Tsegmento&) {});
            FAIL() << "no error";
        } catch (const support::Error& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("No se puede leer el archivo \"%1\": ").arg(c.file)))
                << error.message().toStdString();
        }
        EXPECT_EQ(store.count(), 0);
    }
}

TEST(SegmentStore, FindsTheLastSegmentOfATagOrAppendsOne)
{
    // get_segment returns the last segment with exactly the given tag, here the second LOC,
    // without adding. A tag that differs only in case appends a new empty segment with that tag.
    Tsegmentos store;
    store.leo_texto(u"LOC+1'\nRFF+X'\nLOC+2'");
    EXPECT_EQ(store.get_segment(u"LOC").valores().doy_valor_campo(1, 0), QStringLiteral("2"));
    EXPECT_EQ(store.count(), 3);

    const app::Tsegmento added = store.get_segment(u"loc");
    EXPECT_EQ(store.count(), 4) << "the tag compares with case";
    EXPECT_EQ(added.SegId(), u"loc");
    EXPECT_EQ(added.valores().count(), 0);
}

TEST(SegmentStore, TurnsADecimalCommaIntoAPoint)
{
    struct Case {
        const char* name;
        QString text;
        QString fixed;
        double value;
    };
    const Case cases[] = {
        {"a decimal comma", QStringLiteral("1,5"), QStringLiteral("1.5"), 1.5},
        {"no comma", QStringLiteral("15"), QStringLiteral("15"), 15},
        {"a thousands point with a decimal comma", QStringLiteral("1.234,50"), QStringLiteral("1.234.50"), 1234},
        {"an empty text", QString(), QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // corrijo_decimal turns each comma into a point and keeps points already there, so
        // "1.234,50" becomes "1.234.50"; an empty text reads as 0.
        EXPECT_EQ(app::corrijo_decimal(c.text), c.fixed);
        EXPECT_EQ(app::readDecimalWithComma(c.text), c.value);
    }
}

TEST(SegmentStore, ReadsNumbersFromBytesAsFromTheirText)
{
    // The bytes' own reading takes a short cut for plain numbers: it must give the very same value,
    // sign of zero included, as the reading of the decoded text.
    const char* const texts[] = {"0",     "-0",    "7",       "250",   "0.1",    "1,5",     "-12.75",
                                 "0.0625", "1e3",  "12.5x",   "5.",    ".5",     "+3",      "1.234,50",
                                 "123456789012345", "1234567890123456", "0.30000000000000004", "",
                                 "999999999", "2147483648", "-7x", "00012", "1.2.3"};
    // For each text, the Text overload of readDecimalWithComma must equal the QStringView one,
    // including the sign of zero for "-0". readInteger on the bytes must equal
    // support::readInteger on the decoded text. The list mixes integers, decimals with point or
    // comma, exponents, trailing letters, signs, 15- and 16-digit numbers, an empty text and
    // values around 2^31.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const app::Text bytes = app::Text::view(text, qsizetype(std::strlen(text)));
        // Every text is ASCII, so decoding with fromLatin1 gives the same characters as the bytes.
        const QString decoded = QString::fromLatin1(text);
        const double expected = app::readDecimalWithComma(QStringView(decoded));
        const double read = app::readDecimalWithComma(bytes);
        EXPECT_EQ(read, expected);
        EXPECT_EQ(std::signbit(read), std::signbit(expected));
        EXPECT_EQ(app::readInteger(bytes), support::readInteger(decoded));
    }
}

} // namespace
