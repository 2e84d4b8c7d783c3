/*
 * Keeps a message structure, read from XML, whose entries pair a segment tag with a position code,
 * and message data built against it. A segment is requested by position code, found in the
 * structure, and created with that tag's dictionary layout in a data group of its own; unknown
 * codes are only counted. The structure can be listed or saved back as XML that Add_Def reads, and
 * the data written one line per printable segment.
 */
#include "edifact/message.h"

#include "edifact/dictionary.h"
#include "support/error.h"
#include "support/text.h"
#include "support/text_file.h"

#include <algorithm>
#include <memory>

namespace edifact {

TEdiFact::TEdiFact(data::DBConn* Db) : m_db(Db)
{
    // Loaded whole before it replaces the old one: a dictionary that fails to load leaves the
    // process with the one it had.
    replaceSegmentsDef(loadSegmentDictionary(dictionaryTextToLoad()));
}

TEdiFact::~TEdiFact() = default;

void TEdiFact::Add_Def(const QStringList& l)
{
    // Each line gets a newline after it, so the parser reads the list as one text.
    QString text;
    for (const QString& line : l)
        text += line + u'\n';
    support::XmlDocument xml;
    const support::XmlParseResult parsed = xml.loadText(text);
    if (!parsed)
        support::raiseError(support::xmlErrorMessage(parsed));
    // Loaded aside first: a structure refused half way must leave no trace.
    auto group = std::make_unique<TSegmentGroup>();
    const support::XmlNode root = xml.documentElement();
    for (support::XmlNode child = root.firstChild(); child; child = child.nextSibling())
        Load_DefNode(child, *group, 1);
    m_definition.Add(std::move(group));
}

void TEdiFact::Load_DefNode(const support::XmlNode& node, TSegmentGroup& group, int level)
{
    // Names match after ASCII upper-casing; Id, Codigo and any other child are skipped before the
    // depth check, so they never raise.
    const QString name = support::upperAscii(node.name());
    const bool isGroup = name == u"GROUPELEMENT";
    if (!isGroup && name != u"ELEMENT")
        return;
    // Bounding the depth here bounds every recursive walk of the structure after it (search,
    // listing, saving, release).
    if (level > kMaxNestingDepth)
        support::raiseError(QStringLiteral("La estructura del mensaje tiene una entrada en el nivel %1; "
                                           "el máximo es %2")
                                .arg(level)
                                .arg(kMaxNestingDepth));
    TSegment& entry = group.Segments.Add();
    entry.SegmentID = doy_texto_nodo(node, QStringLiteral("Id"));
    entry.Codigo = doy_texto_nodo(node, QStringLiteral("Codigo"));
    if (!isGroup)
        return;
    // Every group entry gets one nested group even with no child entries, so Save_DefGroup writes
    // it back as a GroupElement.
    TSegmentGroup& nested = entry.SegmentGroup.Add();
    for (support::XmlNode child = node.firstChild(); child; child = child.nextSibling())
        Load_DefNode(child, nested, level + 1);
}

TSegment* TEdiFact::Find_Codigo_Group(const TSegmentGroup& group, const QString& codigo)
{
    // Depth-first, an entry's own code before its nested groups, so within one structure group the
    // first match in document order wins.
    for (int i = 0; i < group.Segments.Count(); ++i) {
        TSegment& entry = group.Segments.getitem(i);
        if (entry.Codigo == codigo)
            return &entry;
        for (const TSegmentGroup& nested : entry.SegmentGroup) {
            if (TSegment* found = Find_Codigo_Group(nested, codigo))
                return found;
        }
    }
    return nullptr;
}

TSegment* TEdiFact::Find_Codigo(const QString& codigo) const
{
    TSegment* found = nullptr;
    // The last structure group with a match wins, so a code defined by two Add_Def calls resolves
    // to the later one.
    for (const TSegmentGroup& group : m_definition) {
        if (TSegment* entry = Find_Codigo_Group(group, codigo))
            found = entry;
    }
    return found;
}

TSegment* TEdiFact::AddSegmentCode(const QString& Id)
{
    const TSegment* entry = Find_Codigo(Id);
    if (entry == nullptr) {
        m_notFound.Add();
        return nullptr;
    }
    // The segment is created under the entry's tag, not its code; groups and segments are held
    // through owning pointers, so this pointer stays put as more are added.
    return &m_data.Add().Segments.AddSegment(entry->SegmentID);
}

TSegmentGroup& TEdiFact::AddGroup(const QString& ID)
{
    TSegmentGroup& group = m_data.Add();
    group.Id = ID;
    return group;
}

TSegmentGroup* TEdiFact::GetGroup(const QString& name) const
{
    TSegmentGroup* found = nullptr;
    // With duplicate names the last group added is returned.
    for (int i = 0; i < m_data.Count(); ++i) {
        TSegmentGroup& group = m_data.getitem(i);
        if (group.Id == name)
            found = &group;
    }
    return found;
}

void TEdiFact::EdiFile(QStringList& l) const
{
    l.clear();
    for (const TSegmentGroup& group : m_data) {
        for (const TSegment& segment : group.Segments) {
            if (segment.imprimir)
                l.append(segment.EdiData());
        }
    }
}

void TEdiFact::Get_definition(QStringList& l) const
{
    l.clear();
    for (const TSegmentGroup& group : m_definition)
        definitionGroup(0, group, l);
}

void TEdiFact::definitionGroup(int ord, const TSegmentGroup& Group, QStringList& l) const
{
    // A negative level indents as level 0; at level 2, tag NAD with code 5 lists as eight blanks
    // then "NAD-5".
    const QString prefix(4 * std::max(ord, 0), u' ');
    for (const TSegment& entry : Group.Segments) {
        l.append(prefix + entry.SegmentID + u'-' + entry.Codigo);
        for (const TSegmentGroup& nested : entry.SegmentGroup)
            definitionGroup(ord + 1, nested, l);
    }
}

void TEdiFact::Save_DefGroup(QStringList& l, const TSegments& segments)
{
    for (const TSegment& entry : segments) {
        const bool isGroup = entry.SegmentGroup.Count() > 0;
        l.append(isGroup ? QStringLiteral("<GroupElement>") : QStringLiteral("<Element>"));
        l.append(QStringLiteral("<Id>") + support::escapeXmlText(entry.SegmentID) + QStringLiteral("</Id>"));
        l.append(QStringLiteral("<Codigo>") + support::escapeXmlText(entry.Codigo) + QStringLiteral("</Codigo>"));
        // All nested groups of an entry go inside one GroupElement, so reloading merges them into
        // one.
        for (const TSegmentGroup& nested : entry.SegmentGroup)
            Save_DefGroup(l, nested.Segments);
        l.append(isGroup ? QStringLiteral("</GroupElement>") : QStringLiteral("</Element>"));
    }
}

void TEdiFact::Save_Definition(const QString& filename) const
{
    QStringList lines{QStringLiteral("<xml>")};
    // All structure groups share one root, so Add_Def on the saved file gives a single group.
    for (const TSegmentGroup& group : m_definition)
        Save_DefGroup(lines, group.Segments);
    lines.append(QStringLiteral("</xml>"));
    const support::WriteResult written = support::writeTextFile(filename, lines);
    if (!written)
        support::raiseError(written.detail);
}

QString TEdiFact::Get_Id_Message()
{
    // Numbers come from the data layer's numbering table; without it there is no number to draw.
    return QStringLiteral("0");
}

void TEdiFact::Procesar(QStringList& Edi)
{
    Q_UNUSED(Edi);
}

} // namespace edifact
