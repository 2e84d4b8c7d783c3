/*
 * Holds segment layouts and values and renders them as interchange text. A process-wide
 * dictionary, set by replaceSegmentsDef, supplies the layout AddSegment copies into a new segment
 * by tag, without values. Values are read and written by element position and component tag;
 * EdiData renders a segment, releasing service characters and dropping trailing elements without
 * data, and Proceso splits received text into each element's DataEDI. Every render rewrites the
 * Tiene_datos flags, which reflect only the last one.
 */
#include "edifact/segment.h"

#include "support/field_splitter.h"
#include "support/text.h"
#include "support/xml_nodes.h"

namespace edifact {

namespace {

// The dictionary of the process; every message builder replaces it.
std::unique_ptr<TSegments>& dictionary()
{
    // Null until the first replaceSegmentsDef and after resetSegmentsDef; AddSegment then copies
    // no layout.
    static std::unique_ptr<TSegments> segments;
    return segments;
}

// No service string advice is ever written, so readers take "?" as the release character: the
// separators, the terminator and "?" itself inside a value must be released or they would cut it.
QString releaseServiceCharacters(const QString& value)
{
    qsizetype special = 0;
    for (const QChar c : value) {
        if (c == u'+' || c == u':' || c == u'\'' || c == u'?')
            ++special;
    }
    if (special == 0)
        return value;
    QString text;
    text.reserve(value.size() + special);
    for (const QChar c : value) {
        if (c == u'+' || c == u':' || c == u'\'' || c == u'?')
            text += u'?';
        text += c;
    }
    return text;
}

QString leaf(const char16_t* name, const QString& text)
{
    const QString tag = QString::fromUtf16(name);
    // Only the text is escaped; every tag here comes from a literal. leaf(u"Pos", "010") gives
    // "<Pos>010</Pos>".
    return u'<' + tag + u'>' + support::escapeXmlText(text) + QStringLiteral("</") + tag + u'>';
}

// Joins the components' texts with ":" up to the last one holding data; empty ones before it
// stay as empty fields.
template <typename TextOf> QString joinComponents(const TDataElements& components, TextOf textOf)
{
    bool later = false;
    // The backward pass flags each component that holds data or comes before one that does, so the
    // flags form a prefix from index 0 and trailing empties drop out.
    for (int i = components.Count() - 1; i >= 0; --i) {
        const TDataElement& component = components.Get_item(i);
        const bool has = !textOf(component).isEmpty();
        component.Tiene_datos = has || later;
        later = later || has;
    }
    QString text;
    int i = 0;
    for (const TDataElement& component : components) {
        if (component.Tiene_datos) {
            // Flagged components run from index 0, so each one after the first gets a ":"; texts
            // "", "B", "" give ":B".
            if (!text.isEmpty() || i > 0)
                text += u':';
            text += textOf(component);
        }
        ++i;
    }
    return text;
}

void appendDataElementBlock(const TDataElement& element, QStringList& l)
{
    l.append(QStringLiteral("<DataElement>"));
    l.append(leaf(u"Pos", element.Pos));
    l.append(leaf(u"Tag", element.Tag));
    l.append(leaf(u"Info", element.Info));
    l.append(leaf(u"Details", element.Details));
    l.append(element.Mandatory ? QStringLiteral("<Mandatory>M</Mandatory>")
                               : QStringLiteral("<Mandatory>C</Mandatory>"));
    l.append(leaf(u"DataType", element.DataType));
    l.append(leaf(u"DataLength", QString::number(element.DataLength)));
    l.append(QStringLiteral("</DataElement>"));
}

} // namespace

// --- TDataElements -------------------------------------------------------------------------------

TDataElements::TDataElements() = default;
TDataElements::~TDataElements() = default;

TDataElement& TDataElements::Add()
{
    return append();
}

TDataElement* TDataElements::Get_Pos(const QString& pos) const
{
    TDataElement* found = nullptr;
    // Last match wins: with duplicate positions the later element is returned; Get_Tag and GetId
    // do the same.
    for (const auto& element : m_items) {
        if (element->Pos == pos)
            found = element.get();
    }
    return found;
}

TDataElement* TDataElements::Get_Tag(const QString& Tag) const
{
    TDataElement* found = nullptr;
    for (const auto& element : m_items) {
        if (element->Tag == Tag)
            found = element.get();
    }
    return found;
}

// --- TDataElement --------------------------------------------------------------------------------

TDataElement::TDataElement() = default;
TDataElement::~TDataElement() = default;

QString TDataElement::Edi() const
{
    // A simple element renders its own released Value; a composite ignores Value and renders its
    // components.
    if (DataGroup.Count() == 0)
        return releaseServiceCharacters(Value);
    return joinComponents(DataGroup, [](const TDataElement& c) { return releaseServiceCharacters(c.Value); });
}

QString TDataElement::Definition() const
{
    // Same rule as Edi but over received DataEDI text with no release characters added; it also
    // rewrites the components' Tiene_datos flags.
    if (DataGroup.Count() == 0)
        return DataEDI;
    return joinComponents(DataGroup, [](const TDataElement& c) { return c.DataEDI; });
}

void TDataElement::Proceso_DataGroup()
{
    int j = 0;
    // Component k receives the field numbered k of DataEDI split at ":", with numbers starting at
    // 1.
    for (TDataElement& component : DataGroup)
        component.DataEDI = doy_campo(DataEDI, ++j, u':', 0, true);
}

bool TDataElement::HasData() const
{
    // For a composite only component values count, so a Value set on the composite itself does not
    // make EdiData print it.
    if (DataGroup.Count() == 0)
        return !Value.isEmpty();
    for (const TDataElement& component : DataGroup) {
        if (!component.Value.isEmpty())
            return true;
    }
    return false;
}

// --- TSegments -----------------------------------------------------------------------------------

TSegments::TSegments() = default;
TSegments::~TSegments() = default;

TSegment& TSegments::Add()
{
    return append();
}

TSegment& TSegments::AddSegment(const QString& Tipo)
{
    TSegment& segment = Add();
    // Without a dictionary, or without a layout for Tipo, the segment is still appended, holding
    // only its tag.
    if (const TSegments* definitions = Segments_Def()) {
        if (const TSegment* definition = definitions->GetId(Tipo))
            segment.CopyEstructure(*definition);
    }
    segment.SegmentID = Tipo;
    return segment;
}

TSegment* TSegments::GetId(const QString& Id) const
{
    TSegment* found = nullptr;
    for (const auto& segment : m_items) {
        if (segment->SegmentID == Id)
            found = segment.get();
    }
    return found;
}

// --- TSegmentsGroup ------------------------------------------------------------------------------

TSegmentsGroup::TSegmentsGroup() = default;
TSegmentsGroup::~TSegmentsGroup() = default;

TSegmentGroup& TSegmentsGroup::Add()
{
    return append();
}

TSegmentGroup& TSegmentsGroup::Add(std::unique_ptr<TSegmentGroup> group)
{
    m_items.push_back(std::move(group));
    return *m_items.back();
}

// --- TSegment ------------------------------------------------------------------------------------

TSegment::TSegment() = default;
TSegment::~TSegment() = default;

void TSegment::CopyEstructure(const TSegment& Source)
{
    SegmentID = Source.SegmentID;
    // Counted first, so that copying a segment onto itself doubles its elements once and ends.
    const int count = Source.DataElements.Count();
    // Elements are appended, not replaced, so a segment that already has elements keeps them ahead
    // of the copied ones.
    for (int i = 0; i < count; ++i)
        CopyDataElement(Source.DataElements.Get_item(i), DataElements.Add());
}

// Only layout fields are copied, components recursively at any depth; the target's Value and
// DataEDI stay as they were.
void TSegment::CopyDataElement(const TDataElement& source, TDataElement& target)
{
    target.Pos = source.Pos;
    target.Tag = source.Tag;
    target.Info = source.Info;
    target.Details = source.Details;
    target.Mandatory = source.Mandatory;
    target.DataType = source.DataType;
    target.DataLength = source.DataLength;
    const int count = source.DataGroup.Count();
    for (int i = 0; i < count; ++i)
        CopyDataElement(source.DataGroup.Get_item(i), target.DataGroup.Add());
}

TDataElement* TSegment::addressed(const QString& Pos, const QString& Tag) const
{
    // Pos picks the element; if its Tag differs, the component with that Tag is taken instead, so
    // a simple element with another Tag gives null, Get_Value returns an empty string and
    // Set_Value does nothing.
    TDataElement* element = DataElements.Get_Pos(Pos);
    if (element == nullptr || element->Tag == Tag)
        return element;
    return element->DataGroup.Get_Tag(Tag);
}

QString TSegment::Get_Value(const QString& Pos, const QString& Tag) const
{
    const TDataElement* element = addressed(Pos, Tag);
    return element != nullptr ? element->Value : QString();
}

std::int32_t TSegment::Get_Value_Int(const QString& Pos, const QString& Tag) const
{
    return support::readInteger(Get_Value(Pos, Tag));
}

void TSegment::Set_Value(const QString& Value, const QString& Pos, const QString& Tag)
{
    if (TDataElement* element = addressed(Pos, Tag))
        element->Value = Value;
}

void TSegment::Set_Value(std::int32_t Value, const QString& Pos, const QString& Tag)
{
    // Written in decimal, so -5 is stored as "-5".
    Set_Value(QString::number(Value), Pos, Tag);
}

QString TSegment::EdiData() const
{
    bool later = false;
    // Same prefix flagging as joinComponents, over elements: values "", "123", "" under tag BGM
    // render as "BGM++123'", and a segment with no data as its tag and "'" alone.
    for (int i = DataElements.Count() - 1; i >= 0; --i) {
        const TDataElement& element = DataElements.Get_item(i);
        const bool has = element.HasData();
        element.Tiene_datos = has || later;
        later = later || has;
    }
    QString text = SegmentID;
    if (later) {
        for (const TDataElement& element : DataElements) {
            if (element.Tiene_datos)
                text += u'+' + element.Edi();
        }
    }
    text += u'\'';
    return text;
}

void TSegment::Proceso(const QString& edi)
{
    int i = 0;
    for (TDataElement& element : DataElements) {
        // Element k receives the field numbered k of edi split at "+", then splits it into its
        // components.
        element.DataEDI = doy_campo(edi, ++i, u'+', 0, true);
        element.Proceso_DataGroup();
    }
}

void TSegment::XMLDef(QStringList& l) const
{
    l.clear();
    l.append(u'<' + SegmentID + u'>');
    for (const TDataElement& element : DataElements) {
        // Simple elements get a full DataElement block; a composite writes only Pos, Tag, Info and
        // Details, then one block per component.
        if (element.DataGroup.Count() == 0) {
            appendDataElementBlock(element, l);
            continue;
        }
        l.append(QStringLiteral("<GroupElement>"));
        l.append(leaf(u"Pos", element.Pos));
        l.append(leaf(u"Tag", element.Tag));
        l.append(leaf(u"Info", element.Info));
        l.append(leaf(u"Details", element.Details));
        for (const TDataElement& component : element.DataGroup)
            appendDataElementBlock(component, l);
        l.append(QStringLiteral("</GroupElement>"));
    }
    l.append(QStringLiteral("</") + SegmentID + u'>');
}

// --- TSegmentGroup -------------------------------------------------------------------------------

TSegmentGroup::TSegmentGroup() = default;
TSegmentGroup::~TSegmentGroup() = default;

// --- the dictionary of the process ---------------------------------------------------------------

const TSegments* Segments_Def()
{
    return dictionary().get();
}

void replaceSegmentsDef(std::unique_ptr<TSegments> segments)
{
    // The previous dictionary is destroyed here, so pointers taken from Segments_Def before the
    // call must not be used after it.
    dictionary() = std::move(segments);
}

void resetSegmentsDef()
{
    dictionary().reset();
}

} // namespace edifact
