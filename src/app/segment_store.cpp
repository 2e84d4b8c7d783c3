#include "app/segment_store.h"

#include "support/code_page.h"
#include "support/error.h"
#include "support/text.h"
#include "support/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace app {

namespace {

// Where c first occurs in text[from, size), or -1.
qsizetype find(const char* text, qsizetype from, qsizetype size, char c)
{
    if (from >= size)
        return -1;
    const void* at = std::memchr(text + from, c, std::size_t(size - from));
    return at ? static_cast<const char*>(at) - text : -1;
}

// Offsets are held in 32 bits to keep the store small; an input this size is refused whole.
constexpr qsizetype kMaxStoreSize = qsizetype(std::numeric_limits<std::int32_t>::max()) - 16;

[[noreturn]] void tooLarge()
{
    support::raiseError(QStringLiteral("Archivo EDI demasiado grande"));
}

// A short text's characters on the stack, decoded, with every "," as "." when asked; numbers are
// read from the characters the window would see. Cold: the usual number is read from its bytes,
// and this frame is best kept out of that path.
template <typename Read>
[[gnu::cold, gnu::noinline]] auto readDecoded(const Text& text, bool commaAsPoint, Read&& read)
{
    QVarLengthArray<char16_t, 64> units(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = support::windows1252CodePoint(text.at(i));
        units[i] = commaAsPoint && c == u',' ? u'.' : c;
    }
    return read(QStringView(units.data(), units.size()));
}

bool isSeparatorByte(char c, bool cleaned)
{
    return c == '|' || (c == '+' && !cleaned);
}

// The marks of the size bytes (at most 64) at data, byte by byte.
SegmentMarks markBytes(const char* data, std::uint32_t size, bool cleaned)
{
    SegmentMarks marks;
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint64_t bit = std::uint64_t(1) << i;
        if (isSeparatorByte(data[i], cleaned))
            marks.separators |= bit;
        else if (data[i] == '\'')
            marks.stops |= bit;
        else if (data[i] == ':')
            marks.colons |= bit;
    }
    marks.stops |= marks.separators;
    return marks;
}

#if defined(__SSE2__)
// The marks of sixteen bytes at piece: bit i of each stands for piece[i].
struct PieceMarks {
    unsigned separators;
    unsigned quotes;
    unsigned colons;
};

PieceMarks markPiece(const char* piece, __m128i plus)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece));
    const __m128i separators = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('|')), _mm_cmpeq_epi8(bytes, plus));
    return PieceMarks{unsigned(_mm_movemask_epi8(separators)),
                      unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\'')))),
                      unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'))))};
}

// What separates besides "|": "+" in a segment as read; in a cleaned one, "|" again.
alignas(16) constexpr char kPlus[2][16] = {
    {'+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+'},
    {'|', '|', '|', '|', '|', '|', '|', '|', '|', '|', '|', '|', '|', '|', '|', '|'},
};

// The marks of the size bytes (at most 64) at data, in a buffer that ends at high, sixteen bytes
// at a time: segments are short, so this is one or two steps. The last piece is read together
// with the bytes after it, which the next segment holds; only near the buffer's end, where those
// bytes are not there, is it read byte by byte. Nothing outside the buffer is read.
SegmentMarks markSegment(const char* data, std::uint32_t size, bool cleaned, const char* high)
{
    if (size == 0)
        return {};
    if (std::size_t(high - data) < ((size + 15) & ~15u))
        return markBytes(data, size, cleaned);
    const __m128i plus = _mm_load_si128(reinterpret_cast<const __m128i*>(kPlus[cleaned ? 1 : 0]));
    SegmentMarks marks;
    std::uint64_t quotes = 0;
    const auto add = [&](std::uint32_t at) {
        const PieceMarks piece = markPiece(data + at, plus);
        marks.separators |= std::uint64_t(piece.separators) << at;
        quotes |= std::uint64_t(piece.quotes) << at;
        marks.colons |= std::uint64_t(piece.colons) << at;
    };
    add(0);
    if (size > 16)
        add(16);
    if (size > 32)
        add(32);
    if (size > 48)
        add(48);
    const std::uint64_t kept = ~std::uint64_t(0) >> (64 - size); // 1 <= size <= 64
    marks.separators &= kept;
    marks.stops = (marks.separators | quotes) & kept;
    marks.colons &= kept;
    return marks;
}
#else
SegmentMarks markSegment(const char* data, std::uint32_t size, bool cleaned, const char*)
{
    return markBytes(data, size, cleaned);
}
#endif

} // namespace

