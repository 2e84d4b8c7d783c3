#include "app/segment_store.h"

#include "support/code_page.h"
#include "support/error.h"
#include "support/text.h"
#include "support/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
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
        result.append(valueView(i + 1, 0).toString(m_encoding));
    }
    return result;
}

Tsegmento::Tsegmento(const char* data, std::uint32_t size, bool cleaned, const char* high, TextEncoding encoding)
    : m_data(data), m_size(size), m_marked(std::min<std::uint32_t>(size, 64)), m_cleaned(cleaned), m_encoding(encoding),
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

namespace {

// Splits the line text[start, start + size) into segments, calling segment(start, size,
// mayBeQuoted) for each in order: normally the whole line; a line holding several segments gives one
// per terminator that has more text after it on the line. quoted tells whether the line holds a
// quote; mayBeQuoted is false for a segment of a line without one.
template <typename Segment>
void splitLine(const char* text, qsizetype start, qsizetype size, bool quoted, Segment&& segment)
{
    const char* line = text + start;
    // Interchanges often carry several segments on one line. A terminator outside quotes, not
    // after "?", with more text behind it on the line ends a segment; the terminator that closes
    // the line keeps the plain one-segment reading.
    qsizetype lastText = size - 1;
    while (lastText >= 0 && support::isBlankByte(line[lastText]))
        --lastText;
    if (!quoted && find(line, 0, std::max<qsizetype>(lastText, 0), '\'') < 0) {
        // The usual line: no quotes, and its first terminator ends it.
        segment(start, size, false);
        return;
    }
    qsizetype from = 0;
    bool inside = false;
    for (qsizetype i = 0; i < lastText; ++i) {
        const char c = line[i];
        if (c == '"') {
            inside = !inside;
        } else if (c == '\'' && !inside && (i == from || line[i - 1] != '?')) {
            segment(start + from, i + 1 - from, quoted);
            from = i + 1;
        }
    }
    segment(start + from, size - from, quoted);
}

// Splits text[from, end) into lines ending at LF, CR LF or CR alone, and each line into segments
// with splitLine. An empty line gives an empty segment.
template <typename Segment>
void splitLines(const char* text, qsizetype from, qsizetype end, Segment&& segment)
{
    // CRs and quotes are rare: the next of each is looked for across the text, not line by line.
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
        splitLine(text, start, lineEnd - start, nextQuote >= 0 && nextQuote < lineEnd, segment);
        start = next;
    }
}

// Where a segment that runs from start to end (where the next one starts) ends without the line end
// between them: no segment holds a line end of its own.
template <typename Offset>
Offset withoutLineEnd(const char* bytes, Offset start, Offset end)
{
    while (end > start && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
        --end;
    return end;
}

// Whether the segment at data[0, size) is kept in its cleaned form.
bool needsCleaning(const char* data, qsizetype size, bool mayBeQuoted)
{
    return mayBeQuoted && find(data, 0, size, '"') >= 0;
}

// The file's bytes are read on a thread of their own in pieces of this size, each handed to the
// segment reading as soon as it has arrived.
constexpr qsizetype kReadPiece = qsizetype(1) << 20;

} // namespace

Tsegmento Tsegmentos::cleanedSegment(const char* at) const
{
    std::uint32_t size = 0;
    std::memcpy(&size, at, sizeof size);
    // Rare: read to its own end only.
    return Tsegmento(at + sizeof size, size, true, at + sizeof size + size, m_encoding);
}

Tsegmento Tsegmentos::get_item(int i) const
{
    if (i < 0 || i >= count())
        throw std::out_of_range("Tsegmentos::get_item: no such segment");
    indexAll();
    const std::uint32_t start = m_segments[std::size_t(i)];
    if (start & kCleaned) {
        const auto before = [](const CleanedAt& cleaned, std::uint32_t index) { return cleaned.segment < index; };
        const auto at = std::lower_bound(m_cleanedAt.begin(), m_cleanedAt.end(), std::uint32_t(i), before);
        return cleanedSegment(at->at);
    }
    // A segment ends where the next one starts, or with the input, less the line end between them.
    const std::uint32_t next = std::size_t(i) + 1 < m_segments.size() ? m_segments[std::size_t(i) + 1] & ~kCleaned
                                                                       : std::uint32_t(m_input.size());
    const char* bytes = m_input.constData();
    const std::uint32_t end = withoutLineEnd(bytes, start, next);
    return Tsegmento(bytes + start, end - start, false, bytes + m_input.size(), m_encoding);
}

