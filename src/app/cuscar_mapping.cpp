#include "app/cuscar_mapping.h"

#include "support/code_page.h"
#include "support/error.h"
#include "support/text.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <utility>
#include <vector>

namespace app {

namespace {

// Above this a goods item number cannot be real (the item number has five digits), and honouring
// it would create that many empty lines: such a number ends the conversion.
constexpr int kMaxGoodsItem = 99999;

// Goods lines that GID segments may open in gaps of the numbering, beyond one per segment of the
// input. One short GID may still fill a gap up to its number, but a file cannot multiply that: forty
// two-segment bills numbered 99999 would otherwise ask for four million empty lines from a kilobyte.
constexpr qint64 kGapLinesAllowed = kMaxGoodsItem;

// Below this many documents a line is searched directly; above, through a set of its own.
constexpr int kDocumentsSearchedDirectly = 16;

constexpr std::uint32_t tagKey(unsigned char a, unsigned char b, unsigned char c)
{
    return std::uint32_t(a) << 16 | std::uint32_t(b) << 8 | std::uint32_t(c);
}

// The hash of a short text (codes, container numbers) in a few steps: its first and last eight
// bytes (overlapping when it is shorter than sixteen) or its bytes one by one when it is shorter than
// eight, mixed by multiplication so that every bit of the key reaches the low bits the tables use.
inline std::uint64_t textHash(QByteArrayView key)
{
    constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ULL;
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
    const auto size = std::size_t(key.size());
    std::uint64_t hash = size * kMix;
    if (size >= 8) {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        std::memcpy(&first, bytes, 8);
        std::memcpy(&last, bytes + size - 8, 8);
        for (std::size_t i = 8; i + 8 < size; i += 8) {
            std::uint64_t middle = 0;
            std::memcpy(&middle, bytes + i, 8);
            hash = (hash ^ middle) * kMix;
        }
        hash = ((hash ^ first) * kMix ^ last) * kMix;
    } else {
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * kMix;
    }
    return hash ^ (hash >> 29);
}

// A table from texts to values, keyed by views that stay valid while it is used. Open addressing
// with each key's hash kept beside it: a probe compares hashes and touches a key's text only on a
// match, so a look-up costs about one cache miss however large the input.
template <typename Value>
class ViewTable {
public:
    // The value of key, or nullptr.
    [[nodiscard]] Value* find(QByteArrayView key)
    {
        if (m_entries.empty())
            return nullptr;
        const std::size_t hash = hashOf(key);
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Entry& entry = m_entries[i];
            if (!entry.used)
                return nullptr;
            if (entry.hash == hash && entry.key == key)
                return &entry.value;
        }
    }

    // The value of key, added as value when key is new; an existing value stays.
    Value& insert(QByteArrayView key, Value value)
    {
        if ((m_count + 1) * 2 > m_entries.size())
            grow();
        const std::size_t hash = hashOf(key);
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Entry& entry = m_entries[i];
            if (!entry.used) {
                entry = Entry{hash, key, std::move(value), true};
                ++m_count;
                return entry.value;
            }
            if (entry.hash == hash && entry.key == key)
                return entry.value;
        }
    }

private:
    struct Entry {
        std::size_t hash = 0;
        QByteArrayView key;
        Value value{};
        bool used = false;
    };

    static std::size_t hashOf(QByteArrayView key) { return std::size_t(textHash(key)); }

    void grow()
    {
        std::vector<Entry> old(std::max<std::size_t>(64, m_entries.size() * 2));
        old.swap(m_entries);
        m_mask = m_entries.size() - 1;
        for (Entry& entry : old) {
            if (!entry.used)
                continue;
            std::size_t i = entry.hash & m_mask;
            while (m_entries[i].used)
                i = (i + 1) & m_mask;
            m_entries[i] = std::move(entry);
        }
    }

    std::vector<Entry> m_entries;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
};

// The containers of one mapping by number, the last of a number winning. Each entry is eight bytes,
// part of the key's hash and the container's position, so that a table of millions of containers
// stays small enough for the cache; a probe reads a container's number only when the hashes agree.
class ContainerIndex {
public:
    explicit ContainerIndex(TContenedores& containers) : m_containers(containers) {}

