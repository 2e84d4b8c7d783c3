#pragma once

#include "app/model_text.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

// The manifest held between reading an interchange and writing the flat files: header, bills of
// lading with their goods lines, each line's container shares and customs documents, and the
// containers. Plain data: every reader and writer sets the fields directly. The texts of bills,
// lines and containers are bytes (Text) in the segment store's encoding, most of them views of the
// interchange it holds; the header's are the window's characters.
namespace app {

// An ordered list of items. Items keep their address until the list is emptied, so the mapping can
// hold the current bill, line and container while more are added. The items live in the model's
// arena (ModelArena) and need no destructor: emptying a list, or dropping it, frees nothing by
// itself; the arena gives everything back at once.
template <typename Item>
class OwnedList {
public:
    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    OwnedList(OwnedList&& other) noexcept : m_word(std::exchange(other.m_word, 0)) {}
    OwnedList& operator=(OwnedList&& other) noexcept
    {
        if (this != &other)
            m_word = std::exchange(other.m_word, 0);
        return *this;
    }

    // Number of items.
    [[nodiscard]] int count() const
    {
        const std::uint64_t tag = m_word >> kShift;
        return tag != kSpread ? int(tag) : spread()->count;
    }

    // The item at position i, counted from 0; throws std::out_of_range outside 0 to count() - 1.
    [[nodiscard]] Item& get_item(int i) { return itemAt(checked(i)); }
    [[nodiscard]] const Item& get_item(int i) const { return const_cast<OwnedList*>(this)->itemAt(checked(i)); }

    // Empties the list.
    void clear() { m_word = 0; }

protected:
    Item& append()
    {
        static_assert(std::is_trivially_destructible_v<Item>, "items are never destroyed one by one");
        const int n = count();
        if (n == (std::numeric_limits<int>::max)())
            throw std::bad_alloc();
        ModelArena& arena = ModelArena::current();
        Item* slot = nullptr;
        if ((m_word >> kShift) != kSpread) {
            auto* run = address<Item>();
            if (n == 0) {
                run = static_cast<Item*>(arena.allocate(sizeof(Item), alignof(Item)));
                slot = run;
            } else if (std::uint64_t(n) < kSpread - 1 &&
                       arena.extend(reinterpret_cast<const char*>(run), sizeof(Item) * std::size_t(n), sizeof(Item))) {
                slot = run + n;
            }
            if (slot) {
                m_word = std::uint64_t(n + 1) << kShift | pointerBits(run);
                return *new (slot) Item();
            }
            // Something else was made behind the run: the items from here on go in blocks.
            auto* record = static_cast<Spread*>(arena.allocate(sizeof(Spread), alignof(Spread)));
            *record = Spread{n, n, run};
            m_word = kSpread << kShift | pointerBits(record);
        }
        Spread* record = spread();
        const auto j = unsigned(n - record->first);
        const int k = blockOf(j);
        if (k == blockCount(j))
            record = addBlock(arena, record, k);
        slot = blocks(record)[k] + (j + 1u - (1u << unsigned(k)));
        record->count = n + 1;
        return *new (slot) Item();
    }

    // The item at position i, which must exist.
    [[nodiscard]] Item& itemAt(int i)
    {
        if ((m_word >> kShift) != kSpread)
            return address<Item>()[i];
        const Spread* record = spread();
        if (i < record->first)
            return record->run[i];
        const auto j = unsigned(i - record->first);
        const int k = blockOf(j);
        return blocks(record)[k][j + 1u - (1u << unsigned(k))];
    }
    [[nodiscard]] const Item& itemAt(int i) const { return const_cast<OwnedList*>(this)->itemAt(i); }

private:
    // Items are added one after another, and most lists (a line's container shares and documents, a
    // container's seals) get all of theirs with nothing else made in the arena in between: such a
    // list is one run that grows in place, exactly as long as its items. The list is then one word,
    // which matters as every goods line carries two: the run's address in the low 48 bits (all a
    // user-space address has on the machines we build for) and the count in the high 16.
    // Once the run cannot grow in place, the items after it go in blocks that never move, block k
    // holding 2^k items, so n items take about log2(n) allocations; the word then points to a record
    // of the run, the count and the blocks.
    static constexpr unsigned kShift = 48;
    static constexpr std::uint64_t kAddress = (std::uint64_t(1) << kShift) - 1;
    // The count field's value for a list whose word points to its record.
    static constexpr std::uint64_t kSpread = 0xFFFF;

    struct Spread {
        int count;
        int first; // items in the run
        Item* run;
        // The table of blocks follows the record.
    };

    static int blockOf(unsigned j) { return int(std::bit_width(j + 1u)) - 1; }
    static int blockCount(unsigned count) { return int(std::bit_width(count)); }

