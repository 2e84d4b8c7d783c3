/*
 * Pins down how support's readers turn strings into numbers and how its trimming and case helpers
 * treat blanks and letters. readInteger and readDecimal never fail: they give 0 when nothing can
 * be read and fall back to a partial read otherwise. The last test fixes which characters count as
 * blanks and which letters change case, in both QString and byte form.
 */
#include "support/text.h"

#include "common/test_support.h"

#include <cmath>

namespace {

struct IntegerCase {
    const char* name;
    const char16_t* text;
    std::int32_t expected;
};

// When text follows the number, only the digits are kept: "-7x" gives 7, not -7, while "-7" alone
// gives -7. Hex is accepted after 0x, $ or X, and a value past 32 bits clamps to 2147483647.
TEST(IntegerReading, ReadsTheDigitsBeforeTheFirstUnfittingCharacter)
{
    const IntegerCase cases[] = {
        {"empty gives 0", u"", 0},
        {"plain decimal", u"160", 160},
        {"leading blank skipped", u" 3", 3},
        {"negative", u"-7", -7},
        {"explicit plus", u"+42", 42},
        {"partial read keeps digits", u"12A", 12},
        {"partial read drops the sign", u"-7x", 7},
        {"nothing readable", u"ZZZ", 0},
        {"hex with 0x", u"0x1F", 31},
        {"hex with dollar", u"$ff", 255},
        {"hex with x", u"X10", 16},
        {"negative hex", u"-$10", -16},
        {"lone sign", u"-", 0},
        {"trailing blank is a partial read", u"5 ", 5},
        {"beyond 32 bits saturates", u"99999999999", 2147483647},
        {"lowest value", u"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(support::readInteger(QString::fromUtf16(c.text)), c.expected);
    }
}

struct DecimalCase {
    const char* name;
    const char16_t* text;
    double expected;
};

// A partial read keeps the run of mantissa digits and drops sign and point: "12.5x" gives 125, and
// "1.234.50" stops at the second point, giving 1234. A comma ends the number, and both overflow
// and underflow give 0.
TEST(DecimalReading, ReadsWholeNumbersAndFallsBackToMantissaDigits)
{
    const DecimalCase cases[] = {
        {"empty gives 0", u"", 0},
        {"point decimal", u"1250.5", 1250.5},
        {"exponent", u"1.5e3", 1500},
        {"negative", u"-2.25", -2.25},
        {"leading blank", u"  7.5", 7.5},
        {"partial read: letters after digits", u"22G1", 22},
        {"partial read: letter first", u"L5G1", 0},
        {"partial read: sign dropped", u"-7x", 7},
        {"partial read: point dropped", u"12.5x", 125},
        {"partial read: trailing blank", u"1.5 ", 15},
        {"partial read: two points", u"1.234.50", 1234},
        {"decimal comma is not a point", u"3,75", 3},
        {"incomplete exponent", u"1e", 1},
        {"overflow gives 0", u"1e400", 0},
        {"underflow gives 0", u"1e-400", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(support::readDecimal(QString::fromUtf16(c.text)), c.expected);
    }
}

TEST(DecimalReading, IgnoresTheLocale)
{
    const char* old = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Under a locale whose decimal separator is a comma, the point must still be read as the
    // decimal point.
    EXPECT_DOUBLE_EQ(support::readDecimal(u"3.75"), 3.75);
    setlocale(LC_NUMERIC, old ? old : "C");
}

TEST(TextRules, TrimAndUpperCase)
{
    // Blanks include tab, CR, LF and control characters such as \x01; text made only of blanks
    // trims to an empty string.
    EXPECT_EQ(support::trimBlanks(u"\t\r\n A b \x01"), QStringLiteral("A b"));
    EXPECT_EQ(support::trimBlanks(u"   "), QString());
    // The same rule on Windows-1252 bytes: a no-break space (0xA0) is a character, not a blank.
    EXPECT_EQ(support::trimmedView(QByteArrayView("\x01\t a\xA0" "b\xA0 \r\n")), QByteArrayView("a\xA0" "b\xA0"));
    EXPECT_TRUE(support::trimmedView(QByteArrayView(" \t ")).isEmpty());
    // Only a to z change, so "ñ" and "ß" keep their case.
    EXPECT_EQ(support::upperAscii(QString::fromUtf8("añoß z")), QString::fromUtf8("AñOß Z"));
    EXPECT_TRUE(support::equalsIgnoringAsciiCase(u"Importar", u"IMPORTAR"));
    EXPECT_FALSE(support::equalsIgnoringAsciiCase(QString::fromUtf8("é"), QString::fromUtf8("É")));
    // Every letter, one code unit each, whatever the locale: the length never changes.
    EXPECT_EQ(support::upperEachCharacter(QString::fromUtf8("añoß éÿœšž µ 1")), QString::fromUtf8("AÑOß ÉŸŒŠŽ Μ 1"));
    // This comparison folds non-ASCII letters, so "é" matches "É" but not "E", and strings of
    // different lengths never compare equal.
    EXPECT_TRUE(support::equalsIgnoringCase(QString::fromUtf8("ébcd"), QString::fromUtf8("ÉBCD")));
    EXPECT_FALSE(support::equalsIgnoringCase(QString::fromUtf8("ébcd"), QStringLiteral("EBCD")));
    EXPECT_FALSE(support::equalsIgnoringCase(QStringLiteral("ab"), QStringLiteral("abc")));
}

} // namespace
