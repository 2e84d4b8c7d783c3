#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Windows-1252, the code page of the files this system exchanges, by our own table so that no
// platform setting can change it.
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

} // namespace support
