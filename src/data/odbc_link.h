#pragma once

#include <QString>
#include <QStringList>

// One ODBC connection through unixODBC, standing in for the engine components of the connection
// kinds: it keeps the texts each kind sets (name, driver, parameter lines, connection string) and
// opens either a data source by name or a database file. The SQL library's types stay in the
// .cpp file; the query object reaches the open connection by its connectionName().
namespace data {

class OdbcLink {
public:
    OdbcLink();
    // Rolls back an open transaction, closes and releases the connection.
    ~OdbcLink();
    OdbcLink(const OdbcLink&) = delete;
    OdbcLink& operator=(const OdbcLink&) = delete;

    // The component name. A name that is not an identifier (a letter or "_", then letters, digits
    // or "_"; the empty name is allowed) raises support::Error and leaves the old name.
    void setName(const QString& name);
    [[nodiscard]] const QString& name() const { return m_name; }

    // Texts each connection kind records, as it sets them; none of them is sent to ODBC as is.
    QString DriverName;       // "Odbc", "ODBC", "MSAcc", or empty
    QString ParamsDriverID;   // the parameter list's driver ID ("ODBC"), or empty
    QString ConnectionName;   // "OdbcConnection" for the dbExpress kind, else empty
    QStringList Params;       // the parameter lines, in order
    QString ConnectionString; // the ADO connection string
    QString IsolationLevel;   // "ReadCommitted", "ReadUncommitted", or empty
    bool LoginPrompt = true;
    bool KeepConnection = false;
    // How statements should read: forward only, rows per fetch, and run without preparing.
    bool ForwardOnly = false;
    int RowsetSize = 0;
    bool DirectExecute = false;
    // Seconds opening waits for the database server before giving up; 0 waits as long as the
    // driver does (a server that takes the connection and never answers would hold it forever).
    int LoginTimeout = 30;

    // Opens the ODBC data source alias with user and password. False, with lastError(), when it
    // fails or when alias or user hold ";", "{", "}", "=" or a control character (they could not
    // be passed unambiguously). An open connection is closed first.
    [[nodiscard]] bool openDataSource(const QString& alias, const QString& user, const QString& password);
    // Opens the SQLite database file path (created when missing). False, with lastError(), when
    // it fails or path is empty or holds ";", "{", "}", "=", ".dsn" or a control character.
    // On the SQLite driver (a file, or a data source whose driver turns out to be it) integer
    // columns are read as 64-bit: the driver would otherwise report them as 32-bit and cut what
    // they hold.
    [[nodiscard]] bool openFile(const QString& path);
    // Rolls back an open transaction and closes; nothing when closed.
    void close();
    [[nodiscard]] bool isOpen() const;

    // The names of the tables (and views, when asked) of the open connection; empty when closed.
    [[nodiscard]] QStringList tableNames(bool withViews) const;

    // Transactions of the open connection; False with lastError() when closed or refused.
    bool beginTransaction();
    bool commit();
    bool rollback();
    [[nodiscard]] bool inTransaction() const { return m_inTransaction; }

    // The error of the last failed operation; empty after a success.
    [[nodiscard]] const QString& lastError() const { return m_lastError; }
    // The SQL library's connection name of this link, unique in the process.
    [[nodiscard]] const QString& connectionName() const { return m_connection; }
    // The ODBC connection text of the last open, password hidden as "{*}"; empty before.
    [[nodiscard]] const QString& connectText() const { return m_connectText; }

private:
    bool openWith(const QString& databaseName, const QString& user, const QString& password, const QString& shownText);

    QString m_name;
    QString m_connection;
    QString m_lastError;
    QString m_connectText;
    bool m_inTransaction = false;
};

// True when the open connection named connectionName (an OdbcLink's connectionName()) runs on the
// SQLite ODBC driver; false when it runs on another driver or is not open.
[[nodiscard]] bool runsOnSqliteDriver(const QString& connectionName);

// A connection-string value in braces with every "}" doubled, so that ";", "=" or "}" inside it
// cannot end it early.
[[nodiscard]] QString bracedOdbcValue(const QString& value);

// True when text can be written bare into an ODBC connection string: no ";", "{", "}", "=" and no
// control character.
[[nodiscard]] bool isPlainOdbcValue(const QString& text);

} // namespace data
