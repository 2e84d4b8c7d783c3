#include "data/sql_dialect.h"

#include "data/date_settings.h"

#include <charconv>
#include <cmath>

namespace data {

namespace {

// value in fixed-point notation with the given decimals; to_chars never looks at the locale.
QString fixed(double value, int decimals)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

bool hasTimeOfDay(support::DateTime f)
{
    double whole = 0;
    return std::modf(f, &whole) != 0;
}

} // namespace

QString fecha_sql(const QString& driver, support::DateTime f)
{
    const bool withTime = hasTimeOfDay(f);
    QString pattern;
    if (driver == u"INTERBASE" || driver == u"SQLSERVER")
        pattern = withTime ? QStringLiteral("MM/dd/yyyy HH:nn:ss") : QStringLiteral("MM/dd/yyyy");
    else if (driver == u"ACCESS")
        return fixed(f, 10);
    else if (driver == u"SYBASE" || driver == u"MYSQL")
        pattern = QStringLiteral("yyyy-MM-dd HH:nn:ss");
    else if (driver == u"ORACLE")
        pattern = withTime ? QStringLiteral("DD/MM/YY HH:nn:ss") : QStringLiteral("DD/MM/YY");
    else
        return {};
    return u'\'' + formatDateTime(pattern, f) + u'\'';
}

QString bool_sql(const QString& driver, bool valor)
{
    if (driver == u"INTERBASE" || driver == u"SQLSERVER" || driver == u"ORACLE" || driver == u"MYSQL")
        return valor ? QStringLiteral("'T'") : QStringLiteral("'F'");
    if (driver == u"DEFAULT")
        return valor ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (driver == u"ACCESS")
        return valor ? QStringLiteral("-1") : QStringLiteral("0");
    return {};
}

QString DoubleDef(const QString& driver)
{
    return driver == u"ACCESS" ? QStringLiteral("DOUBLE") : QStringLiteral("DOUBLE PRECISION");
}

QString StrQuoted(const QString& driver, const QString& s)
{
    if (s.isEmpty() && driver == u"ACCESS")
        return QStringLiteral("' '");
    QString quoted;
    quoted.reserve(s.size() + 2);
    quoted += u'\'';
    // MySQL reads a backslash in a literal as an escape, so one left single would swallow the
    // character after it, the closing quote included.
    const bool doubleBackslash = driver == u"MYSQL";
    for (const QChar c : s) {
        quoted += c;
        if (c == u'\'' || (doubleBackslash && c == u'\\'))
            quoted += c;
    }
    quoted += u'\'';
    return quoted;
}

QString FloatToStr(double valor)
{
    return fixed(valor, 6);
}

support::DateTime strYYYYMMDDtodate(const QString& s)
{
    const QString text = s.mid(6, 2) + u'/' + s.mid(4, 2) + u'/' + s.mid(0, 4);
    dateSettings().shortDateFormat = QStringLiteral("dd/MM/yyyy");
    // The text always holds "/" between its parts; under another date separator it reads as no date.
    return readDate(text).value_or(0);
}

} // namespace data
