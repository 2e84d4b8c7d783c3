#include "app/model_text.h"

#include "support/code_page.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <ostream>

namespace app {

namespace {

// Large enough that a model of millions of items takes a few hundred blocks, each of which the
// allocator maps apart and gives straight back to the system.
constexpr std::size_t kBlockSize = std::size_t(1) << 20;

thread_local ModelArena* g_current = nullptr;

// The arena of models built outside a conversion.
ModelArena& processArena()
{
    static ModelArena arena;
    return arena;
}

} // namespace

ModelArena::~ModelArena()
{
    for (char* block : m_blocks)
        std::free(block);
}

ModelArena::Use::Use(ModelArena& arena) : m_previous(g_current)
{
    g_current = &arena;
}

ModelArena::Use::~Use()
{
    g_current = m_previous;
}

ModelArena& ModelArena::current()
{
    return g_current ? *g_current : processArena();
}

void* ModelArena::allocate(std::size_t size, std::size_t align)
{
    return allocateIn(m_cursor, m_end, size, align);
}

void* ModelArena::allocateRun(std::size_t size, std::size_t align)
{
    return allocateIn(m_runCursor, m_runEnd, size, align);
}

void* ModelArena::allocateIn(char*& cursor, char*& end, std::size_t size, std::size_t align)
{
    auto aligned = [&] {
        const auto at = reinterpret_cast<std::uintptr_t>(cursor);
        return cursor + ((align - at % align) % align);
    };
    if (!cursor || aligned() + size > end) {
        // A large allocation gets as much room again behind it: a text that keeps growing by appends
        // then grows in place and is copied only each time it doubles.
        const std::size_t blockSize = std::max(kBlockSize, 2 * size + 16);
        m_blocks.reserve(m_blocks.size() + 1);
        auto* block = static_cast<char*>(std::malloc(blockSize));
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

bool ModelArena::extend(const char* data, std::size_t size, std::size_t more)
{
    if (data + size != m_cursor || m_cursor + more > m_end)
        return false;
    m_cursor += more;
    return true;
}

bool ModelArena::extendRun(const char* data, std::size_t size, std::size_t more)
{
    if (data + size != m_runCursor || m_runCursor + more > m_runEnd)
        return false;
    m_runCursor += more;
    return true;
}

Text::Text(QStringView text) : Text(QByteArrayView(support::encodeWindows1252(text))) {}

Text::Text(QByteArrayView bytes)
{
    if (bytes.size() > qsizetype(std::numeric_limits<std::uint32_t>::max()))
        throw std::bad_alloc();
    auto* copy = static_cast<char*>(ModelArena::current().allocate(std::size_t(bytes.size())));
    if (!bytes.isEmpty())
        std::memcpy(copy, bytes.data(), std::size_t(bytes.size()));
    *this = view(copy, bytes.size());
}

Text Text::viewLong(const char* data, qsizetype size)
{
    // Long texts are few (no field of an interchange is that long). The conversion keeps their
    // records in its own arena; a thread without one (the renderer's) in one store of the process,
    // taken in turn.
    Long* record = nullptr;
    if (g_current) {
        record = static_cast<Long*>(g_current->allocate(sizeof(Long), alignof(Long)));
    } else {
        static std::mutex guard;
        static ModelArena records;
        const std::lock_guard<std::mutex> lock(guard);
        record = static_cast<Long*>(records.allocate(sizeof(Long), alignof(Long)));
    }
    *record = Long{data, std::size_t(size)};
    return Text(reinterpret_cast<const char*>(record), kLongSize);
}

bool Text::contains(char c) const
{
    return !isEmpty() && std::memchr(data(), c, std::size_t(size())) != nullptr;
}

QString Text::toString() const
{
    return support::decodeWindows1252(bytes());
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
    ModelArena& arena = ModelArena::current();
    const char* at = data();
    // The text is the arena's last allocation after its first append: the next ones grow it in place.
    if (arena.extend(at, size, more)) {
        std::memcpy(const_cast<char*>(at) + size, other.data(), more);
    } else {
        auto* grown = static_cast<char*>(arena.allocate(total));
        std::memcpy(grown, at, size);
        std::memcpy(grown + size, other.data(), more);
        at = grown;
    }
    *this = view(at, qsizetype(total));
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
