#pragma once

#include <QByteArrayView>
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

    // Reads a whole interchange in Windows-1252 as leo_texto(support::decodeWindows1252(bytes))
    // does, without the decoded copy. Raises support::Error when it is too large to be held.
    void leo_windows1252(QByteArrayView bytes);

    // Reads the whole file at path as leo_texto(support::decodeText(its bytes)) does, straight from
    // the bytes when they are Windows-1252. Raises support::Error naming the file when it cannot be
    // read or is too large to be held; the store may then hold part of it.
    void leo_archivo(const QString& path);

    // Reads one line: normally one segment; a line holding several segments gives one segment per
    // terminator that has more text after it on the line. An empty line gives an empty segment.
    void agrego_linea(QStringView line);

private:
    friend class Tsegmento;
    friend class TValoresSeg;

    // The stored texts, one after another: a field's text starts where the one before it ends.
    class CharBuffer {
    public:
        CharBuffer() = default;
        CharBuffer(const CharBuffer&) = delete;
        CharBuffer& operator=(const CharBuffer&) = delete;
        CharBuffer(CharBuffer&& other) noexcept;
        CharBuffer& operator=(CharBuffer&& other) noexcept;
        ~CharBuffer();

        // Room for n more code units after size(), moving the texts when it must grow.
        char16_t* room(std::size_t n);
        // Gives back all room not used.
        void shrink();
        [[nodiscard]] const char16_t* data() const { return m_data; }
        [[nodiscard]] std::size_t size() const { return m_size; }
        void resize(std::size_t size) { m_size = size; } // only within the room asked for
        void clear() { m_size = 0; }

    private:
        char16_t* m_data = nullptr;
        std::size_t m_size = 0;
        std::size_t m_capacity = 0;
    };

    void reserveFor(qsizetype size);
    template <typename Char>
    void readAll(const Char* text, qsizetype size);
    template <typename Char>
    void readLines(const Char* text, qsizetype size);
    template <typename Char>
    void addLine(const Char* line, qsizetype size);
    template <typename Char>
    void appendSegment(const Char* piece, qsizetype size);

    [[nodiscard]] QStringView spanText(std::uint32_t span) const
    {
        const std::uint32_t begin = span == 0 ? 0 : m_ends[span - 1];
        return QStringView(m_chars.data() + begin, qsizetype(m_ends[span] - begin));
    }
    // The number of elements of segment index.
    [[nodiscard]] std::uint32_t elementCount(std::size_t index) const
    {
        const std::size_t next = index + 1 < m_segments.size() ? m_segments[index + 1] : m_ends.size();
        return std::uint32_t(next - m_segments[index] - 1);
    }

    CharBuffer m_chars;
    std::vector<std::uint32_t> m_ends;     // per field, where its text ends in m_chars
    std::vector<std::uint32_t> m_segments; // per segment, its first field: the tag; the elements follow it
};

// The text with every "," turned into "." (a decimal comma into a point).
[[nodiscard]] QString corrijo_decimal(QStringView text);

// The decimal reading of corrijo_decimal(text), without building a new string for short texts.
[[nodiscard]] double readDecimalWithComma(QStringView text);

} // namespace app
