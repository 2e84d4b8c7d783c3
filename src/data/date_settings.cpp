/*
 * Converts between calendar parts and date numbers (days from 30/12/1899, with the time as the
 * fraction), and formats and reads those numbers under the shared DateSettings. decode splits a
 * number into parts, which formatDateTime renders by letter codes using the settings' separators.
 * readDate parses text in the field order of the short date format and builds the number with
 * encodeDateTime. nowDateTime uses a clock installed by setDataClock when there is one, else the
 * system clock.
 */
#include "data/date_settings.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstdint>

namespace data {

namespace {

constexpr std::int64_t msPerDay = 86400000;

// The Julian day of 30 December 1899, the system's day 0.
qint64 julianDayOfDayZero()
{
    // Computed once, on the first call.
    static const qint64 day = QDate(1899, 12, 30).toJulianDay();
    return day;
}

struct Parts {
    QDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Rounds to the millisecond first, so that 0.9999999999 of a day becomes the next midnight and
// not 23:59:60; the time of a date before day 0 is its fraction taken as positive.
Parts decode(support::DateTime f)
{
    Parts parts;
    if (!std::isfinite(f))
        return parts;
    // For example, 1.5 gives 129600000 ms, which is day 0+1 (31/12/1899) with 43200000 ms left
    // over, that is 12:00:00.000.
    const auto total = static_cast<std::int64_t>(std::llround(f * static_cast<double>(msPerDay)));
    // Integer division truncates toward zero, which matches encodeDateTime's negative form. For
    // example, -1.25 gives -108000000 ms, so day -1 (29/12/1899), and a remainder of -21600000,
    // which turns into 06:00.
    parts.date = QDate::fromJulianDay(julianDayOfDayZero() + total / msPerDay);
    std::int64_t ms = total % msPerDay;
    if (ms < 0)
        ms = -ms;
    parts.millisecond = static_cast<int>(ms % 1000);
    parts.second = static_cast<int>(ms / 1000 % 60);
    parts.minute = static_cast<int>(ms / 60000 % 60);
    // No modulo is needed, because ms is below one day, so the hour stays in 0..23.
    parts.hour = static_cast<int>(ms / 3600000);
    return parts;
}

QString digits(int value, int width)
{
    // Pads only and never cuts. For example, digits(2024, 2) is "2024".
    return QString::number(value).rightJustified(width, u'0');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Blanks, then one or more digits; false when there are none.
bool scanNumber(const QString& text, qsizetype& pos, int& value, int& count)
{
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    value = 0;
    count = 0;
    while (pos < text.size() && isAsciiDigit(text[pos])) {
        // The value stops growing once it reaches 100000, so a long run of digits cannot overflow
        // an int; count still includes every digit.
        if (value < 100000)
            value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++count;
    }
    return count > 0;
}

std::function<support::DateTime()>& clockFunction()
{
    // Empty until setDataClock installs a clock.
    static std::function<support::DateTime()> clock;
    return clock;
}

bool scanSeparator(const QString& text, qsizetype& pos, QChar separator)
{
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    // pos moves past the separator only when the separator is found.
    if (pos < text.size() && text[pos] == separator) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

DateSettings& dateSettings()
{
    // One instance is shared by every caller in the process.
    static DateSettings settings;
    return settings;
}

support::DateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    // Invalid parts give 0, the same number as day 0 at midnight.
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second, millisecond))
        return 0;
    const double days = static_cast<double>(QDate(year, month, day).toJulianDay() - julianDayOfDayZero());
    // For example, 12:00 gives 43200000 / 86400000 = 0.5. The largest time, 23:59:59.999, is
    // 86399999, which still fits an int.
    const double time =
        static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / static_cast<double>(msPerDay);
    // Before day 0 the fraction still counts forward into the day, as the system's dates do.
    return days < 0 ? days - time : days + time;
}

QString formatDateTime(const QString& pattern, support::DateTime f)
{
    const Parts parts = decode(f);
    const DateSettings& settings = dateSettings();
    QString out;
    bool lastWasHour = false;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        const char16_t letter = (c >= u'A' && c <= u'Z') ? char16_t(c.unicode() + 32) : c.unicode();
        qsizetype run = 1;
        // The run counts repeats of the same letter ignoring case, so "MM" and "mm" count alike. A
        // character that is not a letter always has a run of 1.
        while (i + run < pattern.size() && pattern[i + run].toLower() == c.toLower() && c.isLetter())
            ++run;
        switch (letter) {
        case u'y':
            // "y" or "yy" gives two digits of year % 100; three or more letters give the full year
            // padded to 4 digits.
            out += run <= 2 ? digits(parts.date.year() % 100, 2) : digits(parts.date.year(), 4);
            break;
        case u'm':
            // Only letters update lastWasHour, so in "hh:mm" the ':' leaves it set and "mm" means
            // minutes, while in "dd/mm" it means the month.
            if (lastWasHour)
                out += digits(parts.minute, run >= 2 ? 2 : 1);
            else
                out += digits(parts.date.month(), run >= 2 ? 2 : 1);
            break;
        case u'd':
            out += digits(parts.date.day(), run >= 2 ? 2 : 1);
            break;
        case u'h':
            out += digits(parts.hour, run >= 2 ? 2 : 1);
            break;
        case u'n':
            out += digits(parts.minute, run >= 2 ? 2 : 1);
            break;
        case u's':
            out += digits(parts.second, run >= 2 ? 2 : 1);
            break;
        case u'z':
            // "zzz" pads to 3 digits; a shorter run prints the milliseconds unpadded.
            out += digits(parts.millisecond, run >= 3 ? 3 : 1);
            break;
        case u'/':
            out += settings.dateSeparator;
            break;
        case u':':
            out += settings.timeSeparator;
            break;
        case u'\'':
        case u'"': {
            // Quoted text is copied without its quotes. An unclosed quote takes the rest of the
            // pattern.
            qsizetype end = pattern.indexOf(c, i + 1);
            if (end < 0)
                end = pattern.size();
            out += QStringView(pattern).mid(i + 1, end - i - 1);
            run = end + 1 - i;
            if (i + run > pattern.size())
                run = pattern.size() - i;
            break;
        }
        default:
            // Other characters, including letters that have no code, are copied as they stand.
            out += QStringView(pattern).mid(i, run);
            break;
        }
        if (c.isLetter())
            lastWasHour = letter == u'h';
        i += run;
    }
    return out;
}

std::optional<support::DateTime> readDate(const QString& text)
{
    // The order of day, month and year is that of their first letters in the short date format.
    const QString format = dateSettings().shortDateFormat.toLower();
    const qsizetype dayAt = format.indexOf(u'd');
    const qsizetype monthAt = format.indexOf(u'm');
    const qsizetype yearAt = format.indexOf(u'y');
    enum Field { Day, Month, Year };
    Field order[3] = {Day, Month, Year};
    // For example, "yyyy-mm-dd" gives Year, Month, Day and "mm/dd/yy" gives Month, Day, Year; any
    // other order falls back to Day, Month, Year.
    if (yearAt >= 0 && (monthAt < 0 || yearAt < monthAt) && (dayAt < 0 || yearAt < dayAt))
        order[0] = Year, order[1] = Month, order[2] = Day;
    else if (monthAt >= 0 && (dayAt < 0 || monthAt < dayAt))
        order[0] = Month, order[1] = Day, order[2] = Year;

    const QChar separator = dateSettings().dateSeparator;
    int values[3] = {};
    int yearDigits = 0;
    qsizetype pos = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0 && !scanSeparator(text, pos, separator))
            return std::nullopt;
        int count = 0;
        // Each number is stored by its field kind, not by its position, so values[Year] is always
        // the year.
        if (!scanNumber(text, pos, values[order[k]], count))
            return std::nullopt;
        if (order[k] == Year)
            yearDigits = count;
    }
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
    // Trailing spaces are allowed, but anything else after the third number, such as a time,
    // rejects the text.
    if (pos != text.size())
        return std::nullopt;

    int year = values[Year];
    // A year of one or two digits is put in the current century, then moved by 100 so that it lies
    // within 50 years of the current year.
    if (yearDigits <= 2) {
        const int thisYear = QDate::currentDate().year();
        year += thisYear / 100 * 100;
        if (year < thisYear - 50)
            year += 100;
        else if (year > thisYear + 50)
            year -= 100;
    }
    if (year < 1 || year > 9999 || !QDate::isValid(year, values[Month], values[Day]))
        return std::nullopt;
    return encodeDateTime(year, values[Month], values[Day]);
}

support::DateTime nowDateTime()
{
    // An installed clock takes precedence over the system time.
    if (clockFunction())
        return clockFunction()();
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return encodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
                          time.msec());
}

void setDataClock(std::function<support::DateTime()> clock)
{
    clockFunction() = std::move(clock);
}

QString changeStamp(support::DateTime f)
{
    // Fixed width, digits only. For example, 1.5 gives "18991231120000000".
    return formatDateTime(QStringLiteral("yyyyMMddhhnnsszzz"), f);
}

} // namespace data