    static std::uint64_t pointerBits(const void* pointer)
    {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)) & kAddress;
    }
    template <typename Pointee>
    [[nodiscard]] Pointee* address() const
    {
        return reinterpret_cast<Pointee*>(static_cast<std::uintptr_t>(m_word & kAddress));
    }
    [[nodiscard]] Spread* spread() const { return address<Spread>(); }
    [[nodiscard]] static Item** blocks(Spread* record) { return reinterpret_cast<Item**>(record + 1); }
    [[nodiscard]] static Item* const* blocks(const Spread* record)
    {
        return reinterpret_cast<Item* const*>(record + 1);
    }

    // Adds block k, the next one, and gives the record that lists it: the record grows by one entry
    // per block (a list gets at most about 30), so it is made anew each time and the word follows it.
    Spread* addBlock(ModelArena& arena, Spread* record, int k)
    {
        auto* made = static_cast<Item*>(arena.allocate(sizeof(Item) * (std::size_t(1) << k), alignof(Item)));
        auto* grown =
            static_cast<Spread*>(arena.allocate(sizeof(Spread) + sizeof(Item*) * std::size_t(k + 1), alignof(Spread)));
        *grown = *record;
        std::copy(blocks(record), blocks(record) + k, blocks(grown));
        blocks(grown)[k] = made;
        m_word = kSpread << kShift | pointerBits(grown);
        return grown;
    }

    int checked(int i) const
    {
        if (i < 0 || i >= count())
            throw std::out_of_range("OwnedList::get_item: no such item");
        return i;
    }

    std::uint64_t m_word = 0;
};

// An ordered list of items kept side by side in one run of the model's arena, for the goods lines
// of a bill: a bill's lines are added while it is the bill being read, so its run is the last one
// made and grows in place, one item at a time, with no room set aside. A run that cannot grow in
// place moves, with room for as many items again: an item keeps its address only until the next
// one is added. Items need no destructor, as in OwnedList.
template <typename Item>
class RunList {
public:
    RunList() = default;
    RunList(const RunList&) = delete;
    RunList& operator=(const RunList&) = delete;
    RunList(RunList&& other) noexcept { take(other); }
    RunList& operator=(RunList&& other) noexcept
    {
        if (this != &other)
            take(other);
        return *this;
    }

    // Number of items.
    [[nodiscard]] int count() const { return m_count; }

    // The item at position i, counted from 0; throws std::out_of_range outside 0 to count() - 1.
    [[nodiscard]] Item& get_item(int i) { return m_items[checked(i)]; }
    [[nodiscard]] const Item& get_item(int i) const { return m_items[checked(i)]; }

    // Empties the list.
    void clear()
    {
        m_items = nullptr;
        m_count = 0;
        m_capacity = 0;
    }

protected:
    Item& append()
    {
        static_assert(std::is_trivially_destructible_v<Item>, "items are never destroyed one by one");
        if (m_count == m_capacity)
            grow();
        return *new (&m_items[m_count++]) Item();
    }

    // The item at position i, which must exist.
    [[nodiscard]] Item& itemAt(int i) { return m_items[i]; }
    [[nodiscard]] const Item& itemAt(int i) const { return m_items[i]; }

private:
    void grow()
    {
        if (m_capacity >= (std::numeric_limits<int>::max)() / 2)
            throw std::bad_alloc();
        ModelArena& arena = ModelArena::current();
        if (m_items &&
            arena.extendRun(reinterpret_cast<const char*>(m_items), sizeof(Item) * std::size_t(m_capacity), sizeof(Item))) {
            ++m_capacity;
            return;
        }
        const int capacity = std::max(1, 2 * m_count);
        auto* moved = static_cast<Item*>(arena.allocateRun(sizeof(Item) * std::size_t(capacity), alignof(Item)));
        for (int i = 0; i < m_count; ++i)
            new (&moved[i]) Item(std::move(m_items[i]));
        m_items = moved;
        m_capacity = capacity;
    }

    int checked(int i) const
    {
        if (i < 0 || i >= m_count)
            throw std::out_of_range("RunList::get_item: no such item");
        return i;
    }

    void take(RunList& other) noexcept
    {
        m_items = std::exchange(other.m_items, nullptr);
        m_count = std::exchange(other.m_count, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }

    Item* m_items = nullptr;
    int m_count = 0;
    int m_capacity = 0;
};

// Texts in order, such as a container's seals.
class TextList : public OwnedList<Text> {
public:
    // Appends text.
    void append(const Text& text) { OwnedList::append() = text; }
    [[nodiscard]] int size() const { return count(); }
    [[nodiscard]] bool isEmpty() const { return count() == 0; }
    [[nodiscard]] const Text& at(int i) const { return get_item(i); }
};

// A goods line's share in one container.
struct TLineaCont {
    Text contenedor;   // the container's number, as TContenedor::numero
    double bultos = 0;  // packages of the line in that container
};

// A goods line's shares in containers.
class TLineasCont : public OwnedList<TLineaCont> {
public:
    // Appends an empty share and returns it.
    TLineaCont& add() { return append(); }