    // The last container indexed with numero, or nullptr.
    [[nodiscard]] TContenedor* find(QByteArrayView numero)
    {
        if (m_entries.empty())
            return nullptr;
        const std::uint32_t hash = hashOf(numero);
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Entry& entry = m_entries[i];
            if (entry.position == 0)
                return nullptr;
            if (entry.hash == hash) {
                TContenedor& container = m_containers.get_item(int(entry.position - 1));
                if (container.numero.bytes() == numero)
                    return &container;
            }
        }
    }

    // Indexes the container at position under its number, in place of any before it.
    void insert(int position)
    {
        if ((m_count + 1) * 2 > m_entries.size())
            grow();
        const QByteArrayView numero = m_containers.get_item(position).numero.bytes();
        const std::uint32_t hash = hashOf(numero);
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Entry& entry = m_entries[i];
            if (entry.position == 0) {
                entry = Entry{hash, std::uint32_t(position) + 1};
                ++m_count;
                return;
            }
            if (entry.hash == hash && m_containers.get_item(int(entry.position - 1)).numero.bytes() == numero) {
                entry.position = std::uint32_t(position) + 1;
                return;
            }
        }
    }

private:
    struct Entry {
        std::uint32_t hash = 0;
        std::uint32_t position = 0; // the container's position plus one; 0 for a free entry
    };

    static std::uint32_t hashOf(QByteArrayView key) { return std::uint32_t(textHash(key)); }

    void grow()
    {
        std::vector<Entry> old(std::max<std::size_t>(64, m_entries.size() * 2));
        old.swap(m_entries);
        m_mask = m_entries.size() - 1;
        for (const Entry& entry : old) {
            if (entry.position == 0)
                continue;
            std::size_t i = entry.hash & m_mask;
            while (m_entries[i].position != 0)
                i = (i + 1) & m_mask;
            m_entries[i] = entry;
        }
    }

    TContenedores& m_containers;
    std::vector<Entry> m_entries;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
};

// "XXXX-NNNNNN-C": four characters, a dash, six, a dash, one.
constexpr qsizetype kContainerNumberSize = 13;

// The container number form of x written into out, which has room for kContainerNumberSize units;
// its length. For a number shorter than the form, whose parts are cut short.
template <typename Char, typename Source>
qsizetype writeShortContainerNumber(const Source* x, qsizetype size, Char* out)
{
    qsizetype n = 0;
    auto copy = [&](qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i)
            out[n++] = Char(x[i]);
    };
    copy(0, std::min<qsizetype>(4, size));
    out[n++] = Char('-');
    if (size > 4)
        copy(4, std::min<qsizetype>(6, size - 4));
    out[n++] = Char('-');
    if (size > 10)
        out[n++] = Char(x[10]);
    return n;
}

// The container number form of the CESU-8 text x written into out, which has room for
// kContainerNumberCesu8Size bytes; its length. The parts are cut by UTF-16 units, as the form counts.
constexpr qsizetype kContainerNumberCesu8Size = 3 * kContainerNumberSize;
qsizetype writeContainerNumberCesu8(const char* x, qsizetype size, char* out)
{
    const QByteArrayView given(x, size);
    const qsizetype owner = support::cesu8UnitsEnd(given, 4);
    const qsizetype serial = owner + support::cesu8UnitsEnd(given.sliced(owner), 6);
    const qsizetype check = serial + support::cesu8UnitsEnd(given.sliced(serial), 1);
    qsizetype n = 0;
    const auto copy = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            out[n++] = x[i];
    };
    copy(0, owner);
    out[n++] = '-';
    copy(owner, serial);
    out[n++] = '-';
    copy(serial, check);
    return n;
}

// The same for any number: the usual one, with every part there, is written inline.
template <typename Char, typename Source>
qsizetype writeContainerNumber(const Source* x, qsizetype size, Char* out)
{
    if (size < 11)
        return writeShortContainerNumber(x, size, out);
    for (qsizetype i = 0; i < 4; ++i)
        out[i] = Char(x[i]);
    out[4] = Char('-');
    for (qsizetype i = 0; i < 6; ++i)
        out[5 + i] = Char(x[4 + i]);
    out[11] = Char('-');
    out[12] = Char(x[10]);
    return kContainerNumberSize;
}

