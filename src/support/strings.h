#pragma once

#include <QString>

// Options of reemplazo.
enum ReemplazoFlag : int {
    rfReplaceAll = 1,
    rfIgnoreCase = 2,
};

// text with occurrences of pattern replaced, found from the left and never overlapping. Without
// rfReplaceAll only the first is replaced; rfIgnoreCase folds only ASCII letters. An empty pattern
// gives text unchanged.
[[nodiscard]] QString reemplazo(const QString& text, const QString& pattern, const QString& replacement, int options);

// text with "$" and the Latin-1 upper half (U+00A0 to U+00FF but the soft hyphen) written as
// decimal numeric character references of three digits ("ñ" gives "&#241;", "$" gives "&#036;").
[[nodiscard]] QString caracteres_html(const QString& text);
