// Key numbering and change stamps of the query object.
#include "data/vel_query.h"

#include "data/date_settings.h"
#include "data/sql_dataset.h"
#include "data/sql_text.h"
#include "support/error.h"
#include "support/field_splitter.h"
#include "support/message_boxes.h"
#include "support/text.h"

#include <limits>
#include <optional>

namespace data {

namespace {

// An insert that fails for a reason the next number does not remove (rights, another column's
// constraint, a lost connection) must not be retried for ever.
constexpr int maxInsertAttempts = 10;

// The form name passed to error_sistema with each error this file reports.
const QString formName = QStringLiteral("VelQuery");

// Table ID, table CLIENTES and key 7 give "INSERT INTO CLIENTES (ID) Values (" and "7)"; table and
// column go in as given.
QStringList insertLines(const QString& table, const QString& column, qint64 key)
{
    return {QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + column + QStringLiteral(") Values ("),
            QString::number(key) + u')'};
}

QStringList deleteLines(const QString& table, const QString& column, int key)
{
    return {QStringLiteral("delete from ") + table,
            QStringLiteral("where ") + column + QStringLiteral(" = ") + QString::number(key)};
}

} // namespace

// Reads MAX plus one through the query's own dataset, then claims that number by inserting a row
// that holds only the key. Each failed insert is reported and the next number is tried, up to
// maxInsertAttempts times; when all fail the result is 0. For example, MAX 41 tries 42, then 43.
int TVelQuery::ProximoCodigo(const QString& Tabla, int ValorID, const QString& nombre_clave)
{
    setActive(false);
    m_sql = {QStringLiteral("SELECT MAX(") + nombre_clave + QStringLiteral(") AS MaxCodigo From ") + Tabla};
    qint64 n = 0;
    try {
        setActive(true);
        // Kept in 64 bits so a MAX of the largest int plus one does not wrap before the check
        // below.
        n = static_cast<qint64>(FieldByName(QStringLiteral("MaxCodigo")).AsInteger()) + 1;
    } catch (const support::Error& e) {
        error_sistema(formName, QStringLiteral("Error al obtener el MAX"), e.message(), statementText(m_sql));
        setActive(false);
        return 0;
    }
    for (int attempt = 0; attempt < maxInsertAttempts; ++attempt) {
        setActive(false);
        // A given ValorID has its row deleted and inserted again and is returned as it is; errors
        // from these statements are not caught here and reach the caller.
        if (ValorID != 0) {
            m_sql = deleteLines(Tabla, nombre_clave, ValorID);
            ExecSQL();
            setActive(false);
            m_sql = insertLines(Tabla, nombre_clave, ValorID);
            ExecSQL();
            setActive(false);
            m_sql.clear();
            return ValorID;
        }
        if (n > std::numeric_limits<int>::max()) {
            error_sistema(formName, QStringLiteral("Error al obtener el MAX"),
                          QStringLiteral("The next key does not fit in an integer"), statementText(m_sql));
            return 0;
        }
        m_sql = insertLines(Tabla, nombre_clave, n);
        try {
            ExecSQL();
            return static_cast<int>(n);
        } catch (const support::Error& e) {
            error_sistema(formName, QStringLiteral("Error al intentar hacer el insert"), e.message(),
                          statementText(m_sql));
            // Another client may have taken this number, so the next one is tried.
            ++n;
        }
    }
    setActive(false);
    return 0;
}

// Works directly on the connection through m_rows and runStatement, and gives 0 for the web kind.
// MAX is read again on every attempt, so a number taken meanwhile is seen. Errors while reading
// MAX reach the caller, and after maxInsertAttempts failed inserts the last insert error is
// thrown.
int TVelQuery::ProximoCodigoNombre(const QString& Tabla, const QString& campo, int ValorID)
{
    if (Tipo == BdWebData)
        return 0;
    const QString connection = connectionName();
    if (ValorID != 0) {
        m_rows->Close();
        m_sql = deleteLines(Tabla, campo, ValorID);
        runStatement(connection, statementText(m_sql));
        m_sql = insertLines(Tabla, campo, ValorID);
        runStatement(connection, statementText(m_sql));
        m_sql.clear();
        return ValorID;
    }
    std::optional<support::Error> lastError;
    for (int attempt = 0; attempt < maxInsertAttempts; ++attempt) {
        m_rows->Close();
        m_sql = {QStringLiteral("SELECT MAX(") + campo + QStringLiteral(") AS MaxCodigo From ") + Tabla};
        m_rows->Open(connection, statementText(m_sql));
        const qint64 n = static_cast<qint64>(m_rows->FieldByName(QStringLiteral("MaxCodigo")).AsInteger()) + 1;
        m_rows->Close();
        if (n > std::numeric_limits<int>::max())
            support::raiseError(QStringLiteral("The next key does not fit in an integer"));
        m_sql = insertLines(Tabla, campo, n);
        try {
            runStatement(connection, statementText(m_sql));
            return static_cast<int>(n);
        } catch (const support::Error& e) {
            lastError = e;
        }
    }
    // Only reached after every attempt failed its insert, so lastError is set.
    throw *lastError;
}

void TVelQuery::Seteo_Vigencia(const QString& tabla, const QString& Vigencia)
{
    // Names are kept upper-cased, as the stamps after a statement write them, so a caller's own
    // spelling finds the same row.
    const QString name = support::upperAscii(tabla);
    // The stamp table itself is never stamped.
    if (!FValidarUpdate || name == u"TABLESUPDATE")
        return;
    // An empty Vigencia stands for the change stamp of now.
    const QString stamp = Vigencia.isEmpty() ? changeStamp(nowDateTime()) : Vigencia;
    // The row is usually there already; a stamp that cannot be written only costs a caller a reload.
    (void)execCatching({QStringLiteral("insert into TABLESUPDATE (tabla) values (") + StrQuoted(name) + u')'});
    (void)execCatching({QStringLiteral("update TABLESUPDATE set vigencia=") + StrQuoted(stamp),
                        QStringLiteral("where tabla=") + StrQuoted(name)});
}

// Gives True when the stored stamp is no newer than the one this object last saw for the table.
// Because stamps are digit strings that sort as the times do, they are compared as text. A newer
// stamp is remembered and gives False, so the first check of a table with a stamp gives False.
bool TVelQuery::Datos_Vigentes(const QString& tabla)
{
    if (!FValidarUpdate)
        return true;
    if (tabla.isEmpty())
        return false;
    const QString name = support::upperAscii(tabla);
    setActive(false);
    m_sql = {QStringLiteral("select vigencia from TABLESUPDATE"), QStringLiteral("where tabla=") + StrQuoted(name)};
    QString stamp;
    bool opened = false;
    try {
        setActive(true);
        opened = true;
        if (!Eof())
            stamp = FieldByName(QStringLiteral("vigencia")).AsString();
    } catch (const support::Error&) {
    }
    // The select ran; Eof then means the table has no row, so a fresh stamp is written and
    // compared below.
    if (opened) {
        const bool missing = Eof();
        setActive(false);
        if (missing) {
            stamp = changeStamp(nowDateTime());
            Seteo_Vigencia(name, stamp);
        }
    } else {
        // No table to read: make it, and count the table as changed now.
        for (const QString& statement :
             {QStringLiteral("create table TABLESUPDATE (tabla varchar(100), vigencia varchar(20))"),
              QStringLiteral("create unique index TABLESUPDATEpx on TABLESUPDATE (tabla)")})
            (void)execCatching({statement});
        setActive(false);
        stamp = changeStamp(nowDateTime());
    }
    QString& seen = LastUpdate[name];
    if (stamp <= seen)
        return true;
    seen = stamp;
    return false;
}

void TVelQuery::stampChange(const QString& statement)
{
    Seteo_Vigencia(GetTableName(statement), QString());
}

// Runs until no pair is left: four blanks become two, then one.
QString RemoveDoubleSpaces(const QString& text)
{
    QString result = text;
    while (result.contains(QStringLiteral("  ")))
        result.replace(QStringLiteral("  "), QStringLiteral(" "));
    return result;
}

// Gives the table an UPDATE, DELETE or INSERT changes, upper-cased; "delete from clientes where
// id=1" and "delete clientes" both give CLIENTES, and other statements give empty text.
QString GetTableName(const QString& statement)
{
    QString text = statement;
    // Line breaks and tabs become blanks so the words split on single blanks.
    for (QChar& c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\t')
            c = u' ';
    }
    text = support::upperAscii(support::trimBlanks(RemoveDoubleSpaces(text)));
    const QString first = doy_campo(text, 1, u' ', 0, true);
    QString name;
    if (first == u"UPDATE") {
        name = doy_campo(text, 2, u' ', 0, true);
    } else if (first == u"DELETE" || first == u"INSERT") {
        const QString second = doy_campo(text, 2, u' ', 0, true);
        name = (second == u"FROM" || second == u"INTO") ? doy_campo(text, 3, u' ', 0, true) : second;
    }
    // "insert into clientes(a) values (1)" changes CLIENTES, not a table named with its column list.
    const qsizetype bracket = name.indexOf(u'(');
    return bracket < 0 ? name : name.left(bracket);
}

} // namespace data
