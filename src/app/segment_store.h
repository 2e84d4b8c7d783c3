#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// The input interchange held in memory between reading and mapping: one segment per line (or per
// segment when a line holds several), each with its tag and numbered elements. All texts live in
// one character buffer of the store; segments and elements are small views into it, so a large
// interchange costs no heap string per element.
namespace app {

class Tsegmentos;

// One element of a segment: its number (the first element after the tag is 1) and its text.
struct TValorSeg {
    int seg = 0;
    QStringView Value;
};

// The elements of one segment, in line order. A cheap view; valid until the store changes.
class TValoresSeg {
public:
    TValoresSeg() = default;

    // Number of elements, empty ones included.
    [[nodiscard]] int count() const { return int(m_count); }

    // The element at position i, counted from 0; throws std::out_of_range outside 0 to count() - 1.
    [[nodiscard]] TValorSeg get_item(int i) const;

    // Element campo, or its component sector (split at ":", trimmed) when sector is above 0; empty
    // when there is no such element or component, or campo or sector is negative.
    [[nodiscard]] QString doy_valor_campo(int campo, int sector) const { return valueView(campo, sector).toString(); }

    // The same as a view into the store, without copying; valid until the store changes.
    [[nodiscard]] QStringView valueView(int campo, int sector) const;

    // Every element's text in order, each preceded by "~"; empty without elements.
    [[nodiscard]] QString doy_valores() const;

private:
    friend class Tsegmento;
    TValoresSeg(const Tsegmentos* store, std::uint32_t first, std::uint32_t count)
        : m_store(store), m_first(first), m_count(count)
    {
    }

    const Tsegmentos* m_store = nullptr;
    std::uint32_t m_first = 0;
    std::uint32_t m_count = 0;
};

// One segment: its tag and its elements. A cheap view; valid until the store changes.
class Tsegmento {
public:
    // The tag, trimmed ("LOC"); a line without "+" keeps its terminator ("UNT'").
    [[nodiscard]] QStringView SegId() const;

    // The segment's elements.
    [[nodiscard]] TValoresSeg valores() const;

private:
    friend class Tsegmentos;
    Tsegmento(const Tsegmentos* store, std::uint32_t index) : m_store(store), m_index(index) {}

    const Tsegmentos* m_store;
    std::uint32_t m_index;
};

// The whole input, segments in file order.
class Tsegmentos {
public:
    Tsegmentos() = default;
    Tsegmentos(const Tsegmentos&) = delete;
    Tsegmentos& operator=(const Tsegmentos&) = delete;
    Tsegmentos(Tsegmentos&&) noexcept = default;
    Tsegmentos& operator=(Tsegmentos&&) noexcept = default;

    // Number of segments.
    [[nodiscard]] int count() const { return int(m_segments.size()); }

    // The segment at position i, counted from 0; throws std::out_of_range outside 0 to count() - 1.
    [[nodiscard]] Tsegmento get_item(int i) const;

    // The last segment whose tag equals id exactly; when there is none, a new segment with that tag
    // and no elements is appended and returned.
    Tsegmento get_segment(QStringView id);

    // Empties the store.
    void clear();

    // Reads a whole decoded interchange: every line (ending at CR LF, CR or LF) is read with
    // agrego_linea. Raises support::Error when the text is too large to be held.
    void leo_texto(QStringView text);

    // Reads one line: normally one segment; a line holding several segments gives one segment per
    // terminator that has more text after it on the line. An empty line gives an empty segment.
    void agrego_linea(QStringView line);

private:
    friend class Tsegmento;
    friend class TValoresSeg;

    struct Span {
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct Segment {
        std::uint32_t firstSpan; // the tag; the elements follow it
        std::uint32_t elements;
    };

    void appendSegment(QStringView piece);
    [[nodiscard]] QStringView spanText(std::uint32_t span) const
    {
        const Span& s = m_spans[span];
        return QStringView(m_chars.data() + s.offset, qsizetype(s.length));
    }

    std::vector<char16_t> m_chars;
    std::vector<Span> m_spans;
    std::vector<Segment> m_segments;
};

// The text with every "," turned into "." (a decimal comma into a point).
[[nodiscard]] QString corrijo_decimal(QStringView text);

// The decimal reading of corrijo_decimal(text), without building a new string for short texts.
[[nodiscard]] double readDecimalWithComma(QStringView text);

} // namespace app
