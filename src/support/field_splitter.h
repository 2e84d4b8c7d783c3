#pragma once

#include <QChar>
#include <QString>

// The one splitting rule of the whole system: CUSCAR lines, ini lines, EDIFACT values, XML
// names and SQL words are all cut with it.
//
// Field n (from 1) of text cut at separator: a double quote switches quoting on and off, a
// separator inside quotes does not split, "|" always splits, quotes never reach the result.
// A missing field, an empty text or n below 1 gives an empty text. With trim, the code points
// U+0020 and below are removed at both ends of the result. reserved is accepted and ignored.
[[nodiscard]] QString doy_campo(const QString& text, int n, QChar separator, int reserved, bool trim);
