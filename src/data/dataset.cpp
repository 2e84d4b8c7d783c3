/*
 * Implements the conversions behind TField's typed getters and setters, and TDataSet's lookups of
 * fields by index and name. A TField holds only its dataset and index. Each getter reads the raw
 * QVariant through fieldValue and converts it with convertToFieldType or the date helpers. Each
 * setter converts to the field's declared type before setFieldValue stores the result. Dates are
 * doubles that count days from day zero, with the time of day as the fraction; as text they take
 * the form "dd/MM/yyyy" with an optional "HH:mm:ss".
 */
#include "data/dataset.h"

#include "support/error.h"
#include "support/text.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <limits>

namespace data {

namespace {

// Day 0 of the date numbers. For example, 1.5 is 31/12/1899 at 12:00.
const QDate dayZero(1899, 12, 30);

bool isIntegerType(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord;
}

bool isFloatType(TFieldType type)
{
    return type == ftFloat || type == ftCurrency;
}

bool isDateType(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime;
}

// For example, 2.5 gives "2.5" and 1e20 gives "1e+20".
QString numberText(double value)
{
    // Up to 15 significant digits, "." as point whatever the locale.
    return QString::number(value, 'g', 15);
}

// Splits a date into its calendar day and seconds of the day, the fraction taken as it stands.
void splitDate(support::DateTime value, QDate& date, int& seconds)
{
    // NaN, infinity or a number of days far past any calendar is no date: an invalid one, which
    // prints as empty text (and the casts below would be undefined for it).
    constexpr double kMaxDays = 1e8;
    if (!std::isfinite(value) || std::fabs(value) > kMaxDays) {
        date = QDate();
        seconds = 0;
        return;
    }
    // The floor keeps the fraction positive. For example, -0.25 gives day -1 (29/12/1899) and
    // lround(0.75*86400) = 64800 seconds, which is 18:00:00.
    const double days = std::floor(value);
    date = dayZero.addDays(static_cast<qint64>(days));
    seconds = static_cast<int>(std::lround((value - days) * 86400.0));
    // Rounding can reach a whole day. For example, 0.999999999 rounds to 86400 seconds and becomes
    // the next midnight.
    if (seconds >= 86400) {
        date = date.addDays(1);
        seconds -= 86400;
    }
}

QString dateText(support::DateTime value, TFieldType type)
{
    QDate date;
    int seconds = 0;
    splitDate(value, date, seconds);
    // An invalid date leaves seconds at 0, so its time reads "00:00:00" while its day part is
    // empty.
    const QString time = QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss"));
    if (type == ftTime)
        return time;
    const QString day = date.toString(QStringLiteral("dd/MM/yyyy"));
    // Midnight drops the time. For example, 2.0 gives "01/01/1900" and 2.5 gives "01/01/1900
    // 12:00:00".
    return seconds == 0 ? day : day + u' ' + time;
}

// The time of day of a date, as a time field keeps it: the day is dropped, so a date alone is
// midnight (0). Before day zero the fraction counts forward from midnight as well.
double timeOfDay(support::DateTime value)
{
    // NaN and infinity pass through unchanged.
    if (!std::isfinite(value))
        return value;
    // For example, 3.25 gives 0.25, and -3.25 gives |-3.25 - (-3)| = 0.25.
    return std::fabs(value - std::trunc(value));
}

// "dd/MM/yyyy" with an optional " hh:nn:ss"; nullopt when text is no such date.
std::optional<support::DateTime> parseDate(const QString& text)
{
    const QString trimmed = support::trimBlanks(text);
    // After trimming, the first ten characters are read as the date and anything after them as the
    // time.
    const QDate date = QDate::fromString(trimmed.left(10), QStringLiteral("dd/MM/yyyy"));
    if (!date.isValid())
        return std::nullopt;
    double fraction = 0;
    if (trimmed.size() > 10) {
        const QTime time = QTime::fromString(trimmed.mid(10).trimmed(), QStringLiteral("HH:mm:ss"));
        if (!time.isValid())
            return std::nullopt;
        // For example, "13:30:00" gives 48600000 / 86400000 = 0.5625.
        fraction = time.msecsSinceStartOfDay() / 86400000.0;
    }
    // For example, "01/01/1900" gives 2.
    return static_cast<double>(dayZero.daysTo(date)) + fraction;
}

// These tests check the exact metatype, so a qint64 or float variant is not treated as Int and
// takes the double paths below.
bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

bool isBool(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool;
}

bool isInt(const QVariant& value)
{
    return value.typeId() == QMetaType::Int;
}

} // namespace

std::int32_t clampToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    // For example, 3e9 gives 2147483647, and -2.7 gives -2 because the cast truncates toward zero.
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

QVariant convertToFieldType(const QVariant& value, TFieldType type)
{
    // A null value, or a field whose type is unknown, is returned untouched.
    if (value.isNull() || type == ftUnknown)
        return value;
    if (type == ftString) {
        if (isText(value))
            return value;
        if (isBool(value))
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        if (isInt(value))
            return QString::number(value.toInt());
        // Any remaining type, such as a double, is read as a double and printed by numberText.
        return numberText(value.toDouble());
    }
    if (isIntegerType(type)) {
        if (isText(value))
            return QVariant(static_cast<qint32>(support::readInteger(value.toString())));
        if (isBool(value))
            return QVariant(static_cast<qint32>(value.toBool() ? 1 : 0));
        if (isInt(value))
            return value;
        // A double is truncated and clamped. For example, 7.9 gives 7.
        return QVariant(static_cast<qint32>(clampToInt32(value.toDouble())));
    }
    if (isFloatType(type)) {
        if (isText(value))
            return QVariant(support::readDecimal(value.toString()));
        if (isBool(value))
            return QVariant(value.toBool() ? 1.0 : 0.0);
        return QVariant(value.toDouble());
    }
    if (isDateType(type)) {
        double date = 0;
        if (isText(value)) {
            const std::optional<support::DateTime> parsed = parseDate(value.toString());
            // Text that parseDate rejects is reported through support::raiseError.
            if (!parsed)
                support::raiseError(QStringLiteral("'%1' is not a valid date").arg(value.toString()));
            date = *parsed;
        } else if (isBool(value)) {
            date = value.toBool() ? 1.0 : 0.0;
        } else {
            date = value.toDouble();
        }
        // A time field keeps only the fraction. Date and datetime fields keep the number as it
        // stands, fraction included.
        return QVariant(type == ftTime ? timeOfDay(date) : date);
    }
    // ftBoolean
    if (isText(value))
        return QVariant(support::equalsIgnoringAsciiCase(support::trimBlanks(value.toString()), u"True"));
    if (isBool(value))
        return value;
    // Any nonzero number counts as true. Text counts as true only when its trimmed form equals
    // "True" ignoring case, so "1" as text is false.
    return QVariant(value.toDouble() != 0);
}

const QString& TField::FieldName() const
{
    // Relies on m_index still lying within the dataset's current structure.
    return m_dataset->FieldDefs()[m_index].name;
}

TFieldType TField::DataType() const
{
    return m_dataset->FieldDefs()[m_index].type;
}

int TField::Size() const
{
    return m_dataset->FieldDefs()[m_index].size;
}

bool TField::IsNull() const
{
    return m_dataset->fieldValue(m_index).isNull();
}

QVariant TField::Value() const
{
    return m_dataset->fieldValue(m_index);
}

QString TField::AsString() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    // A date field holding a number is printed by dateText. A date field holding text goes on to
    // convertToFieldType, which returns that text unchanged.
    if (isDateType(DataType()) && !isText(value))
        return dateText(value.toDouble(), DataType());
    return convertToFieldType(value, ftString).toString();
}

