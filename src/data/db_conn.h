#pragma once

#include "support/xml_nodes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// The connection of the database access layer: one database connection of one kind (three ODBC
// kinds, or the remote web data service), the engine name behind it, and the statement log.
namespace data {

class OdbcLink;
class TDBRequest;

// The kind of a connection.
enum TDBAccess : std::uint8_t {
    BDAdo,
    BDSqlConn,
    BDFireDac,
    BDParadox,
    BDBDE,
    BDUnDefined,
    BdWebData,
};

// The parameters of Connect.
struct TDBParameters {
    QString Alias;    // ODBC data source name, or the alias the web data service knows
    QString Username; // empty stands for "sysdba"
    QString Password; // empty stands for the default password
    TDBAccess Tipo = BDUnDefined;
    QString Server; // carried, not used
    QString Path;   // a database file; when set the ADO and FireDAC kinds open it instead
    bool UniDirectional = false;
};

// A database connection. The engine links are created on the first Connect of their kind and
// reused; only the link of the current kind is acted on.
class DBConn {
public:
    // Kind BDFireDac, no link, Host at the default web service address, Request ready.
    DBConn();
    // Closes and releases every link (rolling back open transactions) and the request object.
    ~DBConn();
    DBConn(const DBConn&) = delete;
    DBConn& operator=(const DBConn&) = delete;

    // Opens a connection of Parameters.Tipo; True when it is open (web kind: accepted by the
    // service). A failed open gives False with lastError(). An engine-link name (dbName, or "_"
    // and the alias) that is not an identifier raises support::Error before anything opens. Web
    // kind: an answer that is not XML, a transport failure or a status other than 2xx raises
    // support::Error.
    [[nodiscard]] bool Connect(const TDBParameters& Parameters, const QString& dbName);
    // Replaces l's lines with the table names of the current kind's open link; other kinds, or a
    // closed link, leave l unchanged.
    void GetTableNames(QStringList& l) const;
    // Closes the current kind's link (an open transaction rolls back); nothing for other kinds.
    void DeConnect();
    // Whether the current kind's link is open; False for every other kind, the web kind included.
    [[nodiscard]] bool IsConnected() const;
    // The dbExpress kind's link; nullptr before the first Connect of that kind.
    [[nodiscard]] OdbcLink* SqlDatabase() const { return SDB.get(); }
    // Starts a transaction on the ADO kind's open link; nothing for other kinds.
    void BeginTransaction();
    // Commits the ADO kind's transaction; nothing for other kinds.
    void EndTransaction();

    // The link of the current kind; nullptr for kinds without one or before its first Connect.
    [[nodiscard]] OdbcLink* link() const;
    // Why the last Connect gave False; empty after a success.
    [[nodiscard]] const QString& lastError() const { return m_lastError; }

    std::unique_ptr<OdbcLink> SDB; // dbExpress kind
    std::unique_ptr<OdbcLink> FDB; // FireDAC kind
    std::unique_ptr<OdbcLink> ADB; // ADO kind
    support::XmlDocument Xml;      // the parsed answer to the last CONNECT request
    QString Usuario;               // user name in effect after Connect (default applied)
    QString Password;              // password in effect after Connect (default applied)
    QString Alias;
    QString TipoMotor; // engine name of the data source, the query object's dialect
    std::int32_t version = 0;
    TDBAccess tipo = BDFireDac;
    bool UniDirectional = false;
    QString Host; // address of the web data service
    std::unique_ptr<TDBRequest> Request;
    std::int32_t IDExterno = 0;

private:
    // The engine name of the data source alias, from the data-source list.
    [[nodiscard]] static QString GetTipoMotor(const QString& alias);
    bool connectWeb();

    QString m_lastError;
};

// A parameter record of the process for callers; nothing here sets or reads it.
extern TDBParameters DBParams;

// The default address of the web data service.
[[nodiscard]] QString defaultWebDataHost();

// text with every blank turned into "0"; the length stays.
[[nodiscard]] QString SpacesToZeros(const QString& text);

// The process-wide statement log: pairs of a time line and a statement, at most 502 entries.
[[nodiscard]] QStringList& SqlLog();

// Appends a time line ("dd/MM/yyyy - hh:nn:ss", from the clock of date_settings.h) and the
// statement's lines, each followed by CR LF, as one entry, after deleting the oldest entries down
// to 500.
void LogSql(const QStringList& statement);

} // namespace data
