#include "app/segment_store.h"

#include "support/error.h"
#include "support/text.h"

#include <QVarLengthArray>

#include <limits>
#include <stdexcept>

namespace app {

namespace {

constexpr bool isBlank(char16_t c)
{
    return c <= 0x20;
}

// The characters that end a run of plain text within a segment.
constexpr bool isSpecial(char16_t c)
{
    return c == u'+' || c == u'"' || c == u'\'' || c == u'|';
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
    return m_store->spanText(m_store->m_segments[m_index].firstSpan);
}

TValoresSeg Tsegmento::valores() const
{
    const Tsegmentos::Segment& segment = m_store->m_segments[m_index];
    return TValoresSeg(m_store, segment.firstSpan + 1, segment.elements);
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
        if (spanText(m_segments[i].firstSpan) == id)
            return Tsegmento(this, std::uint32_t(i));
    }
    if (qsizetype(m_chars.size()) + id.size() > kMaxStoreSize || qsizetype(m_spans.size()) + 1 > kMaxStoreSize)
        tooLarge();
    const auto offset = std::uint32_t(m_chars.size());
    m_chars.insert(m_chars.end(), id.utf16(), id.utf16() + id.size());
    m_segments.push_back(Segment{std::uint32_t(m_spans.size()), 0});
    m_spans.push_back(Span{offset, std::uint32_t(id.size())});
    return Tsegmento(this, std::uint32_t(m_segments.size() - 1));
}

void Tsegmentos::clear()
{
    m_chars.clear();
    m_spans.clear();
    m_segments.clear();
}

void Tsegmentos::leo_texto(QStringView text)
{
    if (text.size() > kMaxStoreSize)
        tooLarge();
    const qsizetype size = text.size();
    // Stored texts are never longer than the input. The span and segment lists get a generous
    // guess: memory reserved but never written costs nothing.
    m_chars.reserve(m_chars.size() + std::size_t(size));
    m_spans.reserve(m_spans.size() + std::size_t(size / 4) + 16);
    m_segments.reserve(m_segments.size() + std::size_t(size / 24) + 16);
    // Lines end at LF, CR LF or CR alone; the searches for LF and CR are the library's vectorised ones.
    qsizetype start = 0;
    qsizetype nextCr = text.indexOf(u'\r');
    while (start < size) {
        if (nextCr >= 0 && nextCr < start)
            nextCr = text.indexOf(u'\r', start);
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = size;
        qsizetype next = end + 1;
        if (nextCr >= 0 && nextCr < end) {
            next = nextCr + 1 == end ? end + 1 : nextCr + 1;
            end = nextCr;
        }
        agrego_linea(text.sliced(start, end - start));
        start = next;
    }
}

void Tsegmentos::agrego_linea(QStringView line)
{
    // Interchanges often carry several segments on one line. A terminator outside quotes, not
    // after "?", with more text behind it on the line ends a segment; the terminator that closes
    // the line keeps the plain one-segment reading.
    qsizetype lastText = line.size() - 1;
    while (lastText >= 0 && isBlank(line[lastText].unicode()))
        --lastText;
    // The usual line: no quotes, and its first terminator ends it.
    const qsizetype firstTerminator = line.indexOf(u'\'');
    if ((firstTerminator < 0 || firstTerminator >= lastText) && !line.contains(u'"')) {
        appendSegment(line);
        return;
    }
    qsizetype start = 0;
    bool inside = false;
    for (qsizetype i = 0; i < lastText; ++i) {
        const char16_t c = line[i].unicode();
        if (c == u'"') {
            inside = !inside;
        } else if (c == u'\'' && !inside && (i == start || line[i - 1] != u'?')) {
            appendSegment(line.sliced(start, i + 1 - start));
            start = i + 1;
        }
    }
    appendSegment(line.sliced(start));
}

void Tsegmentos::appendSegment(QStringView piece)
{
    const qsizetype size = piece.size();
    if (qsizetype(m_chars.size()) + size > kMaxStoreSize || qsizetype(m_spans.size()) + size + 1 > kMaxStoreSize)
        tooLarge();

    // "+" outside quotes and "|" anywhere end a field; quotes switch quoting and are dropped; every
    // field is trimmed; an element (not the tag) ends at its first "'", quoted or not. The text
    // between those characters is copied as a run.
    const char16_t* data = piece.utf16();
    Segment segment{std::uint32_t(m_spans.size()), 0};
    std::size_t fieldStart = m_chars.size();
    std::size_t textEnd = fieldStart; // just after the last non-blank stored
    bool inTag = true;
    bool inside = false;
    bool cut = false;
    qsizetype restStart = -1;
    auto copyRun = [&](qsizetype from, qsizetype to) {
        if (m_chars.size() == fieldStart) {
            while (from < to && isBlank(data[from]))
                ++from;
        }
        qsizetype last = to;
        while (last > from && isBlank(data[last - 1]))
            --last;
        if (last == from) {
            m_chars.insert(m_chars.end(), data + from, data + to);
            return;
        }
        m_chars.insert(m_chars.end(), data + from, data + to);
        textEnd = m_chars.size() - std::size_t(to - last);
    };
    auto endField = [&] {
        m_chars.resize(textEnd);
        m_spans.push_back(Span{std::uint32_t(fieldStart), std::uint32_t(textEnd - fieldStart)});
        if (!inTag)
            ++segment.elements;
        fieldStart = m_chars.size();
        textEnd = fieldStart;
        cut = false;
    };
    qsizetype i = 0;
    while (i < size) {
        qsizetype j = i;
        while (j < size && !isSpecial(data[j]))
            ++j;
        if (!cut && j > i)
            copyRun(i, j);
        if (j == size)
            break;
        const char16_t c = data[j];
        i = j + 1;
        if (c == u'"') {
            inside = !inside;
        } else if (c == u'|' || (c == u'+' && !inside)) {
            endField();
            if (inTag) {
                // The elements are split afresh from here, quoting off.
                inTag = false;
                inside = false;
                restStart = i;
            }
        } else if (c == u'\'' && !inTag) {
            cut = true;
        } else if (!cut) {
            copyRun(j, i); // a quoted "+", or a "'" in the tag
        }
    }
    // The text after the tag's separator is split only when there is some: "LOC+" has no element.
    if (inTag || restStart < size)
        endField();
    else
        m_chars.resize(fieldStart);
    m_segments.push_back(segment);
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
