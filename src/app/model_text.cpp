#include "app/model_text.h"

#include "support/code_page.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <ostream>
#include <thread>
#include <utility>

#include <sys/mman.h>

namespace app {

namespace {

// Large enough that a model of millions of items takes a few hundred blocks, each of which the
// allocator maps apart and gives straight back to the system.
constexpr std::size_t kBlockSize = std::size_t(1) << 20;
// The records of long texts are few: small blocks for them.
constexpr std::size_t kSideBlockSize = std::size_t(1) << 16;
// Room of a quarter of a block or more is a block of its own.
constexpr std::size_t kOwnBlockFrom = kBlockSize / 4;
// A text that has to move for an append moves as it is while it is shorter than this: set aside
// room only pays for a text that has grown a while, and what moves as it is stays this small.
constexpr std::size_t kRoomFrom = 128;


// Blocks of kBlockSize with their pages already in memory. A conversion fills a block every few
// milliseconds, and the system gives a block's pages one fault at a time as they are first written:
// a thread of its own takes those faults on the next block while the conversion fills this one.
class BlockSupply {
public:
    BlockSupply() = default;
    ~BlockSupply()
    {
        {
            const std::lock_guard<std::mutex> lock(m_guard);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        std::free(m_ready);
    }
    BlockSupply(const BlockSupply&) = delete;
    BlockSupply& operator=(const BlockSupply&) = delete;

    static BlockSupply& instance()
    {
        static BlockSupply supply;
        return supply;
    }

    // A block of kBlockSize from std::malloc, its pages in memory, or nullptr when none is ready
    // (the caller makes one itself); another is made ready meanwhile.
    char* take() noexcept
    {
        const std::lock_guard<std::mutex> lock(m_guard);
        char* block = std::exchange(m_ready, nullptr);
        if (!m_thread.joinable() && !m_failed) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (...) {
                m_failed = true; // no thread to be had: the caller makes its blocks
            }
        }
        m_wanted = true;
        m_wake.notify_all();
        return block;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_guard);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || (m_wanted && !m_ready); });
            if (m_stopping)
                return;
            m_wanted = false;
            lock.unlock();
            auto* block = static_cast<char*>(std::malloc(kBlockSize));
            if (block) {
                // One write per page brings it in; the block's bytes are the arena's to write.
                constexpr std::size_t kPage = 4096;
                for (std::size_t i = 0; i < kBlockSize; i += kPage)
                    static_cast<volatile char*>(block)[i] = 0;
            }
            lock.lock();
            m_ready = block;
        }
    }

    std::mutex m_guard;
    std::condition_variable m_wake;
    std::thread m_thread;
    char* m_ready = nullptr;
    bool m_wanted = false;
    bool m_stopping = false;
    bool m_failed = false;
};


