/*
 * Opens one database connection of the kind named in the parameters, either through an OdbcLink
 * made on the first Connect of that kind and kept in SDB, ADB or FDB, or through the web data
 * service's request object. Connect records the kind, the engine name and the credentials, with
 * defaults for empty ones, then sets the link's fields before opening a data source by alias or a
 * file by path, leaving the reason for a failure in m_lastError. link() maps the current kind to
 * its link, and DeConnect, IsConnected, GetTableNames and the transaction calls act only through
 * it, so they do nothing for the web kind or before that link exists. The statement log is one
 * list for the whole process that LogSql trims and appends to.
 */
#include "data/db_conn.h"

#include "data/data_sources.h"
#include "data/date_settings.h"
#include "data/odbc_link.h"
#include "data/web_answer.h"
#include "data/web_request.h"

namespace data {

namespace {

const QString defaultUser = QStringLiteral("sysdba");
const QString defaultPassword = QStringLiteral("plinthowl");

// The link is made on first use and returned again afterwards, so fields set by an earlier Connect
// of the same kind stay on it until they are overwritten.
OdbcLink& ensureLink(std::unique_ptr<OdbcLink>& link)
{
    if (!link)
        link = std::make_unique<OdbcLink>();
    return *link;
}

} // namespace

TDBParameters DBParams;

QString defaultWebDataHost()
{
    return QStringLiteral("http://localhost/ws/wsdata.exe");
}

DBConn::DBConn() : Host(defaultWebDataHost()), Request(std::make_unique<TDBRequest>()) {}

DBConn::~DBConn() = default;

QString DBConn::GetTipoMotor(const QString& alias)
{
    return engineForDriver(dataSources().driverText(alias));
}

bool DBConn::Connect(const TDBParameters& Parameters, const QString& dbName)
{
    tipo = Parameters.Tipo;
    // The engine name comes from the data-source list, except for the Paradox kind, which names
    // its engine itself.
    TipoMotor = GetTipoMotor(Parameters.Alias);
    if (tipo == BDParadox)
        TipoMotor = QStringLiteral("PARADOX");
    Alias = Parameters.Alias;
    // The defaults are stored as well, so Usuario and Password read after Connect hold the values
    // actually sent.
    Usuario = Parameters.Username.isEmpty() ? defaultUser : Parameters.Username;
    Password = Parameters.Password.isEmpty() ? defaultPassword : Parameters.Password;
    UniDirectional = Parameters.UniDirectional;
    // Cleared before any branch so that a success leaves it empty.
    m_lastError.clear();
    // With an empty dbName and alias "Ventas" the link is named "_Ventas". An alias with a blank
    // in it gives a name that setName rejects by raising support::Error, before anything opens.
    const QString linkName = dbName.isEmpty() ? QStringLiteral("_") + Alias : dbName;

    bool open = false;
    switch (tipo) {
    case BDSqlConn: {
        OdbcLink& sdb = ensureLink(SDB);
        sdb.DriverName = QStringLiteral("Odbc");
        sdb.LoginPrompt = false;
        sdb.ConnectionName = QStringLiteral("OdbcConnection");
        sdb.Params = QStringList{
            QStringLiteral("DriverName=Odbc"),
            QStringLiteral("User_Name=") + Usuario,
            QStringLiteral("Password=") + Password,
            QStringLiteral("DataBase=") + Alias,
            QStringLiteral("IsolationLevel=ReadCommitted"),
            QStringLiteral("RowSetSize=20"),
        };
        sdb.IsolationLevel = QStringLiteral("ReadCommitted");
        sdb.RowsetSize = 20;
        sdb.setName(linkName);
        open = sdb.openDataSource(Alias, Usuario, Password);
        if (!open)
            m_lastError = sdb.lastError();
        return open;
    }
    case BDAdo: {
        OdbcLink& adb = ensureLink(ADB);
        QString connection;
        if (!Alias.isEmpty())
            connection = QStringLiteral("Provider=MSDASQL.1;Password=") + Password +
                         QStringLiteral(";Persist Security Info=True;User ID=") + Usuario +
                         QStringLiteral(";Data Source=") + Alias;
        // Path is checked after Alias, so when both are set the file's string replaces the
        // data-source one, and the open below uses the file too.
        if (!Parameters.Path.isEmpty())
            connection = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + Parameters.Path +
                         QStringLiteral(";Persist Security Info=False");
        adb.ConnectionString = connection;
        adb.LoginPrompt = false;
        adb.IsolationLevel = QStringLiteral("ReadUncommitted");
        adb.KeepConnection = true;
        adb.setName(linkName);
        if (!Parameters.Path.isEmpty()) {
            open = adb.openFile(Parameters.Path);
        } else if (!Alias.isEmpty()) {
            open = adb.openDataSource(Alias, Usuario, Password);
        } else {
            adb.close();
            m_lastError = QStringLiteral("The connection string is empty");
            return false;
        }
        if (!open)
            m_lastError = adb.lastError();
        return open;
    }
    case BDFireDac: {
        OdbcLink& fdb = ensureLink(FDB);
        fdb.LoginPrompt = false;
        fdb.Params = QStringList{QStringLiteral("User_Name=") + Usuario, QStringLiteral("Password=") + Password};
        fdb.ParamsDriverID.clear(); // a line of the parameter list, cleared with it
        if (!Parameters.Path.isEmpty()) {
            fdb.Params << QStringLiteral("DataBase=") + Parameters.Path << QStringLiteral("ConnectionDef=Access_Demo");
            fdb.DriverName = QStringLiteral("MSAcc");
        } else {
            fdb.Params << QStringLiteral("DataSource=") + Alias << QStringLiteral("DriverID=ODBC");
            fdb.DriverName = QStringLiteral("ODBC");
            fdb.ParamsDriverID = QStringLiteral("ODBC");
        }
        // Forward-only reading, 100 rows per fetch, statements run without preparing.
        fdb.ForwardOnly = true;
        fdb.RowsetSize = 100;
        fdb.DirectExecute = true;
        fdb.setName(linkName);
        // As with the ADO kind, a path wins over the alias.
        open = Parameters.Path.isEmpty() ? fdb.openDataSource(Alias, Usuario, Password) : fdb.openFile(Parameters.Path);
        if (!open)
            m_lastError = fdb.lastError();
        return open;
    }
    // The web kind has no link; its result is only the service's answer.
    case BdWebData:
        return connectWeb();
    case BDParadox:
    case BDBDE:
    case BDUnDefined:
        break;
    }
    // Reached by the Paradox, BDE and undefined kinds, which open nothing.
    m_lastError = QStringLiteral("This connection kind opens nothing");
    return false;
}

// The credentials and host go into the request, which builds a CONNECT stream and sends it.
// webConnectAccepted receives the answer together with Xml and decides acceptance.
bool DBConn::connectWeb()
{
    Request->UserName = Usuario;
    Request->Alias = Alias;
    Request->Password = Password;
    Request->Host = Host;
    QByteArray stream;
    Request->CreateRequest(DbConnect, stream);
    const QString answer = Request->Execute(stream);
    if (!webConnectAccepted(answer, Xml)) {
        m_lastError = QStringLiteral("The web data service refused the connection");
        return false;
    }
    return true;
}

OdbcLink* DBConn::link() const
{
    switch (tipo) {
    case BDSqlConn:
        return SDB.get();
    case BDAdo:
        return ADB.get();
    case BDFireDac:
        return FDB.get();
    default:
        return nullptr;
    }
}

void DBConn::GetTableNames(QStringList& l) const
{
    const OdbcLink* current = link();
    if (!current || !current->isOpen())
        return;
    // The FireDAC kind lists views as well; the others tables only.
    l = current->tableNames(tipo == BDFireDac);
}

void DBConn::DeConnect()
{
    if (OdbcLink* current = link())
        current->close();
}

bool DBConn::IsConnected() const
{
    const OdbcLink* current = link();
    return current && current->isOpen();
}

// Only the ADO kind takes transactions here; when the link fails, the reason is kept in ADB's
// lastError, not in m_lastError.
void DBConn::BeginTransaction()
{
    if (tipo == BDAdo && ADB)
        ADB->beginTransaction();
}

void DBConn::EndTransaction()
{
    if (tipo == BDAdo && ADB)
        ADB->commit();
}

// For example " 12" becomes "012".
QString SpacesToZeros(const QString& text)
{
    QString result = text;
    result.replace(u' ', u'0');
    return result;
}

QStringList& SqlLog()
{
    static QStringList log;
    return log;
}

void LogSql(const QStringList& statement)
{
    QStringList& log = SqlLog();
    // Trimming to 500 comes before the two appends, so the log peaks at 502 entries; with 501
    // entries, one is removed, then two are added.
    while (log.size() > 500)
        log.removeFirst();
    // The process's separators, as every date the database layer writes.
    log.append(formatDateTime(QStringLiteral("dd/MM/yyyy - hh:nn:ss"), nowDateTime()));
    // Lines ["a","b"] become one entry "a\r\nb\r\n".
    QString text;
    for (const QString& line : statement) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    log.append(text);
}

} // namespace data
