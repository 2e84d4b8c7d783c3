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

// Each code unit to its byte; a character the code page cannot hold is written as "?".
[[nodiscard]] QByteArray encodeWindows1252(QStringView text);

} // namespace support