int TValoresSeg::count() const
{
    if (m_rest == nullptr)
        return 0;
    std::uint32_t separators = std::uint32_t(std::popcount(m_marks.separators));
    for (std::uint32_t i = m_marked; i < m_size; ++i)
        separators += isSeparator(m_rest[i]) ? 1 : 0;
    return int(separators + 1);
}

TValoresSeg::Span TValoresSeg::rawElement(std::uint32_t i) const
{
    // The separators the marks hold first, then the bytes after them.
    std::uint64_t separators = m_marks.separators;
    std::uint32_t at = 0;
    std::uint32_t k = 0;
    for (; k < i && separators != 0; ++k) {
        at = std::uint32_t(std::countr_zero(separators)) + 1;
        separators &= separators - 1;
    }
    if (k < i) {
        std::uint32_t pos = m_marked;
        for (; k < i; ++k) {
            while (pos < m_size && !isSeparator(m_rest[pos]))
                ++pos;
            if (pos == m_size)
                return Span{0, 0, kMissing};
            ++pos;
        }
        at = pos;
    }
    const std::uint64_t stops = at < m_marked ? m_marks.stops >> at : 0;
    if (stops != 0)
        return Span{at, at + std::uint32_t(std::countr_zero(stops)), kFound};
    std::uint32_t end = std::max(at, m_marked);
    while (end < m_size && !isSeparator(m_rest[end]) && m_rest[end] != '\'')
        ++end;
    return Span{at, end, kFound};
}

Text TValoresSeg::unmarkedValue(int campo, int sector) const
{
    const Span element = rawElement(std::uint32_t(campo - 1));
    if (element.found == kMissing)
        return {};
    return sector == 0 ? trimmedBytes(m_rest, element.begin, element.end)
                       : component(element.begin, element.end, sector);
}

TValorSeg TValoresSeg::get_item(int i) const
{
    if (i < 0 || i >= count())
        throw std::out_of_range("TValoresSeg::get_item: no such element");
    return TValorSeg{i + 1, valueView(i + 1, 0)};
}

Text TValoresSeg::component(std::uint32_t begin, std::uint32_t end, int sector) const
{
    // Quotes and bars never reach an element, so a plain cut at ":" is the splitter's rule.
    const char* text = m_rest + begin;
    const std::uint32_t size = end - begin;
    int piece = 1;
    std::uint32_t start = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        if (text[i] != ':')
            continue;
        if (piece == sector)
            return trimmedBytes(text, start, i);
        ++piece;
        start = i + 1;
    }
    return piece == sector ? trimmedBytes(text, start, size) : Text();
}

QString TValoresSeg::doy_valores() const
{
    QString result;
    const int elements = count();
    for (int i = 0; i < elements; ++i) {
        result.append(u'~');
        result.append(valueView(i + 1, 0).toString());
    }
    return result;
}

Tsegmento::Tsegmento(const char* data, std::uint32_t size, bool cleaned, const char* high)
    : m_data(data), m_size(size), m_marked(std::min<std::uint32_t>(size, 64)), m_cleaned(cleaned),
      m_marks(markSegment(data, m_marked, cleaned, high))
{
    // The one pass over the first bytes has found the tag's end too, in all but very long tags.
    m_tagEnd = m_marks.separators != 0 ? std::uint32_t(std::countr_zero(m_marks.separators)) : tagEndAfterMarks();
}

std::uint32_t Tsegmento::tagEndAfterMarks() const
{
    for (std::uint32_t i = m_marked; i < m_size; ++i) {
        if (isSeparatorByte(m_data[i], m_cleaned))
            return i;
    }
    return m_size;
}

