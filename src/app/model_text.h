#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

namespace app {

// The memory of one conversion's model: texts the conversion makes and the blocks of its item lists
// are carved out of a few large blocks, which are given back all at once when the arena goes. Items
// then need no destructor, and freeing a model of millions of items costs a few calls.
//
// Whatever allocates model memory takes the arena in use on its thread: the innermost Use, or else
// one that lasts as long as the process (for models built outside a conversion, as tests do).
class ModelArena {
public:
    ModelArena() = default;
    ~ModelArena();
    ModelArena(const ModelArena&) = delete;
    ModelArena& operator=(const ModelArena&) = delete;

    // Makes arena the one in use on this thread for the lifetime of the Use.
    class Use {
    public:
        explicit Use(ModelArena& arena);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        ModelArena* m_previous;
    };

    // The arena in use on this thread.
    [[nodiscard]] static ModelArena& current() { return t_current ? *t_current : processArena(); }
    // The innermost Use's arena on this thread, or nullptr.
    [[nodiscard]] static ModelArena* inUse() { return t_current; }

    // size bytes aligned to align (a power of two up to 16); throws std::bad_alloc.
    // Inline: the mapping allocates for most segments, and the usual allocation fits where it stands.
    [[nodiscard]] void* allocate(std::size_t size, std::size_t align = 1)
    {
        return fits(m_cursor, m_end, size, align) ? take(m_cursor, size, align) : allocateIn(m_cursor, m_end, size, align);
    }

    // Grows the allocation of size bytes at data by more bytes when it is the last one made and its
    // block has room, giving true; otherwise changes nothing and gives false.
    bool extend(const char* data, std::size_t size, std::size_t more)
    {
        if (data + size != m_cursor || more > std::size_t(m_end - m_cursor))
            return false;
        m_cursor += more;
        return true;
    }

    // As allocate and extend, for runs of items that grow one at a time (a bill's goods lines): they
    // have a part of the arena of their own, so that the run growing is most often the last one made
    // there and grows in place.
    [[nodiscard]] void* allocateRun(std::size_t size, std::size_t align);
    bool extendRun(const char* data, std::size_t size, std::size_t more);

    // size bytes aligned to align, in a part of the arena of their own, for the small records of
    // long texts: one made after a text's bytes never stops those bytes from growing in place.
    [[nodiscard]] void* allocateSide(std::size_t size, std::size_t align);

    // size bytes aligned to 16, in a block of their own when they are many, so that what a text
    // sets aside to grow into costs what it asks for and no more.
    [[nodiscard]] void* allocateRoom(std::size_t size);

    // Bytes taken from the system so far.
    [[nodiscard]] std::size_t reserved() const { return m_reserved; }

private:
    void* allocateIn(char*& cursor, char*& end, std::size_t size, std::size_t align, std::size_t blockSize = 0);
    [[nodiscard]] static char* aligned(char* cursor, std::size_t align)
    {
        const auto at = reinterpret_cast<std::uintptr_t>(cursor);
        return cursor + ((align - at % align) % align);
    }
    [[nodiscard]] static bool fits(char* cursor, char* end, std::size_t size, std::size_t align)
    {
        if (!cursor)
            return false;
        const char* at = aligned(cursor, align);
        return at <= end && size <= std::size_t(end - at);
    }
    [[nodiscard]] static char* take(char*& cursor, std::size_t size, std::size_t align)
    {
        char* at = aligned(cursor, align);
        cursor = at + size;
        return at;
    }
    // The arena of models built outside a conversion.
    [[nodiscard]] static ModelArena& processArena();

    static inline thread_local ModelArena* t_current = nullptr;

    std::vector<char*> m_blocks;
    char* m_cursor = nullptr;
    char* m_end = nullptr;
    char* m_runCursor = nullptr;
    char* m_runEnd = nullptr;
    char* m_sideCursor = nullptr;
    char* m_sideEnd = nullptr;
    std::size_t m_reserved = 0;
};

// How a model's texts hold their characters: as Windows-1252 bytes, the code page of both the
// interchange and the flat files, so that a field goes from one to the other unchanged; or, for an
// interchange read from a file with a byte-order mark, as CESU-8 (support/code_page.h), which keeps
// every character until the files are written and compares and cuts by UTF-16 units as the
// characters would. The segment store knows which of the two its bytes are, and the model is the same.
enum class TextEncoding : bool { Windows1252, Cesu8 };

// text as bytes in encoding (Windows-1252 with "?" for a character the code page cannot hold).
[[nodiscard]] QByteArray encodeText(QStringView text, TextEncoding encoding);

// A text of the conversion as bytes in one of the TextEncoding forms, which the text itself does not
// record: whoever turns it into characters or cuts it by characters says which. A text is a view: of the
// interchange held by the segment store, or of bytes in the model's arena. It owns nothing, so
// copying and dropping it cost nothing; changing it writes new bytes into the arena in use, never
// into the bytes it viewed.
//
// A text is eight bytes, since the model holds millions of them: the address in the low 48 bits
// (all a user-space address has on the machines we build for) and the size in the high 16. The
// rare text of kLongFrom bytes or more, and one grown by appends into room of its own, keeps its
// address and the high part of its size in a small record, in a part of the arena of its own, and
// points to that; the size's low twelve bits stay beside the address, so that a text growing by
// appends needs a new record only every 4,096 bytes or when its bytes move.
class Text {
public:
    Text() = default;

