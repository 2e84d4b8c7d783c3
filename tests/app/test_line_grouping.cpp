/*
 * Checks how TConocimiento::agrupar_lineas folds all of a bill's lines into one line. Each test
 * builds a bill from LineData values through addLines, calls agrupar_lineas, and reads back the
 * single remaining line. Package types reduce to one shared type or PKG. Tariff codes reduce to
 * distinct four-character headings joined by semicolons. Quantities are summed, container shares
 * are merged by container, and texts come from the first line. A table of cases covers the type
 * and heading rules, and a bill of forty lines checks that first-seen order holds with many
 * distinct entries.
 */
#include "app/manifest_model.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace app;

// One goods line as a test wants it: package type, tariff code text, package count, imo and
// per-container package shares. addLines copies it into the model's own TLinea and TLineaCont.
struct LineData {
    QString tipo_bulto;
    QString Ncm;
    double bultos = 0;
    QString imo;
    // Pairs of container and the packages of this line in it, in the order they become TLineaCont
    // entries.
    std::vector<std::pair<QString, double>> shares;
};

// Sets only type and codes, so bultos stays 0, imo stays empty and there are no shares, which is
// all the table of grouping cases needs.
LineData lineOf(const QString& tipo, const QString& ncm = QString())
{
    LineData line;
    line.tipo_bulto = tipo;
    line.Ncm = ncm;
    return line;
}

// Starts from the short overload so both forms set tipo_bulto and Ncm the same way, then adds the
// count, imo and the shares, moved in.
LineData lineOf(const QString& tipo, const QString& ncm, double bultos, const QString& imo,
                std::vector<std::pair<QString, double>> shares)
{
    LineData line = lineOf(tipo, ncm);
    line.bultos = bultos;
    line.imo = imo;
    line.shares = std::move(shares);
    return line;
}

// Appends one TLinea per LineData, in order, with one TLineaCont per share under it. Fields
// LineData lacks (peso, Volumen, texts, Asociaciones) keep what a new TLinea holds, so tests that
// need them set them afterwards through get_item.
void addLines(TConocimiento& bill, const std::vector<LineData>& lines)
{
    for (const LineData& data : lines) {
        TLinea& line = bill.Lineas.add();
        line.tipo_bulto = data.tipo_bulto;
        line.Ncm = data.Ncm;
        line.bultos = data.bultos;
        line.imo = data.imo;
        for (const auto& [container, packages] : data.shares) {
            TLineaCont& share = line.Contenedores.add();
            share.contenedor = container;
            share.bultos = packages;
        }
    }
}

