#pragma once

#include "data/dataset.h"

#include <QList>
#include <QVariant>

#include <vector>

namespace data {

// A table held in memory: field definitions, then rows appended one by one. It serves the rows of
// the web data service's answers and copies of query results.
class TMemTable : public TDataSet {
public:
    TMemTable() = default;

    // Adds a field definition; support::Error when the table is open, the name is empty or a
    // field of that name (ignoring ASCII case) exists already.
    void AddFieldDef(const QString& name, TFieldType type, int size);
    // Removes every field definition; support::Error when the table is open.
    void ClearFieldDefs();

    // Opens the table with its definitions and no rows (a table without fields opens too).
    void Open();
    // Closes the table and drops its rows; the definitions stay.
    void Close() override;
    [[nodiscard]] bool Active() const override { return m_active; }

    // Adds an empty record after the last one and makes it current; support::Error when closed.
    void Append();
    // Ends the editing of the current record (its values are stored as they are set).
    void Post();

    // True on an empty or closed table, after Next on the last row and after Last, as the engines'
    // datasets have it; the last row then stays current.
    [[nodiscard]] bool Eof() const override;
    void First() override;
    void Next() override;
    void Last() override;
    [[nodiscard]] int RecordCount() const override;
    // Position of the current record from 0; -1 when there is none.
    [[nodiscard]] int RecNo() const { return hasRecord() ? m_current : -1; }
    [[nodiscard]] const QList<TFieldDef>& FieldDefs() const override { return m_defs; }

protected:
    [[nodiscard]] QVariant fieldValue(int index) const override;
    void setFieldValue(int index, const QVariant& value) override;

private:
    [[nodiscard]] bool hasRecord() const;

    QList<TFieldDef> m_defs;
    std::vector<std::vector<QVariant>> m_rows;
    int m_current = 0;
    bool m_eof = true;
    bool m_active = false;
};

} // namespace data