// Translations met again and again (codes of the reference tables) are made once and shared
// after, which spares a look-up and an allocation per field. The keys view the segment store, which stays
// unchanged while the mapping runs.
class SharedTexts {
public:
    // The text made by make() the first time key was asked for.
    template <typename Make>
    Text get(const Text& key, Make&& make)
    {
        // An empty text costs nothing, and keeps whatever make() gives for it.
        if (key.isEmpty())
            return make();
        if (const Text* known = m_texts.find(key.bytes()))
            return *known;
        return m_texts.insert(key.bytes(), make());
    }

private:
    ViewTable<Text> m_texts;
};

// A code of the reference tables for a field: the tables speak characters, the model bytes.
template <typename Translate>
Text translated(const Text& code, TextEncoding encoding, Translate&& translate)
{
    return Text(translate(code.toString(encoding)), encoding);
}

// Whether text is the code literal. Codes are compared a great many times, so inline.
template <std::size_t N>
inline bool is(const Text& text, const char (&literal)[N])
{
    if (text.size() != qsizetype(N - 1))
        return false;
    // Codes are one to three bytes: compared byte by byte, without a call.
    const char* data = text.data();
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (data[i] != literal[i])
            return false;
    }
    return true;
}

bool containsAny(const Text& text, char a, char b)
{
    return text.contains(a) || text.contains(b);
}

// Whether a segment with this tag belongs to a CUSCAR message: the message's beginning, or a tag
// of Mapper::map.
bool isManifestTag(std::uint32_t key)
{
    switch (key) {
    case tagKey('B', 'G', 'M'):
    case tagKey('C', 'N', 'I'):
    case tagKey('C', 'P', 'I'):
    case tagKey('C', 'S', 'T'):
    case tagKey('D', 'G', 'S'):
    case tagKey('D', 'T', 'M'):
    case tagKey('E', 'Q', 'D'):
    case tagKey('F', 'T', 'X'):
    case tagKey('G', 'I', 'D'):
    case tagKey('L', 'O', 'C'):
    case tagKey('M', 'E', 'A'):
    case tagKey('N', 'A', 'D'):
    case tagKey('P', 'C', 'I'):
    case tagKey('R', 'F', 'F'):
    case tagKey('S', 'E', 'L'):
    case tagKey('S', 'G', 'P'):
    case tagKey('T', 'D', 'T'):
    case tagKey('U', 'N', 'H'):
        return true;
    default:
        return false;
    }
}

// Thrown by a mapping whose goods lines passed a budget taken larger than the rule's (the segments
// not counted yet): the input is then mapped again whole, to name the number the rule stops at.
struct LineBudgetPassed {};

class Mapper {
public:
    // Goods lines may fill gaps of the numbering up to kGapLinesAllowed plus one per segment.
    // Without the real count of segments yet, segmentCount is the most there can be, and passing the
    // budget throws LineBudgetPassed (provisional) instead of naming the number.
    // The store's encoding is read as each segment comes: a file is known to be marked only once it
    // has been read far enough.
    Mapper(const Tsegmentos& store, const ReferenceTables& tablas, const MappingTarget& target, qint64 segmentCount,
           bool provisional = false)
        : m_store(store), m_tablas(tablas), m_target(target), m_firstContainer(target.contenedores.count()),
          m_lineBudgetGiven(kGapLinesAllowed + segmentCount), m_lineBudget(m_lineBudgetGiven),
          m_provisionalBudget(provisional), m_containers(target.contenedores)
    {
    }

    // Goods lines opened so far, empty ones included.
    [[nodiscard]] qint64 linesOpened() const { return m_lineBudgetGiven - m_lineBudget; }

    // Segments mapped so far.
    [[nodiscard]] qint64 segmentsMapped() const { return m_segmentsMapped; }

    // Whether a segment of a CUSCAR message has been met.
    [[nodiscard]] bool sawManifest() const { return m_sawManifest; }