    // The last share of container Nro (exact comparison); when there is none, a new share with
    // that number and 0 packages, appended.
    TLineaCont& agrego_cont(const Text& Nro);
};

// A customs document associated with a goods line.
struct TLineaAso {
    Text numeroDua;
};

// The customs documents of a goods line.
class TLineasAso : public OwnedList<TLineaAso> {
public:
    // Appends an empty document and returns it.
    TLineaAso& add() { return append(); }

    // True when a document has numeroDua equal to num exactly; false for an empty list.
    [[nodiscard]] bool existe(const Text& num) const;
};

// One goods line of a bill.
struct TLinea {
    int numero = 0;
    double bultos = 0;
    Text tipo_bulto;
    Text medida_peso;
    double peso = 0;
    Text descripcion;
    Text marcas;
    Text Ncm; // tariff codes separated by ";"
    double Volumen = 0;
    TLineasCont Contenedores;
    TLineasAso Asociaciones;
    Text imo;
};

// The goods lines of a bill.
class TLineas : public RunList<TLinea> {
public:
    // Appends an empty line (numero 0, zero quantities) and returns it.
    TLinea& add() { return append(); }

    // The line at 1-based position i, appending empty lines first while there are fewer than i;
    // throws std::out_of_range for i below 1. Lines may move when more are added.
    TLinea& doy_linea(int i);
};

// One container of the manifest.
struct TContenedor {
    Text numero;
    Text tipo;
    Text cargado;
    Text unid_peso;
    double peso = 0;
    double tara = 0;
    TextList precintos;
    Text condiciones;
    double temp_min = 0;
    double temp_max = 0;
    Text puertoOriginal;

    // Empties every field and the seals.
    void inicializo();
};

// The containers of the manifest.
class TContenedores : public OwnedList<TContenedor> {
public:
    // Appends an empty container and returns it.
    TContenedor& add() { return append(); }

    // The last container whose numero equals nro exactly, or nullptr; never creates one.
    [[nodiscard]] TContenedor* get_contenedor(const Text& nro);
};

// One bill of lading.
struct TConocimiento {
    Text numero;
    Text embarcador;
    Text notify;
    Text consignatario;
    Text embarque;
    Text destino;
    Text descarga;
    Text FormaPago;
    // The three kinds of document side by side: apart, each would take a word.
    int Tipo_doc_Consig = 0;
    int Tipo_doc_Shipper = 0;
    int Tipo_doc_Notify = 0;
    Text Nro_doc_Consig;
    Text Nro_doc_Shipper;
    Text Nro_doc_Notify;
    TLineas Lineas;
    TLineas LineaAGR; // scratch lines of agrupar_lineas

    // Collapses Lineas into one line: sums, the first line's texts, one package type ("PKG" when
    // they differ), distinct four-character tariff headings and container shares merged per
    // container; the customs documents are dropped. Appends a scratch line to LineaAGR. The texts
    // are compared and cut as characters of encoding.
    void agrupar_lineas(TextEncoding encoding = TextEncoding::Windows1252);
};

// The one line agrupar_lineas makes of lines, which stay as they are; appends the scratch line to
// LineaAGR.
[[nodiscard]] TLineas agruparLineas(const TLineas& Lineas, TLineas& LineaAGR,
                                    TextEncoding encoding = TextEncoding::Windows1252);

// The bills of lading.
class TConocimientos : public OwnedList<TConocimiento> {
public:
    // Appends an empty bill and returns it.
    TConocimiento& add() { return append(); }
};

// The manifest header.
class Tmanifiesto {
public:
    Tmanifiesto() = default;
    Tmanifiesto(const Tmanifiesto&) = delete;
    Tmanifiesto& operator=(const Tmanifiesto&) = delete;

    QString id;
    QString tipo;
    QString nombre;
    QString matricula;
    QString direccion;
    QString embarque;
    QString destino;
    QString descarga;
    QString ultimo;
    int bandera = 0;
    QString fecha;
    // The manifest's bills and containers live in the controller's own collections; these stay empty.
    TConocimientos Conocimientos;
    TContenedores Contenedores;
    QStringList errores;

    // Empties every field and collection.
    void inicializo();
};

} // namespace app
