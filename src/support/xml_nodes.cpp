/*
 * Wraps a pugixml document behind XmlDocument and XmlNode, which pass around pugixml's node
 * pointer as an opaque handle that is valid only while the document lives. loadText parses the
 * text as UTF-8. On failure it empties the document and turns the parser's byte offset into a
 * character offset and a line. Node queries walk children and siblings from documentElement. The
 * free helpers below build on them to read a record's child values as trimmed text, integers,
 * decimals or day counts. When no child matches the name exactly, they fall back to a search by
 * local name.
 */
#include "support/xml_nodes.h"

#include "support/field_splitter.h"
#include "support/text.h"

#include <QDate>

#include <pugixml.hpp>

namespace support {

namespace {

pugi::xml_node toPugi(void* handle)
{
    // A null handle gives an empty pugixml node, whose queries answer with empty values.
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(handle));
}

bool isTextNode(const pugi::xml_node& node)
{
    // CDATA counts as text just like character data, so both feed text().
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

} // namespace

struct XmlDocument::Impl {
    pugi::xml_document document;
};

bool XmlNode::isElement() const
{
    return m_handle != nullptr && toPugi(m_handle).type() == pugi::node_element;
}

bool XmlNode::isTextElement() const
{
    if (!isElement())
        return false;
    // Only element children disqualify the node, so an empty element is a text element whose text
    // is empty.
    for (pugi::xml_node child = toPugi(m_handle).first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            return false;
    }
    return true;
}

QString XmlNode::name() const
{
    if (m_handle == nullptr)
        return {};
    const pugi::xml_node node = toPugi(m_handle);
    switch (node.type()) {
    case pugi::node_pcdata:
        return QStringLiteral("#text");
    case pugi::node_cdata:
        return QStringLiteral("#cdata-section");
    default:
        return QString::fromUtf8(node.name());
    }
}

QString XmlNode::text() const
{
    if (!isTextElement())
        return {};
    QString text;
    // Text and CDATA pieces are joined in document order, so "a<![CDATA[b]]>c" gives "abc".
    for (pugi::xml_node child = toPugi(m_handle).first_child(); child; child = child.next_sibling()) {
        if (isTextNode(child))
            text += QString::fromUtf8(child.value());
    }
    return text;
}

XmlNode XmlNode::firstChild() const
{
    if (m_handle == nullptr)
        return {};
    // An absent pugixml child has a null internal object, which yields a null XmlNode and ends the
    // loops over children.
    return XmlNode(toPugi(m_handle).first_child().internal_object());
}

XmlNode XmlNode::nextSibling() const
{
    if (m_handle == nullptr)
        return {};
    return XmlNode(toPugi(m_handle).next_sibling().internal_object());
}

XmlNode XmlNode::findChild(const QString& name) const
{
    // The comparison uses name() as written, prefix included, so "ns:Tag" is not found by "Tag".
    for (XmlNode child = firstChild(); child; child = child.nextSibling()) {
        if (child.name() == name)
            return child;
    }
    return {};
}

XmlDocument::XmlDocument() : m_impl(std::make_unique<Impl>()) {}

XmlDocument::~XmlDocument() = default;

XmlParseResult XmlDocument::loadText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The text is already decoded, so any encoding its declaration names no longer applies.
    const pugi::xml_parse_result parsed = m_impl->document.load_buffer(
        utf8.constData(), static_cast<size_t>(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    XmlParseResult result;
    if (parsed)
        return result;
    // Resetting makes documentElement() null after a failure instead of exposing a partial tree.
    m_impl->document.reset();
    // The parser reports a byte offset into utf8; it is clamped so the slice below stays inside
    // the buffer.
    const qsizetype byteOffset = qBound<qsizetype>(0, static_cast<qsizetype>(parsed.offset), utf8.size());
    const QByteArrayView before(utf8.constData(), byteOffset);
    result.status = XmlParseResult::Status::Malformed;
    // Decoding the prefix counts characters rather than bytes: a two-byte "ñ" before the fault
    // adds 1 to offset, not 2.
    result.offset = QString::fromUtf8(before).size();
    result.line = static_cast<int>(before.count('\n')) + 1;
    result.detail = QString::fromUtf8(parsed.description());
    return result;
}

XmlNode XmlDocument::documentElement() const
{
    return XmlNode(m_impl->document.document_element().internal_object());
}

QString escapeXmlText(const QString& text)
{
    // Text with nothing to escape is returned as it is, without the loop.
    if (!text.contains(u'&') && !text.contains(u'<') && !text.contains(u'>'))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'&')
            escaped += u"&amp;";
        else if (c == u'<')
            escaped += u"&lt;";
        else if (c == u'>')
            escaped += u"&gt;";
        else
            escaped += c;
    }
    return escaped;
}

QString xmlErrorMessage(const XmlParseResult& result)
{
    return QStringLiteral("El texto XML no es válido (línea %1): %2").arg(result.line).arg(result.detail);
}

} // namespace support