    void map(const Tsegmento& segment)
    {
        ++m_segmentsMapped;
        const QByteArrayView tag = segment.SegId().bytes();
        if (tag.size() != 3)
            return;
        // One integer per tag, so choosing the rule costs no string comparison.
        const std::uint32_t key = tagKey(static_cast<unsigned char>(tag[0]), static_cast<unsigned char>(tag[1]),
                                         static_cast<unsigned char>(tag[2]));
        if (!m_sawManifest)
            m_sawManifest = isManifestTag(key);
        if (key != tagKey('U', 'N', 'H'))
            m_v = segment.valores();
        switch (key) {
        case tagKey(u'C', u'S', u'T'):
            return cst();
        case tagKey(u'C', u'N', u'I'):
            return cni();
        case tagKey(u'C', u'P', u'I'):
            return cpi();
        case tagKey(u'D', u'G', u'S'):
            return dgs();
        case tagKey(u'D', u'T', u'M'):
            return dtm();
        case tagKey(u'E', u'Q', u'D'):
            return eqd();
        case tagKey(u'F', u'T', u'X'):
            return ftx();
        case tagKey(u'G', u'I', u'D'):
            return gid();
        case tagKey(u'L', u'O', u'C'):
            return loc();
        case tagKey(u'M', u'E', u'A'):
            return mea();
        case tagKey(u'N', u'A', u'D'):
            return nad();
        case tagKey(u'P', u'C', u'I'):
            return pci();
        case tagKey(u'R', u'F', u'F'):
            return rff();
        case tagKey(u'S', u'G', u'P'):
            return sgp();
        case tagKey(u'S', u'E', u'L'):
            return sel();
        case tagKey(u'T', u'D', u'T'):
            return tdt();
        case tagKey(u'U', u'N', u'H'):
            // Each message of an interchange starts afresh: its segments must not reach the bill,
            // line or container of the message before.
            m_bill = nullptr;
            m_line = nullptr;
            m_container = nullptr;
            return;
        default:
            return;
        }
    }

private:
    [[nodiscard]] Text e(int n, int m = 0) const { return m_v.valueView(n, m); }

    void openBill(const Text& numero)
    {
        if (m_bill && m_bill->numero == numero)
            return;
        m_bill = &m_target.conocimientos.add();
        m_bill->numero = numero;
    }

    void eqd()
    {
        TContenedor& container = m_target.contenedores.add();
        const Text given = e(2);
        if (encoding() == TextEncoding::Cesu8) {
            char numero[kContainerNumberCesu8Size];
            container.numero =
                Text(QByteArrayView(numero, writeContainerNumberCesu8(given.data(), given.size(), numero)));
        } else {
            auto* numero = static_cast<char*>(ModelArena::current().allocate(kContainerNumberSize));
            container.numero = Text::view(numero, writeContainerNumber(given.data(), given.size(), numero));
        }
        const Text type = e(3, 1);
        container.tipo = m_containerTypes.get(type, [&] {
            return translated(type, encoding(),
                              [&](const QString& code) { return m_tablas.doy_codigo_tipo_contenedor(code); });
        });
        container.cargado = e(6);
        // The key views the container's own number, which nothing changes while the mapping runs.
        m_containers.insert(m_target.contenedores.count() - 1); // a later one wins
        m_container = &container;
    }

    void rff()
    {
        const Text qualifier = e(1, 1);
        if (is(qualifier, "BM")) {
            openBill(e(1, 2));
        } else if (is(qualifier, "EP")) {
            if (!m_bill || !m_line)
                return;
            const Text numero = e(1, 2);
            TLineasAso& documents = m_line->Asociaciones;
            if (documents.count() < kDocumentsSearchedDirectly) {
                if (documents.existe(numero))
                    return;
            } else {
                // A set per long list keeps the duplicate test linear however many documents a line has.
                QSet<QByteArray>& known = m_documents[m_line];
                if (known.isEmpty()) {
                    for (int i = 0; i < documents.count(); ++i)
                        known.insert(documents.get_item(i).numeroDua.bytes().toByteArray());
                }
                const QByteArray key = numero.bytes().toByteArray();
                if (known.contains(key))
                    return;
                known.insert(key);
            }
            documents.add().numeroDua = numero;
        }
    }