    // text in Windows-1252 ("?" for a character the code page cannot hold), in the arena in use.
    explicit Text(QStringView text);
    // text in encoding, in the arena in use.
    Text(QStringView text, TextEncoding encoding);
    // A copy of bytes in the arena in use.
    explicit Text(QByteArrayView bytes);

    // A view of size bytes at data, which must outlive the text and every copy of it.
    [[nodiscard]] static Text view(const char* data, qsizetype size)
    {
        return size < qsizetype(kLongFrom) ? Text(data, std::uint64_t(size)) : viewLong(data, size);
    }

    Text& operator=(QStringView text) { return *this = Text(text); }

    [[nodiscard]] bool isEmpty() const { return (m_bits >> kSizeShift) == 0; }
    // True for a text never given any bytes (a view of none counts as given).
    [[nodiscard]] bool isNull() const { return (m_bits & kAddressMask) == 0; }
    [[nodiscard]] qsizetype size() const
    {
        const std::uint64_t size = m_bits >> kSizeShift;
        return size < kLongFrom ? qsizetype(size) : qsizetype(longPart()->high | (size - kLongFrom));
    }
    [[nodiscard]] const char* data() const { return isLong() ? longPart()->data : address(); }
    [[nodiscard]] unsigned char at(qsizetype i) const { return static_cast<unsigned char>(data()[i]); }
    [[nodiscard]] QByteArrayView bytes() const { return QByteArrayView(data(), size()); }
    [[nodiscard]] bool contains(char c) const;

    // A view of part of this text's bytes.
    [[nodiscard]] Text sliced(qsizetype from, qsizetype size) const { return view(data() + from, size); }

    // A view of the first units UTF-16 units of this text in encoding (the whole text when it is shorter).
    [[nodiscard]] Text leftUnits(qsizetype units, TextEncoding encoding) const;

    // The text decoded, for the window and for tables keyed by text.
    [[nodiscard]] QString toString(TextEncoding encoding = TextEncoding::Windows1252) const;

    // Appends other's bytes; appending nothing changes nothing, a null text stays null. Appending
    // again and again to the same text costs time and memory in proportion to the bytes appended,
    // whatever is made in between: it grows in place, and once it has had to move, into room set
    // aside as large again as itself.
    Text& append(const Text& other);

    // Every before turned into after.
    Text& replace(char before, char after);

    void clear() { *this = Text(); }

    friend bool operator==(const Text& a, const Text& b);
    // Equal to the decoded characters of b, unit by unit.
    friend bool operator==(const Text& a, QStringView b);

private:
    static constexpr unsigned kSizeShift = 48;
    static constexpr std::uint64_t kAddressMask = (std::uint64_t(1) << kSizeShift) - 1;
    // Size field values from here on mark a text with a long record; the field then holds the low
    // bits of the size (kLowBits of them) above kLongFrom.
    static constexpr std::uint64_t kLongFrom = 0xF000;
    static constexpr unsigned kLowBits = 12;
    static constexpr std::uint64_t kLowMask = (std::uint64_t(1) << kLowBits) - 1;
    static_assert(kLongFrom + kLowMask == 0xFFFF, "the low bits fill the size field's values from kLongFrom");

    // Room a text set aside to grow into: the bytes from its first up to used are taken, by the
    // text that ends at used and by texts made from it before; the rest is free up to end. Only an
    // append while arena is in use takes from it: a copy changed under another arena writes into
    // that one, whose lifetime is the copy's.
    struct Room {
        char* used;
        char* end;
        const ModelArena* arena;
    };

    // Never changed once made: copies of a text share it.
    struct Long {
        const char* data;
        std::uint64_t high; // the size without its low kLowBits bits
        Room* room;         // the room the bytes lie at the start of, if any
    };

    Text(const char* data, std::uint64_t size)
        : m_bits((reinterpret_cast<std::uintptr_t>(data) & kAddressMask) | (size << kSizeShift))
    {
    }

    [[nodiscard]] const char* address() const { return reinterpret_cast<const char*>(m_bits & kAddressMask); }
    [[nodiscard]] const Long* longPart() const { return reinterpret_cast<const Long*>(address()); }
    [[nodiscard]] bool isLong() const { return (m_bits >> kSizeShift) >= kLongFrom; }
    [[nodiscard]] static Text viewLong(const char* data, qsizetype size);
    // A text of size bytes at data, whose bytes lie at the start of room (or nullptr), with record
    // standing for it when that record still fits (or nullptr).
    [[nodiscard]] static Text viewGrown(const char* data, std::size_t size, Room* room, const Long* record);
    [[nodiscard]] static Long* newLong();

    std::uint64_t m_bits = 0;
};

static_assert(sizeof(void*) == 8 && sizeof(Text) == 8, "a text is an address and a size in eight bytes");

// Lets test failures print a text.
void PrintTo(const Text& text, std::ostream* os);

} // namespace app
