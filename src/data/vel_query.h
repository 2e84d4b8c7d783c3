#pragma once

#include "data/dataset.h"
#include "data/db_conn.h"
#include "support/xml_nodes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// The query object: one SQL statement at a time over a connection of any kind, so that a caller
// never asks which kind it holds. The ODBC kinds run on the connection's link, the web kind asks
// the web data service and keeps the answer's rows in a memory table.
namespace data {

class OdbcLink;
class SqlDataset;
class TMemTable;

class TVelQuery {
public:
    // A query on Db of Db's kind, with Db's engine name as Driver. Db must outlive the query.
    // support::Error for a kind without a dataset (BDParadox, BDBDE, BDUnDefined).
    TVelQuery(DBConn& Db, bool UniDirectional);
    // A query of kind (BDAdo, BDSqlConn or BDFireDac) on an ODBC link that outlives it; Driver
    // stays empty. support::Error for any other kind.
    TVelQuery(OdbcLink& link, TDBAccess kind, bool UniDirectional);
    ~TVelQuery();
    TVelQuery(const TVelQuery&) = delete;
    TVelQuery& operator=(const TVelQuery&) = delete;

    // The statement's lines, to be edited in place (Clear, append).
    [[nodiscard]] QStringList& SQL() { return m_sql; }
    // Replaces the lines; when their text differs the statement is closed first.
    void setSQL(const QStringList& lines);

    // Whether the statement is open (web kind: whether the memory table is).
    [[nodiscard]] bool Active() const;
    // True: puts the parameters into the lines and opens the statement (web kind: asks the
    // service and loads its rows). False: empties the parameters and closes. Engine and service
    // errors raise support::Error with their text.
    void setActive(bool value);
    // True when there are no rows or reading has passed the last one; True when closed.
    [[nodiscard]] bool Eof() const;
    // Rows of the statement: counted by the engine for the forward-only kinds, else the rows held.
    [[nodiscard]] int RecordCount();
    // The dataset that holds the rows.
    [[nodiscard]] TDataSet& Dataset();
    [[nodiscard]] const TDataSet& Dataset() const;
    // The parameter lines, "name=value".
    [[nodiscard]] QStringList& Parameters() { return FParams; }
    [[nodiscard]] const QString& Driver() const { return TDriver; }
    void setDriver(const QString& driver) { TDriver = driver; }
    [[nodiscard]] const QList<TFieldDef>& FieldDefs() const;
    [[nodiscard]] bool ValidarUpdate() const { return FValidarUpdate; }
    void setValidarUpdate(bool value) { FValidarUpdate = value; }
    // The field at index of the current row; support::Error when there is none.
    [[nodiscard]] TField Fields(int index);
    [[nodiscard]] TDBAccess Kind() const { return Tipo; }

    void Next();
    void Last();
    // Closes the statement; the parameters stay.
    void Close();
    void Disconnect() { Close(); }
    // The field named FieldName (ignoring case) of the current row; support::Error when there is
    // none. For "DBF" the name is cut to 10 characters first.
    [[nodiscard]] TField FieldByName(const QString& FieldName);
    // Replaces List's lines with the field names.
    void GetFieldNames(QStringList& List);
    // Runs the lines as a statement without rows (web kind: gives the service's answer text). An
    // UPDATE without WHERE runs nothing, shows the "Error de sistema" window and gives an empty
    // text. Engine and service errors raise support::Error with their text.
    QString ExecSQL();
    // Appends the parameter line Param=Value.
    void ParamByName(const QString& Param, const QString& Value);
    // Name as the engine keeps it: cut to 10 characters for "DBF".
    [[nodiscard]] QString FieldName(const QString& Name) const;

    // SQL pieces for Driver (see sql_dialect.h).
    [[nodiscard]] QString fecha_sql(support::DateTime f) const;
    [[nodiscard]] QString bool_sql(bool valor) const;
    [[nodiscard]] QString DoubleDef() const;
    // ReplaceQuote and btrim are accepted and change nothing.
    [[nodiscard]] QString StrQuoted(const QString& s, bool ReplaceQuote = true, bool btrim = true) const;
    [[nodiscard]] QString FloatToStr(double valor) const;
    [[nodiscard]] support::DateTime strYYYYMMDDtodate(const QString& s) const;

