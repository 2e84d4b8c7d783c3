/*
 * Turns the segment dictionary text into TSegments and back again. dictionaryTextToLoad picks the
 * text: the one set by a living DictionaryTextOverride, or else the built-in text rendered as a
 * stream and then decoded. loadSegmentDictionary parses that text and fills each entry through
 * Load_DataElement, which recurses into "DataElement" children and counts the depth as it goes.
 * segmentDictionaryLines writes the segments back out as lines.
 */
#include "edifact/dictionary.h"

#include "support/error.h"
#include "support/text_file.h"

namespace edifact {

namespace {

std::optional<QString>& overrideText()
{
    // One value for the whole process, empty while no override lives. Any override's destructor
    // resets it, even while another override is alive.
    static std::optional<QString> text;
    return text;
}

} // namespace

QByteArray Get_Segments_Def()
{
    return support::renderTextLines(support::splitLines(QString::fromLatin1(builtInDictionaryText())));
}

QString dictionaryTextToLoad()
{
    if (overrideText())
        return *overrideText();
    // The built-in text goes through the same Windows-1252, CR LF rendering that a stream receives
    // before it is decoded.
    return support::decodeText(Get_Segments_Def());
}

DictionaryTextOverride::DictionaryTextOverride(const QString& text)
{
    overrideText() = text;
}

DictionaryTextOverride::~DictionaryTextOverride()
{
    overrideText().reset();
}

namespace {

void loadDataElement(const support::XmlNode& node, TDataElement& element, int level)
{
    // Bounding the depth here bounds every recursive walk of the elements after it (copies into
    // data segments, rendering, release).
    if (level > kMaxNestingDepth)
        support::raiseError(QStringLiteral("El diccionario de segmentos tiene un elemento en el nivel %1; "
                                           "el máximo es %2")
                                .arg(level)
                                .arg(kMaxNestingDepth));
    element.Pos = doy_texto_nodo(node, QStringLiteral("Pos"));
    element.Tag = doy_texto_nodo(node, QStringLiteral("Tag"));
    element.Info = doy_texto_nodo(node, QStringLiteral("Info"));
    element.Details = doy_texto_nodo(node, QStringLiteral("Details"));
    element.Mandatory = doy_texto_nodo(node, QStringLiteral("Mandatory")) == u"M";
    element.DataType = doy_texto_nodo(node, QStringLiteral("DataType"));
    element.DataLength = doy_entero_nodo(node, QStringLiteral("DataLength"));
    // Every child named "DataElement" adds one component, even when its Tag repeats. Other
    // children are read only as the named fields above.
    for (support::XmlNode child = node.firstChild(); child; child = child.nextSibling()) {
        if (child.name() == u"DataElement")
            loadDataElement(child, element.DataGroup.Add(), level + 1);
    }
}

} // namespace

void Load_DataElement(const support::XmlNode& node, TDataElement& element)
{
    loadDataElement(node, element, 1);
}

std::unique_ptr<TSegments> loadSegmentDictionary(const QString& text)
{
    support::XmlDocument xml;
    const support::XmlParseResult parsed = xml.loadText(text);
    // A failed parse raises before any segment is built, so no partly filled dictionary is
    // returned.
    if (!parsed)
        support::raiseError(support::xmlErrorMessage(parsed));
    auto segments = std::make_unique<TSegments>();
    const support::XmlNode root = xml.documentElement();
    // Each child of the root is a segment whatever its name. Each of that child's children is
    // loaded as an entry, whether it is a GroupElement or a DataElement.
    for (support::XmlNode child = root.firstChild(); child; child = child.nextSibling()) {
        TSegment& segment = segments->Add();
        segment.SegmentID = child.name();
        for (support::XmlNode entry = child.firstChild(); entry; entry = entry.nextSibling())
            Load_DataElement(entry, segment.DataElements.Add());
    }
    return segments;
}

QStringList segmentDictionaryLines(const TSegments& segments)
{
    QStringList lines{QStringLiteral("<Segments>")};
    QStringList segmentLines;
    for (const TSegment& segment : segments) {
        segment.XMLDef(segmentLines);
        lines += segmentLines;
    }
    lines.append(QStringLiteral("</Segments>"));
    return lines;
}

} // namespace edifact
