/*
 * Runs statements through the SQL library on a connection looked up by name, and turns what comes
 * back into the dataset's field types and stored values. SqlDataset keeps its state in Impl: when
 * buffered, Open reads every row into rows and the cursor walks that list; otherwise rows holds
 * only the current row and Next fetches the following one. A forward-only First runs the statement
 * again. The statement trace is a single process-wide function that every run passes through
 * before it executes.
 */
#include "data/sql_dataset.h"

#include "data/date_settings.h"
#include "data/odbc_link.h"
#include "support/error.h"
#include "support/text.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

#include <optional>

namespace data {

namespace {

// Passing false stops database() from opening the connection, so a closed or unknown name is
// raised here instead of being opened silently.
QSqlDatabase openDatabase(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isValid() || !db.isOpen())
        support::raiseError(QStringLiteral("The database connection is not open"));
    return db;
}

// The driver's text is trimmed and replaced by a fixed message when empty, so the raised error
// never has an empty text.
[[noreturn]] void raiseEngineError(const QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("The engine refused the statement");
    support::raiseError(text);
}

// A function-local static, so the trace exists on first use; it is shared by every connection and
// dataset in the process.
std::function<void(const QString&)>& statementTrace()
{
    static std::function<void(const QString&)> trace;
    return trace;
}

// QString keeps a character beyond U+FFFF as a surrogate pair, so finding either half is enough to
// spot one.
bool holdsCharBeyondBmp(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}

QSqlQuery runQuery(const QString& connectionName, const QString& statement)
{
    QSqlDatabase db = openDatabase(connectionName);
    // The SQLite driver mangles a character beyond U+FFFF (an emoji, say) in the text it is given,
    // and the text after it with it: a comment could swallow the WHERE that follows it. Such a
    // statement is refused there rather than run as something else.
    if (holdsCharBeyondBmp(statement) && runsOnSqliteDriver(connectionName))
        support::raiseError(QStringLiteral("The SQLite ODBC driver cannot take characters beyond U+FFFF (such as "
                                           "emoji) in a statement; it was not run"));
    // The trace runs after the check above, so a statement refused for such characters is never
    // traced, but one the engine later refuses still is.
    if (statementTrace())
        statementTrace()(statement);
    QSqlQuery query(db);
    // Forward-only has to be set before exec, and it lets the driver drop rows once they have been
    // read.
    query.setForwardOnly(true);
    // Decimal columns come as numbers, not as text, like every other numeric column.
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!query.exec(statement))
        raiseEngineError(query);
    return query;
}

// Example: a PostgreSQL count comes back as LongLong and maps to ftFloat, because a double holds
// every integer up to 2^53 exactly while qint32 would cut it.
TFieldType fieldTypeOf(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ftInteger;
    // 64-bit integers (counts on PostgreSQL among them) keep every value up to 2^53 as numbers.
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return ftFloat;
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QDateTime:
        return ftDateTime;
    default:
        return ftString;
    }
}

support::DateTime fromTime(const QTime& time)
{
    // Gives a fraction of a day: 18:00 is 64800000 ms, and 64800000 / 86400000 = 0.75.
    return time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0;
}

support::DateTime fromDate(const QDate& date)
{
    return date.isValid() ? encodeDateTime(date.year(), date.month(), date.day()) : 0;
}

// value as the dataset keeps a field of type: a QString, qint32, double (dates too), bool or null.
QVariant storedValue(const QVariant& value, TFieldType type)
{
    if (value.isNull())
        return {};
    switch (type) {
    case ftInteger:
        return QVariant(static_cast<qint32>(value.toInt()));
    case ftFloat:
        return QVariant(value.toDouble());
    case ftBoolean:
        return QVariant(value.toBool());
    case ftDate:
        return QVariant(fromDate(value.toDate()));
    case ftTime:
        return QVariant(fromTime(value.toTime()));
    case ftDateTime: {
        const QDateTime dt = value.toDateTime();
        const support::DateTime day = fromDate(dt.date());
        // For a negative day the time is subtracted, so the fraction still moves away from zero:
        // day -2 at 06:00 gives -2.25.
        return QVariant(day < 0 ? day - fromTime(dt.time()) : day + fromTime(dt.time()));
    }
    default:
        // Raw bytes are decoded as UTF-8 so that every string field is kept as a QString.
        if (value.typeId() == QMetaType::QByteArray)
            return QVariant(QString::fromUtf8(value.toByteArray()));
        return QVariant(value.toString());
    }
}

} // namespace

struct SqlDataset::Impl {
    bool buffered = false;
    std::optional<QSqlQuery> query;
    QString connectionName;
    QString statement;
    QList<TFieldDef> defs;
    // Buffered: every row. Forward only: the current row alone.
    std::vector<std::vector<QVariant>> rows;
    // current is the index into rows when buffered; read counts the rows read so far, which is
    // what RecordCount reports.
    int current = 0;
    int read = 0;
    bool eof = true;
    bool active = false;

