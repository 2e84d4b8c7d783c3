#include "app/segment_store.h"

#include "support/code_page.h"
#include "support/error.h"
#include "support/text_file.h"
#include "support/text.h"

#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace app {

namespace {

template <typename Char>
constexpr bool isBlank(Char c)
{
    return c <= 0x20;
}

// The characters that end a run of plain text within a segment.
template <typename Char>
constexpr bool isSpecial(Char c)
{
    return c == Char('+') || c == Char('"') || c == Char('\'') || c == Char('|');
}

// Where c first occurs in text[from, size), or -1; the library's vectorised searches.
qsizetype find(const char16_t* text, qsizetype from, qsizetype size, char16_t c)
{
    return QStringView(text, size).indexOf(QChar(c), from);
}

qsizetype find(const unsigned char* text, qsizetype from, qsizetype size, unsigned char c)
{
    if (from >= size)
        return -1;
    const void* at = std::memchr(text + from, c, std::size_t(size - from));
    return at ? static_cast<const unsigned char*>(at) - text : -1;
}

// A character as the store keeps it: bytes are Windows-1252.
constexpr char16_t unit(char16_t c)
{
    return c;
}

const std::array<char16_t, 256> kCodePoints = [] {
    std::array<char16_t, 256> points{};
    for (int b = 0; b < 256; ++b)
        points[std::size_t(b)] = support::windows1252CodePoint(static_cast<unsigned char>(b));
    return points;
}();

char16_t unit(unsigned char c)
{
    return kCodePoints[c];
}

// Text that is copied as it is: neither blank nor one of the characters that end a run.
constexpr bool isPlain(char16_t c)
{
    return !isBlank(c) && !isSpecial(c);
}

constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int b = 0; b < 256; ++b)
        plain[std::size_t(b)] = isPlain(char16_t(b));
    return plain;
}();

bool isPlain(unsigned char c)
{
    return kPlainBytes[c];
}

QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin].unicode()))
        ++begin;
    while (end > begin && isBlank(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

// Offsets are held in 32 bits to keep the store small; an input this size is refused whole.
constexpr qsizetype kMaxStoreSize = qsizetype(std::numeric_limits<std::int32_t>::max()) - 16;

[[noreturn]] void tooLarge()
{
    support::raiseError(QStringLiteral("Archivo EDI demasiado grande"));
}

} // namespace

TValorSeg TValoresSeg::get_item(int i) const
{
    if (i < 0 || std::uint32_t(i) >= m_count)
        throw std::out_of_range("TValoresSeg::get_item: no such element");
    return TValorSeg{i + 1, m_store->spanText(m_first + std::uint32_t(i))};
}

QStringView TValoresSeg::valueView(int campo, int sector) const
{
    if (campo < 1 || sector < 0 || std::uint32_t(campo) > m_count)
        return {};
    const QStringView value = m_store->spanText(m_first + std::uint32_t(campo - 1));
    if (sector == 0)
        return value;
    // Quotes and bars never reach a stored element, so a plain cut at ":" is the splitter's rule.
    int piece = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u':')
            continue;
        if (piece == sector)
            return trimmed(value.sliced(start, i - start));
        ++piece;
        start = i + 1;
    }
    return piece == sector ? trimmed(value.sliced(start)) : QStringView();
}

QString TValoresSeg::doy_valores() const
{
    QString result;
    for (std::uint32_t i = 0; i < m_count; ++i) {
        result.append(u'~');
        result.append(m_store->spanText(m_first + i));
    }
    return result;
}

QStringView Tsegmento::SegId() const
{
    return m_store->spanText(m_store->m_segments[m_index]);
}

TValoresSeg Tsegmento::valores() const
{
    return TValoresSeg(m_store, m_store->m_segments[m_index] + 1, m_store->elementCount(m_index));
}

