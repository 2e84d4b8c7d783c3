#pragma once

#include "app/model_text.h"
#include "support/text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The input interchange held in memory between reading and mapping: one segment per line (or per
// segment when a line holds several), each with its tag and numbered elements. The store keeps the
// interchange's own Windows-1252 bytes (an interchange with a byte-order mark as CESU-8, see
// encoding()) and, per segment, where it starts in them (it ends where the
// next one starts, before the line end); a segment is split into its elements only when they are
// asked for, so reading costs one pass over the bytes and four bytes per segment. Segments whose
// quotes must go are kept in a cleaned form of their own.
namespace app {

class Tsegmentos;

// One element of a segment: its number (the first element after the tag is 1) and its text.
struct TValorSeg {
    int seg = 0;
    Text Value;
};

// Where a segment's separators, terminators and colons stand among its first 64 bytes, one bit a
// byte. The mapping asks for a few elements and components of every segment: these bits find most
// of them without going over the bytes again.
struct SegmentMarks {
    std::uint64_t separators = 0;
    std::uint64_t stops = 0; // separators and terminators
    std::uint64_t colons = 0;
};

// The elements of one segment, in line order. A cheap view; valid until the store changes.
class TValoresSeg {
public:
    TValoresSeg() = default;

    // Number of elements, empty ones included.
    [[nodiscard]] int count() const;

    // The element at position i, counted from 0; throws std::out_of_range outside 0 to count() - 1.
    [[nodiscard]] TValorSeg get_item(int i) const;

    // Element campo, or its component sector (split at ":", trimmed) when sector is above 0; empty
    // when there is no such element or component, or campo or sector is negative.
    [[nodiscard]] QString doy_valor_campo(int campo, int sector) const
    {
        return valueView(campo, sector).toString(m_encoding);
    }

    // The same as a view of the store's bytes, without copying; valid until the store changes.
    // Inline: the mapping asks for a few elements of every segment, and most are found from the
    // marks alone.
    [[nodiscard]] Text valueView(int campo, int sector) const
    {
        if (campo < 1 || sector < 0 || m_rest == nullptr)
            return {};
        const Span element = markedElement(std::uint32_t(campo - 1));
        if (element.found != kFound)
            return element.found == kMissing ? Text() : unmarkedValue(campo, sector);
        if (sector == 0)
            return trimmedBytes(m_rest, element.begin, element.end);
        // A component is trimmed on its own, so the element need not be: a colon is no blank.
        // Colons are counted from the element's start (at most 63: the marks cover at most 63 bytes
        // of the elements, the tag's separator being one of the 64).
        const std::uint32_t length = element.end - element.begin;
        std::uint64_t colons = m_marks.colons >> element.begin;
        std::uint32_t start = 0;
        if (sector > 1) {
            // The component starts after colon sector - 1: drop the ones before it, take it.
            for (int piece = 2; piece < sector; ++piece)
                colons &= colons - 1;
            const auto colon = std::uint32_t(std::countr_zero(colons));
            if (colon >= length)
                return {};
            start = colon + 1;
            colons &= colons - 1;
        }
        const std::uint32_t stop = std::min(std::uint32_t(std::countr_zero(colons)), length);
        return trimmedBytes(m_rest, element.begin + start, element.begin + stop);
    }

    // Every element's text in order, each preceded by "~"; empty without elements.
    [[nodiscard]] QString doy_valores() const;

private:
    friend class Tsegmento;

    enum Found : std::uint32_t { kFound, kMissing, kUnmarked };
    // Where an element lies in m_rest, from its start to its first terminator or its end, before
    // it is trimmed.
    struct Span {
        std::uint32_t begin;
        std::uint32_t end;
        Found found;
    };

