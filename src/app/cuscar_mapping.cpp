#include "app/cuscar_mapping.h"

#include "support/text.h"

#include <QHash>
#include <QSet>

#include <cstdint>

namespace app {

namespace {

// Above this a goods item number cannot be real (the item number has five digits), and honouring
// it would create that many empty lines.
constexpr int kMaxGoodsItem = 99999;

// Below this many documents a line is searched directly; above, through a set of its own.
constexpr int kDocumentsSearchedDirectly = 16;

constexpr std::uint64_t tagKey(char16_t a, char16_t b, char16_t c)
{
    return std::uint64_t(a) << 32 | std::uint64_t(b) << 16 | std::uint64_t(c);
}

class Mapper {
public:
    Mapper(const ReferenceTables& tablas, const MappingTarget& target) : m_tablas(tablas), m_target(target) {}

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
        m_bill->numero = numero.toString();
    }

    void eqd()
    {
        TContenedor& container = m_target.contenedores.add();
        container.numero = numeroContenedor(e(2));
        container.tipo = m_tablas.doy_codigo_tipo_contenedor(e(3, 1));
        container.cargado = e(6).toString();
        m_containers.insert(container.numero, &container); // a later container of the same number wins
        m_container = &container;
    }

    void rff()
    {
        const QStringView qualifier = e(1, 1);
        if (qualifier == u"BM") {
            openBill(e(1, 2));
        } else if (qualifier == u"EP") {
            if (!m_bill || !m_line)
                return;
            const QString numero = e(1, 2).toString();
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
        m_line = &m_bill->Lineas.doy_linea(number);
        m_line->bultos = readDecimalWithComma(e(2, 1));
        m_line->tipo_bulto = m_tablas.doy_codigo_tipo_bulto(e(2, 2));
    }

    void cst()
    {
        if (!m_line)
            return;
        QString codes = e(2, 1).toString();
        codes.replace(u',', u';').replace(u'-', u';');
        m_line->Ncm = codes;
    }

    void dgs()
    {
        if (m_line && !e(2).isEmpty())
            m_line->imo = e(2).toString();
    }

    void mea()
    {
        const QStringView measure = e(1);
        const QStringView kind = e(2);
        if (measure == u"WT") {
            if (!m_container)
                return;
            if (kind == u"G" || kind == u"AAD") {
                m_container->unid_peso = e(3, 1).toString();
                m_container->peso = readDecimalWithComma(e(3, 2));
            } else if (kind == u"T") {
                m_container->tara = readDecimalWithComma(e(3, 2));
            }
        } else if ((measure == u"AAY" || measure == u"AAE") && kind == u"G") {
            if (m_line) {
                m_line->medida_peso = e(3, 1).toString();
                m_line->peso = readDecimalWithComma(e(3, 2));
            } else if (measure == u"AAE" && m_container) {
                m_container->unid_peso = e(3, 1).toString();
                m_container->peso = readDecimalWithComma(e(3, 2));
            }
        } else if (measure == u"VOL") {
            if (m_line && !e(3).isEmpty())
                m_line->Volumen = readDecimalWithComma(e(3, 2));
        }
    }

    void sel()
    {
        if (m_container)
            m_container->precintos.append(e(1).toString());
    }

    void ftx()
    {
        if (m_line && e(1) == u"AAA")
            m_line->descripcion.append(e(4, 1));
    }

    void pci()
    {
        if (m_line && !e(2, 1).isEmpty())
            m_line->marcas = e(2, 1).toString();
    }

    void nad()
    {
        if (!m_bill)
            return;
        const QStringView party = e(1);
        QString* name = nullptr;
        QString* document = nullptr;
        int* documentType = nullptr;
        if (party == u"CN" || party == u"ST") {
            name = &m_bill->consignatario, document = &m_bill->Nro_doc_Consig, documentType = &m_bill->Tipo_doc_Consig;
        } else if (party == u"CZ" || party == u"SF") {
            name = &m_bill->embarcador, document = &m_bill->Nro_doc_Shipper, documentType = &m_bill->Tipo_doc_Shipper;
        } else if (party == u"N1" || party == u"NI") {
            name = &m_bill->notify, document = &m_bill->Nro_doc_Notify, documentType = &m_bill->Tipo_doc_Notify;
        } else {
            return;
        }
        *name = e(3, 1).toString();
        *document = e(2, 1).toString();
        *documentType = support::readInteger(e(2, 2));
    }

    void sgp()
    {
        m_container = m_containers.value(numeroContenedor(e(1, 1)), nullptr);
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
        if (m_bill && e(1, 1) == u"14" && m_bill->FormaPago.isEmpty())
            m_bill->FormaPago = e(2, 1).toString();
    }

    void loc()
    {
        const QStringView qualifier = e(1);
        Tmanifiesto& header = m_target.manifiesto;
        if (qualifier == u"9" || qualifier == u"76") {
            (m_bill ? m_bill->embarque : header.embarque) = m_tablas.doy_codigo_puerto(e(2, 1));
        } else if (qualifier == u"60" || qualifier == u"8" || qualifier == u"7") {
            const QString port = m_tablas.doy_codigo_puerto(e(2, 1));
            if (!m_bill)
                header.destino = port;
            else if (m_bill->destino.isEmpty() || qualifier == u"8")
                m_bill->destino = port;
        } else if (qualifier == u"11" || qualifier == u"88") {
            QString code = e(2, 1).toString();
            if (code.size() == 5)
                code.insert(2, u' ');
            (m_bill ? m_bill->descarga : header.descarga) = m_tablas.doy_codigo_puerto(code);
        } else if (qualifier == u"12" || qualifier == u"170") {
            header.destino = m_tablas.doy_codigo_puerto(e(2, 1));
        }
    }

    void dtm()
    {
        const QStringView qualifier = e(1, 1);
        if (qualifier == u"132" || qualifier == u"137")
            m_target.manifiesto.fecha = e(1, 2).toString();
    }

    const ReferenceTables& m_tablas;
    const MappingTarget& m_target;
    TValoresSeg m_v;
    TConocimiento* m_bill = nullptr;
    TLinea* m_line = nullptr;
    TContenedor* m_container = nullptr;
    QHash<QString, TContenedor*> m_containers;
    QHash<const TLinea*, QSet<QString>> m_documents;
};

} // namespace

QString numeroContenedor(QStringView x)
{
    QString number;
    number.reserve(13);
    number.append(x.left(4));
    number.append(u'-');
    if (x.size() > 4)
        number.append(x.sliced(4, std::min<qsizetype>(6, x.size() - 4)));
    number.append(u'-');
    if (x.size() > 10)
        number.append(x[10]);
    return number;
}

void mapCuscar(const Tsegmentos& segmentos, const ReferenceTables& tablas, const MappingTarget& target)
{
    Mapper mapper(tablas, target);
    const int count = segmentos.count();
    for (int i = 0; i < count; ++i)
        mapper.map(segmentos.get_item(i));
}

} // namespace app
