#include "support/code_page.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace support {

namespace {

// Code points of the bytes 0x80 to 0x9F; the rest of the page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte of every code unit below 0x100, so the common characters cost one look-up.
constexpr std::array<char, 256> kLowBytes = [] {
    std::array<char, 256> bytes{};
    for (int c = 0; c < 256; ++c)
        bytes[std::size_t(c)] = c >= 0x80 && c < 0xA0 ? '?' : char(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] < 0x100)
            bytes[kHighControls[i]] = char(0x80 + i);
    }
    return bytes;
}();

char toByte(char16_t c)
{
    if (c < 0x100)
        return kLowBytes[c];
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

char16_t windows1252CodePoint(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t(byte);
}

char16_t* decodeWindows1252To(QByteArrayView bytes, char16_t* out)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = in[i];
        out[i] = b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b);
    }
    return out + size;
}

QString decodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    decodeWindows1252To(bytes, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

char* encodeWindows1252To(QStringView text, char* out)
{
    const char16_t* in = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        // Runs of ASCII, the usual text, are narrowed a block at a time.
        constexpr qsizetype kBlock = 16;
        if (i + kBlock <= size) {
            char16_t any = 0;
            for (qsizetype k = 0; k < kBlock; ++k)
                any |= in[i + k];
            if (any < 0x80) {
                for (qsizetype k = 0; k < kBlock; ++k)
                    out[k] = char(in[i + k]);
                out += kBlock;
                i += kBlock;
                continue;
            }
        }
        const char16_t c = in[i];
        if (c < 0x80) {
            *out++ = char(c);
            ++i;
            continue;
        }
        // A surrogate pair is one character, so it becomes one "?", not two.
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1]))
            ++i;
        *out++ = toByte(c);
        ++i;
    }
    return out;
}

QByteArray encodeWindows1252(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* end = encodeWindows1252To(text, bytes.data());
    bytes.truncate(end - bytes.data());
    return bytes;
}

namespace {

// The unit of the sequence of size bytes at in, or U+FFFD when those bytes are no whole sequence.
char16_t cesu8Unit(const unsigned char* in, qsizetype size)
{
    if (size == 1)
        return in[0] < 0x80 ? char16_t(in[0]) : char16_t(0xFFFD);
    if ((in[1] & 0xC0) != 0x80 || (size == 3 && (in[2] & 0xC0) != 0x80))
        return 0xFFFD;
    return size == 2 ? char16_t((in[0] & 0x1F) << 6 | (in[1] & 0x3F))
                     : char16_t((in[0] & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F));
}

// Calls each(unit) for every sequence of bytes in order.
template <typename Each>
void forEachCesu8Unit(QByteArrayView bytes, Each&& each)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        qsizetype length = cesu8SequenceSize(in[i]);
        // A sequence cut short by the end, or by a byte that starts another, is one bad unit.
        if (length > size - i)
            length = 1;
        for (qsizetype k = 1; k < length; ++k) {
            if ((in[i + k] & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        }
        each(cesu8Unit(in + i, length));
        i += length;
    }
}

} // namespace

qsizetype cesu8UnitsEnd(QByteArrayView bytes, qsizetype units)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    for (qsizetype n = 0; n < units && at < size; ++n)
        at += cesu8SequenceSize(in[at]);
    return std::min(at, size);
}

char* encodeCesu8To(QStringView text, char* out)
{
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | c >> 6);
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            *out++ = char(0xE0 | c >> 12);
            *out++ = char(0x80 | (c >> 6 & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

QByteArray encodeCesu8(QStringView text)
{
    QByteArray bytes(3 * text.size(), Qt::Uninitialized);
    bytes.truncate(encodeCesu8To(text, bytes.data()) - bytes.data());
    return bytes;
}

qsizetype cesu8Size(QStringView text)
{
    qsizetype size = 0;
    for (const QChar unit : text)
        size += unit.unicode() < 0x80 ? 1 : unit.unicode() < 0x800 ? 2 : 3;
    return size;
}

QString decodeCesu8(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype n = 0;
    forEachCesu8Unit(bytes, [&](char16_t unit) { out[n++] = unit; });
    text.truncate(n);
    return text;
}

char* cesu8ToWindows1252To(QByteArrayView bytes, char* out)
{
    // Plain ASCII, by far the usual field, is copied as it is.
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype ascii = 0;
    while (ascii < bytes.size() && in[ascii] < 0x80)
        ++ascii;
    if (ascii > 0)
        std::memcpy(out, in, std::size_t(ascii));
    out += ascii;
    if (ascii == bytes.size())
        return out;
    // A surrogate pair is one character, so it becomes one "?", as encodeWindows1252To has it.
    bool afterHigh = false;
    forEachCesu8Unit(bytes.sliced(ascii), [&](char16_t unit) {
        if (afterHigh && QChar::isLowSurrogate(unit)) {
            afterHigh = false;
            return;
        }
        afterHigh = QChar::isHighSurrogate(unit);
        *out++ = toByte(unit);
    });
    return out;
}

} // namespace support