    std::vector<QVariant> readRow() const
    {
        std::vector<QVariant> row;
        row.reserve(static_cast<std::size_t>(defs.size()));
        for (int i = 0; i < defs.size(); ++i)
            row.push_back(storedValue(query->value(i), defs[i].type));
        return row;
    }

    // Reads the next row of a forward-only statement; false at the end, the last row kept.
    bool fetch()
    {
        // At the end, finish frees the result set, but rows is left alone, so fieldValue still
        // returns the last row.
        if (!query || !query->isActive() || !query->next()) {
            if (query)
                query->finish();
            return false;
        }
        // assign replaces the held row, so a forward-only dataset keeps only one row in memory.
        rows.assign(1, readRow());
        ++read;
        return true;
    }
};

SqlDataset::SqlDataset(bool buffered) : m_impl(std::make_unique<Impl>())
{
    m_impl->buffered = buffered;
}

SqlDataset::~SqlDataset() = default;

void SqlDataset::Open(const QString& connectionName, const QString& statement)
{
    // Close runs first and active is set only after runQuery and the select check succeed, so a
    // raise leaves the dataset closed.
    Close();
    Impl& d = *m_impl;
    QSqlQuery query = runQuery(connectionName, statement);
    if (!query.isSelect())
        support::raiseError(QStringLiteral("The statement gave no result set"));
    d.query.emplace(std::move(query));
    d.connectionName = connectionName;
    d.statement = statement;
    const QSqlRecord record = d.query->record();
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        // A length the driver does not know comes back negative and is stored as 0.
        d.defs.append(TFieldDef{field.name(), fieldTypeOf(field.metaType()), std::max(0, field.length())});
    }
    d.active = true;
    if (d.buffered) {
        while (d.query->next())
            d.rows.push_back(d.readRow());
        d.query->finish();
        d.read = static_cast<int>(d.rows.size());
        d.eof = d.rows.empty();
    } else {
        d.eof = !d.fetch();
    }
}

void SqlDataset::Close()
{
    Impl& d = *m_impl;
    d.query.reset();
    d.defs.clear();
    d.rows.clear();
    d.current = 0;
    d.read = 0;
    d.eof = true;
    d.active = false;
}

bool SqlDataset::Active() const
{
    return m_impl->active;
}

const QString& SqlDataset::Statement() const
{
    return m_impl->statement;
}

bool SqlDataset::Eof() const
{
    return !m_impl->active || m_impl->eof;
}

void SqlDataset::First()
{
    Impl& d = *m_impl;
    if (!d.active)
        return;
    if (d.buffered) {
        d.current = 0;
        d.eof = d.rows.empty();
    } else if (d.read > 1 || d.eof) {
        const QString connectionName = d.connectionName;
        const QString statement = d.statement;
        Open(connectionName, statement);
    }
}

void SqlDataset::Next()
{
    Impl& d = *m_impl;
    if (!d.active || d.eof)
        return;
    if (d.buffered) {
        if (d.current + 1 < static_cast<int>(d.rows.size()))
            ++d.current;
        else
            d.eof = true;
    } else if (!d.fetch()) {
        d.eof = true;
    }
}

void SqlDataset::Last()
{
    Impl& d = *m_impl;
    if (!d.active)
        return;
    if (d.buffered) {
        d.current = d.rows.empty() ? 0 : static_cast<int>(d.rows.size()) - 1;
    } else {
        // Reading to the end makes read the total row count, and the last row stays readable.
        while (d.fetch()) {
        }
    }
    // Eof is true after Last even when buffered, while current points at the last row.
    d.eof = true;
}

int SqlDataset::RecordCount() const
{
    return m_impl->active ? m_impl->read : 0;
}

const QList<TFieldDef>& SqlDataset::FieldDefs() const
{
    return m_impl->defs;
}

QVariant SqlDataset::fieldValue(int index) const
{
    const Impl& d = *m_impl;
    // A forward-only dataset holds its current row at index 0.
    const std::size_t row = d.buffered ? static_cast<std::size_t>(d.current) : 0;
    if (!d.active || row >= d.rows.size() || index < 0 || index >= d.defs.size())
        return {};
    return d.rows[row][static_cast<std::size_t>(index)];
}

void SqlDataset::setFieldValue(int, const QVariant&)
{
    support::raiseError(QStringLiteral("The query's rows are read-only"));
}

// The query is thrown away as soon as the call returns; only the raise on failure matters.
void runStatement(const QString& connectionName, const QString& statement)
{
    (void)runQuery(connectionName, statement);
}

std::int32_t firstInteger(const QString& connectionName, const QString& statement)
{
    QSqlQuery query = runQuery(connectionName, statement);
    if (!query.next())
        return 0;
    const QVariant value = query.value(0);
    if (value.isNull())
        return 0;
    // A driver that reports the value as text has it read by readInteger; any other value goes
    // through double into clampToInt32.
    if (value.typeId() == QMetaType::QString)
        return support::readInteger(value.toString());
    return clampToInt32(value.toDouble());
}

void setStatementTrace(std::function<void(const QString&)> trace)
{
    statementTrace() = std::move(trace);
}

} // namespace data
