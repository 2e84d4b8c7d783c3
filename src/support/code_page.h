#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Windows-1252, the code page of the files this system exchanges, by our own table so that no
// platform setting can change it; and CESU-8, the form that keeps every character of a text read
// from a file with a byte-order mark.
namespace support {

// Each byte to its code point; the five bytes that Windows-1252 leaves undefined map to the
// C1 control of the same number, so every byte survives a round trip.
[[nodiscard]] QString decodeWindows1252(QByteArrayView bytes);

// The code point of one byte, as decodeWindows1252 gives it.
[[nodiscard]] char16_t windows1252CodePoint(unsigned char byte);

// Decodes bytes into out, which has room for bytes.size() code units; gives the end of what it wrote.
char16_t* decodeWindows1252To(QByteArrayView bytes, char16_t* out);

// Each code unit to its byte; a character the code page cannot hold is written as "?".
[[nodiscard]] QByteArray encodeWindows1252(QStringView text);

// Encodes text as encodeWindows1252 does into out, which has room for text.size() bytes; gives the
// end of what it wrote (a surrogate pair takes one byte).
char* encodeWindows1252To(QStringView text, char* out);

// CESU-8: every UTF-16 code unit, a surrogate too, as the UTF-8 sequence of its value, one to three
// bytes; a character beyond the Basic Multilingual Plane is two sequences of three. Equal bytes are
// equal UTF-16 units, a cut between units never splits a sequence, and UTF-8 text within the Basic
// Multilingual Plane is already CESU-8.

// The bytes of the sequence that lead starts (1 for a byte that starts none).
[[nodiscard]] constexpr qsizetype cesu8SequenceSize(unsigned char lead)
{
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 1;
}

// Where the first units UTF-16 units of bytes end, as a count of bytes; all of them when it has fewer.
[[nodiscard]] qsizetype cesu8UnitsEnd(QByteArrayView bytes, qsizetype units);

// text as CESU-8.
[[nodiscard]] QByteArray encodeCesu8(QStringView text);

// Encodes text as CESU-8 into out, which has room for 3 * text.size() bytes; gives the end of what
// it wrote.
char* encodeCesu8To(QStringView text, char* out);

// The size of text as CESU-8.
[[nodiscard]] qsizetype cesu8Size(QStringView text);

// CESU-8 bytes to their UTF-16 units; a byte that is no part of a whole sequence gives U+FFFD.
[[nodiscard]] QString decodeCesu8(QByteArrayView bytes);

// CESU-8 bytes to Windows-1252 into out, which has room for bytes.size() bytes, as
// encodeWindows1252To(decodeCesu8(bytes), out) does; gives the end of what it wrote.
char* cesu8ToWindows1252To(QByteArrayView bytes, char* out);

} // namespace support