Tsegmento Tsegmentos::get_item(int i) const
{
    if (i < 0 || i >= count())
        throw std::out_of_range("Tsegmentos::get_item: no such segment");
    const std::uint32_t start = m_segments[std::size_t(i)];
    if (start & kCleaned) {
        const auto before = [](const CleanedAt& cleaned, std::uint32_t index) { return cleaned.segment < index; };
        const auto at = std::lower_bound(m_cleanedAt.begin(), m_cleanedAt.end(), std::uint32_t(i), before);
        std::uint32_t size = 0;
        std::memcpy(&size, m_cleaned.data() + at->offset, sizeof size);
        return Tsegmento(m_cleaned.data() + at->offset + sizeof size, size, true, m_cleaned.data() + m_cleaned.size());
    }
    // A segment ends where the next one starts, or with the input, less the line end between them:
    // no segment holds a line end of its own.
    std::uint32_t end = std::size_t(i) + 1 < m_segments.size() ? m_segments[std::size_t(i) + 1] & ~kCleaned
                                                                : std::uint32_t(m_input.size());
    const char* bytes = m_input.constData();
    while (end > start && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
        --end;
    return Tsegmento(bytes + start, end - start, false, bytes + m_input.size());
}

Tsegmento Tsegmentos::get_segment(QStringView id)
{
    for (int i = count(); i-- > 0;) {
        const Tsegmento segment = get_item(i);
        if (segment.SegId() == id)
            return segment;
    }
    const QByteArray tag = support::encodeWindows1252(id);
    if (qsizetype(m_cleaned.size()) + tag.size() > kMaxStoreSize)
        tooLarge();
    addCleanedSegment(std::uint32_t(m_input.size()), tag.constData(), std::size_t(tag.size()));
    return get_item(count() - 1);
}

void Tsegmentos::clear()
{
    m_input.clear();
    m_cleaned.clear();
    m_cleanedAt.clear();
    m_segments.clear();
}

void Tsegmentos::leo_texto(QStringView text)
{
    if (text.size() > kMaxStoreSize)
        tooLarge();
    const qsizetype from = m_input.size();
    appendInput(QByteArray(support::encodeWindows1252(text)));
    readLines(from, m_input.size());
}

void Tsegmentos::leo_windows1252(QByteArrayView bytes)
{
    const qsizetype from = m_input.size();
    appendInput(bytes);
    readLines(from, m_input.size());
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
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        support::raiseError(QStringLiteral("No se puede leer el archivo \"%1\": %2").arg(path, file.errorString()));

    // The whole file in one buffer, read once: the store keeps these very bytes. A file that grows
    // while it is read is read to its end.
    QByteArray bytes(std::max<qsizetype>(file.size(), 1), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() >= kMaxStoreSize)
                support::raiseError(QStringLiteral("Archivo EDI demasiado grande: \"%1\"").arg(path));
            bytes.resize(std::min(kMaxStoreSize, bytes.size() * 2));
        }
        const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0 || file.error() != QFileDevice::NoError)
            support::raiseError(QStringLiteral("No se puede leer el archivo \"%1\": %2").arg(path, file.errorString()));
        if (got == 0)
            break;
        filled += qsizetype(got);
    }
    bytes.truncate(filled);
    if (support::hasByteOrderMark(bytes)) {
        // Converted once, up front: from here on the text is Windows-1252 like any other input.
        leo_texto(support::decodeText(bytes));
        return;
    }
    const qsizetype from = m_input.size();
    appendInput(std::move(bytes));
    readLines(from, m_input.size());
}

void Tsegmentos::agrego_linea(QStringView line)
{
    const qsizetype from = m_input.size();
    appendInput(support::encodeWindows1252(line));
    addLine(from, m_input.size() - from, line.contains(u'"'));
}

void Tsegmentos::appendInput(QByteArray&& bytes)
{
    // The bytes as read become the store's own, not a copy of them.
    if (m_input.isEmpty() && bytes.size() <= kMaxStoreSize) {
        m_input = std::move(bytes);
        m_segments.reserve(m_segments.size() + std::size_t(m_input.size() / 16) + 16);
        return;
    }
    appendInput(QByteArrayView(bytes));
}

void Tsegmentos::appendInput(QByteArrayView bytes)
{
    if (m_input.size() + bytes.size() > kMaxStoreSize)
        tooLarge();
    if (m_input.isEmpty()) {
        m_input = bytes.toByteArray();
        // A generous guess at the segments: memory reserved but never written costs nothing.
        m_segments.reserve(m_segments.size() + std::size_t(bytes.size() / 16) + 16);
    } else {
        m_input.append(bytes);
    }
}