TEST(LineGrouping, ReducesPackageTypesAndTariffHeadings)
{
    struct Case {
        const char* name;
        std::vector<LineData> lines;
        QString tipo_bulto;
        QString Ncm;
    };
    // Traced examples: codes "8471.30;8517.12;8471.50" and "8517.62" give first four characters
    // 8471, 8517, 8471, 8517, and duplicates drop, leaving "8471;8517". In "8471;;8517" the empty
    // second code stops that line, so only 8471 comes from it while the next line still adds 9999.
    // With one type, the spelling first met ("BX") is kept even though a later line writes "bx".
    const Case cases[] = {
        {"no lines give PKG and no headings", {}, QStringLiteral("PKG"), QString()},
        {"one package type in any case is kept as first met",
         {lineOf(QStringLiteral("BX"), QString()), lineOf(QStringLiteral("bx"), QString()),
          lineOf(QStringLiteral("BX"), QString())},
         QStringLiteral("BX"),
         QString()},
        {"two package types give PKG",
         {lineOf(QStringLiteral("BX"), QString()), lineOf(QStringLiteral("CT"), QString())},
         QStringLiteral("PKG"),
         QString()},
        {"all package types empty give an empty one",
         {lineOf(QString(), QString()), lineOf(QString(), QString())},
         QString(),
         QString()},
        {"distinct four-character headings in first-seen order",
         {lineOf(QStringLiteral("BX"), QStringLiteral("8471.30;8517.12;8471.50")),
          lineOf(QStringLiteral("BX"), QStringLiteral("8517.62"))},
         QStringLiteral("BX"),
         QStringLiteral("8471;8517")},
        {"blanks around codes are trimmed",
         {lineOf(QString(), QStringLiteral("8471; 8517")), lineOf(QString(), QStringLiteral("8471 ;8517"))},
         QString(),
         QStringLiteral("8471;8517")},
        {"an empty code ends the codes of its line",
         {lineOf(QString(), QStringLiteral("8471;;8517")), lineOf(QString(), QStringLiteral("9999"))},
         QString(),
         QStringLiteral("8471;9999")},
        {"a leading separator gives no heading", {lineOf(QString(), QStringLiteral(";8471"))}, QString(), QString()},
        {"a short code is taken whole", {lineOf(QString(), QStringLiteral("85"))}, QString(), QStringLiteral("85")},
        {"headings compare without case",
         {lineOf(QString(), QStringLiteral("ab12;AB12x"))},
         QString(),
         QStringLiteral("ab12")},
        {"accented and Windows-1252 letters compare without case too",
         {lineOf(QString::fromUtf8("é"), QString::fromUtf8("ébcd;ÉBCD;œšÿž;ŒŠŸŽ")),
          lineOf(QString::fromUtf8("É"), QString::fromUtf8("àçñø;ÀÇÑØ"))},
         QString::fromUtf8("é"),
         QString::fromUtf8("ébcd;œšÿž;àçñø")},
        {"letters that differ beyond case stay apart",
         {lineOf(QString::fromUtf8("é"), QString::fromUtf8("ébcd;EBCD;ebcd")), lineOf(QStringLiteral("E"), QString())},
         QStringLiteral("PKG"),
         QString::fromUtf8("ébcd;EBCD")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConocimiento bill;
        addLines(bill, c.lines);
        bill.agrupar_lineas();
        // Every case, the empty one included, must leave exactly one line; ASSERT stops before
        // get_item(0) is read when it does not.
        ASSERT_EQ(bill.Lineas.count(), 1);
        EXPECT_EQ(bill.Lineas.get_item(0).tipo_bulto, c.tipo_bulto);
        EXPECT_EQ(bill.Lineas.get_item(0).Ncm, c.Ncm);
    }
}

// Sums traced: bultos 10 + 5.5 + 1 = 16.5, peso 100.25 + 50 + 0 = 150.25, Volumen 2 + 0.5 = 2.5.
// The first container's shares 10 + 5 give 15, the second keeps 3, and both stay in first-seen
// order.
TEST(LineGrouping, SumsQuantitiesKeepsFirstTextsAndMergesShares)
{
    TConocimiento bill;
    addLines(bill,
             {lineOf(QStringLiteral("BX"), QStringLiteral("8471.30"), 10, QString(),
                     {{QStringLiteral("ABCU-123456-7"), 10}, {QStringLiteral("XYZU-000001-2"), 3}}),
              lineOf(QStringLiteral("BX"), QString(), 5.5, QStringLiteral("3"), {{QStringLiteral("ABCU-123456-7"), 5}}),
              lineOf(QStringLiteral("BX"), QString(), 1, QStringLiteral("9"), {})});
    // Weight, volume, texts and a document are set after addLines because LineData has no fields
    // for them. The second line's texts are not empty, so the test can tell first-line texts from
    // later ones.
    TLinea& first = bill.Lineas.get_item(0);
    first.peso = 100.25;
    first.Volumen = 2;
    // A document on the first line; the grouped line ends with none, so associations are not
    // carried over.
    first.Asociaciones.add().numeroDua = QStringLiteral("D1");
    TLinea& second = bill.Lineas.get_item(1);
    second.peso = 50;
    second.Volumen = 0.5;
    second.descripcion = QStringLiteral("LATER");
    second.marcas = QStringLiteral("LATER");
    second.medida_peso = QStringLiteral("KGM");

    bill.agrupar_lineas();
    ASSERT_EQ(bill.Lineas.count(), 1);
    const TLinea& grouped = bill.Lineas.get_item(0);
    EXPECT_EQ(grouped.numero, 1);
    EXPECT_EQ(grouped.bultos, 16.5);
    EXPECT_EQ(grouped.peso, 150.25);
    EXPECT_EQ(grouped.Volumen, 2.5);
    EXPECT_TRUE(grouped.descripcion.isEmpty()) << "texts come from the first line even when empty";
    EXPECT_TRUE(grouped.marcas.isEmpty());
    EXPECT_TRUE(grouped.medida_peso.isEmpty());
    // The first line's imo is empty, so "3" from the second line wins over "9" from the third.
    EXPECT_EQ(grouped.imo, QStringLiteral("3")) << "the first hazard class met";
    EXPECT_EQ(grouped.Asociaciones.count(), 0);
    ASSERT_EQ(grouped.Contenedores.count(), 2);
    EXPECT_EQ(grouped.Contenedores.get_item(0).contenedor, QStringLiteral("ABCU-123456-7"));
    EXPECT_EQ(grouped.Contenedores.get_item(0).bultos, 15);
    EXPECT_EQ(grouped.Contenedores.get_item(1).contenedor, QStringLiteral("XYZU-000001-2"));
    EXPECT_EQ(grouped.Contenedores.get_item(1).bultos, 3);
    // LineaAGR gains one entry per call of agrupar_lineas; the second call below raises it to 2.
    EXPECT_EQ(bill.LineaAGR.count(), 1);

    // Grouping the already grouped single line again must keep its totals and shares.
    bill.agrupar_lineas();
    ASSERT_EQ(bill.Lineas.count(), 1);
    EXPECT_EQ(bill.Lineas.get_item(0).bultos, 16.5) << "grouping again changes nothing";
    EXPECT_EQ(bill.Lineas.get_item(0).Contenedores.count(), 2);
    EXPECT_EQ(bill.LineaAGR.count(), 2);
}

// Even with no lines, grouping yields line number 1 of type PKG with zero quantities and empty
// texts.
TEST(LineGrouping, ABillWithoutLinesGetsOneEmptyLine)
{
    TConocimiento bill;
    bill.agrupar_lineas();
    ASSERT_EQ(bill.Lineas.count(), 1);
    const TLinea& line = bill.Lineas.get_item(0);
    EXPECT_EQ(line.numero, 1);
    EXPECT_EQ(line.bultos, 0);
    EXPECT_EQ(line.tipo_bulto, QStringLiteral("PKG"));
    EXPECT_EQ(line.peso, 0);
    EXPECT_EQ(line.Volumen, 0);
    EXPECT_TRUE(line.imo.isEmpty() && line.descripcion.isEmpty() && line.Ncm.isEmpty());
    EXPECT_EQ(line.Contenedores.count(), 0);
}

// Forty lines built from twenty numbers n = 10..29, each used twice: first with lower-case letters
// (t, h, é), then with upper-case ones (T, H, É).
TEST(LineGrouping, ManyContainersHeadingsAndTypesKeepFirstSeenOrder)
{
    // Past a handful of entries the look-ups go through an index; the outcome must not change.
    TConocimiento bill;
    // i % 20 + 10 repeats 10..29, and i < 20 picks lower case, so the second half differs from the
    // first only by case.
    for (int i = 0; i < 40; ++i) {
        const QString n = QString::number(i % 20 + 10);
        TLinea& line = bill.Lineas.add();
        // t10 to t29 already differ from one another, so the grouped type is PKG whatever case
        // folding does.
        line.tipo_bulto = (i < 20 ? QStringLiteral("t") : QStringLiteral("T")) + n;
        // The first line gives codes "h1099" and "é10". Headings take four characters, so "h1099"
        // becomes "h109" and "é10" stays whole. The upper-case half folds into the lower-case one,
        // leaving 20 lines × 2 = 40 headings, the last being "é29".
        line.Ncm = (i < 20 ? QStringLiteral("h") : QStringLiteral("H")) + n + QStringLiteral("99;") +
                   (i < 20 ? QString::fromUtf8("é") : QString::fromUtf8("É")) + n;
        TLineaCont& share = line.Contenedores.add();
        share.contenedor = QStringLiteral("C") + n;
        share.bultos = 1;
    }
    bill.agrupar_lineas();
    const TLinea& grouped = bill.Lineas.get_item(0);
    EXPECT_EQ(grouped.tipo_bulto, QStringLiteral("PKG"));
    const QStringList headings = grouped.Ncm.toString().split(u';');
    ASSERT_EQ(headings.size(), 40);
    EXPECT_EQ(headings.first(), QStringLiteral("h109"));
    EXPECT_EQ(headings.at(1), QString::fromUtf8("é10"));
    EXPECT_EQ(headings.last(), QString::fromUtf8("é29"));
    // Each of C10 to C29 appears on two lines with 1 package each, giving 20 shares of 2 in
    // first-seen order.
    ASSERT_EQ(grouped.Contenedores.count(), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(grouped.Contenedores.get_item(i).contenedor, QStringLiteral("C") + QString::number(i + 10));
        EXPECT_EQ(grouped.Contenedores.get_item(i).bultos, 2);
    }
}

} // namespace
