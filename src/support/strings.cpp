/*
 * Provides two text transforms: reemplazo walks the text from the left and asks matchesAt whether
 * the pattern starts at each position, comparing UTF-16 code units after folding ASCII letters
 * when rfIgnoreCase is set; caracteres_html copies the text in one pass, writing listed characters
 * as numeric references.
 */
#include "support/strings.h"

namespace {

char16_t foldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

bool matchesAt(const QString& text, qsizetype pos, const QString& pattern, bool ignoreCase)
{
    // A pattern running past the end cannot match, and this check keeps the indexes below in
    // range.
    if (pos + pattern.size() > text.size())
        return false;
    for (qsizetype k = 0; k < pattern.size(); ++k) {
        char16_t a = text[pos + k].unicode();
        char16_t b = pattern[k].unicode();
        if (ignoreCase) {
            a = foldAscii(a);
            b = foldAscii(b);
        }
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

QString reemplazo(const QString& text, const QString& pattern, const QString& replacement, int options)
{
    // An empty pattern would match everywhere without moving on.
    if (pattern.isEmpty())
        return text;
    const bool all = options & rfReplaceAll;
    const bool ignoreCase = options & rfIgnoreCase;
    QString result;
    result.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (matchesAt(text, pos, pattern, ignoreCase)) {
            result.append(replacement);
            pos += pattern.size();
            // Without rfReplaceAll the remainder is copied as is: reemplazo("aXbX", "X", "-", 0)
            // gives "a-bX".
            if (!all) {
                result.append(QStringView(text).mid(pos));
                return result;
            }
        } else {
            // No match here, so one code unit is copied and the scan moves on by one.
            result.append(text[pos]);
            ++pos;
        }
    }
    return result;
}

QString caracteres_html(const QString& text)
{
    // No reference holds a character that is replaced, so one pass gives what replacing each
    // character of the list in turn would.
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool listed = u == u'$' || (u >= 0xA0 && u <= 0xFF && u != 0xAD);
        if (!listed) {
            result.append(c);
            continue;
        }
        result.append(QStringLiteral("&#"));
        // Codes 160 to 255 already have three digits; only "$" (36) is padded, to "&#036;".
        result.append(QString::number(int(u)).rightJustified(3, u'0'));
        result.append(u';');
    }
    return result;
}
