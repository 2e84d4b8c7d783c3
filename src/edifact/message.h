#pragma once

#include "edifact/segment.h"
#include "edifact/typed_segments.h"
#include "support/xml_nodes.h"

#include <QString>
#include <QStringList>

namespace data {
// A database connection of the data layer; message numbering draws its numbers through one.
class DBConn;
} // namespace data

namespace edifact {

// The message builder: holds a message structure (segments and segment groups, each entry with a
// position code), builds data segments by position code and writes the data as an interchange.
// Constructing one reloads the segment dictionary of the process.
class TEdiFact {
public:
    // Loads the built-in segment dictionary into the process, replacing the previous one only once
    // the new one has loaded; Db may be null. A dictionary that does not load raises support::Error.
    explicit TEdiFact(data::DBConn* Db);
    ~TEdiFact();
    TEdiFact(const TEdiFact&) = delete;
    TEdiFact& operator=(const TEdiFact&) = delete;

    // Parses l as a message-structure XML and appends it as a new structure group; a text that is
    // not well-formed, or that nests entries deeper than kMaxNestingDepth, raises support::Error
    // and leaves the structure as it was.
    void Add_Def(const QStringList& l);
    // Appends a new data group named ID and returns it.
    TSegmentGroup& AddGroup(const QString& ID);
    // The last data group whose Id equals name exactly; null when none does.
    [[nodiscard]] TSegmentGroup* GetGroup(const QString& name) const;

    // Each adder appends a data segment for the structure entry with position code Id, in a new
    // data group, with the entry's tag. A code the structure does not hold is recorded in NotFound
    // and gives a view of no segment, which reads empty and ignores writes.
    TUNB AddUNB(const QString& Id) { return TUNB(AddSegmentCode(Id)); }
    TUNH AddUNH(const QString& Id) { return TUNH(AddSegmentCode(Id)); }
    TBGM AddBGM(const QString& Id) { return TBGM(AddSegmentCode(Id)); }
    TTDT AddTDT(const QString& Id) { return TTDT(AddSegmentCode(Id)); }
    TNAD AddNAD(const QString& Id) { return TNAD(AddSegmentCode(Id)); }
    TUNT AddUNT(const QString& Id) { return TUNT(AddSegmentCode(Id)); }
    TUNZ AddUNZ(const QString& Id) { return TUNZ(AddSegmentCode(Id)); }
    TEQD AddEQD(const QString& Id) { return TEQD(AddSegmentCode(Id)); }
    TLOC AddLOC(const QString& Id) { return TLOC(AddSegmentCode(Id)); }

    // Replaces the lines of l with the interchange: one line per printable segment of each data
    // group, in order.
    void EdiFile(QStringList& l) const;
    // Replaces the lines of l with the structure listing: "Id-Codigo", four blanks per level.
    void Get_definition(QStringList& l) const;
    // Appends the listing of Group at indent level ord to l.
    void definitionGroup(int ord, const TSegmentGroup& Group, QStringList& l) const;
    // Writes the structure as message-structure XML to filename, whole or not at all; a file that
    // cannot be written raises support::Error and leaves any earlier file as it was.
    void Save_Definition(const QString& filename) const;
    // The next message reference number; "0" while the builder has no numbering query.
    [[nodiscard]] QString Get_Id_Message();
    // Reading an interchange into the builder is not done: the builder and Edi stay as they are.
    void Procesar(QStringList& Edi);

    // The message structure: one group per Add_Def.
    [[nodiscard]] const TSegmentsGroup& Definition() const { return m_definition; }
    // One empty group per segment requested with a code the structure does not hold.
    [[nodiscard]] const TSegmentsGroup& NotFound() const { return m_notFound; }
    // The message data, groups in the order they were added.
    [[nodiscard]] TSegmentsGroup& Data() { return m_data; }
    [[nodiscard]] const TSegmentsGroup& Data() const { return m_data; }

private:
    void Load_DefNode(const support::XmlNode& node, TSegmentGroup& group, int level);
    [[nodiscard]] static TSegment* Find_Codigo_Group(const TSegmentGroup& group, const QString& codigo);
    [[nodiscard]] TSegment* Find_Codigo(const QString& codigo) const;
    [[nodiscard]] TSegment* AddSegmentCode(const QString& Id);
    static void Save_DefGroup(QStringList& l, const TSegments& segments);

    // Kept for message numbering, which draws its numbers from the data layer.
    data::DBConn* m_db = nullptr;
    TSegmentsGroup m_definition;
    TSegmentsGroup m_notFound;
    TSegmentsGroup m_data;
};

} // namespace edifact
