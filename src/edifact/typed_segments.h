#pragma once

#include "edifact/segment.h"

#include <QString>
#include <QStringView>

// Named access to the values of the segments an interchange most often carries. Each class is a
// view of a segment: it holds no data of its own, and any segment can be seen through any class.
// A property reads or writes the value its (position, tag) pair addresses; a pair the segment
// does not hold reads empty and ignores writes, and so does a view of no segment.
namespace edifact {

// What the typed views share: the segment seen, and value access by position and tag.
class SegmentView {
public:
    // A view of no segment: every property reads empty and every write is ignored.
    SegmentView() = default;
    // A view of segment, which must outlive it; null gives a view of no segment.
    explicit SegmentView(TSegment* segment) : m_segment(segment) {}

    // The segment seen; null for a view of no segment.
    [[nodiscard]] TSegment* segment() const { return m_segment; }

protected:
    [[nodiscard]] QString value(QStringView pos, QStringView tag) const
    {
        return m_segment != nullptr ? m_segment->Get_Value(pos.toString(), tag.toString()) : QString();
    }
    void setValue(const QString& newValue, QStringView pos, QStringView tag) const
    {
        if (m_segment != nullptr)
            m_segment->Set_Value(newValue, pos.toString(), tag.toString());
    }

private:
    TSegment* m_segment = nullptr;
};

// A UNB segment seen by name.
class TUNB : public SegmentView {
public:
    using SegmentView::SegmentView;

    // Appends a new UNB segment, a copy of its dictionary definition, to Source's segments.
    static TUNB Add(TSegmentGroup& Source) { return TUNB(&Source.Segments.AddSegment(QStringLiteral("UNB"))); }

    // 010 "0001", component 0001 of S001.
    [[nodiscard]] QString SyntaxIdentification() const { return value(u"010", u"0001"); }
    void setSyntaxIdentification(const QString& newValue) const { setValue(newValue, u"010", u"0001"); }

    // 010 "0002", component 0002 of S001.
    [[nodiscard]] QString SyntaxVersion() const { return value(u"010", u"0002"); }
    void setSyntaxVersion(const QString& newValue) const { setValue(newValue, u"010", u"0002"); }

    // 020 "0004", component 0004 of S002.
    [[nodiscard]] QString SenderId() const { return value(u"020", u"0004"); }
    void setSenderId(const QString& newValue) const { setValue(newValue, u"020", u"0004"); }

    // 030 "0010", component 0010 of S003.
    [[nodiscard]] QString RecipientId() const { return value(u"030", u"0010"); }
    void setRecipientId(const QString& newValue) const { setValue(newValue, u"030", u"0010"); }

    // 040 "0017", component 0017 of S004.
    [[nodiscard]] QString DataMessage() const { return value(u"040", u"0017"); }
    void setDataMessage(const QString& newValue) const { setValue(newValue, u"040", u"0017"); }

    // 040 "0019", component 0019 of S004.
    [[nodiscard]] QString TimeMessage() const { return value(u"040", u"0019"); }
    void setTimeMessage(const QString& newValue) const { setValue(newValue, u"040", u"0019"); }

    // 050 "0020", element 0020.
    [[nodiscard]] QString ReferenceControl() const { return value(u"050", u"0020"); }
    void setReferenceControl(const QString& newValue) const { setValue(newValue, u"050", u"0020"); }
};

// A UNH segment seen by name.
class TUNH : public SegmentView {
public:
    using SegmentView::SegmentView;

    // Appends a new UNH segment, a copy of its dictionary definition, to Source's segments.
    static TUNH Add(TSegmentGroup& Source) { return TUNH(&Source.Segments.AddSegment(QStringLiteral("UNH"))); }

    // 010 "0062", element 0062.
    [[nodiscard]] QString ReferenceNumber() const { return value(u"010", u"0062"); }
    void setReferenceNumber(const QString& newValue) const { setValue(newValue, u"010", u"0062"); }

