/*
 * Reads the XML answers of the web data service. Each answer is parsed into the caller's document,
 * and a parse error raises with the parser's message. webConnectAccepted judges a connect answer
 * by its Error element. LoadWebData rebuilds a memory table: first the field definitions from the
 * Fields element, then one posted row per element under Data. Each value is matched to its field
 * by name and converted according to that field's type.
 */
#include "data/web_answer.h"

#include "data/mem_table.h"
#include "support/error.h"
#include "support/text.h"
#include "support/xml_nodes.h"

namespace data {

namespace {

support::XmlNode parseAnswer(const QString& answer, support::XmlDocument& xml)
{
    const support::XmlParseResult result = xml.loadText(answer);
    if (!result)
        support::raiseError(support::xmlErrorMessage(result));
    return xml.documentElement();
}

// True for the text of an integer whose value is 0 ("0", "00", "-0").
bool isIntegerZero(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    // Empty text, or a sign with no digits such as "-", is not an integer and gives false.
    if (i == text.size())
        return false;
    // Any character other than 0 gives false, so "0.0" is not zero; the caller trims blanks first.
    for (; i < text.size(); ++i) {
        if (text[i] != u'0')
            return false;
    }
    return true;
}

void setValue(TMemTable& table, int index, const support::XmlNode& value)
{
    // Every value element carries its text under FieldValue. A field of any type not listed below
    // keeps whatever Append gave it.
    const QString valueName = QStringLiteral("FieldValue");
    TField field = table.Fields(index);
    switch (field.DataType()) {
    case ftString:
        field.SetAsString(doy_texto_nodo(value, valueName));
        break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
        field.SetAsInteger(doy_entero_nodo(value, valueName));
        break;
    case ftFloat:
    case ftCurrency:
        field.SetAsFloat(doy_real_nodo(value, valueName));
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        // All three date and time types are read through the same yyyyMMdd pattern.
        field.SetAsDateTime(doy_fecha_nodo(value, valueName, QStringLiteral("yyyyMMdd")));
        break;
    default:
        break;
    }
}

} // namespace

TFieldType StrToFieldType(const QString& name)
{
    // The ftSmallint and ftWord names map to ftInteger, and both "tDate" and "ftDate" give ftDate.
    // Any name not in the table gives ftString.
    static const struct {
        const char16_t* name;
        TFieldType type;
    } types[] = {
        {u"ftString", ftString}, {u"ftSmallint", ftInteger},  {u"ftInteger", ftInteger}, {u"ftWord", ftInteger},
        {u"ftFloat", ftFloat},   {u"ftCurrency", ftCurrency}, {u"tDate", ftDate},        {u"ftDate", ftDate},
        {u"ftTime", ftTime},     {u"ftDateTime", ftDateTime},
    };
    for (const auto& t : types) {
        if (name == QStringView(t.name))
            return t.type;
    }
    return ftString;
}

bool webConnectAccepted(const QString& answer, support::XmlDocument& xml)
{
    const support::XmlNode root = parseAnswer(answer, xml);
    const QString name = QStringLiteral("Error");
    // The Error element is looked for first among the root's direct children, then through
    // busco_nodo.
    support::XmlNode error = root.findChild(name);
    if (!error)
        error = busco_nodo(root, name);
    // An answer with no Error element counts as accepted.
    if (!error)
        return true;
    // An error that is a text ("Login failed") or has parts of its own is no acceptance.
    if (!error.isTextElement())
        return false;
    const QString text = support::trimBlanks(error.text());
    // For example, " 0 " trims to "0" and accepts, while "1" refuses.
    return text.isEmpty() || isIntegerZero(text);
}

void LoadWebData(const QString& answer, TMemTable& table, support::XmlDocument& xml)
{
    // The table is closed before parsing, so an answer that fails to parse leaves it closed with
    // its old definitions.
    table.Close();
    const support::XmlNode root = parseAnswer(answer, xml);
    table.ClearFieldDefs();
    try {
        for (support::XmlNode def = busco_nodo(root, QStringLiteral("Fields")).firstChild(); def;
             def = def.nextSibling()) {
            if (!def.isElement())
                continue;
            table.AddFieldDef(doy_texto_nodo(def, QStringLiteral("FieldName")),
                              StrToFieldType(doy_texto_nodo(def, QStringLiteral("FieldType"))),
                              doy_entero_nodo(def, QStringLiteral("FieldSize")));
        }
    } catch (const support::Error&) {
        // A bad field definition clears all definitions before rethrowing, so the table is never
        // left holding only some of them.
        table.ClearFieldDefs();
        throw;
    }
    table.Open();
    for (support::XmlNode row = busco_nodo(root, QStringLiteral("Data")).firstChild(); row; row = row.nextSibling()) {
        if (!row.isElement())
            continue;
        table.Append();
        for (support::XmlNode value = row.firstChild(); value; value = value.nextSibling()) {
            if (!value.isElement())
                continue;
            // A value whose FieldName matches no field (index -1) is skipped, and the row is still
            // posted.
            const int index = table.FindFieldIndex(doy_texto_nodo(value, QStringLiteral("FieldName")));
            if (index >= 0)
                setValue(table, index, value);
        }
        table.Post();
    }
    // Leaves the cursor on the first row for the caller.
    table.First();
}

} // namespace data
