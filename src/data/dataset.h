#pragma once

#include "support/xml_nodes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

// Rows and fields as the query object hands them to its callers, whatever engine or service holds
// them: a dataset of named, typed fields and a current record.
namespace data {

// The type of a field. The names are those the web data service sends (see StrToFieldType).
enum TFieldType : std::uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftDate,
    ftTime,
    ftDateTime,
};

// One field of a dataset's structure; size is the maximum length of a text field, carried as
// information (a longer text is kept whole).
struct TFieldDef {
    QString name;
    TFieldType type = ftString;
    int size = 0;
};

class TDataSet;

// value without its fraction, held to the 32-bit range; 0 for NaN.
[[nodiscard]] std::int32_t clampToInt32(double value);

// A field of a dataset's current record. It stays bound to its dataset and reads or writes
// whatever record is current; valid while the dataset lives and keeps its structure.
class TField {
public:
    TField(TDataSet* dataset, int index) : m_dataset(dataset), m_index(index) {}

    [[nodiscard]] const QString& FieldName() const;
    [[nodiscard]] TFieldType DataType() const;
    [[nodiscard]] int Size() const;
    [[nodiscard]] int Index() const { return m_index; }

    // True when the current record holds no value for the field (or there is no current record).
    [[nodiscard]] bool IsNull() const;
    // The value as stored: a QString, qint32, double (also dates), bool, or null.
    [[nodiscard]] QVariant Value() const;
    // Text of the value: an integer in decimal, a number with "." as point, a date as
    // "dd/MM/yyyy" (with " hh:nn:ss" when it has a time of day), a Boolean as "True" or "False";
    // empty for null.
    [[nodiscard]] QString AsString() const;
    // The value as an integer: a text read by the system's integer reading, a number truncated;
    // 0 for null.
    [[nodiscard]] std::int32_t AsInteger() const;
    // The value as a number: a text read by the system's decimal reading; 0 for null.
    [[nodiscard]] double AsFloat() const;
    // The value as a date (days since 30 December 1899); 0 for null.
    [[nodiscard]] support::DateTime AsDateTime() const;
    // The value as a Boolean: a number is True when not 0, a text when it is "True" ignoring case.
    [[nodiscard]] bool AsBoolean() const;

    // Setters store the value converted to the field's type; they need an open dataset with a
    // current record, else support::Error.
    void SetAsString(const QString& value);
    void SetAsInteger(std::int32_t value);
    void SetAsFloat(double value);
    void SetAsDateTime(support::DateTime value);
    void SetAsBoolean(bool value);
    void Clear();

private:
    TDataSet* m_dataset;
    int m_index;
};

// The common face of a dataset: structure, an open state, a current record and row movement.
// Field names are matched ignoring ASCII case, as the engines do.
class TDataSet {
public:
    TDataSet() = default;
    virtual ~TDataSet() = default;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    [[nodiscard]] virtual bool Active() const = 0;
    virtual void Close() = 0;
    // True when reading has passed the last row, or there are no rows; True when closed.
    [[nodiscard]] virtual bool Eof() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Last() = 0;
    // Rows held; 0 when closed.
    [[nodiscard]] virtual int RecordCount() const = 0;
    [[nodiscard]] virtual const QList<TFieldDef>& FieldDefs() const = 0;

    [[nodiscard]] int FieldCount() const { return static_cast<int>(FieldDefs().size()); }
    // The field at position index (from 0); support::Error when there is none.
    [[nodiscard]] TField Fields(int index);
    // The index of the field named name ignoring ASCII case; -1 when there is none.
    [[nodiscard]] int FindFieldIndex(const QString& name) const;
    // The field named name; support::Error "Field 'name' not found" when there is none.
    [[nodiscard]] TField FieldByName(const QString& name);
    // Replaces list's lines with the field names in order.
    void GetFieldNames(QStringList& list) const;

protected:
    friend class TField;
    // The value of field index in the current record; a null QVariant when there is none.
    [[nodiscard]] virtual QVariant fieldValue(int index) const = 0;
    // Stores value (already of the field's type, or null) in field index of the current record;
    // support::Error when the dataset is closed or has no current record.
    virtual void setFieldValue(int index, const QVariant& value) = 0;
};

// value converted to the storage of type (see TField::Value); a null value stays null.
[[nodiscard]] QVariant convertToFieldType(const QVariant& value, TFieldType type);

} // namespace data