void Tsegmentos::indexAll() const
{
    if (!m_unindexed)
        return;
    // The same splitting again, now keeping where each segment starts; the cleaned ones are kept
    // already, in the same order. An indexing cut short (no memory) starts again from nothing.
    m_segments.clear();
    m_segments.reserve(m_unindexedCount);
    const char* text = m_input.constData();
    splitLines(text, 0, m_input.size(), [&](qsizetype start, qsizetype size, bool mayBeQuoted) {
        const bool cleaned = needsCleaning(text + start, size, mayBeQuoted);
        m_segments.push_back(std::uint32_t(start) | (cleaned ? kCleaned : 0));
    });
    m_unindexed = false;
}

Tsegmento Tsegmentos::get_segment(QStringView id)
{
    // In CESU-8 equal bytes are equal characters.
    const bool cesu8 = m_encoding == TextEncoding::Cesu8;
    const QByteArray tag = encodeText(id, m_encoding);
    for (int i = count(); i-- > 0;) {
        const Tsegmento segment = get_item(i);
        if (cesu8 ? segment.SegId().bytes() == tag : segment.SegId() == id)
            return segment;
    }
    addCleanedSegment(std::uint32_t(m_input.size()), tag.constData(), std::size_t(tag.size()));
    return get_item(count() - 1);
}

Tsegmentos::Tsegmentos(Tsegmentos&& other) noexcept
{
    *this = std::move(other);
}

Tsegmentos& Tsegmentos::operator=(Tsegmentos&& other) noexcept
{
    if (this != &other) {
        m_input = std::move(other.m_input);
        m_cleanedBlocks = std::move(other.m_cleanedBlocks);
        m_cleanedFree = other.m_cleanedFree;
        m_cleanedRoom = other.m_cleanedRoom;
        m_cleanedSize = other.m_cleanedSize;
        m_cleanedAt = std::move(other.m_cleanedAt);
        m_segments = std::move(other.m_segments);
        m_unindexed = other.m_unindexed;
        m_unindexedCount = other.m_unindexedCount;
        m_encoding = other.m_encoding;
        // The counts and the room left for cleaned segments went with the bytes and blocks: the
        // store moved from is left empty, or it would count segments it no longer has and write
        // into blocks it no longer owns.
        other.clear();
    }
    return *this;
}

void Tsegmentos::clear()
{
    m_input.clear();
    m_cleanedBlocks.clear();
    m_cleanedFree = nullptr;
    m_cleanedRoom = 0;
    m_cleanedSize = 0;
    m_cleanedAt.clear();
    m_segments.clear();
    m_unindexed = false;
    m_unindexedCount = 0;
    m_encoding = TextEncoding::Windows1252;
}

void Tsegmentos::leo_texto(QStringView text)
{
    if (text.size() > kMaxStoreSize)
        tooLarge();
    const qsizetype from = m_input.size();
    appendInput(encodeText(text, m_encoding));
    readLines(from, m_input.size());
}

void Tsegmentos::leo_windows1252(QByteArrayView bytes)
{
    // A store that holds CESU-8 takes the characters, not the bytes.
    if (m_encoding != TextEncoding::Windows1252)
        return leo_texto(support::decodeWindows1252(bytes));
    const qsizetype from = m_input.size();
    appendInput(bytes);
    readLines(from, m_input.size());
}

namespace {

// A file that is no interchange, or too large to be held, is refused before it is read: a pipe or
// a device may keep opening or reading for ever, and offsets are held in 32 bits.
void checkReadable(const QString& path, const QFile& file)
{
    if (const QFileInfo info(path); info.exists() && !info.isFile())
        support::raiseError(QStringLiteral("No se puede leer el archivo \"%1\": no es un archivo").arg(path));
    if (file.size() > kMaxStoreSize)
        support::raiseError(QStringLiteral("Archivo EDI demasiado grande: \"%1\"").arg(path));
}

[[noreturn]] void cannotRead(const QString& path, const QString& reason)
{
    support::raiseError(QStringLiteral("No se puede leer el archivo \"%1\": %2").arg(path, reason));
}

[[noreturn]] void changedWhileRead(const QString& path)
{
    support::raiseError(QStringLiteral("El archivo \"%1\" cambio mientras se leia").arg(path));
}

// What tells one version of a file from another: which file it is, its size, and when its bytes
// and its entry last changed. A file rewritten, cut, grown or replaced while it is read shows
// another, and what was read of it may be part one version, part the next.
struct FileVersion {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;

