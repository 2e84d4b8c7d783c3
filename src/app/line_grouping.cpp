#include "app/manifest_model.h"

#include "support/code_page.h"
#include "support/text.h"

#include <QChar>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <vector>

namespace app {

namespace {

// Up to this many entries a list is searched directly; beyond, through an index.
constexpr int kSearchedDirectly = 16;

// Each byte's character upper-cased on its own, as the window's upper-case boxes see letters ("é" is
// "É", "ÿ" is "Ÿ").
const std::array<char16_t, 256> kUpper = [] {
    std::array<char16_t, 256> upper{};
    for (int b = 0; b < 256; ++b)
        upper[std::size_t(b)] = QChar(support::windows1252CodePoint(static_cast<unsigned char>(b))).toUpper().unicode();
    return upper;
}();

// In CESU-8 each UTF-16 unit upper-cased on its own, as kUpper does each byte's character.
QString upperUnits(const Text& text)
{
    return support::upperEachCharacter(text.toString(TextEncoding::Cesu8));
}

bool equalsIgnoringCase(const Text& a, const Text& b, TextEncoding encoding)
{
    if (encoding == TextEncoding::Cesu8)
        return a == b || upperUnits(a) == upperUnits(b);
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i) && kUpper[a.at(i)] != kUpper[b.at(i)])
            return false;
    }
    return true;
}

// The key of a text under equalsIgnoringCase.
QString upperKey(const Text& text, TextEncoding encoding)
{
    if (encoding == TextEncoding::Cesu8)
        return upperUnits(text);
    QString key(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        key[i] = QChar(kUpper[text.at(i)]);
    return key;
}

// Distinct texts in first-seen order, compared without regard to letter case in any letter.
class DistinctTexts {
public:
    explicit DistinctTexts(TextEncoding encoding) : m_encoding(encoding) {}

    // Adds text, whose bytes must outlive the list, unless it is known already.
    void add(const Text& text)
    {
        if (m_texts.size() < kSearchedDirectly) {
            for (const Text& known : m_texts) {
                if (equalsIgnoringCase(known, text, m_encoding))
                    return;
            }
        } else {
            if (m_seen.isEmpty()) {
                for (const Text& known : m_texts)
                    m_seen.insert(upperKey(known, m_encoding));
            }
            QString key = upperKey(text, m_encoding);
            if (m_seen.contains(key))
                return;
            m_seen.insert(std::move(key));
        }
        m_texts.push_back(text);
    }
    [[nodiscard]] const std::vector<Text>& texts() const { return m_texts; }

    // The texts joined by separator.
    [[nodiscard]] Text joined(char separator) const
    {
        QByteArray all;
        for (std::size_t i = 0; i < m_texts.size(); ++i) {
            if (i > 0)
                all.append(separator);
            all.append(m_texts[i].bytes());
        }
        return Text(QByteArrayView(all));
    }

private:
    TextEncoding m_encoding;
    QSet<QString> m_seen;
    std::vector<Text> m_texts;
};

// The tariff codes of a line up to the first empty one, cut at ";" the way the field splitter cuts
// (quotes switch quoting and are dropped, "|" always cuts, each code trimmed).
template <typename Each>
void forEachTariffCode(const Text& ncm, Each&& each)
{
    const QByteArrayView text = ncm.bytes();
    if (!ncm.contains('"')) {
        // Without quotes every code is a slice of the text.
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != ';' && text[i] != '|')
                continue;
            const QByteArrayView code = support::trimmedView(text.sliced(start, i - start));
            if (code.isEmpty())
                return;
            each(Text::view(code.data(), code.size()));
            start = i + 1;
        }
        return;
    }
    QByteArray code;
    bool inside = false;
    auto flush = [&] {
        const QByteArrayView kept = support::trimmedView(code);
        if (kept.isEmpty())
            return false;
        each(Text(kept)); // a copy in the arena: code is reused
        code.clear();
        return true;
    };
    for (const char c : text) {
        if (c == '"') {
            inside = !inside;
            continue;
        }
        if (c == '|' || (c == ';' && !inside)) {
            if (!flush())
                return;
            continue;
        }
        code.append(c);
    }
    flush();
}

} // namespace

void TConocimiento::agrupar_lineas(TextEncoding encoding)
{
    Lineas = agruparLineas(Lineas, LineaAGR, encoding);
}

TLineas agruparLineas(const TLineas& Lineas, TLineas& LineaAGR, TextEncoding encoding)
{
    TLinea& scratch = LineaAGR.add();
    double weight = 0;
    double packages = 0;
    double volume = 0;
    Text unit;
    Text description;
    Text marks;
    Text hazard;
    DistinctTexts packageTypes(encoding);
    DistinctTexts headings(encoding);
    // Each container is merged once, so the last share of a number is its only one; past a few
    // containers an index finds it.
    QHash<QByteArray, TLineaCont*> merged;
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
        forEachTariffCode(line.Ncm,
                          [&headings, encoding](const Text& code) { headings.add(code.leftUnits(4, encoding)); });
        for (int s = 0; s < line.Contenedores.count(); ++s) {
            const TLineaCont& share = line.Contenedores.get_item(s);
            TLineaCont* target = nullptr;
            if (mergedShares.count() < kSearchedDirectly) {
                target = &mergedShares.agrego_cont(share.contenedor);
            } else {
                if (merged.isEmpty()) {
                    for (int m = 0; m < mergedShares.count(); ++m) {
                        TLineaCont& known = mergedShares.get_item(m);
                        merged.insert(known.contenedor.bytes().toByteArray(), &known);
                    }
                }
                TLineaCont*& indexed = merged[share.contenedor.bytes().toByteArray()];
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

    const std::vector<Text>& types = packageTypes.texts();
    const Text packageType = types.size() == 1 ? types.front() : Text::view("PKG", 3);

    TLineas result;
    TLinea& grouped = result.add();
    grouped.numero = 1;
    grouped.bultos = packages;
    grouped.tipo_bulto = packageType;
    grouped.medida_peso = unit;
    grouped.peso = weight;
    grouped.descripcion = description;
    grouped.marcas = marks;
    grouped.Ncm = headings.joined(';');
    grouped.Volumen = volume;
    grouped.imo = hazard;
    for (int s = 0; s < scratch.Contenedores.count(); ++s) {
        const TLineaCont& share = scratch.Contenedores.get_item(s);
        TLineaCont& copy = grouped.Contenedores.add();
        copy.contenedor = share.contenedor;
        copy.bultos = share.bultos;
    }
    return result;
}

} // namespace app
