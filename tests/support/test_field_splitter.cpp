/*
 * Pins down doy_campo, which returns field n, counted from 1, of a line split on a one-unit
 * separator, compared exactly as given ('x' does not match 'X'). A double quote toggles a quoted
 * state in which the separator does not split, and the quote itself is dropped. An unclosed quote
 * keeps that state to the end. A '|' always splits, inside quotes too. A field past the last one,
 * or any n of 0 or less, is empty. With trimming on, blanks and control characters go from both
 * ends once the quotes are gone.
 */
#include "support/field_splitter.h"

#include "common/test_support.h"

namespace {

// One row: the text, the 1-based field number, the separator, whether to trim, and the expected
// field.
struct Case {
    const char* name;
    const char* text;
    int n;
    char16_t separator;
    bool trim;
    const char* expected;
};

TEST(FieldSplitter, CutsQuotedSeparatedLinesIntoNumberedFields) {
    // Example of the quote toggling: in A+""B+C the two quotes open and then close an empty quoted
    // run, so the later '+' splits again and field 3 is C.
    const Case cases[] = {
        {"second element", "LOC+9+ARBUE", 2, u'+', true, "9"},
        {"third element", "LOC+9+ARBUE", 3, u'+', true, "ARBUE"},
        {"field past the end is empty", "LOC+9+ARBUE", 4, u'+', true, ""},
        {"text without separator is field 1", "ABC", 1, u'+', true, "ABC"},
        {"text without separator has no field 2", "ABC", 2, u'+', true, ""},
        {"quoted separator does not split and quotes go", "A+\"B+C\"+D", 2, u'+', true, "B+C"},
        {"field after a quoted one", "A+\"B+C\"+D", 3, u'+', true, "D"},
        {"bar in the data splits like a separator", "A|B+C", 2, u'+', true, "B"},
        {"field after a bar", "A|B+C", 3, u'+', true, "C"},
        {"bar splits even inside quotes: first", "\"A|B\"+C", 1, u'+', true, "A"},
        {"bar splits even inside quotes: second", "\"A|B\"+C", 2, u'+', true, "B"},
        {"bar splits even inside quotes: third", "\"A|B\"+C", 3, u'+', true, "C"},
        {"unclosed quote keeps later separators", "A+\"B+C", 2, u'+', true, "B+C"},
        {"doubled quote flips twice", "A+\"\"B+C", 3, u'+', true, "C"},
        {"trailing separator gives an empty field", "A+", 2, u'+', true, ""},
        {"nothing after the trailing separator", "A+", 3, u'+', true, ""},
        {"leading separator gives an empty first field", "+A", 1, u'+', true, ""},
        {"field after a leading separator", "+A", 2, u'+', true, "A"},
        {"two separators side by side", "A++B", 2, u'+', true, ""},
        {"trimmed field", " A + B ", 1, u'+', true, "A"},
        {"untrimmed field keeps blanks", " A + B ", 1, u'+', false, " A "},
        {"trim removes control characters", "\t\r A\n+B", 1, u'+', true, "A"},
        {"ini key", "KEY = value", 1, u'=', true, "KEY"},
        {"blanks inside quotes are trimmed too", "\"  X  \"+Y", 1, u'+', true, "X"},
        {"local name of an XML node", "soap:Body", 2, u':', false, "Body"},
        {"only one field is taken", "a:b:c", 2, u':', false, "b"},
        {"separator compared by code unit", "aXbxc", 2, u'x', true, "c"},
        {"empty text, field 1", "", 1, u'+', true, ""},
        {"empty text, field 5", "", 5, u'+', true, ""},
        {"field 0 gives empty", "A+B", 0, u'+', true, ""},
        {"negative field gives empty", "A+B", -1, u'+', true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fourth argument is 0 in every call in this file, so its effect is not exercised
        // here.
        EXPECT_EQ(doy_campo(QString::fromUtf8(c.text), c.n, QChar(c.separator), 0, c.trim),
                  QString::fromUtf8(c.expected));
    }
}

TEST(FieldSplitter, KeepsEveryOtherCharacterAsItIs) {
    // Other units pass through untouched. The ñ, the euro and both halves of the pair for U+1F600
    // stay in field 1, and the 0x01 control stays at the head of field 2 unless trimming removes
    // it, as the third check shows.
    const QString text = QString::fromUtf8("ñ€\xF0\x9F\x98\x80+\x01x");
    EXPECT_EQ(doy_campo(text, 1, u'+', 0, false), QString::fromUtf8("ñ€\xF0\x9F\x98\x80"));
    EXPECT_EQ(doy_campo(text, 2, u'+', 0, false), QString::fromUtf8("\x01x"));
    EXPECT_EQ(doy_campo(text, 2, u'+', 0, true), QStringLiteral("x"));
}

} // namespace