    explicit FileVersion(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim), changed(info.st_ctim)
    {
    }

    [[nodiscard]] bool operator==(const FileVersion& other) const
    {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return device == other.device && inode == other.inode && size == other.size &&
               same(modified, other.modified) && same(changed, other.changed);
    }
};

// Opens the file at path for reading, after checkReadable, and gives the version opened; its size
// is checked again, since another file may have taken the path's place meanwhile.
FileVersion openForReading(const QString& path, QFile& file)
{
    checkReadable(path, file);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        cannotRead(path, file.errorString());
    struct stat info {};
    if (::fstat(file.handle(), &info) != 0)
        cannotRead(path, qt_error_string(errno));
    if (info.st_size > kMaxStoreSize)
        support::raiseError(QStringLiteral("Archivo EDI demasiado grande: \"%1\"").arg(path));
    return FileVersion(info);
}

// Whether the file at path is still the version that was opened: the whole of what was read is
// then one version of it. A file gone or replaced is not.
bool stillTheVersion(const QString& path, const FileVersion& opened)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && FileVersion(info) == opened;
}

std::function<void(qsizetype)>& pieceReadHook()
{
    static std::function<void(qsizetype)> hook;
    return hook;
}

// Called after each piece of a file is read, with the bytes read so far.
void pieceRead(qsizetype filled)
{
    if (const auto& hook = pieceReadHook())
        hook(filled);
}

} // namespace

void setPieceReadHookForTests(std::function<void(qsizetype)> hook)
{
    pieceReadHook() = std::move(hook);
}

void Tsegmentos::leo_archivo(const QString& path)
{
    QFile file(path);
    const FileVersion opened = openForReading(path, file);

    // The whole file in one buffer, read once: the store keeps these very bytes. A file that has
    // more than its size says (as some system files do) is read to its end; one that changes
    // while it is read is refused.
    QByteArray bytes(std::max<qsizetype>(qsizetype(opened.size), 1), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() >= kMaxStoreSize)
                support::raiseError(QStringLiteral("Archivo EDI demasiado grande: \"%1\"").arg(path));
            bytes.resize(std::min(kMaxStoreSize, bytes.size() * 2));
        }
        const qint64 got = file.read(bytes.data() + filled, std::min(kReadPiece, bytes.size() - filled));
        if (got < 0 || file.error() != QFileDevice::NoError)
            cannotRead(path, file.errorString());
        if (got == 0)
            break;
        filled += qsizetype(got);
        pieceRead(filled);
    }
    if (filled < opened.size || !stillTheVersion(path, opened))
        changedWhileRead(path);
    bytes.truncate(filled);
    readFileBytes(std::move(bytes), path);
}

void Tsegmentos::readFileBytes(QByteArray&& bytes, const QString& path)
{
    const bool marked = support::hasByteOrderMark(bytes);
    if (marked && count() == 0) {
        convertMarked(bytes, path);
    } else if (marked || m_encoding != TextEncoding::Windows1252) {
        // Read into a store that holds its bytes otherwise: decoded, and held as the store holds them.
        leo_texto(support::decodeText(bytes));
        return;
    }
    const qsizetype from = m_input.size();
    appendInput(std::move(bytes));
    readLines(from, m_input.size());
}

void Tsegmentos::convertMarked(QByteArray& bytes, const QString& path)
{
    // Converted where the bytes lie, so that the file is held once: from here on every character is
    // kept, and the texts compare and cut by UTF-16 units, until the files are written.
    if (!support::convertToCesu8(bytes, kMaxStoreSize))
        support::raiseError(QStringLiteral("Archivo EDI demasiado grande: \"%1\"").arg(path));
    m_encoding = TextEncoding::Cesu8;
}

Tsegmentos::Found Tsegmentos::takeUnindexed(qsizetype start, qsizetype size, bool mayBeQuoted)
{
    const char* data = m_input.constData() + start;
    if (needsCleaning(data, size, mayBeQuoted))
        return Found{addCleaned(start, size), 0, true};
    ++m_unindexedCount;
    return Found{data, std::uint32_t(withoutLineEnd(data, qsizetype(0), size)), false};
}

