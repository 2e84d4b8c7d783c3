#include "support/text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <locale.h>

namespace support {

namespace {

constexpr bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}
constexpr bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}


// Only spaces are skipped before a number; a tab is a character that does not fit.
qsizetype skipLeadingSpaces(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    return i;
}

// Parses plain ASCII decimal text (an optional sign, digits with at most one ".", an optional
// exponent) with the C locale's rules, never the user's.
double parseAsciiDouble(char* ascii, qsizetype size)
{
    // std::from_chars is locale-free and correctly rounded, as strtod is; it takes no "+".
    const char* begin = ascii;
    if (size > 0 && *begin == '+')
        ++begin;
    double value = 0;
    const auto [end, error] = std::from_chars(begin, ascii + size, value);
    if (error == std::errc() && end == ascii + size)
        return value;
    // Out of range (or anything from_chars reads otherwise): strtod's answer, through an explicit
    // "C" locale since strtod honours LC_NUMERIC.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    ascii[size] = '\0';
    return strtod_l(ascii, nullptr, cLocale);
}

} // namespace

int hexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

std::int32_t readInteger(QStringView text)
{
    qsizetype i = skipLeadingSpaces(text);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    const qsizetype start = i;
    std::int64_t value = 0;
    bool overflow = false;
    const std::int64_t limit = negative ? std::int64_t(1) << 31 : (std::int64_t(1) << 31) - 1;
    for (; i < text.size(); ++i) {
        const int digit =
            hex ? hexDigitValue(text[i].unicode()) : (isDigit(text[i].unicode()) ? text[i].unicode() - u'0' : -1);
        if (digit < 0)
            break;
        if (!overflow) {
            value = value * (hex ? 16 : 10) + digit;
            if (value > limit) {
                overflow = true;
                value = limit;
            }
        }
    }
    // A text that stops early gives the digits read, without the sign.
    if (i < text.size())
        return std::int32_t(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
    if (i == start)
        return 0;
    return std::int32_t(negative ? -value : value);
}

double readDecimal(QStringView text)
{
    // The ASCII text of the number is gathered on the stack; a text longer than the buffer is rare
    // enough to go to the heap.
    constexpr qsizetype kShort = 64;
    char shortAscii[kShort + 1];
    char shortDigits[kShort + 1];
    std::string longAscii;
    std::string longDigits;
    char* ascii = shortAscii;
    char* mantissaDigits = shortDigits;
    if (text.size() > kShort) {
        longAscii.resize(std::size_t(text.size()) + 1);
        longDigits.resize(std::size_t(text.size()) + 1);
        ascii = longAscii.data();
        mantissaDigits = longDigits.data();
    }
    qsizetype asciiSize = 0;
    qsizetype digitCount = 0;

    qsizetype i = skipLeadingSpaces(text);
    auto at = [&](qsizetype k) { return k < text.size() ? text[k].unicode() : char16_t(0); };

    if (at(i) == u'+' || at(i) == u'-')
        ascii[asciiSize++] = char(text[i++].unicode());
    bool complete = true;
    bool anyDigit = false;
    while (isDigit(at(i))) {
        ascii[asciiSize++] = char(at(i));
        mantissaDigits[digitCount++] = char(at(i));
        anyDigit = true;
        ++i;
    }
    if (at(i) == u'.') {
        ascii[asciiSize++] = '.';
        ++i;
        while (isDigit(at(i))) {
            ascii[asciiSize++] = char(at(i));
            mantissaDigits[digitCount++] = char(at(i));
            anyDigit = true;
            ++i;
        }
    }
    if (anyDigit && (at(i) == u'e' || at(i) == u'E')) {
        qsizetype j = i + 1;
        if (at(j) == u'+' || at(j) == u'-')
            ++j;
        if (isDigit(at(j))) {
            ascii[asciiSize++] = 'e';
            for (qsizetype k = i + 1; k < j; ++k)
                ascii[asciiSize++] = char(text[k].unicode());
            while (isDigit(at(j)))
                ascii[asciiSize++] = char(text[j++].unicode());
            i = j;
        } else {
            complete = false; // "1e" or "1e+": the exponent does not fit
        }
    }
    if (i < text.size())
        complete = false;

    double value = 0;
    if (complete) {
        if (!anyDigit)
            return 0; // empty, blanks only, a lone sign or point
        value = parseAsciiDouble(ascii, asciiSize);
    } else {
        if (digitCount == 0)
            return 0;
        value = parseAsciiDouble(mantissaDigits, digitCount);
    }
    if (!std::isfinite(value))
        return 0;
    return value;
}

QStringView trimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QString trimBlanks(QStringView text)
{
    return trimmedView(text).toString();
}

QString upperAscii(QStringView text)
{
    QString result = text.toString();
    for (QChar& c : result) {
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(char16_t(c.unicode() - (u'a' - u'A')));
    }
    return result;
}

bool equalsIgnoringAsciiCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

QString upperEachCharacter(QStringView text)
{
    QString result = text.toString();
    for (QChar& c : result) {
        // QChar::toUpper maps one code unit to one; a letter whose capital is longer stays.
        if (!c.isSurrogate())
            c = c.toUpper();
    }
    return result;
}

bool equalsIgnoringCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && a[i].toUpper() != b[i].toUpper())
            return false;
    }
    return true;
}

} // namespace support