    void cni()
    {
        const Text numero = e(2, 1);
        if (!numero.isEmpty())
            openBill(numero);
    }

    void gid()
    {
        const int number = readInteger(e(1));
        if (number < 1 || !m_bill)
            return;
        if (number > kMaxGoodsItem) {
            // Passed over, it would leave its goods text, weights and documents on the previous line.
            // Whether the budget was passed before it is known for sure only once the segments are
            // counted, unless the ones mapped so far account for the lines: otherwise the input is
            // mapped again whole, to name the first number the rules stop at.
            if (m_provisionalBudget && linesOpened() > kGapLinesAllowed + m_segmentsMapped)
                throw LineBudgetPassed{};
            support::raiseError(QStringLiteral("El numero de item %1 del conocimiento \"%2\" es mayor que %3")
                                    .arg(e(1).toString(encoding()), m_bill->numero.toString(encoding()))
                                    .arg(kMaxGoodsItem));
        }
        // A number that would open more lines than the input can account for ends the conversion:
        // passing it over would put the goods text that follows on the previous line.
        const qint64 added = std::max<qint64>(0, qint64(number) - m_bill->Lineas.count());
        if (added > m_lineBudget) {
            if (m_provisionalBudget)
                throw LineBudgetPassed{};
            support::raiseError(
                QStringLiteral("El numero de item %1 del conocimiento \"%2\" deja demasiadas lineas vacias")
                    .arg(number)
                    .arg(m_bill->numero.toString(encoding())));
        }
        m_lineBudget -= added;
        m_line = &m_bill->Lineas.doy_linea(number);
        m_line->bultos = readDecimalWithComma(e(2, 1));
        const Text package = e(2, 2);
        m_line->tipo_bulto = m_packages.get(package, [&] {
            return translated(package, encoding(),
                              [&](const QString& code) { return m_tablas.doy_codigo_tipo_bulto(code); });
        });
    }

    void cst()
    {
        if (!m_line)
            return;
        const Text given = e(2, 1);
        m_line->Ncm = given;
        if (containsAny(given, ',', '-'))
            m_line->Ncm.replace(',', ';').replace('-', ';');
    }

    void dgs()
    {
        if (!m_line)
            return;
        const Text imo = e(2);
        if (!imo.isEmpty())
            m_line->imo = imo;
    }

    void mea()
    {
        const Text measure = e(1);
        const Text kind = e(2);
        if (is(measure, "WT")) {
            if (!m_container)
                return;
            if (is(kind, "G") || is(kind, "AAD")) {
                m_container->unid_peso = e(3, 1);
                m_container->peso = readDecimalWithComma(e(3, 2));
            } else if (is(kind, "T")) {
                m_container->tara = readDecimalWithComma(e(3, 2));
            }
        } else if ((is(measure, "AAY") || is(measure, "AAE")) && is(kind, "G")) {
            if (m_line) {
                m_line->medida_peso = e(3, 1);
                m_line->peso = readDecimalWithComma(e(3, 2));
            } else if (is(measure, "AAE") && m_container) {
                m_container->unid_peso = e(3, 1);
                m_container->peso = readDecimalWithComma(e(3, 2));
            }
        } else if (is(measure, "VOL")) {
            if (m_line && !e(3).isEmpty())
                m_line->Volumen = readDecimalWithComma(e(3, 2));
        }
    }

    void sel()
    {
        if (m_container)
            m_container->precintos.append(e(1));
    }

    void ftx()
    {
        if (!m_line || !is(e(1), "AAA"))
            return;
        // A later piece appended makes the line's own copy.
        const Text piece = e(4, 1);
        if (m_line->descripcion.isNull() && !piece.isEmpty())
            m_line->descripcion = piece;
        else
            m_line->descripcion.append(piece);
    }

    void pci()
    {
        if (!m_line)
            return;
        const Text marks = e(2, 1);
        if (!marks.isEmpty())
            m_line->marcas = marks;
    }

