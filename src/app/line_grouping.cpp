#include "app/manifest_model.h"

#include "support/text.h"

#include <QHash>
#include <QSet>

namespace app {

namespace {

// Up to this many entries a list is searched directly; beyond, through an index.
constexpr int kSearchedDirectly = 16;

// Distinct texts in first-seen order, compared without regard to letter case in any letter ("é" is
// "É"), as the window's upper-case boxes see letters.
class DistinctTexts {
public:
    void add(QStringView text)
    {
        if (m_texts.size() < kSearchedDirectly) {
            for (const QString& known : m_texts) {
                if (support::equalsIgnoringCase(known, text))
                    return;
            }
        } else {
            if (m_seen.isEmpty()) {
                for (const QString& known : m_texts)
                    m_seen.insert(support::upperEachCharacter(known));
            }
            const QString key = support::upperEachCharacter(text);
            if (m_seen.contains(key))
                return;
            m_seen.insert(key);
        }
        m_texts.append(text.toString());
    }
    [[nodiscard]] const QStringList& texts() const { return m_texts; }

private:
    QSet<QString> m_seen;
    QStringList m_texts;
};

// The tariff codes of a line up to the first empty one, cut at ";" the way the field splitter cuts
// (quotes switch quoting and are dropped, "|" always cuts, each code trimmed).
template <typename Each>
void forEachTariffCode(const QString& ncm, Each&& each)
{
    if (!ncm.contains(u'"')) {
        // Without quotes every code is a slice of the text.
        qsizetype start = 0;
        for (qsizetype i = 0; i <= ncm.size(); ++i) {
            if (i < ncm.size() && ncm[i] != u';' && ncm[i] != u'|')
                continue;
            const QStringView code = support::trimmedView(QStringView(ncm).sliced(start, i - start));
            if (code.isEmpty())
                return;
            each(code);
            start = i + 1;
        }
        return;
    }
    QString code;
    bool inside = false;
    auto flush = [&] {
        const QString trimmed = support::trimBlanks(code);
        code.clear();
        if (trimmed.isEmpty())
            return false;
        each(QStringView(trimmed));
        return true;
    };
    for (const QChar c : ncm) {
        if (c == u'"') {
            inside = !inside;
            continue;
        }
        if (c == u'|' || (c == u';' && !inside)) {
            if (!flush())
                return;
            continue;
        }
        code.append(c);
    }
    flush();
}

} // namespace

void TConocimiento::agrupar_lineas()
{
    TLinea& scratch = LineaAGR.add();
    double weight = 0;
    double packages = 0;
    double volume = 0;
    QString unit;
    QString description;
    QString marks;
    QString hazard;
    DistinctTexts packageTypes;
    DistinctTexts headings;
    // Each container is merged once, so the last share of a number is its only one; past a few
    // containers an index finds it.
    QHash<QString, TLineaCont*> merged;
    TLineasCont& mergedShares = scratch.Contenedores;

    for (int i = 0; i < Lineas.count(); ++i) {
        const TLinea& line = Lineas.get_item(i);
        if (i == 0) {
            unit = line.medida_peso;
            description = line.descripcion;
            marks = line.marcas;
        }
        if (hazard.isEmpty() && !line.imo.isEmpty())
            hazard = line.imo;
        weight += line.peso;
        packages += line.bultos;
        volume += line.Volumen;
        packageTypes.add(line.tipo_bulto);
        forEachTariffCode(line.Ncm, [&headings](QStringView code) { headings.add(code.left(4)); });
        for (int s = 0; s < line.Contenedores.count(); ++s) {
            const TLineaCont& share = line.Contenedores.get_item(s);
            TLineaCont* target = nullptr;
            if (mergedShares.count() < kSearchedDirectly) {
                target = &mergedShares.agrego_cont(share.contenedor);
            } else {
                if (merged.isEmpty()) {
                    for (int m = 0; m < mergedShares.count(); ++m)
                        merged.insert(mergedShares.get_item(m).contenedor, &mergedShares.get_item(m));
                }
                TLineaCont*& indexed = merged[share.contenedor];
                if (!indexed) {
                    // Not in the index, so not in the list: append as agrego_cont would.
                    indexed = &mergedShares.add();
                    indexed->contenedor = share.contenedor;
                    indexed->bultos = 0;
                }
                target = indexed;
            }
            target->bultos += share.bultos;
        }
    }

    const QStringList& types = packageTypes.texts();
    const QString packageType = types.size() == 1 ? types.first() : QStringLiteral("PKG");

    Lineas.clear();
    TLinea& grouped = Lineas.add();
    grouped.numero = 1;
    grouped.bultos = packages;
    grouped.tipo_bulto = packageType;
    grouped.medida_peso = unit;
    grouped.peso = weight;
    grouped.descripcion = description;
    grouped.marcas = marks;
    grouped.Ncm = headings.texts().join(u';');
    grouped.Volumen = volume;
    grouped.imo = hazard;
    for (int s = 0; s < scratch.Contenedores.count(); ++s) {
        const TLineaCont& share = scratch.Contenedores.get_item(s);
        TLineaCont& copy = grouped.Contenedores.add();
        copy.contenedor = share.contenedor;
        copy.bultos = share.bultos;
    }
}

} // namespace app