Tsegmento Tsegmentos::foundSegment(const Found& found, const char* high) const
{
    return found.cleaned ? cleanedSegment(found.data) : Tsegmento(found.data, found.size, false, high, m_encoding);
}

void Tsegmentos::handOnUnindexed(const std::function<void(const Tsegmento&)>& each)
{
    // As the streamed reading hands on its segments: counted, not indexed, until get_item asks.
    m_unindexed = true;
    m_unindexedCount = 0;
    const char* const high = m_input.constData() + m_input.size();
    splitLines(m_input.constData(), 0, m_input.size(), [&](qsizetype start, qsizetype size, bool mayBeQuoted) {
        each(foundSegment(takeUnindexed(start, size, mayBeQuoted), high));
    });
}

bool Tsegmentos::leo_archivo(const QString& path, const std::function<void(const Tsegmento&)>& each)
{
    clear();
    QFile file(path);
    const FileVersion opened = openForReading(path, file);

    // The bytes go straight into the buffer the store keeps, which never moves while they arrive:
    // the segments handed out view it.
    const qsizetype size = qsizetype(opened.size);
    m_input = QByteArray(std::max<qsizetype>(size, 1), Qt::Uninitialized);
    m_unindexed = true;
    char* const buffer = m_input.data();

    // The reading thread reads the file piece by piece and splits each piece's whole lines into
    // segments, which it hands over in batches; this thread hands them on to each. Only the
    // reading thread changes the store until it is through.
    struct Batch {
        std::vector<Found> segments;
        // The end of the bytes read and split when the batch was handed over: a segment's bytes
        // may be looked at up to there, never where the reading thread may be writing.
        const char* high = nullptr;
        [[nodiscard]] bool empty() const { return segments.empty(); }
    };
    constexpr std::size_t kBatchSize = 4096;
    // Bounds what is found but not yet handed on. A thread that waits for the other is woken only
    // once there is a good deal to do, not for every batch: each wake-up is a trip through the kernel.
    constexpr std::size_t kBatchesAhead = 8;
    constexpr std::size_t kResumeReadingAt = kBatchesAhead / 2;
    enum class End { Reading, Whole, Grew, Changed, Marked, Failed };
    struct Shared {
        std::mutex mutex;
        std::condition_variable found;   // a batch ready, or the end
        std::condition_variable taken;   // room for another batch, or told to stop
        std::vector<Batch> ready;        // in file order
        std::vector<Batch> spare;        // emptied batches, for reuse
        End end = End::Reading;
        qsizetype filled = 0;
        QString error;
        std::exception_ptr failure;
        bool stop = false;
        bool readerWaits = false; // for room
        bool takerWaits = false;  // for a batch
    } shared;

    const auto read = [&] {
        Batch batch;
        batch.segments.reserve(kBatchSize);
        qsizetype splitEnd = 0; // the end of the bytes being split
        // Hands the batch over, waiting while enough are ahead; false when told to stop.
        const auto handOver = [&] {
            std::unique_lock lock(shared.mutex);
            if (!shared.stop && shared.ready.size() >= kBatchesAhead) {
                shared.readerWaits = true;
                shared.taken.wait(lock, [&] { return shared.stop || shared.ready.size() <= kResumeReadingAt; });
                shared.readerWaits = false;
            }
            if (shared.stop)
                return false;
            batch.high = buffer + splitEnd;
            shared.ready.push_back(std::move(batch));
            if (shared.takerWaits)
                shared.found.notify_one();
            if (shared.spare.empty()) {
                batch = Batch();
                batch.segments.reserve(kBatchSize);
            } else {
                batch = std::move(shared.spare.back());
                shared.spare.pop_back();
            }
            return true;
        };
        bool stopped = false;
        const auto found = [&](qsizetype start, qsizetype segmentSize, bool mayBeQuoted) {
            if (stopped)
                return;
            batch.segments.push_back(takeUnindexed(start, segmentSize, mayBeQuoted));
            if (batch.segments.size() == kBatchSize && !handOver())
                stopped = true;
        };
        const auto finish = [&](End end, const QString& error) {
            const std::lock_guard lock(shared.mutex);
            if (end == End::Whole && !batch.empty()) {
                batch.high = buffer + splitEnd;
                shared.ready.push_back(std::move(batch));
            }
            shared.end = end;
            shared.error = error;
            shared.found.notify_one();
        };
        try {
            qsizetype filled = 0;
            qsizetype split = 0; // bytes whose lines have been split
            qsizetype searched = 0; // bytes looked through for a line end: none after split before it
            bool checkedMark = false;
            while (filled < size && !stopped) {
                {
                    const std::lock_guard lock(shared.mutex);
                    if (shared.stop)
                        return;
                }
                const qint64 got = file.read(buffer + filled, std::min(kReadPiece, size - filled));
                if (got < 0 || file.error() != QFileDevice::NoError)
                    return finish(End::Failed, file.errorString());
                if (got == 0)
                    break; // shrunk while being read
                filled += qsizetype(got);
                pieceRead(filled);
                if (!checkedMark && filled >= 3) {
                    checkedMark = true;
                    if (support::hasByteOrderMark(QByteArrayView(buffer, 3))) {
                        // Text with a byte-order mark is converted whole, up front: read, not split.
                        split = -1;
                    }
                }
                if (split < 0 || !checkedMark)
                    continue;
                // Whole lines only, up to the last line end that has arrived; the rest at the end.
                // Only the bytes new since the last look are searched: a file without line ends
                // would otherwise be searched again from its start at every piece.
                const qsizetype from = std::max(split, searched);
                searched = filled;
                if (const void* lastLf = memrchr(buffer + from, '\n', std::size_t(filled - from))) {
                    const qsizetype end = static_cast<const char*>(lastLf) - buffer + 1;
                    splitEnd = end;
                    splitLines(buffer, split, end, found);
                    split = end;
                }
            }
            if (stopped)
                return;
            if (filled == size) {
                char more = 0;
                const qint64 got = file.read(&more, 1);
                if (got < 0 || file.error() != QFileDevice::NoError)
                    return finish(End::Failed, file.errorString());
                if (got > 0)
                    return finish(End::Grew, QString());
            }
            // Short of its size, or another version by now: what was read may be two versions.
            if (filled < size || !stillTheVersion(path, opened))
                return finish(End::Changed, QString());
            {
                const std::lock_guard lock(shared.mutex);
                shared.filled = filled;
            }
            if (split < 0 || support::hasByteOrderMark(QByteArrayView(buffer, std::min<qsizetype>(filled, 3))))
                return finish(End::Marked, QString());
            splitEnd = filled;
            splitLines(buffer, split, filled, found);
            if (!stopped)
                finish(End::Whole, QString());
        } catch (...) {
            const std::lock_guard lock(shared.mutex);
            shared.failure = std::current_exception();
            shared.end = End::Failed;
            shared.found.notify_one();
        }
    };
    std::thread reader;
    try {
        reader = std::thread(read);
    } catch (const std::system_error&) {
        // No thread to be had: the file is read on this one, below.
    }
    // Whatever ends the handing on below, the thread is told to stop and waited for before the
    // buffer it writes into can go.
    const auto stopReading = [&] {
        if (!reader.joinable())
            return;
        {
            const std::lock_guard lock(shared.mutex);
            shared.stop = true;
        }
        shared.taken.notify_one();
        reader.join();
    };
    struct StopAtExit {
        const decltype(stopReading)& stop;
        ~StopAtExit() { stop(); }
    } stopAtExit{stopReading};

    // A store read whole, its segments handed on one by one.
    const auto handOnWhole = [&] {
        for (int i = 0; i < count(); ++i)
            each(get_item(i));
        return true;
    };
    try {
        if (!reader.joinable()) {
            // Read whole, then handed on: nothing overlaps, but the conversion goes on.
            clear();
            leo_archivo(path);
            return handOnWhole();
        }
        Batch batch;
        for (;;) {
            End end = End::Reading;
            {
                std::unique_lock lock(shared.mutex);
                if (batch.segments.capacity() > 0) {
                    // Handed on: back to the reading thread, to be filled again.
                    batch.segments.clear();
                    shared.spare.push_back(std::move(batch));
                    batch = Batch();
                }
                if (shared.ready.empty() && shared.end == End::Reading) {
                    shared.takerWaits = true;
                    shared.found.wait(lock, [&] { return !shared.ready.empty() || shared.end != End::Reading; });
                    shared.takerWaits = false;
                }
                if (!shared.ready.empty()) {
                    // Taken in file order: the first batch ready.
                    batch = std::move(shared.ready.front());
                    shared.ready.erase(shared.ready.begin());
                    if (shared.readerWaits && shared.ready.size() <= kResumeReadingAt)
                        shared.taken.notify_one();
                } else {
                    end = shared.end;
                }
            }
            if (end == End::Reading) {
                for (const Found& segment : batch.segments)
                    each(foundSegment(segment, batch.high));
                continue;
            }
            stopReading();
            switch (end) {
            case End::Whole:
                // An empty file's buffer holds the one byte that was set aside for it.
                m_input.truncate(shared.filled);
                return true;
            case End::Grew:
                clear();
                return false;
            case End::Changed:
                changedWhileRead(path);
            case End::Marked: {
                // Converted where it was read, and handed on as an unmarked file is: no index.
                m_input.truncate(shared.filled);
                QByteArray bytes = std::exchange(m_input, QByteArray());
                clear();
                convertMarked(bytes, path);
                m_input = std::move(bytes);
                handOnUnindexed(each);
                return true;
            }
            case End::Failed:
            case End::Reading:
                break;
            }
            if (shared.failure)
                std::rethrow_exception(shared.failure);
            cannotRead(path, shared.error);
        }
    } catch (...) {
        // Nothing half read stays: the store is left empty.
        stopReading();
        clear();
        throw;
    }
}

