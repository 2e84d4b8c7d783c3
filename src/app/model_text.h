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

    // Bytes taken from the system so far.
    [[nodiscard]] std::size_t reserved() const { return m_reserved; }

private:
    void* allocateIn(char*& cursor, char*& end, std::size_t size, std::size_t align);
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
    std::size_t m_reserved = 0;
};

// How a model's texts hold their characters: as Windows-1252 bytes, the code page of both the
// interchange and the flat files, so that a field goes from one to the other unchanged; or, for an
// interchange read from a file with a byte-order mark, as CESU-8 (support/code_page.h), which keeps
// every character until the files are written and compares and cuts by UTF-16 units as the
// characters would. The segment store knows which of the two its bytes are, and the model is the same.
enum class TextEncoding : bool { Windows1252, Cesu8 };

// A text of the conversion as bytes in one of the TextEncoding forms, which the text itself does not
// record: whoever turns it into characters or cuts it by characters says which. A text is a view: of the
// interchange held by the segment store, or of bytes in the model's arena. It owns nothing, so
// copying and dropping it cost nothing; changing it writes new bytes into the arena in use, never
// into the bytes it viewed.
//
// A text is eight bytes, since the model holds millions of them: the address in the low 48 bits
// (all a user-space address has on the machines we build for) and the size in the high 16. The
// rare text of 65,535 bytes or more keeps its address and size in a small record of its own, in
// the arena in use, and points to that.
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
        return size < qsizetype(kLongSize) ? Text(data, std::uint64_t(size)) : viewLong(data, size);
    }

    Text& operator=(QStringView text) { return *this = Text(text); }

    [[nodiscard]] bool isEmpty() const { return (m_bits >> kSizeShift) == 0; }
    // True for a text never given any bytes (a view of none counts as given).
    [[nodiscard]] bool isNull() const { return (m_bits & kAddressMask) == 0; }
    [[nodiscard]] qsizetype size() const
    {
        const std::uint64_t size = m_bits >> kSizeShift;
        return size != kLongSize ? qsizetype(size) : qsizetype(longPart()->size);
    }
    [[nodiscard]] const char* data() const
    {
        return (m_bits >> kSizeShift) != kLongSize ? address() : longPart()->data;
    }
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
    // again and again to the same text grows it in place while nothing else is made in between.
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
    // The size field's value for a text whose size lives in its long record.
    static constexpr std::uint64_t kLongSize = 0xFFFF;

    struct Long {
        const char* data;
        std::size_t size;
    };

    Text(const char* data, std::uint64_t size)
        : m_bits((reinterpret_cast<std::uintptr_t>(data) & kAddressMask) | (size << kSizeShift))
    {
    }

    [[nodiscard]] const char* address() const { return reinterpret_cast<const char*>(m_bits & kAddressMask); }
    [[nodiscard]] const Long* longPart() const { return reinterpret_cast<const Long*>(address()); }
    [[nodiscard]] static Text viewLong(const char* data, qsizetype size);

    std::uint64_t m_bits = 0;
};

static_assert(sizeof(void*) == 8 && sizeof(Text) == 8, "a text is an address and a size in eight bytes");

// Lets test failures print a text.
void PrintTo(const Text& text, std::ostream* os);

} // namespace app
