#include "app/model_text.h"

#include "support/code_page.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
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
    auto aligned = [&] {
        const auto at = reinterpret_cast<std::uintptr_t>(m_cursor);
        return m_cursor + ((align - at % align) % align);
    };
    if (!m_cursor || aligned() + size > m_end) {
        // A large allocation gets as much room again behind it: a text that keeps growing by appends
        // then grows in place and is copied only each time it doubles.
        const std::size_t blockSize = std::max(kBlockSize, 2 * size + 16);
        m_blocks.reserve(m_blocks.size() + 1);
        auto* block = static_cast<char*>(std::malloc(blockSize));
        if (!block)
            throw std::bad_alloc();
        m_blocks.push_back(block);
        m_reserved += blockSize;
        m_cursor = block;
        m_end = block + blockSize;
    }
    char* at = aligned();
    m_cursor = at + size;
    return at;
}

bool ModelArena::extend(const char* data, std::size_t size, std::size_t more)
{
    if (data + size != m_cursor || m_cursor + more > m_end)
        return false;
    m_cursor += more;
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
    m_data = copy;
    m_size = std::uint32_t(bytes.size());
}

bool Text::contains(char c) const
{
    return m_size > 0 && std::memchr(m_data, c, m_size) != nullptr;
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
    const std::size_t total = std::size_t(m_size) + std::size_t(other.m_size);
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    ModelArena& arena = ModelArena::current();
    // The text is the arena's last allocation after its first append: the next ones grow it in place.
    if (arena.extend(m_data, m_size, other.m_size)) {
        std::memcpy(const_cast<char*>(m_data) + m_size, other.m_data, other.m_size);
    } else {
        auto* grown = static_cast<char*>(arena.allocate(total));
        std::memcpy(grown, m_data, m_size);
        std::memcpy(grown + m_size, other.m_data, other.m_size);
        m_data = grown;
    }
    m_size = std::uint32_t(total);
    return *this;
}

Text& Text::replace(char before, char after)
{
    if (!contains(before))
        return *this;
    auto* copy = static_cast<char*>(ModelArena::current().allocate(m_size));
    for (std::uint32_t i = 0; i < m_size; ++i)
        copy[i] = m_data[i] == before ? after : m_data[i];
    m_data = copy;
    return *this;
}

bool operator==(const Text& a, const Text& b)
{
    return a.m_size == b.m_size && (a.m_size == 0 || std::memcmp(a.m_data, b.m_data, a.m_size) == 0);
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
