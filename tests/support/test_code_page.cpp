#include "support/code_page.h"

#include "common/test_support.h"

namespace {

TEST(CodePage, EveryByteSurvivesARoundTrip) {
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    const QString text = support::decodeWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(support::encodeWindows1252(text), all);
}

TEST(CodePage, MapsTheWindowsPartOfThePageAndWritesQuestionMarksForTheRest) {
    struct Case {
        const char* name;
        QString text;
        QByteArray bytes;
    };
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
    EXPECT_EQ(support::decodeWindows1252("\x80\x9F"), QString::fromUtf16(u"\u20AC\u0178"));
}

} // namespace
