#include "support/field_splitter.h"

#include "support/text.h"

QString doy_campo(const QString& text, int n, QChar separator, int /*reserved*/, bool trim)
{
    if (text.isEmpty() || n < 1)
        return {};
    // One pass: count pieces up to the wanted one and collect it without its quotes. A bar in the
    // text ends a piece wherever it stands; the separator only outside quotes.
    bool inside = false;
    int piece = 1;
    QString result;
    for (const QChar c : text) {
        if (c == u'"')
            inside = !inside;
        const bool cut = c == u'|' || (c == separator && !inside);
        if (cut) {
            if (piece == n)
                break;
            ++piece;
            continue;
        }
        if (piece == n && c != u'"')
            result.append(c);
    }
    if (piece < n)
        return {};
    return trim ? support::trimBlanks(result) : result;
}