    // Element i (from 0), when the marks tell; an element found lies within them.
    [[nodiscard]] Span markedElement(std::uint32_t i) const
    {
        // The element starts after the i-th separator: drop the first i - 1, take the next.
        std::uint32_t at = 0;
        if (i > 0) {
            std::uint64_t separators = m_marks.separators;
            for (std::uint32_t k = 1; k < i; ++k)
                separators &= separators - 1;
            if (separators == 0)
                return Span{0, 0, m_marked == m_size ? kMissing : kUnmarked};
            at = std::uint32_t(std::countr_zero(separators)) + 1;
        }
        const std::uint64_t stops = m_marks.stops >> at; // at <= m_marked < 64
        if (stops != 0)
            return Span{at, at + std::uint32_t(std::countr_zero(stops)), kFound};
        return m_marked == m_size ? Span{at, m_size, kFound} : Span{0, 0, kUnmarked};
    }

    // The bytes [begin, end) of data without blanks at either end, by the support routines' rule.
    [[nodiscard]] static Text trimmedBytes(const char* data, std::uint32_t begin, std::uint32_t end)
    {
        const QByteArrayView kept = support::trimmedView(QByteArrayView(data + begin, qsizetype(end - begin)));
        return Text::view(kept.data(), kept.size());
    }

    // Element i of any segment, past the marks byte by byte.
    [[nodiscard]] Span rawElement(std::uint32_t i) const;
    // valueView for an element the marks do not tell.
    [[nodiscard]] Text unmarkedValue(int campo, int sector) const;

    // Component sector (from 1) of the element at [begin, end) of m_rest, trimmed, byte by byte.
    [[nodiscard]] Text component(std::uint32_t begin, std::uint32_t end, int sector) const;

    [[nodiscard]] bool isSeparator(char c) const { return c == '|' || (c == '+' && !m_cleaned); }

    const char* m_rest = nullptr; // the segment after the separator that ends its tag; null without elements
    std::uint32_t m_size = 0;
    std::uint32_t m_marked = 0; // the bytes of m_rest that m_marks covers, at most 63
    bool m_cleaned = false;
    TextEncoding m_encoding = TextEncoding::Windows1252; // of the store's bytes
    SegmentMarks m_marks;
};

// One segment: its tag and its elements. A cheap view; valid until the store changes.
class Tsegmento {
public:
    // The tag, trimmed ("LOC"); a line without "+" keeps its terminator ("UNT'").
    [[nodiscard]] Text SegId() const
    {
        return TValoresSeg::trimmedBytes(m_data, 0, m_tagEnd);
    }

    // The segment's elements.
    [[nodiscard]] TValoresSeg valores() const
    {
        TValoresSeg values;
        const std::uint32_t end = m_tagEnd;
        // "LOC+" has no element; a cleaned segment writes a separator only before an element.
        if (end == m_size || (end + 1 == m_size && !m_cleaned))
            return values;
        const std::uint32_t skip = end + 1;
        values.m_rest = m_data + skip;
        values.m_size = m_size - skip;
        values.m_cleaned = m_cleaned;
        values.m_encoding = m_encoding;
        if (skip < m_marked) {
            values.m_marked = m_marked - skip;
            values.m_marks = SegmentMarks{m_marks.separators >> skip, m_marks.stops >> skip, m_marks.colons >> skip};
        }
        return values;
    }

private:
    friend class Tsegmentos;
    // The segment of size bytes at data, in a buffer that ends at high, of a store of encoding.
    Tsegmento(const char* data, std::uint32_t size, bool cleaned, const char* high,
              TextEncoding encoding = TextEncoding::Windows1252);
    // Where the tag's separator stands when it is not among the marks.
    [[nodiscard]] std::uint32_t tagEndAfterMarks() const;

    const char* m_data;
    std::uint32_t m_size;
    std::uint32_t m_tagEnd; // where the tag's separator stands, or m_size without one
    std::uint32_t m_marked; // the bytes m_marks covers, at most 64
    bool m_cleaned;
    TextEncoding m_encoding;
    SegmentMarks m_marks; // found in one pass that also finds the tag's end
};

// Where each segment starts, in about two bytes a segment: the starts of each group of 256
// segments as distances from the group's first, when they all fit in 16 bits (segments of ordinary
// size); a group that does not fit (very long segments, quoted ones) keeps its starts whole.
class SegmentStarts {
public:
    [[nodiscard]] std::size_t size() const { return m_size; }