namespace {

using support::XmlNode;

// The raw text of the child: the child named exactly, and only when there is none, the one found
// by local name. A child with element content gives an empty text without a second search.
QString rawChildText(const XmlNode& node, const QString& name)
{
    XmlNode child = node.findChild(name);
    // The fallback runs only when no exact match exists; an exact child with element content still
    // yields empty text.
    if (!child)
        child = busco_nodo(node, name);
    return child.text();
}

// Days from 1 January 4713 BC to 30 December 1899, the day the system counts from.
constexpr qint64 julianDayOfDayZero = 2415019;

// A run of one or more ASCII digits as a number; -1 when the text is anything else.
int readDigits(QStringView text)
{
    if (text.isEmpty())
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QString doy_texto_nodo(const XmlNode& node, const QString& name)
{
    // Only blanks are trimmed here; unlike the numeric readers, no cleaning by limpio_texto_xml is
    // done.
    return support::trimBlanks(rawChildText(node, name));
}

std::int32_t doy_entero_nodo(const XmlNode& node, const QString& name)
{
    // A maximum length of 0 means the cleaned text is not cut.
    return support::readInteger(limpio_texto_xml(rawChildText(node, name), 0));
}

double doy_real_nodo(const XmlNode& node, const QString& name)
{
    return support::readDecimal(limpio_texto_xml(rawChildText(node, name), 0));
}

support::DateTime doy_fecha_nodo(const XmlNode& node, const QString& name, const QString& format)
{
    // Only the exact name is looked up here, with no local-name fallback.
    QString text = node.findChild(name).text();
    // Keeping 10 characters drops any time part after the date.
    if (text.size() > 10)
        text.truncate(10);
    if (format == u"yyyy-MM-dd" || format == u"yyyy/MM/dd")
        text = text.mid(0, 4) + text.mid(5, 2) + text.mid(8, 2);
    return fecha_aaaammdd(text);
}

XmlNode busco_nodo(const XmlNode& node, const QString& name)
{
    if (!node)
        return {};
    const QString wanted = support::upperAscii(name);
    XmlNode found;
    for (XmlNode child = node.firstChild(); child; child = child.nextSibling()) {
        // A later match overwrites an earlier one, so the last matching child wins.
        if (support::upperAscii(nombre_local(child.name())) == wanted)
            found = child;
    }
    return found;
}

QString limpio_texto_xml(const QString& text, int maximumLength)
{
    // The order matters: "&" goes first so that no later step doubles it, and the UTF-8 pairs
    // are folded before their lone first character.
    static const struct {
        const char16_t* found;
        const char16_t* replacement;
    } replacements[] = {
        {u"&", u"&amp;"},
        {u"<", u""},
        {u">", u""},
        {u"\u00C1", u"A"},
        {u"\u00C9", u"E"},
        {u"\u00CD", u"I"},
        {u"\u00D3", u"O"},
        {u"\u00DA", u"U"},
        {u"\u00E1", u"a"},
        {u"\u00E9", u"e"},
        {u"\u00ED", u"i"},
        {u"\u00F3", u"o"},
        {u"\u00FA", u"u"},
        {u"\u00D1", u"N"},
        {u"\u00F1", u"n"},
        {u"\u00C3\u00B1", u"n"},
        {u"\u00C3\u00B3", u"o"},
        {u"\u00C3\u00AD", u"i"},
        {u"\u00C3\u2018", u"N"},
        {u"\n", u""},
        {u"\r", u""},
        {u"\u00C3", u"A"},
        {u"\u0081", u""},
    };
    QString result = text;
    // Each entry replaces every occurrence in the whole string, in table order, so later entries
    // see what earlier ones produced.
    for (const auto& r : replacements)
        result.replace(QString::fromUtf16(r.found), QString::fromUtf16(r.replacement), Qt::CaseSensitive);
    // The limit counts characters after replacement, so each "&" now counts as five.
    if (maximumLength > 0 && result.size() > maximumLength)
        result.truncate(maximumLength);
    return support::trimBlanks(result);
}

support::DateTime fecha_aaaammdd(const QString& text)
{
    // A slice past the end of a short text is empty, which readDigits turns into -1, so the result
    // is 0.
    const int year = readDigits(QStringView(text).mid(0, 4));
    const int month = readDigits(QStringView(text).mid(4, 2));
    const int day = readDigits(QStringView(text).mid(6, 2));
    if (year < 1 || month < 1 || day < 1 || !QDate::isValid(year, month, day))
        return 0;
    // "18991231" gives 2415020 − 2415019 = 1; "18991230" gives 0, the same value as no date.
    return static_cast<support::DateTime>(QDate(year, month, day).toJulianDay() - julianDayOfDayZero);
}

QString nombre_local(const QString& nodeName)
{
    // A name without a colon comes back unchanged, with no split.
    if (!nodeName.contains(u':'))
        return nodeName;
    return doy_campo(nodeName, 2, u':', 0, false);
}
