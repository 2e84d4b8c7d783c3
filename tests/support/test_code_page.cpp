/*
 * Checks the Windows-1252 and CESU-8 conversions in support by setting the different routes to one
 * result against each other. For Windows-1252 these are whole-text encode and decode, the variants
 * that write into a caller's buffer and return an end pointer, and the single-byte code point
 * lookup. For CESU-8 they are the encoder and decoder, the size and unit-offset helpers, and the
 * direct conversion to Windows-1252. A change to one route that the others do not share shows up
 * as a mismatch, not only against fixed bytes.
 */
#include "support/code_page.h"

#include "common/test_support.h"

namespace {

// All 256 byte values in order, the undefined ones included, must decode to exactly 256 UTF-16
// units and encode back to the same bytes. So decoding is one-to-one onto code points and encoding
// inverts it.
TEST(CodePage, EveryByteSurvivesARoundTrip) {
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    const QString text = support::decodeWindows1252(all);
    // ASSERT rather than EXPECT: with any other size the round-trip check below would compare
    // meaningless data.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(support::encodeWindows1252(text), all);
}

// One named case: the text, and the bytes expected for it (or from it). SCOPED_TRACE shows the
// name when a check in the loop fails.
struct Case {
    const char* name;
    QString text;
    QByteArray bytes;
};

TEST(CodePage, MapsTheWindowsPartOfThePageAndWritesQuestionMarksForTheRest) {
    // The encoder's rules as the rows pin them. A character the page defines in 0x80..0x9F maps to
    // its byte (U+20AC to 0x80). The C1 control of an undefined byte maps back to that byte
    // (U+0081 to 0x81). U+00A0..U+00FF pass through. U+0080, whose byte the page gave to the euro,
    // becomes '?'. Anything else gives one '?' per character, so a surrogate pair gives one '?'
    // and each lone surrogate gives its own.
    const Case cases[] = {
        {"euro and typographic quotes", QString::fromUtf16(u"\u20AC\u201C\u201D"), "\x80\x93\x94"},
        {"undefined byte keeps its C1 control", QString::fromUtf16(u"\u0081\u009D"), "\x81\x9D"},
        {"Latin-1 half", QString::fromUtf16(u"\u00A0\u00F1\u00FF"), "\xA0\xF1\xFF"},
        {"C1 control that the page replaced", QString::fromUtf16(u"\u0080"), "?"},
        {"outside the page", QString::fromUtf16(u"\u0100\u4E2D"), "??"},
        {"surrogate pair is one character", QString::fromUtf16(u"\U0001F600"), "?"},
        {"lone surrogates", QString(QChar(char16_t(0xDC00))) + QChar(char16_t(0xD800)), "??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(support::encodeWindows1252(c.text), c.bytes);
    }
    // Decoding follows the page, not Latin-1, for the reassigned range: 0x80 becomes the euro and
    // 0x9F becomes U+0178, not the C1 controls of the same value.
    EXPECT_EQ(support::decodeWindows1252("\x80\x9F"), QString::fromUtf16(u"\u20AC\u0178"));
}

TEST(CodePage, EncodesAndDecodesIntoBuffersAsTheWholeTextDoes) {
    // For every byte, the table lookup must agree with the whole-text decoder, so the buffer
    // routes and the string routes share one mapping; streaming b names the failing byte.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(QChar(support::windows1252CodePoint(static_cast<unsigned char>(b))),
                  support::decodeWindows1252(QByteArray(1, char(b))).front())
            << b;

    // 27 ASCII units. The later rows put a non-ASCII unit at index 14, a surrogate pair at indexes
    // 15 and 16, and the euro at index 16, at the block edges their names refer to.
    const QString ascii = QStringLiteral("NAD+CN+12345678:80+ACME SA'");
    const Case texts[] = {
        {"ASCII longer than a block", ascii, ascii.toLatin1()},
        {"a character outside ASCII in the first block", QString::fromUtf16(u"ABCDEFGHIJKLMN\u00F1OPQRSTUVWXYZ"),
         "ABCDEFGHIJKLMN\xF1OPQRSTUVWXYZ"},
        {"a surrogate pair across a block's end", QString::fromUtf16(u"ABCDEFGHIJKLMNO\U0001F600PQRSTUVWXYZ0123"),
         "ABCDEFGHIJKLMNO?PQRSTUVWXYZ0123"},
        {"the Windows part after ASCII", QString::fromUtf16(u"0123456789ABCDEF\u20AC\u0178\u0080"),
         "0123456789ABCDEF\x80\x9F?"},
        {"empty", QString(), QByteArray()},
    };
    for (const Case& c : texts) {
        SCOPED_TRACE(c.name);
        // One byte per UTF-16 unit is at most what the encoder writes, since a pair gives a single
        // '?'; one spare '#' follows. Only the bytes up to the returned end pointer are compared,
        // so the spare byte never enters the check.
        QByteArray buffer(c.text.size() + 1, '#');
        const char* end = support::encodeWindows1252To(c.text, buffer.data());
        EXPECT_EQ(QByteArray(buffer.constData(), end - buffer.constData()), c.bytes);
        EXPECT_EQ(support::encodeWindows1252(c.text), c.bytes);

        // Decoding writes exactly one UTF-16 unit per byte. So a string of bytes.size()
        // uninitialised units is filled completely, and the returned end must be out plus that
        // size.
        QString decoded(c.bytes.size(), Qt::Uninitialized);
        auto* out = reinterpret_cast<char16_t*>(decoded.data());
        EXPECT_EQ(support::decodeWindows1252To(c.bytes, out), out + c.bytes.size());
        EXPECT_EQ(decoded, support::decodeWindows1252(c.bytes));
    }
}

TEST(CodePage, Cesu8HoldsEveryUnitAndBecomesWindows1252AsTheTextWould) {
    // CESU-8 encodes each UTF-16 unit on its own: U+1F600 becomes two three-byte sequences, one
    // per surrogate, and lone surrogates encode and decode back unchanged. Converting the CESU-8
    // bytes straight to Windows-1252 must give the same bytes as encoding the original text.
    const Case cases[] = {
        {"ASCII", QStringLiteral("NAD+CN+ACME SA'"), "NAD+CN+ACME SA'"},
        {"two and three bytes", QString::fromUtf16(u"\u00D1\u20AC\u4E2D"), "\xC3\x91\xE2\x82\xAC\xE4\xB8\xAD"},
        {"a pair as two sequences", QString::fromUtf16(u"a\U0001F600b"),
         "a\xED\xA0\xBD\xED\xB8\x80"
         "b"},
        {"lone surrogates", QString(QChar(char16_t(0xDC00))) + QChar(char16_t(0xD800)), "\xED\xB0\x80\xED\xA0\x80"},
        {"empty", QString(), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(support::encodeCesu8(c.text), c.bytes);
        EXPECT_EQ(support::cesu8Size(c.text), c.bytes.size());
        EXPECT_EQ(support::decodeCesu8(c.bytes), c.text);
        QByteArray written(c.bytes.size(), '#');
        const char* end = support::cesu8ToWindows1252To(c.bytes, written.data());
        EXPECT_EQ(QByteArray(written.constData(), end - written.constData()), support::encodeWindows1252(c.text));
        // cesu8UnitsEnd(bytes, units) must equal the CESU-8 size of the first units units.
        // Example: for "a\U0001F600b", 2 units end at 1 + 3 = 4. units runs one past the text's
        // length, so 5 is clamped to all 4 units and gives 8.
        for (qsizetype units = 0; units <= c.text.size() + 1; ++units)
            EXPECT_EQ(support::cesu8UnitsEnd(c.bytes, units),
                      support::cesu8Size(QStringView(c.text).first(std::min(units, c.text.size()))))
                << units;
    }
    // Bytes that are no whole sequence are each a character of their own.
    EXPECT_EQ(support::decodeCesu8("\x80\xC3(\xE2\x82"), QString::fromUtf16(u"\uFFFD\uFFFD(\uFFFD\uFFFD"));
}

} // namespace