void Tsegmentos::agrego_linea(QStringView line)
{
    const qsizetype from = m_input.size();
    appendInput(encodeText(line, m_encoding));
    splitLine(m_input.constData(), from, m_input.size() - from, line.contains(u'"'),
              [this](qsizetype start, qsizetype size, bool mayBeQuoted) { addSegment(start, size, mayBeQuoted); });
}

void Tsegmentos::appendInput(QByteArray&& bytes)
{
    indexAll();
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
    indexAll();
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
    splitLines(m_input.constData(), from, end,
               [this](qsizetype start, qsizetype size, bool mayBeQuoted) { addSegment(start, size, mayBeQuoted); });
}

void Tsegmentos::addSegment(qsizetype start, qsizetype size, bool mayBeQuoted)
{
    if (needsCleaning(m_input.constData() + start, size, mayBeQuoted)) {
        addCleaned(start, size);
        return;
    }
    m_segments.push_back(std::uint32_t(start));
}

const char* Tsegmentos::addCleaned(qsizetype start, qsizetype size)
{
    const char* const data = m_input.constData() + start;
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
    const std::uint32_t index = std::uint32_t(count());
    const char* at = keepCleaned(base, std::size_t(out - base));
    m_cleanedAt.push_back(CleanedAt{index, at});
    if (m_unindexed)
        ++m_unindexedCount;
    else
        m_segments.push_back(std::uint32_t(start) | kCleaned);
    return at;
}

const char* Tsegmentos::keepCleaned(const char* data, std::size_t size)
{
    const auto length = std::uint32_t(size);
    const std::size_t needed = sizeof length + size;
    if (m_cleanedSize + needed > std::size_t(kMaxStoreSize))
        tooLarge();
    if (needed > m_cleanedRoom) {
        // Quoted segments are rare: blocks of 64 KiB, or one of its own for a longer segment.
        const std::size_t blockSize = std::max<std::size_t>(needed, std::size_t(64) * 1024);
        m_cleanedBlocks.push_back(std::make_unique<char[]>(blockSize));
        m_cleanedFree = m_cleanedBlocks.back().get();
        m_cleanedRoom = blockSize;
    }
    char* const at = m_cleanedFree;
    std::memcpy(at, &length, sizeof length);
    if (size > 0)
        std::memcpy(at + sizeof length, data, size);
    m_cleanedFree += needed;
    m_cleanedRoom -= needed;
    m_cleanedSize += needed;
    return at;
}

void Tsegmentos::addCleanedSegment(std::uint32_t start, const char* data, std::size_t size)
{
    indexAll();
    const std::uint32_t index = std::uint32_t(count());
    m_cleanedAt.push_back(CleanedAt{index, keepCleaned(data, size)});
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
