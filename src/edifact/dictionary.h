#pragma once

#include "edifact/segment.h"
#include "support/xml_nodes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The segment dictionary: the definitions of the segments this library can build, as XML with a
// root "Segments", one element per segment tag, and under it one entry per data element.
namespace edifact {

// The built-in dictionary text, every line ended by LF.
[[nodiscard]] const char* builtInDictionaryText();

// The built-in dictionary as a stream receives it: Windows-1252, CR LF after every line.
[[nodiscard]] QByteArray Get_Segments_Def();

// The text message builders load: the built-in dictionary, unless a DictionaryTextOverride is alive.
[[nodiscard]] QString dictionaryTextToLoad();

// Makes message builders load text instead of the built-in dictionary while it lives, so a test
// can see what a broken dictionary does. Overrides do not nest.
class DictionaryTextOverride {
public:
    explicit DictionaryTextOverride(const QString& text);
    ~DictionaryTextOverride();
    DictionaryTextOverride(const DictionaryTextOverride&) = delete;
    DictionaryTextOverride& operator=(const DictionaryTextOverride&) = delete;
};

// Fills element from an entry of the dictionary format: its Pos, Tag, Info, Details, Mandatory
// ("M" exactly gives true), DataType and DataLength children, missing ones giving empty, false or
// 0; each "DataElement" child becomes a component, to any depth up to kMaxNestingDepth levels,
// node's own element counting as level 1. Deeper components raise support::Error.
void Load_DataElement(const support::XmlNode& node, TDataElement& element);

// The segments of a dictionary text: one per child of the root, named by the child, each entry
// read by Load_DataElement. A text that is not well-formed XML, or that nests components deeper
// than kMaxNestingDepth, raises support::Error.
[[nodiscard]] std::unique_ptr<TSegments> loadSegmentDictionary(const QString& text);

// The dictionary text of segments: "<Segments>", the XMLDef lines of each, "</Segments>".
[[nodiscard]] QStringList segmentDictionaryLines(const TSegments& segments);

} // namespace edifact
