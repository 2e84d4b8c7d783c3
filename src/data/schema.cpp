// Schema routines of the query object: columns added and checked, one value set in every row,
// rows copied into memory tables.
#include "data/vel_query.h"

#include "data/mem_table.h"
#include "data/sql_dialect.h"

namespace data {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qsizetype skipDigits(const QString& text, qsizetype i)
{
    while (i < text.size() && isAsciiDigit(text[i]))
        ++i;
    return i;
}

// True when text is a number written plainly: an optional sign and digits, and for a decimal an
// optional fraction and exponent. Such a value goes into a statement bare, so nothing else may.
bool isPlainNumber(const QString& text, bool decimal)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digitsFrom = i;
    i = skipDigits(text, i);
    if (i == digitsFrom)
        return false;
    if (decimal && i < text.size() && text[i] == u'.') {
        const qsizetype fractionFrom = ++i;
        i = skipDigits(text, i);
        if (i == fractionFrom)
            return false;
    }
    if (decimal && i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        const qsizetype exponentFrom = i;
        i = skipDigits(text, i);
        if (i == exponentFrom)
            return false;
    }
    return i == text.size();
}

// True when text, a plain integer, lies in the 32-bit range of an integer column: a larger number
// would be refused by one engine and cut or kept whole by another.
bool fitsInt32(const QString& text)
{
    const bool negative = text.startsWith(u'-');
    qsizetype i = negative || text.startsWith(u'+') ? 1 : 0;
    while (i + 1 < text.size() && text[i] == u'0')
        ++i;
    const qsizetype digits = text.size() - i;
    if (digits != 10)
        return digits < 10;
    const QStringView limit = negative ? QStringView(u"2147483648") : QStringView(u"2147483647");
    return QStringView(text).mid(i).compare(limit) <= 0;
}

} // namespace

bool TVelQuery::verificar_campo(const QString& campo, const QString& tabla, TFieldType Tipo_dato, int largo,
                                const QString&)
{
    QString columnType;
    switch (Tipo_dato) {
    case ftString:
        columnType = QStringLiteral("varchar(") + QString::number(largo) + u')';
        break;
    case ftInteger:
        columnType = QStringLiteral("integer");
        break;
    case ftFloat:
        columnType = DoubleDef();
        break;
    case ftDateTime:
        columnType = QStringLiteral("date");
        break;
    default:
        return false;
    }
    const bool added =
        execCatching({QStringLiteral("alter table ") + tabla + QStringLiteral(" add ") + campo + u' ' + columnType});
    setActive(false);
    return added;
}

bool TVelQuery::verificar_campo_existencia(const QString& campo, const QString& tabla, TFieldType Tipo_dato, int largo,
                                           const QString& Condicion_where)
{
    // Runs on every engine exactly when the column exists, and reads no row.
    const bool result = execCatching({QStringLiteral("select ") + campo + QStringLiteral(" from ") + tabla +
                                      QStringLiteral(" where 1=0")}) ||
                        verificar_campo(campo, tabla, Tipo_dato, largo, Condicion_where);
    setActive(false);
    return result;
}

bool TVelQuery::set_value_for_all(const QString& campo, const QString& tabla, const QString& value,
                                  TFieldType Tipo_dato)
{
    QString literal;
    if (Tipo_dato == ftString)
        literal = StrQuoted(value);
    else if (Tipo_dato == ftInteger && isPlainNumber(value, false) && fitsInt32(value))
        literal = value;
    else if (Tipo_dato == ftFloat && isPlainNumber(value, true))
        literal = value;
    else
        return false;
    // "where 1=1" lets the statement past the guard against an UPDATE without WHERE: here every
    // row is meant.
    const bool ran = execCatching(
        {QStringLiteral("update ") + tabla + QStringLiteral(" set ") + campo + QStringLiteral(" = ") + literal,
         QStringLiteral("where 1=1")});
    setActive(false);
    return ran;
}

void TVelQuery::copio_a_memTable(TMemTable& Tabla)
{
    TDataSet& source = Dataset();
    Tabla.Close();
    Tabla.ClearFieldDefs();
    for (const TFieldDef& def : source.FieldDefs())
        Tabla.AddFieldDef(def.name, def.type == ftUnknown ? ftString : def.type, def.size);
    Tabla.Open();
    source.First();
    const int count = source.FieldCount();
    while (!source.Eof()) {
        Tabla.Append();
        for (int i = 0; i < count; ++i) {
            const TField from = source.Fields(i);
            TField to = Tabla.Fields(i);
            if (from.IsNull())
                continue;
            switch (from.DataType()) {
            case ftSmallint:
            case ftInteger:
            case ftWord:
                to.SetAsInteger(from.AsInteger());
                break;
            case ftFloat:
            case ftCurrency:
                to.SetAsFloat(from.AsFloat());
                break;
            case ftDate:
            case ftTime:
            case ftDateTime:
                to.SetAsDateTime(from.AsDateTime());
                break;
            case ftBoolean:
                to.SetAsBoolean(from.AsBoolean());
                break;
            default:
                to.SetAsString(from.AsString());
                break;
            }
        }
        Tabla.Post();
        source.Next();
    }
    Tabla.First();
}

void TVelQuery::CopyToMemTable(TMemTable& Destination)
{
    if (Tipo == BDFireDac)
        copio_a_memTable(Destination);
}

} // namespace data
