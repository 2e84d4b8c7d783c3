#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// EDIFACT segments in memory. The same classes hold the segment dictionary, the data segments of
// an interchange and the entries of a message structure.
namespace edifact {

// A list that owns its items: they are appended at the end, numbered from 0, keep their address
// while more are added, and are released with the list.
template <typename Item> class OwnedList {
public:
    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;

    // The number of items.
    [[nodiscard]] int Count() const { return static_cast<int>(m_items.size()); }

    template <typename Value, typename Base> class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        Iterator() = default;
        explicit Iterator(Base base) : m_base(base) {}
        Value& operator*() const { return **m_base; }
        Value* operator->() const { return m_base->get(); }
        Iterator& operator++()
        {
            ++m_base;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++m_base;
            return old;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_base == b.m_base; }

    private:
        Base m_base{};
    };
    using iterator = Iterator<Item, typename std::vector<std::unique_ptr<Item>>::const_iterator>;
    using const_iterator = Iterator<const Item, typename std::vector<std::unique_ptr<Item>>::const_iterator>;

    // Iteration over the items in order.
    [[nodiscard]] iterator begin() { return iterator(m_items.cbegin()); }
    [[nodiscard]] iterator end() { return iterator(m_items.cend()); }
    [[nodiscard]] const_iterator begin() const { return const_iterator(m_items.cbegin()); }
    [[nodiscard]] const_iterator end() const { return const_iterator(m_items.cend()); }

protected:
    Item& append()
    {
        m_items.push_back(std::make_unique<Item>());
        return *m_items.back();
    }
    // The item at index i; an index outside 0 to Count() - 1 throws std::out_of_range.
    [[nodiscard]] Item& itemAt(int i) const;

    std::vector<std::unique_ptr<Item>> m_items;
};

