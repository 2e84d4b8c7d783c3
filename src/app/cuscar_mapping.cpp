#include "app/cuscar_mapping.h"

#include "support/error.h"
#include "support/text.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace app {

namespace {

// Above this a goods item number cannot be real (the item number has five digits), and honouring
// it would create that many empty lines.
constexpr int kMaxGoodsItem = 99999;

// Goods lines that GID segments may open in gaps of the numbering, beyond one per segment of the
// input. One short GID may still fill a gap up to its number, but a file cannot multiply that: forty
// two-segment bills numbered 99999 would otherwise ask for four million empty lines from a kilobyte.
constexpr qint64 kGapLinesAllowed = kMaxGoodsItem;

// Below this many documents a line is searched directly; above, through a set of its own.
constexpr int kDocumentsSearchedDirectly = 16;

constexpr std::uint64_t tagKey(char16_t a, char16_t b, char16_t c)
{
    return std::uint64_t(a) << 32 | std::uint64_t(b) << 16 | std::uint64_t(c);
}

// A table from texts to values, keyed by views that stay valid while it is used. Open addressing
// with each key's hash kept beside it: a probe compares hashes and touches a key's text only on a
// match, so a look-up costs about one cache miss however large the input.
template <typename Value>
class ViewTable {
public:
    // The value of key, or nullptr.
    [[nodiscard]] Value* find(QStringView key)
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
    Value& insert(QStringView key, Value value)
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
        QStringView key;
        Value value{};
        bool used = false;
    };

    static std::size_t hashOf(QStringView key) { return std::size_t(qHash(key)); }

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

// "XXXX-NNNNNN-C": four characters, a dash, six, a dash, one.
constexpr qsizetype kContainerNumberSize = 13;

// The container number form of x written into out, which has room for kContainerNumberSize units;
// the view of it.
QStringView writeContainerNumber(QStringView x, char16_t* out)
{
    qsizetype n = 0;
    auto copy = [&](QStringView part) {
        for (QChar c : part)
            out[n++] = c.unicode();
    };
    copy(x.left(4));
    out[n++] = u'-';
    if (x.size() > 4)
        copy(x.sliced(4, std::min<qsizetype>(6, x.size() - 4)));
    out[n++] = u'-';
    if (x.size() > 10)
        out[n++] = x[10].unicode();
    return QStringView(out, n);
}

// Translations met again and again (codes of the reference tables) are made once and shared
// after, which spares a look-up and an allocation per field. The keys view the segment store, which stays
// unchanged while the mapping runs.
class SharedTexts {
public:
    // The text made by make() the first time key was asked for.
    template <typename Make>
    QString get(QStringView key, Make&& make)
    {
        // An empty text costs nothing, and keeps whatever make() gives for it.
        if (key.isEmpty())
            return make();
        if (const QString* known = m_texts.find(key))
            return *known;
        return m_texts.insert(key, make());
    }

private:
    ViewTable<QString> m_texts;
};

// A model text that shares the store's characters instead of copying them: a large interchange
// then costs no heap string per field, and freeing the model costs next to nothing. Changing such a
// text makes it a copy of its own first, so the store is never written to. Null stays null.
QString shared(QStringView text)
{
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.utf16()), text.size());
}

// Whether text is the code literal. Codes are compared a great many times, so inline.
template <std::size_t N>
bool is(QStringView text, const char16_t (&literal)[N])
{
    if (text.size() != qsizetype(N - 1))
        return false;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        if (text[qsizetype(i)].unicode() != literal[i])
            return false;
    }
    return true;
}

class Mapper {
public:
    Mapper(const ReferenceTables& tablas, const MappingTarget& target, qint64 segmentCount)
        : m_tablas(tablas), m_target(target), m_firstContainer(target.contenedores.count()),
          m_lineBudget(kGapLinesAllowed + segmentCount)
    {
    }