void Tsegmentos::readLines(qsizetype from, qsizetype end)
{
    // Lines end at LF, CR LF or CR alone. CRs and quotes are rare: the next of each is looked for
    // across the text, not line by line.
    const char* text = m_input.constData();
    qsizetype start = from;
    qsizetype nextCr = find(text, from, end, '\r');
    qsizetype nextQuote = find(text, from, end, '"');
    while (start < end) {
        if (nextCr >= 0 && nextCr < start)
            nextCr = find(text, start, end, '\r');
        if (nextQuote >= 0 && nextQuote < start)
            nextQuote = find(text, start, end, '"');
        qsizetype lineEnd = find(text, start, end, '\n');
        if (lineEnd < 0)
            lineEnd = end;
        qsizetype next = lineEnd + 1;
        if (nextCr >= 0 && nextCr < lineEnd) {
            next = nextCr + 1 == lineEnd ? lineEnd + 1 : nextCr + 1;
            lineEnd = nextCr;
        }
        addLine(start, lineEnd - start, nextQuote >= 0 && nextQuote < lineEnd);
        start = next;
    }
}

void Tsegmentos::addLine(qsizetype start, qsizetype size, bool quoted)
{
    const char* line = m_input.constData() + start;
    // Interchanges often carry several segments on one line. A terminator outside quotes, not
    // after "?", with more text behind it on the line ends a segment; the terminator that closes
    // the line keeps the plain one-segment reading.
    qsizetype lastText = size - 1;
    while (lastText >= 0 && support::isBlankByte(line[lastText]))
        --lastText;
    // The usual line: no quotes, and its first terminator ends it.
    if (!quoted && find(line, 0, std::max<qsizetype>(lastText, 0), '\'') < 0) {
        addSegment(start, size, false);
        return;
    }
    qsizetype from = 0;
    bool inside = false;
    for (qsizetype i = 0; i < lastText; ++i) {
        const char c = line[i];
        if (c == '"') {
            inside = !inside;
        } else if (c == '\'' && !inside && (i == from || line[i - 1] != '?')) {
            addSegment(start + from, i + 1 - from, quoted);
            from = i + 1;
        }
    }
    addSegment(start + from, size - from, quoted);
}

void Tsegmentos::addSegment(qsizetype start, qsizetype size, bool mayBeQuoted)
{
    const char* data = m_input.constData() + start;
    if (mayBeQuoted && find(data, 0, size, '"') >= 0) {
        addCleaned(start, size);
        return;
    }
    m_segments.push_back(std::uint32_t(start));
}

void Tsegmentos::addCleaned(qsizetype start, qsizetype size)
{
    const char* const data = m_input.constData() + start;
    if (qsizetype(m_cleaned.size()) + size + qsizetype(sizeof(std::uint32_t)) > kMaxStoreSize)
        tooLarge();
    // "+" outside quotes and "|" anywhere end a field; quotes switch quoting and are dropped; every
    // field is trimmed; an element (not the tag) ends at its first "'", quoted or not. The fields
    // are written joined by "|", which no field can hold: the cleaned form is never longer.
    // The cleaned form goes first into a scratch buffer, then into place behind its length.
    std::vector<char> scratch(std::size_t(size) + 1);
    char* const base = scratch.data();
    char* out = base;
    char* fieldStart = out;
    char* textEnd = out; // just after the last non-blank written
    bool inTag = true;
    bool inside = false;
    bool cut = false;
    qsizetype restStart = -1;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '"') {
            inside = !inside;
        } else if (c == '|' || (c == '+' && !inside)) {
            out = textEnd;
            *out++ = '|';
            fieldStart = textEnd = out;
            cut = false;
            if (inTag) {
                // The elements are split afresh from here, quoting off.
                inTag = false;
                inside = false;
                restStart = i + 1;
            }
        } else if (c == '\'' && !inTag) {
            cut = true;
        } else if (!cut) {
            if (!support::isBlankByte(c)) {
                *out++ = c;
                textEnd = out;
            } else if (out != fieldStart) {
                *out++ = c;
            }
        }
    }
    // The text after the tag's separator is split only when there is some: "LOC+" has no element.
    out = inTag || restStart < size ? textEnd : fieldStart - 1;
    addCleanedSegment(std::uint32_t(start), base, std::size_t(out - base));
}

