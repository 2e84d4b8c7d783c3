#include "data/odbc_link.h"

#include "support/error.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

#include <atomic>

namespace data {

namespace {

std::atomic<int> g_nextLink{1};

// The SQL library names a data source "DSN=" unless the name holds "DRIVER=", and reads any text
// holding ".dsn" as a file data source: such a text reaches neither a listed data source nor a
// database file.
bool namesFileDataSource(const QString& text)
{
    return text.contains(QStringLiteral(".dsn"), Qt::CaseInsensitive);
}

bool isIdentifier(const QString& name)
{
    if (name.isEmpty())
        return true;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool fits =
            c == u'_' || (c.unicode() < 0x80 && c.isLetter()) || (i > 0 && c.unicode() < 0x80 && c.isDigit());
        if (!fits)
            return false;
    }
    return true;
}

QString errorText(const QSqlError& error)
{
    const QString text = error.text();
    return text.isEmpty() ? QStringLiteral("The connection failed without a message") : text;
}

// Begins, commits or rolls back on the open connection; the error, or empty when done.
QString transactionStep(const QString& connection, bool (QSqlDatabase::*step)())
{
    QSqlDatabase db = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false) : QSqlDatabase();
    if (!db.isOpen())
        return QStringLiteral("The connection is not open");
    if (!(db.*step)())
        return errorText(db.lastError());
    return {};
}

// The SQLite driver reports a column declared "integer" as a 32-bit integer, which it then cuts
// to 32 bits when read as one, though SQLite keeps 64 bits in it. With this option it reports such
// columns as 64-bit.
const QString sqliteWideIntegers = QStringLiteral(";BigInt=1");

} // namespace

bool runsOnSqliteDriver(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return false;
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen() || !db.driver())
        return false;
    const QVariant handle = db.driver()->handle();
    if (handle.typeId() != QMetaType::VoidStar)
        return false;
    SQLHDBC dbc = handle.value<void*>();
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!dbc || !SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DRIVER_NAME, name, sizeof name, &length)))
        return false;
    // "sqlite3odbc.so", "sqlite3odbc.dll", "libsqlite3odbc-0.9998.so", ...
    return QString::fromLatin1(reinterpret_cast<const char*>(name)).contains(u"sqlite", Qt::CaseInsensitive);
}

QString bracedOdbcValue(const QString& value)
{
    QString out = QStringLiteral("{");
    for (const QChar c : value) {
        out += c;
        if (c == u'}')
            out += c;
    }
    return out + u'}';
}

bool isPlainOdbcValue(const QString& text)
{
    for (const QChar c : text) {
        if (c == u';' || c == u'{' || c == u'}' || c == u'=' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

OdbcLink::OdbcLink() : m_connection(QStringLiteral("cuscar_data_%1").arg(g_nextLink++)) {}

OdbcLink::~OdbcLink()
{
    close();
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
}

void OdbcLink::setName(const QString& name)
{
    if (!isIdentifier(name))
        support::raiseError(QStringLiteral("'%1' is not a valid component name").arg(name));
    m_name = name;
}

bool OdbcLink::openDataSource(const QString& alias, const QString& user, const QString& password)
{
    close();
    if (alias.isEmpty()) {
        m_lastError = QStringLiteral("No data source name was given");
        return false;
    }
    if (!isPlainOdbcValue(alias) || !isPlainOdbcValue(user)) {
        m_lastError = QStringLiteral("A data source or user name holding ';', '{', '}', '=' or a control "
                                     "character cannot be passed to ODBC");
        return false;
    }
    if (namesFileDataSource(alias)) {
        m_lastError = QStringLiteral("A data source name holding '.dsn' cannot be passed to ODBC");
        return false;
    }
    // The library appends the password bare: in braces, a ";" or "}" in it cannot end it early.
    const QString pwd = password.isEmpty() ? QString() : bracedOdbcValue(password);
    QString shown = QStringLiteral("DSN=") + alias;
    if (!user.isEmpty())
        shown += QStringLiteral(";UID=") + user;
    if (!password.isEmpty())
        shown += QStringLiteral(";PWD={*}");
    return openWith(alias, user, pwd, shown);
}

bool OdbcLink::openFile(const QString& path)
{
    close();
    if (path.isEmpty() || !isPlainOdbcValue(path) || namesFileDataSource(path)) {
        m_lastError = QStringLiteral("A database file path that is empty or holds ';', '{', '}', '=', '.dsn' or a "
                                     "control character cannot be passed to ODBC");
        return false;
    }
    const QString text = QStringLiteral("DRIVER={SQLite3};Database=") + path + sqliteWideIntegers;
    return openWith(text, {}, {}, text);
}

bool OdbcLink::openWith(const QString& databaseName, const QString& user, const QString& password,
                        const QString& shownText)
{
    m_connectText = shownText;
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
                          ? QSqlDatabase::database(m_connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connection);
    if (!db.isValid()) {
        m_lastError = QStringLiteral("The SQL library's ODBC driver is not available");
        return false;
    }
    db.setDatabaseName(databaseName);
    db.setUserName(user);
    db.setPassword(password);
    db.setConnectOptions(LoginTimeout > 0 ? QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(LoginTimeout) : QString());
    if (!db.open()) {
        m_lastError = errorText(db.lastError());
        return false;
    }
    // Which driver stands behind a data source shows only once it is open: on the SQLite driver it
    // is opened again with integer columns read whole.
    if (!databaseName.endsWith(sqliteWideIntegers) && runsOnSqliteDriver(m_connection)) {
        db.close();
        db.setDatabaseName(databaseName + sqliteWideIntegers);
        if (!db.open()) {
            m_lastError = errorText(db.lastError());
            return false;
        }
    }
    m_lastError.clear();
    return true;
}

void OdbcLink::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Closing must never commit half of a caller's work.
    if (m_inTransaction && db.isOpen())
        db.rollback();
    m_inTransaction = false;
    db.close();
}

bool OdbcLink::isOpen() const
{
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

QStringList OdbcLink::tableNames(bool withViews) const
{
    if (!isOpen())
        return {};
    const QSql::TableType type = withViews ? static_cast<QSql::TableType>(QSql::Tables | QSql::Views) : QSql::Tables;
    return QSqlDatabase::database(m_connection, false).tables(type);
}

bool OdbcLink::beginTransaction()
{
    m_lastError = transactionStep(m_connection, &QSqlDatabase::transaction);
    if (!m_lastError.isEmpty())
        return false;
    m_inTransaction = true;
    return true;
}

bool OdbcLink::commit()
{
    m_lastError = transactionStep(m_connection, &QSqlDatabase::commit);
    if (!m_lastError.isEmpty())
        return false;
    m_inTransaction = false;
    return true;
}

bool OdbcLink::rollback()
{
    m_lastError = transactionStep(m_connection, &QSqlDatabase::rollback);
    m_inTransaction = false;
    return m_lastError.isEmpty();
}

} // namespace data