    // The start of segment i, which must exist.
    [[nodiscard]] std::uint32_t operator[](std::size_t i) const
    {
        const std::size_t group = i >> kGroupBits;
        if (group == m_groups.size())
            return m_pending[i & kGroupMask];
        const Group& at = m_groups[group];
        return at.wide == kNarrow ? at.base + m_near[i] : m_wide[at.wide + (i & kGroupMask)];
    }

    void push_back(std::uint32_t start);
    // Room for about count segments, taken from the system only as it is written.
    void reserve(std::size_t count);
    void clear();

private:
    static constexpr unsigned kGroupBits = 8;
    static constexpr std::size_t kGroupSize = std::size_t(1) << kGroupBits;
    static constexpr std::size_t kGroupMask = kGroupSize - 1;
    static constexpr std::uint32_t kNarrow = 0xFFFFFFFFu;
    struct Group {
        std::uint32_t base; // the first segment's start, for a narrow group
        std::uint32_t wide; // kNarrow, or where the group's starts stand in m_wide
    };

    // Files the full group of m_pending.
    void seal();

    std::vector<std::uint16_t> m_near; // one per segment of the sealed groups
    std::vector<Group> m_groups;
    std::vector<std::uint32_t> m_wide;
    std::array<std::uint32_t, kGroupSize> m_pending{}; // the group being filled
    std::size_t m_size = 0;
};

// The whole input, segments in file order.
class Tsegmentos {
public:
    Tsegmentos() = default;
    Tsegmentos(const Tsegmentos&) = delete;
    Tsegmentos& operator=(const Tsegmentos&) = delete;
    // The store moved from is left empty.
    Tsegmentos(Tsegmentos&& other) noexcept;
    Tsegmentos& operator=(Tsegmentos&& other) noexcept;

    // Number of segments.
    [[nodiscard]] int count() const { return int(m_unindexed ? m_unindexedCount : m_segments.size()); }

    // How the store's bytes, and the texts that view them, hold characters: Windows-1252, or CESU-8
    // once a file with a byte-order mark has been read into the empty store. Whatever is read after
    // is held the same way.
    [[nodiscard]] TextEncoding encoding() const { return m_encoding; }

    // The segment at position i, counted from 0; throws std::out_of_range outside 0 to count() - 1.
    [[nodiscard]] Tsegmento get_item(int i) const;

    // The last segment whose tag equals id exactly; when there is none, a new segment with that tag
    // and no elements is appended and returned.
    Tsegmento get_segment(QStringView id);

    // Empties the store.
    void clear();

    // Reads a whole decoded interchange: every line (ending at CR LF, CR or LF) is read with
    // agrego_linea. In a Windows-1252 store characters that the code page lacks are kept as "?".
    // Raises support::Error when the text is too large to be held.
    void leo_texto(QStringView text);

    // Reads a whole interchange in Windows-1252 as leo_texto(support::decodeWindows1252(bytes))
    // does. Raises support::Error when it is too large to be held.
    void leo_windows1252(QByteArrayView bytes);

    // Reads the whole file at path as leo_texto(support::decodeText(its bytes)) does, straight from
    // the bytes when they are Windows-1252; a file with a byte-order mark read into the empty store
    // makes it a CESU-8 store, converted where the bytes lie. Raises support::Error naming the file
    // when it cannot be read, is too large to be held, or changed while it was read (its identity,
    // size or change times differ from those it was opened with, or it ended short of its size);
    // the store is then unchanged.
    void leo_archivo(const QString& path);

    // Empties the store, reads the file at path as leo_archivo(path) does and hands each segment to
    // each, in order, as soon as its line is whole: the file is read on a thread of its own
    // meanwhile, so that what each does overlaps the reading (when no thread can be had, it is read
    // whole first). The segments are not indexed on the way (get_item indexes them when first
    // asked). False, with the store emptied, when the file grew while it was read: the segments
    // handed out are then void, and leo_archivo(path) reads it whole. Raises support::Error as
    // leo_archivo does, a file that changed in another way while it was read included; an exception
    // from each stops the reading and goes on to the caller. Whatever is raised leaves the store
    // empty.
    bool leo_archivo(const QString& path, const std::function<void(const Tsegmento&)>& each);

