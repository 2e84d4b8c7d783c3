/*
 * Keeps field definitions in m_defs and each row as a vector of QVariant with one slot per
 * definition, with m_current and m_eof serving as the cursor. Definitions can change only while
 * the table is closed, so every row keeps as many slots as there are definitions. Open and Close
 * both drop the rows and reset the cursor. Values are read and written directly in the current
 * row, which is why Post has nothing to do.
 */
#include "data/mem_table.h"

#include "support/error.h"

namespace data {

void TMemTable::AddFieldDef(const QString& name, TFieldType type, int size)
{
    if (m_active)
        support::raiseError(QStringLiteral("Cannot change the fields of an open table"));
    if (name.isEmpty())
        support::raiseError(QStringLiteral("A field needs a name"));
    if (FindFieldIndex(name) >= 0)
        support::raiseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    // A negative size is stored as 0.
    m_defs.append(TFieldDef{name, type, size < 0 ? 0 : size});
}

void TMemTable::ClearFieldDefs()
{
    if (m_active)
        support::raiseError(QStringLiteral("Cannot change the fields of an open table"));
    m_defs.clear();
}

void TMemTable::Open()
{
    m_rows.clear();
    m_current = 0;
    m_eof = true;
    m_active = true;
}

void TMemTable::Close()
{
    m_rows.clear();
    m_current = 0;
    m_eof = true;
    m_active = false;
}

void TMemTable::Append()
{
    if (!m_active)
        support::raiseError(QStringLiteral("Cannot append to a closed table"));
    // With three definitions the new row holds three null values.
    m_rows.emplace_back(static_cast<std::size_t>(m_defs.size()));
    m_current = static_cast<int>(m_rows.size()) - 1;
    m_eof = false;
}

void TMemTable::Post() {}

bool TMemTable::Eof() const
{
    return !m_active || m_eof;
}

bool TMemTable::hasRecord() const
{
    return m_active && !m_rows.empty();
}

void TMemTable::First()
{
    m_current = 0;
    // On an empty table First leaves Eof True.
    m_eof = m_rows.empty();
}

void TMemTable::Next()
{
    // Like the engines' datasets: past the last row Eof turns True and the last row stays current.
    if (m_current + 1 < static_cast<int>(m_rows.size()))
        ++m_current;
    else
        m_eof = true;
}

void TMemTable::Last()
{
    m_current = m_rows.empty() ? 0 : static_cast<int>(m_rows.size()) - 1;
    // Eof turns True even when rows exist; with three rows the third becomes current.
    m_eof = true;
}

int TMemTable::RecordCount() const
{
    return m_active ? static_cast<int>(m_rows.size()) : 0;
}

QVariant TMemTable::fieldValue(int index) const
{
    // An out-of-range index or the lack of a current record gives a null QVariant rather than an
    // error.
    if (!hasRecord() || index < 0 || index >= static_cast<int>(m_defs.size()))
        return {};
    return m_rows[static_cast<std::size_t>(m_current)][static_cast<std::size_t>(index)];
}

void TMemTable::setFieldValue(int index, const QVariant& value)
{
    if (!m_active)
        support::raiseError(QStringLiteral("Cannot set a field of a closed table"));
    if (!hasRecord())
        support::raiseError(QStringLiteral("Cannot set a field without a current record"));
    // The caller keeps index within the field definitions.
    m_rows[static_cast<std::size_t>(m_current)][static_cast<std::size_t>(index)] = value;
}

} // namespace data
