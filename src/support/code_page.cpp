#include "support/code_page.h"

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

} // namespace support