    // Reads one line: normally one segment; a line holding several segments gives one segment per
    // terminator that has more text after it on the line. An empty line gives an empty segment.
    void agrego_linea(QStringView line);

private:
    // A segment's start in m_input, with kCleaned for one kept apart, cleaned: already split (the
    // tag, then each element after a "|") and preceded by its length.
    static constexpr std::uint32_t kCleaned = 0x80000000u;
    struct CleanedAt {
        std::uint32_t segment; // its index
        const char* at;        // its length, then its bytes
    };
    // Keeps a cleaned segment as the next segment, in a block that never moves, so that views of
    // it stay valid while more are read; gives where it stands.
    const char* keepCleaned(const char* data, std::size_t size);
    void addCleanedSegment(std::uint32_t start, const char* data, std::size_t size);

    // Reads a whole file's bytes as leo_archivo(path) does.
    void readFileBytes(QByteArray&& bytes, const QString& path);
    // Turns the bytes of a file with a byte-order mark into CESU-8 where they lie, the store's
    // encoding from then on; raises support::Error naming path when the result is too large.
    void convertMarked(QByteArray& bytes, const QString& path);
    // Splits the whole input, held and not indexed, into segments, handing each to each as it is found.
    void handOnUnindexed(const std::function<void(const Tsegmento&)>& each);
    // A segment found without an index, at m_input[start, start + size) with its line end: kept
    // cleaned when it needs it, else counted and viewed where it lies, as get_item will give it.
    struct Found {
        const char* data; // the cleaned segment's place, or the segment's bytes
        std::uint32_t size;
        bool cleaned;
    };
    Found takeUnindexed(qsizetype start, qsizetype size, bool mayBeQuoted);
    // The segment found, whose bytes may be looked at up to high.
    [[nodiscard]] Tsegmento foundSegment(const Found& found, const char* high) const;
    // Reads bytes[from, end) of m_input, line by line.
    void readLines(qsizetype from, qsizetype end);
    void addSegment(qsizetype start, qsizetype size, bool mayBeQuoted);
    // The cleaned form of the segment at m_input[start, start + size), kept.
    const char* addCleaned(qsizetype start, qsizetype size);
    void appendInput(QByteArrayView bytes);
    void appendInput(QByteArray&& bytes);
    // Indexes segments read without an index; every change to the store starts with it.
    void indexAll() const;
    [[nodiscard]] Tsegmento cleanedSegment(const char* at) const;

    QByteArray m_input; // the interchange's bytes, as read
    std::vector<std::unique_ptr<char[]>> m_cleanedBlocks;
    char* m_cleanedFree = nullptr; // room left in the last block
    std::size_t m_cleanedRoom = 0;
    std::size_t m_cleanedSize = 0;      // bytes of cleaned segments kept, lengths included
    std::vector<CleanedAt> m_cleanedAt; // in segment order
    // Segments read by the streaming leo_archivo are counted, not indexed, until get_item asks.
    mutable SegmentStarts m_segments;
    mutable bool m_unindexed = false;
    std::size_t m_unindexedCount = 0;
    TextEncoding m_encoding = TextEncoding::Windows1252;
};

// Makes hook be called after each piece of a file that leo_archivo reads, on the thread that reads
// it, with the bytes read so far; an empty hook ends that. For tests, which change a file while it
// is read.
void setPieceReadHookForTests(std::function<void(qsizetype)> hook);

// The text with every "," turned into "." (a decimal comma into a point).
[[nodiscard]] QString corrijo_decimal(QStringView text);

// The decimal reading of corrijo_decimal(text), without building a new string.
[[nodiscard]] double readDecimalWithComma(QStringView text);
[[nodiscard]] double readDecimalWithComma(const Text& text);

// The integer reading of a text.
[[nodiscard]] std::int32_t readInteger(const Text& text);

} // namespace app