    // 020 "0065", component 0065 of S009.
    [[nodiscard]] QString MessageType() const { return value(u"020", u"0065"); }
    void setMessageType(const QString& newValue) const { setValue(newValue, u"020", u"0065"); }

    // 020 "0052", component 0052 of S009.
    [[nodiscard]] QString MessageVersion() const { return value(u"020", u"0052"); }
    void setMessageVersion(const QString& newValue) const { setValue(newValue, u"020", u"0052"); }

    // 020 "0054", component 0054 of S009.
    [[nodiscard]] QString MessageRelease() const { return value(u"020", u"0054"); }
    void setMessageRelease(const QString& newValue) const { setValue(newValue, u"020", u"0054"); }

    // 020 "0051", component 0051 of S009.
    [[nodiscard]] QString ControllingAgency() const { return value(u"020", u"0051"); }
    void setControllingAgency(const QString& newValue) const { setValue(newValue, u"020", u"0051"); }

    // 020 "0057", component 0057 of S009.
    [[nodiscard]] QString AssociationAssignedCode() const { return value(u"020", u"0057"); }
    void setAssociationAssignedCode(const QString& newValue) const { setValue(newValue, u"020", u"0057"); }
};

// A BGM segment seen by name.
class TBGM : public SegmentView {
public:
    using SegmentView::SegmentView;

    // Appends a new BGM segment, a copy of its dictionary definition, to Source's segments.
    static TBGM Add(TSegmentGroup& Source) { return TBGM(&Source.Segments.AddSegment(QStringLiteral("BGM"))); }

    // 010 "1001", component 1001 of C002.
    [[nodiscard]] QString DocumentNameCode() const { return value(u"010", u"1001"); }
    void setDocumentNameCode(const QString& newValue) const { setValue(newValue, u"010", u"1001"); }

    // 020 "1004", component 1004 of C106.
    [[nodiscard]] QString DocumentId() const { return value(u"020", u"1004"); }
    void setDocumentId(const QString& newValue) const { setValue(newValue, u"020", u"1004"); }

    // 030 "1225", element 1225.
    [[nodiscard]] QString FunctionCode() const { return value(u"030", u"1225"); }
    void setFunctionCode(const QString& newValue) const { setValue(newValue, u"030", u"1225"); }
};

// A TDT segment seen by name.
class TTDT : public SegmentView {
public:
    using SegmentView::SegmentView;

    // Appends a new TDT segment, a copy of its dictionary definition, to Source's segments.
    static TTDT Add(TSegmentGroup& Source) { return TTDT(&Source.Segments.AddSegment(QStringLiteral("TDT"))); }

    // 010 "8051", element 8051.
    [[nodiscard]] QString TransportStageCodeQualifier() const { return value(u"010", u"8051"); }
    void setTransportStageCodeQualifier(const QString& newValue) const { setValue(newValue, u"010", u"8051"); }

    // 020 "8028", element 8028.
    [[nodiscard]] QString MeansOfTransportId() const { return value(u"020", u"8028"); }
    void setMeansOfTransportId(const QString& newValue) const { setValue(newValue, u"020", u"8028"); }

    // 030 "8067", component 8067 of C220.
    [[nodiscard]] QString TransportModeCode() const { return value(u"030", u"8067"); }
    void setTransportModeCode(const QString& newValue) const { setValue(newValue, u"030", u"8067"); }

    // 050 "3127", component 3127 of C040.
    [[nodiscard]] QString CarrierId() const { return value(u"050", u"3127"); }
    void setCarrierId(const QString& newValue) const { setValue(newValue, u"050", u"3127"); }

    // 080 "8213", component 8213 of C222.
    [[nodiscard]] QString TransportId() const { return value(u"080", u"8213"); }
    void setTransportId(const QString& newValue) const { setValue(newValue, u"080", u"8213"); }

    // 080 "1131", component 1131 of C222.
    [[nodiscard]] QString TransportListIdCode() const { return value(u"080", u"1131"); }
    void setTransportListIdCode(const QString& newValue) const { setValue(newValue, u"080", u"1131"); }

