#pragma once

#include "data/dataset.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The rows of a statement run on an open ODBC connection, read through the SQL library whose
// types stay in the .cpp file. Engine errors are raised as support::Error with the driver's text.
namespace data {

class SqlDataset : public TDataSet {
public:
    // buffered: every row is read when the statement opens and the count is the rows held (a
    // client-side cursor); otherwise rows are read one at a time, forward only.
    explicit SqlDataset(bool buffered);
    ~SqlDataset() override;

    // Runs statement on the connection named connectionName and stands on its first row; an open
    // statement is closed first. support::Error when the connection is not open or the engine
    // refuses the statement; the dataset then stays closed.
    void Open(const QString& connectionName, const QString& statement);
    void Close() override;
    [[nodiscard]] bool Active() const override;
    // The statement last opened.
    [[nodiscard]] const QString& Statement() const;
    // True when there are no rows, after Next on the last row and after Last; True when closed.
    [[nodiscard]] bool Eof() const override;
    // Back to the first row; a forward-only statement is run again for it.
    void First() override;
    void Next() override;
    void Last() override;
    // The rows held when buffered; the rows read so far otherwise. 0 when closed.
    [[nodiscard]] int RecordCount() const override;
    [[nodiscard]] const QList<TFieldDef>& FieldDefs() const override;

protected:
    [[nodiscard]] QVariant fieldValue(int index) const override;
    // The rows are read-only: always support::Error.
    void setFieldValue(int index, const QVariant& value) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Runs statement, which gives no rows, on the connection named connectionName. support::Error
// when the connection is not open or the engine refuses the statement; on the SQLite driver also,
// running nothing, when the statement holds a character beyond U+FFFF, which that driver would
// change (every statement of this file is refused the same way).
void runStatement(const QString& connectionName, const QString& statement);

// The first field of the first row of statement as an integer (0 for null or no row).
// support::Error as runStatement.
[[nodiscard]] std::int32_t firstInteger(const QString& connectionName, const QString& statement);

// Hands every statement sent to an engine to trace before it runs, so that a test can see what
// runs; an empty function stops it.
void setStatementTrace(std::function<void(const QString&)> trace);

} // namespace data
