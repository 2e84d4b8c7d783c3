/*
 * Checks two string helpers against tables of cases: reemplazo, which replaces a pattern in text
 * under option flags, and caracteres_html, which writes some characters as numeric references.
 * Each row carries a name that SCOPED_TRACE attaches to any failure, so one loop reports which row
 * broke. The last test builds its expected output by chaining reemplazo calls, so it relies on
 * reemplazo behaving as the first test demands.
 */
#include "support/strings.h"

#include "common/test_support.h"

namespace {

// After a match the search resumes just past it. For example, "aaa" with "aa" matches at 0,
// resumes at 2 where only "a" is left, and gives "ba". The search also resumes past the inserted
// text, so "ab" with "a" replaced by "aa" gives "aab", not an endless rewrite.
TEST(Reemplazo, ReplacesFromTheLeftWithoutOverlapOrRescanning) {
    struct Case {
        const char* name;
        const char* text;
        const char* pattern;
        const char* replacement;
        int options;
        const char* expected;
    };
    // An options value of 0 replaces only the first match; rfIgnoreCase folds only ASCII letters,
    // so "é" never matches "É".
    const Case cases[] = {
        {"replace all", "abcabc", "bc", "-", rfReplaceAll, "a-a-"},
        {"first occurrence only", "abcabc", "bc", "-", 0, "a-abc"},
        {"occurrences never overlap", "aaa", "aa", "b", rfReplaceAll, "ba"},
        {"ignore case folds ASCII letters", "ABC", "b", "x", rfReplaceAll | rfIgnoreCase, "AxC"},
        {"case counts without the flag", "ABC", "b", "x", rfReplaceAll, "ABC"},
        {"only ASCII letters fold", "é", "É", "x", rfReplaceAll | rfIgnoreCase, "é"},
        {"unmatched text keeps its case", "aBc", "X", "y", rfReplaceAll | rfIgnoreCase, "aBc"},
        {"replacement is not searched again", "ab", "a", "aa", rfReplaceAll, "aab"},
        {"replacement may be empty", "a-b-c", "-", "", rfReplaceAll, "abc"},
        {"pattern longer than the text", "ab", "abc", "x", rfReplaceAll, "ab"},
        {"match at the very end", "xab", "ab", "!", 0, "x!"},
        {"empty text", "", "a", "b", rfReplaceAll, ""},
        {"empty pattern returns the text unchanged", "abc", "", "x", rfReplaceAll, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reemplazo(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern), QString::fromUtf8(c.replacement),
                            c.options),
                  QString::fromUtf8(c.expected));
    }
}

// Only "$" and U+00A0 to U+00FF minus the soft hyphen U+00AD become references. Markup characters,
// C1 controls, the euro sign and anything past U+00FF pass through unchanged.
TEST(CaracteresHtml, WritesDollarAndTheLatin1UpperHalfAsReferences) {
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"accent and dollar", QString::fromUtf8("Año $5"), QStringLiteral("A&#241;o &#036;5")},
        {"repeated characters", QString::fromUtf8("¡¡$$"), QStringLiteral("&#161;&#161;&#036;&#036;")},
        {"markup characters stay", QStringLiteral("a<b & \"c\" 'd'"), QStringLiteral("a<b & \"c\" 'd'")},
        {"soft hyphen and euro stay", QString::fromUtf16(u"\u00AD\u20AC"), QString::fromUtf16(u"\u00AD\u20AC")},
        {"C1 controls stay", QString::fromUtf16(u"\u0080\u009F"), QString::fromUtf16(u"\u0080\u009F")},
        {"no-break space", QString::fromUtf16(u"\u00A0"), QStringLiteral("&#160;")},
        {"ends of the ranges", QString::fromUtf16(u"\u00AC\u00AE\u00FF"), QStringLiteral("&#172;&#174;&#255;")},
        {"beyond Latin-1 stays", QString::fromUtf16(u"\u0100\U0001F600"), QString::fromUtf16(u"\u0100\U0001F600")},
        {"empty text", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(caracteres_html(c.text), c.expected);
    }
}

TEST(CaracteresHtml, EqualsTheListAppliedOneReplacementAtATime) {
    // Every character up to U+0100, passed through the replacement list in its own order.
    QString all;
    // The range stops at U+0100 so the first code unit beyond Latin-1 is also checked to pass
    // through.
    for (char16_t c = 1; c <= 0x100; ++c)
        all.append(QChar(c));
    // Each reference written is pure ASCII, so no later step in this chain can rewrite what an
    // earlier one produced.
    QString expected = reemplazo(all, QStringLiteral("$"), QStringLiteral("&#036;"), rfReplaceAll);
    auto replaceCode = [&expected](int code) {
        expected = reemplazo(expected, QString(QChar(char16_t(code))),
                             QStringLiteral("&#") + QString::number(code) + u';', rfReplaceAll);
    };
    // The two ranges skip 0xAD, which the first test expects to stay as it is.
    for (int code = 0xA1; code <= 0xAC; ++code)
        replaceCode(code);
    for (int code = 0xAE; code <= 0xFF; ++code)
        replaceCode(code);
    // The no-break space is handled here, after the rest of the upper half.
    replaceCode(0xA0);
    EXPECT_EQ(caracteres_html(all), expected);
}

} // namespace