Tsegmentos::CharBuffer::CharBuffer(CharBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{
}

Tsegmentos::CharBuffer& Tsegmentos::CharBuffer::operator=(CharBuffer&& other) noexcept
{
    if (this != &other) {
        std::free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

Tsegmentos::CharBuffer::~CharBuffer()
{
    std::free(m_data);
}

char16_t* Tsegmentos::CharBuffer::room(std::size_t n)
{
    if (m_size + n > m_capacity) {
        // Pages asked for but never written cost no memory, so a generous step is cheap.
        const std::size_t capacity = std::max(m_size + n, m_capacity * 2 + 256);
        auto* grown = static_cast<char16_t*>(std::realloc(m_data, capacity * sizeof(char16_t)));
        if (!grown)
            throw std::bad_alloc();
        m_data = grown;
        m_capacity = capacity;
    }
    return m_data + m_size;
}

void Tsegmentos::CharBuffer::shrink()
{
    if (m_capacity == m_size || m_size == 0)
        return;
    if (auto* shrunk = static_cast<char16_t*>(std::realloc(m_data, m_size * sizeof(char16_t)))) {
        m_data = shrunk;
        m_capacity = m_size;
    }
}

Tsegmento Tsegmentos::get_item(int i) const
{
    if (i < 0 || i >= count())
        throw std::out_of_range("Tsegmentos::get_item: no such segment");
    return Tsegmento(this, std::uint32_t(i));
}

Tsegmento Tsegmentos::get_segment(QStringView id)
{
    for (std::size_t i = m_segments.size(); i-- > 0;) {
        if (spanText(m_segments[i]) == id)
            return Tsegmento(this, std::uint32_t(i));
    }
    if (qsizetype(m_chars.size()) + id.size() > kMaxStoreSize || qsizetype(m_ends.size()) + 1 > kMaxStoreSize)
        tooLarge();
    std::copy(id.utf16(), id.utf16() + id.size(), m_chars.room(std::size_t(id.size())));
    m_chars.resize(m_chars.size() + std::size_t(id.size()));
    m_segments.push_back(std::uint32_t(m_ends.size()));
    m_ends.push_back(std::uint32_t(m_chars.size()));
    return Tsegmento(this, std::uint32_t(m_segments.size() - 1));
}

void Tsegmentos::clear()
{
    m_chars.clear();
    m_ends.clear();
    m_segments.clear();
}

void Tsegmentos::leo_texto(QStringView text)
{
    readAll(text.utf16(), text.size());
}

void Tsegmentos::leo_windows1252(QByteArrayView bytes)
{
    readAll(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void Tsegmentos::leo_archivo(const QString& path)
{
    // A pipe or a device is no interchange: opening one may wait for ever, and reading one may
    // never end.
    if (const QFileInfo info(path); info.exists() && !info.isFile())
        support::raiseError(QStringLiteral("No se puede leer el archivo \"%1\": no es un archivo").arg(path));
    QFile file(path);
    // Offsets are held in 32 bits; refuse before reading rather than after.
    if (file.size() > kMaxStoreSize)
        support::raiseError(QStringLiteral("Archivo EDI demasiado grande: \"%1\"").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        support::raiseError(QStringLiteral("No se puede leer el archivo \"%1\": %2").arg(path, file.errorString()));
    const auto unreadable = [&] {
        support::raiseError(QStringLiteral("No se puede leer el archivo \"%1\": %2").arg(path, file.errorString()));
    };

    // Windows-1252 is read a piece at a time through one small buffer, each piece's whole lines
    // going straight into the store: the input is never held whole beside the store.
    QByteArray buffer(qsizetype(1) << 20, Qt::Uninitialized);
    qsizetype filled = 0;
    bool atEnd = false;
    const auto fill = [&] {
        while (filled < buffer.size() && !atEnd) {
            const qint64 got = file.read(buffer.data() + filled, buffer.size() - filled);
            if (got < 0 || file.error() != QFileDevice::NoError)
                unreadable();
            atEnd = got == 0;
            filled += qsizetype(got);
        }
    };
    fill();
    if (support::hasByteOrderMark(QByteArrayView(buffer.constData(), filled))) {
        buffer.truncate(filled);
        buffer.append(file.readAll());
        if (file.error() != QFileDevice::NoError)
            unreadable();
        leo_texto(support::decodeText(buffer));
        return;
    }

    reserveFor(std::max(qsizetype(file.size()), filled));
    for (;;) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.constData());
        // Up to just after the last line end whose line is known to be over: a CR that ends the
        // piece may be the first half of a CR LF.
        qsizetype cut = filled;
        if (!atEnd) {
            cut = filled;
            while (cut > 0 && bytes[cut - 1] != '\n' && bytes[cut - 1] != '\r')
                --cut;
            if (cut == filled && bytes[cut - 1] == '\r') {
                --cut;
                while (cut > 0 && bytes[cut - 1] != '\n' && bytes[cut - 1] != '\r')
                    --cut;
            }
        }
        if (cut == 0 && !atEnd) {
            // A line longer than the buffer: make room for more of it.
            buffer.resize(buffer.size() * 2);
            fill();
            continue;
        }
        if (qsizetype(m_chars.size()) + cut > kMaxStoreSize)
            tooLarge();
        readLines(bytes, cut);
        if (atEnd)
            break;
        std::memmove(buffer.data(), buffer.constData() + cut, std::size_t(filled - cut));
        filled -= cut;
        fill();
    }
    m_chars.shrink();
}

void Tsegmentos::agrego_linea(QStringView line)
{
    addLine(line.utf16(), line.size());
}

void Tsegmentos::reserveFor(qsizetype size)
{
    // Stored texts are never longer than the input. The field and segment lists get a generous
    // guess: memory reserved but never written costs nothing.
    m_chars.room(std::size_t(size));
    m_ends.reserve(m_ends.size() + std::size_t(size / 4) + 16);
    m_segments.reserve(m_segments.size() + std::size_t(size / 12) + 16);
}

template <typename Char>
void Tsegmentos::readAll(const Char* text, qsizetype size)
{
    if (size > kMaxStoreSize)
        tooLarge();
    reserveFor(size);
    readLines(text, size);
    m_chars.shrink();
}

template <typename Char>
void Tsegmentos::readLines(const Char* text, qsizetype size)
{
    // Lines end at LF, CR LF or CR alone.
    qsizetype start = 0;
    qsizetype nextCr = find(text, 0, size, Char('\r'));
    while (start < size) {
        if (nextCr >= 0 && nextCr < start)
            nextCr = find(text, start, size, Char('\r'));
        qsizetype end = find(text, start, size, Char('\n'));
        if (end < 0)
            end = size;
        qsizetype next = end + 1;
        if (nextCr >= 0 && nextCr < end) {
            next = nextCr + 1 == end ? end + 1 : nextCr + 1;
            end = nextCr;
        }
        addLine(text + start, end - start);
        start = next;
    }
}

template <typename Char>
void Tsegmentos::addLine(const Char* line, qsizetype size)
{
    // Interchanges often carry several segments on one line. A terminator outside quotes, not
    // after "?", with more text behind it on the line ends a segment; the terminator that closes
    // the line keeps the plain one-segment reading.
    qsizetype lastText = size - 1;
    while (lastText >= 0 && isBlank(line[lastText]))
        --lastText;
    // The usual line: no quotes, and its first terminator ends it.
    const qsizetype firstTerminator = find(line, 0, size, Char('\''));
    if ((firstTerminator < 0 || firstTerminator >= lastText) && find(line, 0, size, Char('"')) < 0) {
        appendSegment(line, size);
        return;
    }
    qsizetype start = 0;
    bool inside = false;
    for (qsizetype i = 0; i < lastText; ++i) {
        const Char c = line[i];
        if (c == Char('"')) {
            inside = !inside;
        } else if (c == Char('\'') && !inside && (i == start || line[i - 1] != Char('?'))) {
            appendSegment(line + start, i + 1 - start);
            start = i + 1;
        }
    }
    appendSegment(line + start, size - start);
}

template <typename Char>
void Tsegmentos::appendSegment(const Char* data, qsizetype size)
{
    if (qsizetype(m_chars.size()) + size > kMaxStoreSize || qsizetype(m_ends.size()) + size + 1 > kMaxStoreSize)
        tooLarge();

    // "+" outside quotes and "|" anywhere end a field; quotes switch quoting and are dropped; every
    // field is trimmed; an element (not the tag) ends at its first "'", quoted or not. One pass
    // decodes and copies: blanks before a field's text are skipped, blanks after it cut at its end.
    char16_t* const base = m_chars.room(std::size_t(size));
    const std::size_t baseOffset = m_chars.size();
    m_segments.push_back(std::uint32_t(m_ends.size()));
    char16_t* out = base;
    char16_t* fieldStart = out;
    char16_t* textEnd = out; // just after the last non-blank stored
    bool inTag = true;
    bool inside = false;
    bool cut = false;
    qsizetype restStart = -1;
    auto endField = [&] {
        out = textEnd;
        m_ends.push_back(std::uint32_t(baseOffset + std::size_t(out - base)));
        fieldStart = out;
        cut = false;
    };
    for (qsizetype i = 0; i < size; ++i) {
        const Char c = data[i];
        if (!isSpecial(c)) {
            if (cut)
                continue;
            if (isBlank(c)) {
                if (out != fieldStart)
                    *out++ = unit(c);
                continue;
            }
            // The rest of a run of plain text goes in one tight loop.
            *out++ = unit(c);
            while (i + 1 < size && isPlain(data[i + 1]))
                *out++ = unit(data[++i]);
            textEnd = out;
            continue;
        }
        if (c == Char('"')) {
            inside = !inside;
        } else if (c == Char('|') || (c == Char('+') && !inside)) {
            endField();
            if (inTag) {
                // The elements are split afresh from here, quoting off.
                inTag = false;
                inside = false;
                restStart = i + 1;
            }
        } else if (c == Char('\'') && !inTag) {
            cut = true;
        } else if (!cut) {
            *out++ = unit(c); // a quoted "+", or a "'" in the tag
            textEnd = out;
        }
    }
    // The text after the tag's separator is split only when there is some: "LOC+" has no element.
    if (inTag || restStart < size)
        endField();
    else
        out = fieldStart;
    m_chars.resize(baseOffset + std::size_t(out - base));
}

QString corrijo_decimal(QStringView text)
{
    QString result = text.toString();
    result.replace(u',', u'.');
    return result;
}

double readDecimalWithComma(QStringView text)
{
    if (!text.contains(u','))
        return support::readDecimal(text);
    QVarLengthArray<char16_t, 64> fixed(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        fixed[i] = c == u',' ? u'.' : c;
    }
    return support::readDecimal(QStringView(fixed.data(), fixed.size()));
}

} // namespace app