std::int32_t TField::AsInteger() const
{
    const QVariant value = Value();
    // Text is read by readInteger, a Boolean becomes 1 or 0, and a double is truncated and
    // clamped.
    return value.isNull() ? 0 : convertToFieldType(value, ftInteger).toInt();
}

double TField::AsFloat() const
{
    const QVariant value = Value();
    return value.isNull() ? 0 : convertToFieldType(value, ftFloat).toDouble();
}

support::DateTime TField::AsDateTime() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    // Unreadable text gives 0 here, whereas convertToFieldType raises an error for it.
    if (isText(value))
        return parseDate(value.toString()).value_or(0);
    // A Boolean becomes 1.0 or 0.0, and a number stays as it is.
    return convertToFieldType(value, ftDateTime).toDouble();
}

bool TField::AsBoolean() const
{
    const QVariant value = Value();
    // Null reads as false.
    return !value.isNull() && convertToFieldType(value, ftBoolean).toBool();
}

void TField::SetAsString(const QString& value)
{
    // For a date field, text that is not a date raises an error inside the conversion, and nothing
    // is stored.
    m_dataset->setFieldValue(m_index, convertToFieldType(QVariant(value), DataType()));
}

void TField::SetAsInteger(std::int32_t value)
{
    // Wrapped as qint32 so that a text field stores it through the Int path, as decimal digits.
    m_dataset->setFieldValue(m_index, convertToFieldType(QVariant(static_cast<qint32>(value)), DataType()));
}

void TField::SetAsFloat(double value)
{
    m_dataset->setFieldValue(m_index, convertToFieldType(QVariant(value), DataType()));
}

void TField::SetAsDateTime(support::DateTime value)
{
    // A text field gets the formatted date. Through convertToFieldType it would get the raw day
    // number printed by numberText.
    if (DataType() == ftString) {
        m_dataset->setFieldValue(m_index, QVariant(dateText(value, ftDateTime)));
        return;
    }
    // A time field keeps only the time of day, and an integer field keeps the days truncated and
    // clamped.
    m_dataset->setFieldValue(m_index, convertToFieldType(QVariant(value), DataType()));
}

void TField::SetAsBoolean(bool value)
{
    m_dataset->setFieldValue(m_index, convertToFieldType(QVariant(value), DataType()));
}

void TField::Clear()
{
    // Stores null, which IsNull then reports.
    m_dataset->setFieldValue(m_index, QVariant());
}

TField TDataSet::Fields(int index)
{
    // Bounds are checked before a TField is built, because TField itself never checks its index.
    if (index < 0 || index >= FieldCount())
        support::raiseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return TField(this, index);
}

int TDataSet::FindFieldIndex(const QString& name) const
{
    const QList<TFieldDef>& defs = FieldDefs();
    for (qsizetype i = 0; i < defs.size(); ++i) {
        // When names differ only in case, the first match in order wins.
        if (support::equalsIgnoringAsciiCase(defs[i].name, name))
            return static_cast<int>(i);
    }
    return -1;
}

TField TDataSet::FieldByName(const QString& name)
{
    const int index = FindFieldIndex(name);
    if (index < 0)
        support::raiseError(QStringLiteral("Field '%1' not found").arg(name));
    return TField(this, index);
}

void TDataSet::GetFieldNames(QStringList& list) const
{
    // The list is cleared first, so it ends up holding only these names.
    list.clear();
    for (const TFieldDef& def : FieldDefs())
        list.append(def.name);
}

} // namespace data