void Tsegmentos::addCleanedSegment(std::uint32_t start, const char* data, std::size_t size)
{
    const auto length = std::uint32_t(size);
    const std::size_t offset = m_cleaned.size();
    m_cleaned.resize(offset + sizeof length + size);
    std::memcpy(m_cleaned.data() + offset, &length, sizeof length);
    if (size > 0)
        std::memcpy(m_cleaned.data() + offset + sizeof length, data, size);
    m_cleanedAt.push_back(CleanedAt{std::uint32_t(m_segments.size()), std::uint32_t(offset)});
    m_segments.push_back(start | kCleaned);
}

void SegmentStarts::push_back(std::uint32_t start)
{
    m_pending[m_size & kGroupMask] = start;
    ++m_size;
    if ((m_size & kGroupMask) == 0)
        seal();
}

void SegmentStarts::seal()
{
    const std::uint32_t base = m_pending[0];
    const bool narrow = std::all_of(m_pending.begin(), m_pending.end(), [base](std::uint32_t start) {
        return start >= base && start - base <= 0xFFFFu;
    });
    if (narrow) {
        for (const std::uint32_t start : m_pending)
            m_near.push_back(std::uint16_t(start - base));
        m_groups.push_back(Group{base, kNarrow});
    } else {
        // The group's place in m_near stays, unused, so that a segment's place there is its number.
        m_near.resize(m_near.size() + kGroupSize);
        m_groups.push_back(Group{0, std::uint32_t(m_wide.size())});
        m_wide.insert(m_wide.end(), m_pending.begin(), m_pending.end());
    }
}

void SegmentStarts::reserve(std::size_t count)
{
    m_near.reserve(count);
    m_groups.reserve(count / kGroupSize + 1);
}

void SegmentStarts::clear()
{
    m_near.clear();
    m_groups.clear();
    m_wide.clear();
    m_size = 0;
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

namespace {

// The usual quantity, an optional sign, up to 15 digits and at most one decimal point (or comma),
// read straight from the bytes into value. Such a number is exact as a whole number of digits, and
// so is the power of ten it is divided by: the quotient is the correctly rounded value, the same the
// general reading gives. False for anything else.
bool readPlainDecimal(const Text& text, bool commaAsPoint, double& value)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr int kMaxDigits = 15;
    const char* at = text.data();
    const char* const end = at + text.size();
    bool negative = false;
    if (at < end && (*at == '-' || *at == '+')) {
        negative = *at == '-';
        ++at;
    }
    std::int64_t digits = 0;
    int count = 0;
    const auto readDigits = [&] {
        for (; at < end && static_cast<unsigned char>(*at - '0') < 10; ++at) {
            if (++count > kMaxDigits)
                return false;
            digits = digits * 10 + (*at - '0');
        }
        return true;
    };
    // "5." or ".5" and the like are left to the general reading.
    if (!readDigits() || count == 0)
        return false;
    int decimals = 0;
    if (at < end) {
        if (*at != '.' && !(commaAsPoint && *at == ','))
            return false;
        ++at;
        const int whole = count;
        if (!readDigits() || at != end || count == whole)
            return false;
        decimals = count - whole;
    }
    value = double(digits) / kPowers[decimals];
    if (negative)
        value = -value;
    return true;
}

} // namespace

double readDecimalWithComma(const Text& text)
{
    double value = 0;
    if (readPlainDecimal(text, true, value))
        return value;
    return readDecoded(text, true, [](QStringView units) { return support::readDecimal(units); });
}

std::int32_t readInteger(const Text& text)
{
    // Up to nine digits, the usual case, cannot overflow.
    const char* const data = text.data();
    const qsizetype size = text.size();
    if (size > 0 && size <= 9) {
        std::int32_t value = 0;
        qsizetype i = 0;
        for (; i < size && static_cast<unsigned char>(data[i] - '0') < 10; ++i)
            value = value * 10 + (data[i] - '0');
        if (i == size)
            return value;
    }
    return readDecoded(text, false, [](QStringView units) { return support::readInteger(units); });
}

} // namespace app