    // Key numbering. Reads the largest nombre_clave of Tabla and reserves the next key by inserting
    // a row with it alone, trying the following numbers while the insert fails (each failure shown
    // in the "Error de sistema" window, at most ten attempts). ValorID other than 0 replaces the row
    // of that key instead (its errors raise). 0 when the maximum cannot be read or every attempt
    // failed.
    int ProximoCodigo(const QString& Tabla, int ValorID, const QString& nombre_clave);
    // The same on the engine directly (no guard, stamps or parameters), the maximum read anew
    // before each of at most ten attempts; the last insert error raises. 0 for the web kind.
    int ProximoCodigoNombre(const QString& Tabla, const QString& campo, int ValorID);
    // With ValidarUpdate on: False when tabla's change stamp is newer than the last one this query
    // saw for it (which it then remembers), True otherwise; False for an empty name. True when off.
    bool Datos_Vigentes(const QString& tabla);
    // With ValidarUpdate on, stores Vigencia (the current time when empty) as the change stamp of
    // tabla, upper-cased; errors are ignored. Nothing for "TABLESUPDATE" itself.
    void Seteo_Vigencia(const QString& tabla, const QString& Vigencia);

    // Schema routines. Adds column campo of Tipo_dato (ftString of largo characters, ftInteger,
    // ftFloat, ftDateTime as a date) to tabla; True when the engine took it. Condicion_where is
    // accepted and unused.
    bool verificar_campo(const QString& campo, const QString& tabla, TFieldType Tipo_dato, int largo,
                         const QString& Condicion_where);
    // True when tabla has column campo, or when verificar_campo adds it.
    bool verificar_campo_existencia(const QString& campo, const QString& tabla, TFieldType Tipo_dato, int largo,
                                    const QString& Condicion_where);
    // Sets campo to value in every row of tabla; False, running nothing, for a kind other than
    // ftString, ftInteger and ftFloat, a number that is not plain or an ftInteger outside the
    // 32-bit range; False when the engine refuses.
    bool set_value_for_all(const QString& campo, const QString& tabla, const QString& value, TFieldType Tipo_dato);
    // Replaces Tabla's fields and rows with those of the statement's rows from the first on, and
    // leaves it open. Errors raise.
    void copio_a_memTable(TMemTable& Tabla);
    // copio_a_memTable for the FireDAC kind; nothing for the others.
    void CopyToMemTable(TMemTable& Destination);

private:
    void openWeb();
    [[nodiscard]] QString execWeb();
    [[nodiscard]] const QString& connectionName() const;
    // Closes the statement and runs lines with ExecSQL; false when that raised, the error dropped.
    bool execCatching(const QStringList& lines);
    // The change stamp after a statement has run, when ValidarUpdate is on.
    void stampChange(const QString& statement);

    bool log = false; // hands statements to the statement log; nothing turns it on
    TDBAccess Tipo;
    DBConn* Database = nullptr; // not owned
    OdbcLink* m_link = nullptr; // not owned; the link of the constructor over a link
    QStringList FParams;
    QString TDriver;
    QStringList m_sql;
    std::unique_ptr<SqlDataset> m_rows; // the ODBC kinds
    std::unique_ptr<TMemTable> ConsWeb; // the web kind
    support::XmlDocument Xml;           // the last web answer
    bool FUniDirectional = false;
    bool FValidarUpdate = false;
    QHash<QString, QString> LastUpdate; // by upper-cased table name
};

// The table an UPDATE, DELETE or INSERT statement changes, upper-cased and cut before any "(";
// empty for any other statement.
[[nodiscard]] QString GetTableName(const QString& statement);

// text with every run of blanks reduced to one blank.
[[nodiscard]] QString RemoveDoubleSpaces(const QString& text);

} // namespace data