template <typename Item> Item& OwnedList<Item>::itemAt(int i) const
{
    if (i < 0 || i >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return *m_items[static_cast<std::size_t>(i)];
}

class TDataElement;
class TSegment;
class TSegmentGroup;

// The deepest nesting the dictionary and message-structure loaders accept, an entry at the top
// counting as level 1: far beyond any real directory, and shallow enough that every routine that
// walks a loaded tree recursively stays well inside the stack.
inline constexpr int kMaxNestingDepth = 256;

// The elements of a segment, or the components of a composite element.
class TDataElements : public OwnedList<TDataElement> {
public:
    TDataElements();
    ~TDataElements();

    // Appends a new element without values or components.
    TDataElement& Add();
    // The element at index i; out of range throws std::out_of_range.
    [[nodiscard]] TDataElement& Get_item(int i) const { return itemAt(i); }
    // The last element whose Pos equals pos exactly; null when none does.
    [[nodiscard]] TDataElement* Get_Pos(const QString& pos) const;
    // The last element whose Tag equals Tag exactly; null when none does.
    [[nodiscard]] TDataElement* Get_Tag(const QString& Tag) const;
};

// One data element, a composite (an element with components) or one component of a composite.
class TDataElement {
public:
    TDataElement();
    ~TDataElement();
    TDataElement(const TDataElement&) = delete;
    TDataElement& operator=(const TDataElement&) = delete;

    // The value as EDIFACT text: Value, or for a composite the components joined with ":" without
    // the trailing empty ones; the service characters inside values are released with "?".
    [[nodiscard]] QString Edi() const;
    // The same rendering over DataEDI, the text Proceso took apart, written back as it came.
    [[nodiscard]] QString Definition() const;
    // Splits DataEDI at ":" into the components' DataEDI; a simple element keeps its whole field.
    void Proceso_DataGroup();

    QString Pos;     // position in the segment ("010"); a component carries its composite's
    QString Tag;     // element tag ("0062"), or a composite's ("S009")
    QString Info;    // the element's name
    QString Details; // its description, mostly empty
    bool Mandatory = false;
    QString DataType; // "A", "N" or empty
    std::int32_t DataLength = 0;
    QString Value;           // what callers set and rendering writes
    TDataElements DataGroup; // the components; empty for a simple element
    QString DataEDI;         // the text Proceso took from a segment's EDIFACT text
    // Scratch of the renderers: this entry or a later sibling holds data. Means nothing between
    // renderings, which is why rendering may set it on a const element.
    mutable bool Tiene_datos = false;

private:
    friend class TSegment;
    [[nodiscard]] bool HasData() const;
};

// A list of segments: the dictionary, or the segments of one group.
class TSegments : public OwnedList<TSegment> {
public:
    TSegments();
    ~TSegments();

    // Appends a new segment without elements, imprimir true.
    TSegment& Add();
    // Appends a copy of the dictionary definition of Tipo with SegmentID Tipo; a tag the
    // dictionary lacks (or no dictionary) gives a segment without elements.
    TSegment& AddSegment(const QString& Tipo);
    // The segment at index i; out of range throws std::out_of_range.
    [[nodiscard]] TSegment& getitem(int i) const { return itemAt(i); }
    // The last segment whose SegmentID equals Id exactly; null when none does.
    [[nodiscard]] TSegment* GetId(const QString& Id) const;
};

// A list of segment groups.
class TSegmentsGroup : public OwnedList<TSegmentGroup> {
public:
    TSegmentsGroup();
    ~TSegmentsGroup();

    // Appends a new group with an empty Id and no segments.
    TSegmentGroup& Add();
    // Appends group, which the list owns from then on.
    TSegmentGroup& Add(std::unique_ptr<TSegmentGroup> group);
    // The group at index i; out of range throws std::out_of_range.
    [[nodiscard]] TSegmentGroup& getitem(int i) const { return itemAt(i); }
};

// One segment: a data segment, a dictionary definition or an entry of a message structure.
class TSegment {
public:
    TSegment();
    ~TSegment();
    TSegment(const TSegment&) = delete;
    TSegment& operator=(const TSegment&) = delete;

    // Appends copies of Source's elements, without values, and takes its SegmentID; elements
    // already here stay in front; Codigo, imprimir and SegmentGroup are not touched.
    void CopyEstructure(const TSegment& Source);
    // Value of the element at Pos, or of its last component tagged Tag when the element at Pos
    // is not itself tagged Tag; empty when none is addressed.
    [[nodiscard]] QString Get_Value(const QString& Pos, const QString& Tag) const;
    // That value read as an integer; 0 when none is addressed.
    [[nodiscard]] std::int32_t Get_Value_Int(const QString& Pos, const QString& Tag) const;
    // Sets the addressed element's value; nothing when none is addressed.
    void Set_Value(const QString& Value, const QString& Pos, const QString& Tag);
    // Sets the addressed element's value to the integer in decimal ("-42").
    void Set_Value(std::int32_t Value, const QString& Pos, const QString& Tag);
    // The segment as EDIFACT text with its terminator: the tag, then the elements up to the last
    // one holding data; a segment without data is its tag and the terminator.
    [[nodiscard]] QString EdiData() const;
    // Distributes the "+" fields of edi over the elements' DataEDI and their ":" fields over the
    // components'; values are not touched.
    void Proceso(const QString& edi);
    // Replaces the lines of l with this segment's definition in the dictionary format.
    void XMLDef(QStringList& l) const;

    QString SegmentID;           // segment tag, or a structure entry's Id
    QString Codigo;              // position code of a structure entry; empty elsewhere
    TDataElements DataElements;  // the elements in position order
    TSegmentsGroup SegmentGroup; // nested groups of a structure entry that stands for a group
    bool imprimir = true;        // whether the interchange writer writes this segment

private:
    [[nodiscard]] TDataElement* addressed(const QString& Pos, const QString& Tag) const;
    static void CopyDataElement(const TDataElement& source, TDataElement& target);
};

// One group of segments.
class TSegmentGroup {
public:
    TSegmentGroup();
    ~TSegmentGroup();
    TSegmentGroup(const TSegmentGroup&) = delete;
    TSegmentGroup& operator=(const TSegmentGroup&) = delete;

    QString Id; // the group's name; empty unless its creator sets it
    TSegments Segments;
};

// The segment dictionary of the process: the one loaded last by a message builder, null before.
[[nodiscard]] const TSegments* Segments_Def();

// Replaces the segment dictionary of the process and releases the previous one.
void replaceSegmentsDef(std::unique_ptr<TSegments> dictionary);

// Releases the segment dictionary so the process starts without one, as tests need.
void resetSegmentsDef();

} // namespace edifact
