#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>

// The system's own text and number rules. They never depend on the locale, so the window's
// language settings cannot change what a file means.
namespace support {

// The value of a hexadecimal digit (either case), or -1 for any other character.
[[nodiscard]] int hexDigitValue(char16_t c);

// Text to a 32-bit integer: leading blanks, optional sign, hexadecimal after "$", "x" or "0x".
// Reading stops at the first character that does not fit and gives the digits read so far
// without the sign ("12A" gives 12, "-7x" gives 7). Empty gives 0; beyond 32 bits saturates.
[[nodiscard]] std::int32_t readInteger(QStringView text);

// Text to a double with "." as decimal point whatever the locale. A text that is a number to its
// end gives its value; any other gives the whole number of the mantissa digits read before the
// first unfitting character, with no point, exponent or sign ("12.5x" gives 125). Empty gives 0.
// A value too large for a double (also a partial read of very many digits) gives 0: it cannot be
// held, and an infinity must never reach an output file.
[[nodiscard]] double readDecimal(QStringView text);

// Removes the code points U+0020 and below at both ends.
[[nodiscard]] QStringView trimmedView(QStringView text);

// True for the Windows-1252 bytes 0x00 to 0x20, the blanks of the trimming rule.
[[nodiscard]] constexpr bool isBlankByte(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// trimmedView for Windows-1252 bytes. Inline: the segment store trims every field it hands out.
[[nodiscard]] inline QByteArrayView trimmedView(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankByte(text[begin]))
        ++begin;
    while (end > begin && isBlankByte(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// The same as a text of its own.
[[nodiscard]] QString trimBlanks(QStringView text);

// Upper-cases only the ASCII letters a to z; every other code unit stays.
[[nodiscard]] QString upperAscii(QStringView text);

// True when both texts are equal after upperAscii.
[[nodiscard]] bool equalsIgnoringAsciiCase(QStringView a, QStringView b);

// Upper-cases each character on its own, every letter with a one-unit capital included ("é" gives
// "É", "ÿ" gives "Ÿ"), so the text never changes length ("ß" stays "ß"). Independent of the locale.
[[nodiscard]] QString upperEachCharacter(QStringView text);

// True when both texts are equal after upperEachCharacter: letter case ignored in every letter.
[[nodiscard]] bool equalsIgnoringCase(QStringView a, QStringView b);

} // namespace support