// Gives the whole pages of [from, to) back to the system; they read as zeros if touched again.
void releasePages(char* from, char* to)
{
    constexpr std::uintptr_t kPage = 4096;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(to) & ~(kPage - 1);
    // Worth a call to the system only for a good part of a block.
    if (last > first && last - first >= 16 * kPage)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace

ModelArena::~ModelArena()
{
    for (char* block : m_blocks)
        std::free(block);
}

ModelArena::Use::Use(ModelArena& arena) : m_previous(t_current)
{
    t_current = &arena;
}

ModelArena::Use::~Use()
{
    t_current = m_previous;
}

ModelArena& ModelArena::processArena()
{
    static ModelArena arena;
    return arena;
}

void* ModelArena::allocateRun(std::size_t size, std::size_t align)
{
    return allocateIn(m_runCursor, m_runEnd, size, align);
}

void* ModelArena::allocateSide(std::size_t size, std::size_t align)
{
    return allocateIn(m_sideCursor, m_sideEnd, size, align, kSideBlockSize);
}

void* ModelArena::allocateRoom(std::size_t size)
{
    constexpr std::size_t kAlign = 16;
    if (size < kOwnBlockFrom)
        return allocate(size, kAlign);
    m_blocks.reserve(m_blocks.size() + 1);
    auto* block = static_cast<char*>(std::malloc(size)); // aligned to 16, as malloc's blocks are
    if (!block)
        throw std::bad_alloc();
    m_blocks.push_back(block);
    m_reserved += size;
    return block;
}

void* ModelArena::allocateIn(char*& cursor, char*& end, std::size_t size, std::size_t align, std::size_t blockSize)
{
    auto aligned = [&] {
        const auto at = reinterpret_cast<std::uintptr_t>(cursor);
        return cursor + ((align - at % align) % align);
    };
    if (!cursor || aligned() + size > end) {
        // A large allocation gets as much room again behind it: a text that keeps growing by appends
        // then grows in place and is copied only each time it doubles.
        blockSize = blockSize ? std::max(blockSize, size + align) : std::max(kBlockSize, 2 * size + 16);
        m_blocks.reserve(m_blocks.size() + 1);
        // What the block being left still has is never used: its pages, already in memory when the
        // block came ready, go back to the system.
        if (cursor)
            releasePages(cursor, end);
        char* block = blockSize == kBlockSize ? BlockSupply::instance().take() : nullptr;
        if (!block)
            block = static_cast<char*>(std::malloc(blockSize));
        if (!block)
            throw std::bad_alloc();
        m_blocks.push_back(block);
        m_reserved += blockSize;
        cursor = block;
        end = block + blockSize;
    }
    char* at = aligned();
    cursor = at + size;
    return at;
}

bool ModelArena::extendRun(const char* data, std::size_t size, std::size_t more)
{
    if (data + size != m_runCursor || m_runCursor + more > m_runEnd)
        return false;
    m_runCursor += more;
    return true;
}

QByteArray encodeText(QStringView text, TextEncoding encoding)
{
    return encoding == TextEncoding::Cesu8 ? support::encodeCesu8(text) : support::encodeWindows1252(text);
}

Text::Text(QStringView text) : Text(text, TextEncoding::Windows1252) {}

Text::Text(QStringView text, TextEncoding encoding) : Text(QByteArrayView(encodeText(text, encoding))) {}

Text::Text(QByteArrayView bytes)
{
    if (bytes.size() > qsizetype(std::numeric_limits<std::uint32_t>::max()))
        throw std::bad_alloc();
    auto* copy = static_cast<char*>(ModelArena::current().allocate(std::size_t(bytes.size())));
    if (!bytes.isEmpty())
        std::memcpy(copy, bytes.data(), std::size_t(bytes.size()));
    *this = view(copy, bytes.size());
}

Text::Long* Text::newLong()
{
    // Long texts are few (no field of an interchange is that long). The conversion keeps their
    // records in its own arena; a thread without one (the renderer's) in one store of the process,
    // taken in turn.
    if (ModelArena* arena = ModelArena::inUse())
        return static_cast<Long*>(arena->allocateSide(sizeof(Long), alignof(Long)));
    static std::mutex guard;
    static ModelArena records;
    const std::lock_guard<std::mutex> lock(guard);
    return static_cast<Long*>(records.allocateSide(sizeof(Long), alignof(Long)));
}

Text Text::viewLong(const char* data, qsizetype size)
{
    return viewGrown(data, std::size_t(size), nullptr, nullptr);
}

Text Text::viewGrown(const char* data, std::size_t size, Room* room, const Long* record)
{
    if (!room && size < kLongFrom)
        return Text(data, size);
    const std::uint64_t high = size & ~kLowMask;
    if (!record || record->data != data || record->high != high || record->room != room) {
        Long* made = newLong();
        *made = Long{data, high, room};
        record = made;
    }
    return Text(reinterpret_cast<const char*>(record), kLongFrom + (size & kLowMask));
}

bool Text::contains(char c) const
{
    return !isEmpty() && std::memchr(data(), c, std::size_t(size())) != nullptr;
}

QString Text::toString(TextEncoding encoding) const
{
    return encoding == TextEncoding::Cesu8 ? support::decodeCesu8(bytes()) : support::decodeWindows1252(bytes());
}

Text Text::leftUnits(qsizetype units, TextEncoding encoding) const
{
    const qsizetype end =
        encoding == TextEncoding::Cesu8 ? support::cesu8UnitsEnd(bytes(), units) : std::min(units, size());
    return sliced(0, end);
}

Text& Text::append(const Text& other)
{
    if (other.isEmpty())
        return *this;
    if (isEmpty()) {
        *this = other;
        return *this;
    }
    const std::size_t size = std::size_t(this->size());
    const std::size_t more = std::size_t(other.size());
    const std::size_t total = size + more;
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    const Long* record = isLong() ? longPart() : nullptr;
    Room* room = record ? record->room : nullptr;
    char* at = const_cast<char*>(data());
    ModelArena& arena = ModelArena::current();
    // The bytes behind this text are free to take when no text made from it has taken them: in its
    // room, or as the arena's last allocation (which a text is after its first append, until
    // something else is made).
    if (room && room->arena == &arena && room->used == at + size && more <= std::size_t(room->end - room->used)) {
        room->used += more;
    } else if (arena.extend(at, size, more)) {
        if (room)
            room->used = room->end = at + total;
    } else if (total < kRoomFrom) {
        auto* grown = static_cast<char*>(arena.allocate(total));
        std::memcpy(grown, at, size);
        at = grown;
        room = nullptr;
    } else {
        // A text that has grown a while and must move gets room as large again as itself, so that it
        // moves again only once it has doubled, whatever is made between its appends.
        const std::size_t capacity = 2 * total;
        auto* block = static_cast<char*>(arena.allocateRoom(sizeof(Room) + capacity));
        room = reinterpret_cast<Room*>(block);
        char* grown = block + sizeof(Room);
        std::memcpy(grown, at, size);
        room->used = grown + total;
        room->end = grown + capacity;
        room->arena = &arena;
        at = grown;
    }
    std::memcpy(at + size, other.data(), more);
    *this = viewGrown(at, total, room, record);
    return *this;
}

Text& Text::replace(char before, char after)
{
    if (!contains(before))
        return *this;
    const std::size_t size = std::size_t(this->size());
    const char* from = data();
    auto* copy = static_cast<char*>(ModelArena::current().allocate(size));
    for (std::size_t i = 0; i < size; ++i)
        copy[i] = from[i] == before ? after : from[i];
    *this = view(copy, qsizetype(size));
    return *this;
}

bool operator==(const Text& a, const Text& b)
{
    const qsizetype size = a.size();
    return size == b.size() && (size == 0 || std::memcmp(a.data(), b.data(), std::size_t(size)) == 0);
}

bool operator==(const Text& a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (support::windows1252CodePoint(a.at(i)) != b[i].unicode())
            return false;
    }
    return true;
}

void PrintTo(const Text& text, std::ostream* os)
{
    *os << '"' << text.toString().toStdString() << '"';
}

} // namespace app