    // 080 "8212", component 8212 of C222.
    [[nodiscard]] QString TransportName() const { return value(u"080", u"8212"); }
    void setTransportName(const QString& newValue) const { setValue(newValue, u"080", u"8212"); }

    // 080 "8453", component 8453 of C222.
    [[nodiscard]] QString TransportNationality() const { return value(u"080", u"8453"); }
    void setTransportNationality(const QString& newValue) const { setValue(newValue, u"080", u"8453"); }
};

// A NAD segment seen by name.
class TNAD : public SegmentView {
public:
    using SegmentView::SegmentView;

    // Appends a new NAD segment, a copy of its dictionary definition, to Source's segments.
    static TNAD Add(TSegmentGroup& Source) { return TNAD(&Source.Segments.AddSegment(QStringLiteral("NAD"))); }

    // 010 "3035", element 3035.
    [[nodiscard]] QString PartyFunctionCodeQualifier() const { return value(u"010", u"3035"); }
    void setPartyFunctionCodeQualifier(const QString& newValue) const { setValue(newValue, u"010", u"3035"); }

    // 020 "3039", component 3039 of C082.
    [[nodiscard]] QString PartyIdentifier() const { return value(u"020", u"3039"); }
    void setPartyIdentifier(const QString& newValue) const { setValue(newValue, u"020", u"3039"); }

    // 020 "1131", component 1131 of C082.
    [[nodiscard]] QString IdentificationCode() const { return value(u"020", u"1131"); }
    void setIdentificationCode(const QString& newValue) const { setValue(newValue, u"020", u"1131"); }

    // 020 "3055", component 3055 of C082.
    [[nodiscard]] QString CodeListResponsibleAgencyCode() const { return value(u"020", u"3055"); }
    void setCodeListResponsibleAgencyCode(const QString& newValue) const { setValue(newValue, u"020", u"3055"); }
};

// A EQD segment seen by name.
class TEQD : public SegmentView {
public:
    using SegmentView::SegmentView;

    // Appends a new EQD segment, a copy of its dictionary definition, to Source's segments.
    static TEQD Add(TSegmentGroup& Source) { return TEQD(&Source.Segments.AddSegment(QStringLiteral("EQD"))); }

    // 010 "8053", element 8053.
    [[nodiscard]] QString EquipmentTypeCodeQualifier() const { return value(u"010", u"8053"); }
    void setEquipmentTypeCodeQualifier(const QString& newValue) const { setValue(newValue, u"010", u"8053"); }

    // 020 "8260", component 8260 of C237.
    [[nodiscard]] QString EquipmentIdentifier() const { return value(u"020", u"8260"); }
    void setEquipmentIdentifier(const QString& newValue) const { setValue(newValue, u"020", u"8260"); }

    // 030 "8155", component 8155 of C224.
    [[nodiscard]] QString EquipmentSize() const { return value(u"030", u"8155"); }
    void setEquipmentSize(const QString& newValue) const { setValue(newValue, u"030", u"8155"); }

    // 030 "1131", component 1131 of C224.
    [[nodiscard]] QString CodeListIdentification() const { return value(u"030", u"1131"); }
    void setCodeListIdentification(const QString& newValue) const { setValue(newValue, u"030", u"1131"); }

    // 030 "3055", component 3055 of C224.
    [[nodiscard]] QString CodeListResponsibleAgency() const { return value(u"030", u"3055"); }
    void setCodeListResponsibleAgency(const QString& newValue) const { setValue(newValue, u"030", u"3055"); }

    // 050 "8249", element 8249.
    [[nodiscard]] QString EquipmentStatusCode() const { return value(u"050", u"8249"); }
    void setEquipmentStatusCode(const QString& newValue) const { setValue(newValue, u"050", u"8249"); }

    // 060 "8169", element 8169.
    [[nodiscard]] QString FullOrEmptyCode() const { return value(u"060", u"8169"); }
    void setFullOrEmptyCode(const QString& newValue) const { setValue(newValue, u"060", u"8169"); }
};

// A LOC segment seen by name.
class TLOC : public SegmentView {
public:
    using SegmentView::SegmentView;