    void nad()
    {
        if (!m_bill)
            return;
        const Text party = e(1);
        Text* name = nullptr;
        Text* document = nullptr;
        int* documentType = nullptr;
        if (is(party, "CN") || is(party, "ST")) {
            name = &m_bill->consignatario, document = &m_bill->Nro_doc_Consig, documentType = &m_bill->Tipo_doc_Consig;
        } else if (is(party, "CZ") || is(party, "SF")) {
            name = &m_bill->embarcador, document = &m_bill->Nro_doc_Shipper, documentType = &m_bill->Tipo_doc_Shipper;
        } else if (is(party, "N1") || is(party, "NI")) {
            name = &m_bill->notify, document = &m_bill->Nro_doc_Notify, documentType = &m_bill->Tipo_doc_Notify;
        } else {
            return;
        }
        *name = e(3, 1);
        *document = e(2, 1);
        *documentType = readInteger(e(2, 2));
    }

    void sgp()
    {
        char number[kContainerNumberCesu8Size];
        const Text given = e(1, 1);
        const qsizetype size = encoding() == TextEncoding::Cesu8
                                   ? writeContainerNumberCesu8(given.data(), given.size(), number)
                                   : writeContainerNumber(given.data(), given.size(), number);
        m_container = latestContainer(QByteArrayView(number, size));
        if (!m_container || !m_line)
            return;
        TLineaCont& share = m_line->Contenedores.add();
        share.contenedor = m_container->numero;
        share.bultos = readDecimalWithComma(e(2, 1));
        if (share.bultos == 0)
            share.bultos = m_line->bultos;
    }

    void tdt()
    {
        Tmanifiesto& header = m_target.manifiesto;
        // The vessel name belongs in component 4; some senders put it in component 3.
        Text name = e(8, 4);
        if (name.isEmpty())
            name = e(8, 3);
        if (!name.isEmpty())
            header.nombre = name.toString(encoding());
        if (!e(1, 1).isEmpty())
            header.tipo = e(1, 1).toString(encoding());
        if (!e(8, 1).isEmpty())
            header.matricula = e(8, 1).toString(encoding());
    }

    void cpi()
    {
        if (m_bill && is(e(1, 1), "14") && m_bill->FormaPago.isEmpty())
            m_bill->FormaPago = e(2, 1);
    }

    void loc()
    {
        const Text qualifier = e(1);
        Tmanifiesto& header = m_target.manifiesto;
        if (is(qualifier, "9") || is(qualifier, "76")) {
            if (m_bill)
                m_bill->embarque = port(e(2, 1));
            else
                header.embarque = port(e(2, 1)).toString(encoding());
        } else if (is(qualifier, "60") || is(qualifier, "8") || is(qualifier, "7")) {
            const Text code = port(e(2, 1));
            if (!m_bill)
                header.destino = code.toString(encoding());
            else if (m_bill->destino.isEmpty() || is(qualifier, "8"))
                m_bill->destino = code;
        } else if (is(qualifier, "11") || is(qualifier, "88")) {
            const Text given = e(2, 1);
            const Text code = m_spacedPorts.get(given, [&] {
                return translated(given, encoding(), [&](QString spaced) {
                    if (spaced.size() == 5)
                        spaced.insert(2, u' ');
                    return m_tablas.doy_codigo_puerto(spaced);
                });
            });
            if (m_bill)
                m_bill->descarga = code;
            else
                header.descarga = code.toString(encoding());
        } else if (is(qualifier, "12") || is(qualifier, "170")) {
            header.destino = port(e(2, 1)).toString(encoding());
        }
    }

    void dtm()
    {
        const Text qualifier = e(1, 1);
        if (is(qualifier, "132") || is(qualifier, "137"))
            m_target.manifiesto.fecha = e(1, 2).toString(encoding());
    }