    void map(const Tsegmento& segment)
    {
        const QStringView tag = segment.SegId();
        if (tag.size() != 3)
            return;
        m_v = segment.valores();
        // One integer per tag, so choosing the rule costs no string comparison.
        switch (tagKey(tag[0].unicode(), tag[1].unicode(), tag[2].unicode())) {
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
    [[nodiscard]] QStringView e(int n, int m = 0) const { return m_v.valueView(n, m); }

    void openBill(QStringView numero)
    {
        if (m_bill && m_bill->numero == numero)
            return;
        m_bill = &m_target.conocimientos.add();
        m_bill->numero = shared(numero);
    }

    void eqd()
    {
        TContenedor& container = m_target.contenedores.add();
        container.numero = numeroContenedor(e(2));
        const QStringView type = e(3, 1);
        container.tipo = m_containerTypes.get(type, [&] { return m_tablas.doy_codigo_tipo_contenedor(type); });
        container.cargado = shared(e(6));
        // The key views the container's own number, which nothing changes while the mapping runs.
        m_containers.insert(QStringView(container.numero), nullptr) = &container; // a later one wins
        m_container = &container;
    }

    void rff()
    {
        const QStringView qualifier = e(1, 1);
        if (is(qualifier, u"BM")) {
            openBill(e(1, 2));
        } else if (is(qualifier, u"EP")) {
            if (!m_bill || !m_line)
                return;
            const QString numero = shared(e(1, 2));
            TLineasAso& documents = m_line->Asociaciones;
            if (documents.count() < kDocumentsSearchedDirectly) {
                if (documents.existe(numero))
                    return;
            } else {
                // A set per long list keeps the duplicate test linear however many documents a line has.
                QSet<QString>& known = m_documents[m_line];
                if (known.isEmpty()) {
                    for (int i = 0; i < documents.count(); ++i)
                        known.insert(documents.get_item(i).numeroDua);
                }
                if (known.contains(numero))
                    return;
                known.insert(numero);
            }
            documents.add().numeroDua = numero;
        }
    }

    void cni()
    {
        const QStringView numero = e(2, 1);
        if (!numero.isEmpty())
            openBill(numero);
    }

    void gid()
    {
        const int number = support::readInteger(e(1));
        if (number < 1 || number > kMaxGoodsItem || !m_bill)
            return;
        // A number that would open more lines than the input can account for ends the conversion:
        // passing it over would put the goods text that follows on the previous line.
        const qint64 added = std::max<qint64>(0, qint64(number) - m_bill->Lineas.count());
        if (added > m_lineBudget) {
            support::raiseError(QStringLiteral("El numero de item %1 del conocimiento \"%2\" deja demasiadas lineas vacias")
                                    .arg(number)
                                    .arg(m_bill->numero));
        }
        m_lineBudget -= added;
        m_line = &m_bill->Lineas.doy_linea(number);
        m_line->bultos = readDecimalWithComma(e(2, 1));
        const QStringView package = e(2, 2);
        m_line->tipo_bulto = m_packages.get(package, [&] { return m_tablas.doy_codigo_tipo_bulto(package); });
    }

    void cst()
    {
        if (!m_line)
            return;
        const QStringView given = e(2, 1);
        if (!given.contains(u',') && !given.contains(u'-')) {
            m_line->Ncm = shared(given);
            return;
        }
        QString codes = given.toString();
        codes.replace(u',', u';').replace(u'-', u';');
        m_line->Ncm = codes;
    }

    void dgs()
    {
        if (m_line && !e(2).isEmpty())
            m_line->imo = shared(e(2));
    }

    void mea()
    {
        const QStringView measure = e(1);
        const QStringView kind = e(2);
        if (is(measure, u"WT")) {
            if (!m_container)
                return;
            if (is(kind, u"G") || is(kind, u"AAD")) {
                m_container->unid_peso = shared(e(3, 1));
                m_container->peso = readDecimalWithComma(e(3, 2));
            } else if (is(kind, u"T")) {
                m_container->tara = readDecimalWithComma(e(3, 2));
            }
        } else if ((is(measure, u"AAY") || is(measure, u"AAE")) && is(kind, u"G")) {
            if (m_line) {
                m_line->medida_peso = shared(e(3, 1));
                m_line->peso = readDecimalWithComma(e(3, 2));
            } else if (is(measure, u"AAE") && m_container) {
                m_container->unid_peso = shared(e(3, 1));
                m_container->peso = readDecimalWithComma(e(3, 2));
            }
        } else if (is(measure, u"VOL")) {
            if (m_line && !e(3).isEmpty())
                m_line->Volumen = readDecimalWithComma(e(3, 2));
        }
    }

    void sel()
    {
        if (m_container)
            m_container->precintos.append(shared(e(1)));
    }

    void ftx()
    {
        if (!m_line || !is(e(1), u"AAA"))
            return;
        // A later piece appended makes the line's own copy.
        const QStringView piece = e(4, 1);
        if (m_line->descripcion.isNull() && !piece.isEmpty())
            m_line->descripcion = shared(piece);
        else
            m_line->descripcion.append(piece);
    }

    void pci()
    {
        if (m_line && !e(2, 1).isEmpty())
            m_line->marcas = shared(e(2, 1));
    }

    void nad()
    {
        if (!m_bill)
            return;
        const QStringView party = e(1);
        QString* name = nullptr;
        QString* document = nullptr;
        int* documentType = nullptr;
        if (is(party, u"CN") || is(party, u"ST")) {
            name = &m_bill->consignatario, document = &m_bill->Nro_doc_Consig, documentType = &m_bill->Tipo_doc_Consig;
        } else if (is(party, u"CZ") || is(party, u"SF")) {
            name = &m_bill->embarcador, document = &m_bill->Nro_doc_Shipper, documentType = &m_bill->Tipo_doc_Shipper;
        } else if (is(party, u"N1") || is(party, u"NI")) {
            name = &m_bill->notify, document = &m_bill->Nro_doc_Notify, documentType = &m_bill->Tipo_doc_Notify;
        } else {
            return;
        }
        *name = shared(e(3, 1));
        *document = shared(e(2, 1));
        *documentType = support::readInteger(e(2, 2));
    }

    void sgp()
    {
        char16_t number[kContainerNumberSize];
        m_container = latestContainer(writeContainerNumber(e(1, 1), number));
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
        QStringView name = e(8, 4);
        if (name.isEmpty())
            name = e(8, 3);
        if (!name.isEmpty())
            header.nombre = name.toString();
        if (!e(1, 1).isEmpty())
            header.tipo = e(1, 1).toString();
        if (!e(8, 1).isEmpty())
            header.matricula = e(8, 1).toString();
    }

    void cpi()
    {
        if (m_bill && is(e(1, 1), u"14") && m_bill->FormaPago.isEmpty())
            m_bill->FormaPago = shared(e(2, 1));
    }

    void loc()
    {
        const QStringView qualifier = e(1);
        Tmanifiesto& header = m_target.manifiesto;
        if (is(qualifier, u"9") || is(qualifier, u"76")) {
            (m_bill ? m_bill->embarque : header.embarque) = port(e(2, 1));
        } else if (is(qualifier, u"60") || is(qualifier, u"8") || is(qualifier, u"7")) {
            const QString code = port(e(2, 1));
            if (!m_bill)
                header.destino = code;
            else if (m_bill->destino.isEmpty() || is(qualifier, u"8"))
                m_bill->destino = code;
        } else if (is(qualifier, u"11") || is(qualifier, u"88")) {
            const QStringView given = e(2, 1);
            (m_bill ? m_bill->descarga : header.descarga) = m_spacedPorts.get(given, [&] {
                QString code = given.toString();
                if (code.size() == 5)
                    code.insert(2, u' ');
                return m_tablas.doy_codigo_puerto(code);
            });
        } else if (is(qualifier, u"12") || is(qualifier, u"170")) {
            header.destino = port(e(2, 1));
        }
    }

    void dtm()
    {
        const QStringView qualifier = e(1, 1);
        if (is(qualifier, u"132") || is(qualifier, u"137"))
            m_target.manifiesto.fecha = e(1, 2).toString();
    }

    // The last container of this mapping with that number, or nullptr. A share usually names a
    // container its bill has just declared: those few are looked at first, while still in the cache.
    TContenedor* latestContainer(QStringView numero)
    {
        constexpr int kRecent = 8;
        const int count = m_target.contenedores.count();
        for (int i = count - 1; i >= std::max(m_firstContainer, count - kRecent); --i) {
            TContenedor& container = m_target.contenedores.get_item(i);
            const QString& own = container.numero;
            if (own.size() == numero.size() && std::equal(own.begin(), own.end(), numero.begin()))
                return &container;
        }
        TContenedor* const* found = m_containers.find(numero);
        return found ? *found : nullptr;
    }

    QString port(QStringView code)
    {
        return m_ports.get(code, [&] { return m_tablas.doy_codigo_puerto(code); });
    }

    const ReferenceTables& m_tablas;
    const MappingTarget& m_target;
    TValoresSeg m_v;
    TConocimiento* m_bill = nullptr;
    TLinea* m_line = nullptr;
    TContenedor* m_container = nullptr;
    const int m_firstContainer; // containers before it were not made by this mapping
    qint64 m_lineBudget;        // goods lines GID segments may still open
    ViewTable<TContenedor*> m_containers;
    QHash<const TLinea*, QSet<QString>> m_documents;
    SharedTexts m_ports;
    SharedTexts m_spacedPorts; // discharge ports: a five-character code gets a blank after two
    SharedTexts m_packages;
    SharedTexts m_containerTypes;
};

} // namespace

QString numeroContenedor(QStringView x)
{
    char16_t number[kContainerNumberSize];
    return writeContainerNumber(x, number).toString();
}

bool holdsManifest(const Tsegmentos& segmentos)
{
    const int count = segmentos.count();
    for (int i = 0; i < count; ++i) {
        const QStringView tag = segmentos.get_item(i).SegId();
        if (tag.size() != 3)
            continue;
        // The tags of Mapper::map, and the message's beginning.
        switch (tagKey(tag[0].unicode(), tag[1].unicode(), tag[2].unicode())) {
        case tagKey(u'B', u'G', u'M'):
        case tagKey(u'C', u'N', u'I'):
        case tagKey(u'C', u'P', u'I'):
        case tagKey(u'C', u'S', u'T'):
        case tagKey(u'D', u'G', u'S'):
        case tagKey(u'D', u'T', u'M'):
        case tagKey(u'E', u'Q', u'D'):
        case tagKey(u'F', u'T', u'X'):
        case tagKey(u'G', u'I', u'D'):
        case tagKey(u'L', u'O', u'C'):
        case tagKey(u'M', u'E', u'A'):
        case tagKey(u'N', u'A', u'D'):
        case tagKey(u'P', u'C', u'I'):
        case tagKey(u'R', u'F', u'F'):
        case tagKey(u'S', u'E', u'L'):
        case tagKey(u'S', u'G', u'P'):
        case tagKey(u'T', u'D', u'T'):
        case tagKey(u'U', u'N', u'H'):
            return true;
        default:
            break;
        }
    }
    return false;
}

void mapCuscar(const Tsegmentos& segmentos, const ReferenceTables& tablas, const MappingTarget& target)
{
    const int count = segmentos.count();
    Mapper mapper(tablas, target, count);
    for (int i = 0; i < count; ++i)
        mapper.map(segmentos.get_item(i));
}

} // namespace app
