/*
 * Carries out the query object. Each kind keeps its rows in one dataset: a SqlDataset for the ODBC
 * kinds and a TMemTable for the web kind. Dataset picks between them, so the row methods only
 * forward. setActive(true) writes the parameters into the lines and then opens, either through the
 * connection's link or by asking the web service and loading its answer. ExecSQL checks the text
 * with tieneWhere before running anything, and afterwards stamps the change when ValidarUpdate is
 * on.
 */
#include "data/vel_query.h"

#include "data/mem_table.h"
#include "data/odbc_link.h"
#include "data/sql_dataset.h"
#include "data/sql_dialect.h"
#include "data/sql_text.h"
#include "data/web_answer.h"
#include "data/web_request.h"
#include "support/error.h"
#include "support/message_boxes.h"

#include <QByteArray>

namespace data {

namespace {

bool isOdbcKind(TDBAccess kind)
{
    return kind == BDAdo || kind == BDSqlConn || kind == BDFireDac;
}

} // namespace

TVelQuery::TVelQuery(DBConn& Db, bool UniDirectional)
    : Tipo(Db.tipo), Database(&Db), TDriver(Db.TipoMotor), FUniDirectional(UniDirectional)
{
    // The web kind returns before any SqlDataset is made, so m_rows stays null for it; Active,
    // setActive and Dataset test Tipo before touching either pointer.
    if (Tipo == BdWebData) {
        ConsWeb = std::make_unique<TMemTable>();
        return;
    }
    if (!isOdbcKind(Tipo))
        support::raiseError(QStringLiteral("A query needs a connection of a kind that runs statements"));
    // The ADO kind reads through a client-side cursor that holds every row; the others stream.
    m_rows = std::make_unique<SqlDataset>(Tipo == BDAdo);
}

TVelQuery::TVelQuery(OdbcLink& link, TDBAccess kind, bool UniDirectional)
    : Tipo(kind), m_link(&link), FUniDirectional(UniDirectional)
{
    if (!isOdbcKind(kind))
        support::raiseError(QStringLiteral("A query on an ODBC link needs an ODBC connection kind"));
    m_rows = std::make_unique<SqlDataset>(kind == BDAdo);
}

TVelQuery::~TVelQuery() = default;

const QString& TVelQuery::connectionName() const
{
    // The connection's link of the kind, looked up when needed: a connection may be connected
    // after the query was made on it.
    OdbcLink* link = m_link;
    if (Database)
        link = Tipo == BDAdo ? Database->ADB.get() : Tipo == BDSqlConn ? Database->SDB.get() : Database->FDB.get();
    if (!link)
        support::raiseError(QStringLiteral("The database connection is not open"));
    return link->connectionName();
}

void TVelQuery::setSQL(const QStringList& lines)
{
    // Compares the joined text, so setting lines equal to the current ones keeps the open
    // statement and its current row.
    if (statementText(lines) == statementText(m_sql))
        return;
    Disconnect();
    m_sql = lines;
}

bool TVelQuery::Active() const
{
    return Tipo == BdWebData ? ConsWeb->Active() : m_rows->Active();
}

void TVelQuery::setActive(bool value)
{
    if (!value) {
        FParams.clear();
        // The web kind closes its rows too, so that Active reads False and no stale row stays.
        Close();
        return;
    }
    // Rewrites m_sql itself: with "id=5", ":id" becomes "5" in the lines for good. A later open
    // finds no placeholder left to fill, even with new parameters.
    m_sql = ApplyParams(m_sql, FParams);
    if (Tipo == BdWebData) {
        openWeb();
        return;
    }
    // Lines edited in place while open make another statement, which replaces the open one.
    const QString statement = statementText(m_sql);
    // An open dataset whose statement text is unchanged is left as it is, keeping its position.
    if (!m_rows->Active() || m_rows->Statement() != statement)
        m_rows->Open(connectionName(), statement);
}

void TVelQuery::openWeb()
{
    TDBRequest& request = *Database->Request;
    request.Query = m_sql;
    QByteArray stream;
    request.CreateRequest(DbActive, stream);
    const QString answer = request.Execute(stream);
    LoadWebData(answer, *ConsWeb, Xml);
}

bool TVelQuery::Eof() const
{
    return Dataset().Eof();
}

int TVelQuery::RecordCount()
{
    // These kinds count by running a second statement on the engine. For example, "select * from t
    // order by a;" becomes "select count(*) from (select * from t ) q".
    if (Tipo == BDSqlConn || Tipo == BDFireDac)
        return firstInteger(connectionName(), CountRecords(statementText(m_sql)));
    return Dataset().RecordCount();
}

TDataSet& TVelQuery::Dataset()
{
    if (Tipo == BdWebData)
        return *ConsWeb;
    return *m_rows;
}

const TDataSet& TVelQuery::Dataset() const
{
    if (Tipo == BdWebData)
        return *ConsWeb;
    return *m_rows;
}

const QList<TFieldDef>& TVelQuery::FieldDefs() const
{
    return Dataset().FieldDefs();
}

TField TVelQuery::Fields(int index)
{
    return Dataset().Fields(index);
}

void TVelQuery::Next()
{
    Dataset().Next();
}

void TVelQuery::Last()
{
    if (log && (Tipo == BDAdo || Tipo == BDFireDac))
        LogSql(m_sql);
    Dataset().Last();
}

void TVelQuery::Close()
{
    Dataset().Close();
}

TField TVelQuery::FieldByName(const QString& FieldName)
{
    // this-> reaches the member function FieldName, which the parameter of the same name hides.
    return Dataset().FieldByName(this->FieldName(FieldName));
}

void TVelQuery::GetFieldNames(QStringList& List)
{
    Dataset().GetFieldNames(List);
}

QString TVelQuery::ExecSQL()
{
    if (log)
        LogSql(m_sql);
    const QString statement = statementText(m_sql);
    // ExecSQL puts no parameters in, so placeholders stay in the checked text unless
    // setActive(true) ran first.
    if (!tieneWhere(statement)) {
        // The refusal returns an empty text without raising.
        error_sistema(QStringLiteral("VelQuery"), QStringLiteral("Falta el where en la consulta"), std::nullopt,
                      statement);
        return {};
    }
    QString answer;
    if (Tipo == BdWebData)
        answer = execWeb();
    else
        runStatement(connectionName(), statement);
    // An engine or service error leaves ExecSQL before this point, so only a statement that ran is
    // stamped.
    if (FValidarUpdate)
        stampChange(statement);
    return answer;
}

bool TVelQuery::execCatching(const QStringList& lines)
{
    // setActive(false) also empties FParams, so parameters added before this call are dropped.
    setActive(false);
    m_sql = lines;
    // Only support::Error is caught. A refused UPDATE without WHERE returns normally from ExecSQL
    // and so gives true here.
    try {
        (void)ExecSQL();
        return true;
    } catch (const support::Error&) {
        return false;
    }
}

QString TVelQuery::execWeb()
{
    TDBRequest& request = *Database->Request;
    request.Query = m_sql;
    QByteArray stream;
    request.CreateRequest(DbExecSql, stream);
    return request.Execute(stream);
}

void TVelQuery::ParamByName(const QString& Param, const QString& Value)
{
    // Appends rather than replaces. Because the first line of a name wins (ignoring case), a
    // second call for the same name before opening changes nothing.
    FParams.append(Param + u'=' + Value);
}

QString TVelQuery::FieldName(const QString& Name) const
{
    // dBASE files keep at most ten characters of a column name.
    return TDriver == u"DBF" ? Name.left(10) : Name;
}

QString TVelQuery::fecha_sql(support::DateTime f) const
{
    return data::fecha_sql(TDriver, f);
}

QString TVelQuery::bool_sql(bool valor) const
{
    return data::bool_sql(TDriver, valor);
}

QString TVelQuery::DoubleDef() const
{
    return data::DoubleDef(TDriver);
}

QString TVelQuery::StrQuoted(const QString& s, bool, bool) const
{
    return data::StrQuoted(TDriver, s);
}

QString TVelQuery::FloatToStr(double valor) const
{
    return data::FloatToStr(valor);
}

support::DateTime TVelQuery::strYYYYMMDDtodate(const QString& s) const
{
    return data::strYYYYMMDDtodate(s);
}

} // namespace data