    // The last container of this mapping with that number, or nullptr. A share usually names a
    // container its bill has just declared: those few are looked at first, while still in the cache.
    TContenedor* latestContainer(QByteArrayView numero)
    {
        constexpr int kRecent = 8;
        const int count = m_target.contenedores.count();
        for (int i = count - 1; i >= std::max(m_firstContainer, count - kRecent); --i) {
            TContenedor& container = m_target.contenedores.get_item(i);
            if (sameNumber(container.numero, numero))
                return &container;
        }
        return m_containers.find(numero);
    }

    // Whether a container's number is numero. Numbers are compared for every share, and almost all
    // have the usual size, which compares inline.
    static bool sameNumber(const Text& number, QByteArrayView numero)
    {
        if (number.size() != numero.size())
            return false;
        if (numero.size() == kContainerNumberSize)
            return std::memcmp(number.data(), numero.data(), kContainerNumberSize) == 0;
        return number.bytes() == numero;
    }

    Text port(const Text& code)
    {
        return m_ports.get(code, [&] {
            return translated(code, encoding(),
                              [&](const QString& given) { return m_tablas.doy_codigo_puerto(given); });
        });
    }

    [[nodiscard]] TextEncoding encoding() const { return m_store.encoding(); }

    const Tsegmentos& m_store;
    const ReferenceTables& m_tablas;
    const MappingTarget& m_target;
    TValoresSeg m_v;
    TConocimiento* m_bill = nullptr;
    TLinea* m_line = nullptr;
    TContenedor* m_container = nullptr;
    const int m_firstContainer; // containers before it were not made by this mapping
    const qint64 m_lineBudgetGiven;
    qint64 m_lineBudget; // goods lines GID segments may still open
    const bool m_provisionalBudget;
    qint64 m_segmentsMapped = 0;
    bool m_sawManifest = false;
    ContainerIndex m_containers;
    QHash<const TLinea*, QSet<QByteArray>> m_documents;
    SharedTexts m_ports;
    SharedTexts m_spacedPorts; // discharge ports: a five-character code gets a blank after two
    SharedTexts m_packages;
    SharedTexts m_containerTypes;
};

} // namespace

QString numeroContenedor(QStringView x)
{
    char16_t number[kContainerNumberSize];
    return QString(reinterpret_cast<const QChar*>(number), writeContainerNumber(x.utf16(), x.size(), number));
}

bool holdsManifest(const Tsegmentos& segmentos)
{
    const int count = segmentos.count();
    for (int i = 0; i < count; ++i) {
        const Text tag = segmentos.get_item(i).SegId();
        if (tag.size() == 3 && isManifestTag(tagKey(tag.at(0), tag.at(1), tag.at(2))))
            return true;
    }
    return false;
}

void mapCuscar(const Tsegmentos& segmentos, const ReferenceTables& tablas, const MappingTarget& target)
{
    const int count = segmentos.count();
    Mapper mapper(segmentos, tablas, target, count);
    for (int i = 0; i < count; ++i)
        mapper.map(segmentos.get_item(i));
}

bool readAndMapCuscar(Tsegmentos& segmentos, const QString& path, const ReferenceTables& tablas,
                      const MappingTarget& target)
{
    {
        // The segments are mapped as the file is read, before they can be counted: the goods lines'
        // budget is first the largest any file of this size could give (a segment takes a byte at
        // least), and the rule's own is checked once the count is known.
        const qint64 mostSegments = std::max<qint64>(QFileInfo(path).size(), 0);
        Mapper mapper(segmentos, tablas, target, mostSegments, true);
        try {
            const bool whole = segmentos.leo_archivo(path, [&mapper](const Tsegmento& segment) { mapper.map(segment); });
            if (whole && mapper.linesOpened() <= kGapLinesAllowed + segmentos.count())
                return mapper.sawManifest();
        } catch (const LineBudgetPassed&) {
        }
    }
    // A file that grew while it was read, or whose item numbers ask for more lines than the rule
    // allows (or may, before a number too large), is read again and mapped whole: the rule then
    // stops at the very number it names.
    target.conocimientos.clear();
    target.contenedores.clear();
    target.manifiesto.inicializo();
    segmentos.clear();
    segmentos.leo_archivo(path);
    if (!holdsManifest(segmentos))
        return false;
    mapCuscar(segmentos, tablas, target);
    return true;
}

} // namespace app