    // Appends a new LOC segment, a copy of its dictionary definition, to Source's segments.
    static TLOC Add(TSegmentGroup& Source) { return TLOC(&Source.Segments.AddSegment(QStringLiteral("LOC"))); }

    // 010 "3227", element 3227.
    [[nodiscard]] QString LocationCodeQualifier() const { return value(u"010", u"3227"); }
    void setLocationCodeQualifier(const QString& newValue) const { setValue(newValue, u"010", u"3227"); }

    // 020 "3225", component 3225 of C517.
    [[nodiscard]] QString LocationNameCode() const { return value(u"020", u"3225"); }
    void setLocationNameCode(const QString& newValue) const { setValue(newValue, u"020", u"3225"); }

    // 020 "1131", component 1131 of C517.
    [[nodiscard]] QString LocationCodeListIdentification() const { return value(u"020", u"1131"); }
    void setLocationCodeListIdentification(const QString& newValue) const { setValue(newValue, u"020", u"1131"); }

    // 020 "3055", component 3055 of C517.
    [[nodiscard]] QString LocationCodeListResponsibleAgency() const { return value(u"020", u"3055"); }
    void setLocationCodeListResponsibleAgency(const QString& newValue) const { setValue(newValue, u"020", u"3055"); }

    // 030 "3223", component 3223 of C519.
    [[nodiscard]] QString FirstRelatedLocationNameCode() const { return value(u"030", u"3223"); }
    void setFirstRelatedLocationNameCode(const QString& newValue) const { setValue(newValue, u"030", u"3223"); }

    // 030 "1131", component 1131 of C519.
    [[nodiscard]] QString FirstRelatedLocationCodeIdentification() const { return value(u"030", u"1131"); }
    void setFirstRelatedLocationCodeIdentification(const QString& newValue) const
    {
        setValue(newValue, u"030", u"1131");
    }

    // 030 "3055", component 3055 of C519.
    [[nodiscard]] QString FirstRelatedLocationCodeResponsibleAgency() const { return value(u"030", u"3055"); }
    void setFirstRelatedLocationCodeResponsibleAgency(const QString& newValue) const
    {
        setValue(newValue, u"030", u"3055");
    }
};

// A UNT segment seen by name.
class TUNT : public SegmentView {
public:
    using SegmentView::SegmentView;

    // Appends a new UNT segment, a copy of its dictionary definition, to Source's segments.
    static TUNT Add(TSegmentGroup& Source) { return TUNT(&Source.Segments.AddSegment(QStringLiteral("UNT"))); }

    // 010 "0074", element 0074.
    [[nodiscard]] QString NumberOfSegments() const { return value(u"010", u"0074"); }
    void setNumberOfSegments(const QString& newValue) const { setValue(newValue, u"010", u"0074"); }

    // 020 "0062", element 0062.
    [[nodiscard]] QString ReferenceNumber() const { return value(u"020", u"0062"); }
    void setReferenceNumber(const QString& newValue) const { setValue(newValue, u"020", u"0062"); }
};

// A UNZ segment seen by name.
class TUNZ : public SegmentView {
public:
    using SegmentView::SegmentView;

    // Appends a new UNZ segment, a copy of its dictionary definition, to Source's segments.
    static TUNZ Add(TSegmentGroup& Source) { return TUNZ(&Source.Segments.AddSegment(QStringLiteral("UNZ"))); }

    // 010 "0036", element 0036.
    [[nodiscard]] QString InterchangeControlCount() const { return value(u"010", u"0036"); }
    void setInterchangeControlCount(const QString& newValue) const { setValue(newValue, u"010", u"0036"); }

    // 020 "0020", element 0020.
    [[nodiscard]] QString InterchangeControlReference() const { return value(u"020", u"0020"); }
    void setInterchangeControlReference(const QString& newValue) const { setValue(newValue, u"020", u"0020"); }
};

} // namespace edifact
