#pragma once

#include "support/xml_nodes.h"

#include <QChar>
#include <QString>

#include <functional>
#include <optional>

// The process-wide date settings of the database layer: the short date format and the two
// separators that "/" and ":" stand for in a date pattern. They start as "dd/MM/yyyy", "/" and
// ":" and never follow the user's locale, so a statement or a stamp reads the same on every
// machine. Nothing locks them: the database layer runs on the user-interface thread.
namespace data {

struct DateSettings {
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy");
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
};

// The settings of this process, for reading and changing.
[[nodiscard]] DateSettings& dateSettings();

// The date and time given by their parts as a system date; 0 when they name no valid date or time.
[[nodiscard]] support::DateTime encodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                                               int second = 0, int millisecond = 0);

// f written with pattern, letters ignoring case: "yyyy" (or three y or more) the year in four digits,
// "yy" (or "y") in two; "m"/"mm" the month, or the minutes right after an hour; "d"/"dd" the day;
// "h"/"hh" the hour from 0 to 23; "n"/"nn" minutes; "s"/"ss" seconds; "z"/"zzz" milliseconds; the
// doubled letter pads to two digits (three for z). "/" and ":" give the process's separators, text
// between single or double quotes is copied, anything else stands for itself.
[[nodiscard]] QString formatDateTime(const QString& pattern, support::DateTime f);

// text read as a date in the order of the short date format (day, month and year as digits
// separated by the date separator, blanks allowed around each number; a year of one or two digits
// is placed within fifty years of this one); nothing when it is no valid date.
[[nodiscard]] std::optional<support::DateTime> readDate(const QString& text);

// The local date and time now, from the clock of the database layer.
[[nodiscard]] support::DateTime nowDateTime();

// Sets the clock behind nowDateTime; an empty function restores the system's local clock.
void setDataClock(std::function<support::DateTime()> clock);

// A change stamp of the time f: "yyyyMMddhhnnsszzz", 17 digits that sort as the times do.
[[nodiscard]] QString changeStamp(support::DateTime f);

} // namespace data
