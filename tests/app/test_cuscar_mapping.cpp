/*
 * Runs mapCuscar on small segment texts, each segment ending in an apostrophe, and checks what it
 * writes into the bills, containers and header. mapText splits a text into segments with leo_texto
 * and then maps them into a fresh Mapped, so every case starts from empty models. runCases runs a
 * table of named cases against one ReferenceTables and labels any failure with the case name. The
 * cases pin down which segments open a bill, how GID numbers select or create lines of the current
 * bill, where line, container, party and port data land, what carries over between messages, and
 * which inputs raise support::Error.
 */
#include "app/cuscar_mapping.h"

#include "support/error.h"

#include "common/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace app;

// The texts of a list as the window would show them.
QStringList texts(const TextList& list)
{
    QStringList decoded;
    // An empty list gives an empty QStringList, so a container with no seals compares equal to an
    // empty list.
    for (int i = 0; i < list.size(); ++i)
        decoded.append(list.at(i).toString());
    return decoded;
}

// Bundles the parsed segments with the three targets that mapCuscar fills. mapText keeps it on the
// heap behind a unique_ptr, so the segments stay at one address while a check reads the results.
struct Mapped {
    Tsegmentos segments; // the model's texts share its characters
    TConocimientos bills;
    TContenedores containers;
    Tmanifiesto header;

    // bill and line index without checking the count. Checks that might reach past the end assert
    // the count with ASSERT_EQ first, so a short list stops the check before it indexes.
    [[nodiscard]] const TConocimiento& bill(int i) const { return bills.get_item(i); }
    [[nodiscard]] const TLinea& line(int b, int l) const { return bills.get_item(b).Lineas.get_item(l); }
};

// By default the tables are freshly constructed and cargo_referencias is never called on them. The
// discharge-port test is the only one that loads a tables file.
std::unique_ptr<Mapped> mapText(const QString& text, const ReferenceTables& tables = ReferenceTables())
{
    auto mapped = std::make_unique<Mapped>();
    mapped->segments.leo_texto(text);
    mapCuscar(mapped->segments, tables, MappingTarget{mapped->bills, mapped->containers, mapped->header});
    return mapped;
}

// One named input and the checks to run on its result. name is what SCOPED_TRACE prints when a
// check fails.
struct RuleCase {
    const char* name;
    QString text;
    std::function<void(const Mapped&)> check;
};

// Each case maps its own text into a new Mapped, so no bill, line or container leaks from one case
// into the next. Only tables is shared.
void runCases(const std::vector<RuleCase>& cases, const ReferenceTables& tables = ReferenceTables())
{
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Mapped> mapped = mapText(c.text, tables);
        c.check(*mapped);
    }
}

// A bill opens when the RFF BM number differs from the current bill's number, not when the number
// is new to the message: B1, B2, B1 gives three bills. CNI opens a bill only when it carries a
// number that differs from the current one. Segment tags match case-sensitively.
TEST(CuscarMapping, BillsOpenOnANewNumberOnly)
{
    runCases({
        {"a repeated number keeps the bill", QStringLiteral("RFF+BM:B1'\nRFF+BM:B1'"),
         [](const Mapped& m) {
             ASSERT_EQ(m.bills.count(), 1);
             EXPECT_EQ(m.bill(0).numero, QStringLiteral("B1"));
         }},
        {"a number coming back opens another bill", QStringLiteral("RFF+BM:B1'\nRFF+BM:B2'\nRFF+BM:B1'"),
         [](const Mapped& m) { EXPECT_EQ(m.bills.count(), 3); }},
        {"CNI with the current number opens none", QStringLiteral("RFF+BM:B7'\nCNI+1+B7'"),
         [](const Mapped& m) { EXPECT_EQ(m.bills.count(), 1); }},
        {"CNI with another number opens a bill", QStringLiteral("RFF+BM:B7'\nCNI+1+B8:X'"),
         [](const Mapped& m) {
             ASSERT_EQ(m.bills.count(), 2);
             EXPECT_EQ(m.bill(1).numero, QStringLiteral("B8"));
         }},
        {"CNI without a number opens none", QStringLiteral("CNI+1'"),
         [](const Mapped& m) { EXPECT_EQ(m.bills.count(), 0); }},
        {"RFF BM without a number opens a bill with an empty number", QStringLiteral("RFF+BM'"),
         [](const Mapped& m) {
             ASSERT_EQ(m.bills.count(), 1);
             EXPECT_TRUE(m.bill(0).numero.isEmpty());
         }},
        {"a tag compares with case", QStringLiteral("rff+BM:B1'"),
         [](const Mapped& m) { EXPECT_EQ(m.bills.count(), 0); }},
    });
}

// A GID number is a 1-based index into the current bill's lines. Missing lines up to that number
// are created, and only the selected line receives the packages and type. GID+0 keeps the line
// already selected.
TEST(CuscarMapping, GoodsItemsSelectLinesOfTheCurrentBill)
{
    ReferenceTables tables;
    runCases(
        {
            {"a first GID of 3 creates three lines and fills the third", QStringLiteral("RFF+BM:B1'\nGID+3+10:CT'"),
             [](const Mapped& m) {
                 // Index 2 is the third line, the one GID+3 selected. The gap lines at indexes 0
                 // and 1 keep their defaults.
                 ASSERT_EQ(m.bill(0).Lineas.count(), 3);
                 EXPECT_EQ(m.line(0, 2).bultos, 10);
                 EXPECT_EQ(m.line(0, 2).tipo_bulto, QStringLiteral("CT"));
                 EXPECT_EQ(m.line(0, 0).bultos, 0);
             }},
            {"a decimal comma in the packages", QStringLiteral("RFF+BM:B1'\nGID+1+2,5:CT'"),
             [](const Mapped& m) { EXPECT_EQ(m.line(0, 0).bultos, 2.5); }},
            {"a GID before any bill is passed over", QStringLiteral("GID+1+10:CT'\nRFF+BM:B1'"),
             [](const Mapped& m) { EXPECT_EQ(m.bill(0).Lineas.count(), 0); }},
            {"a GID of 0 keeps the current line", QStringLiteral("RFF+BM:B1'\nGID+1+10:CT'\nGID+0+5:BX'\nPCI+1+M1'"),
             [](const Mapped& m) {
                 ASSERT_EQ(m.bill(0).Lineas.count(), 1);
                 EXPECT_EQ(m.line(0, 0).bultos, 10);
                 EXPECT_EQ(m.line(0, 0).marcas, QStringLiteral("M1"));
             }},
            {"a GID above five digits before any bill is passed over",
             QStringLiteral("GID+100000+5:BX'\nRFF+BM:B1'\nGID+1'"),
             [](const Mapped& m) { EXPECT_EQ(m.bill(0).Lineas.count(), 1); }},
            {"a GID of five digits is honoured", QStringLiteral("RFF+BM:B1'\nGID+99999'"),
             [](const Mapped& m) { EXPECT_EQ(m.bill(0).Lineas.count(), 99999); }},
            {"gaps may open as many lines as the input accounts for",
             QStringLiteral("RFF+BM:B1'\nGID+99999'\nRFF+BM:B2'\nGID+5+5:BX'\nGID+2+7:CT'\nPCI+1+M2'"),
             [](const Mapped& m) {
                 // B2 opens only five lines after B1's 99999, which the empty-line budget allows.
                 // The next test shows that a second 99999 in B2 is refused.
                 ASSERT_EQ(m.bills.count(), 2);
                 EXPECT_EQ(m.bill(0).Lineas.count(), 99999);
                 ASSERT_EQ(m.bill(1).Lineas.count(), 5);
                 EXPECT_EQ(m.line(1, 1).bultos, 7);
                 EXPECT_EQ(m.line(1, 1).marcas, QStringLiteral("M2"));
             }},
            {"a repeated number overwrites packages and type", QStringLiteral("RFF+BM:B1'\nGID+1+10:CT'\nGID+1+4:BX'"),
             [](const Mapped& m) {
                 ASSERT_EQ(m.bill(0).Lineas.count(), 1);
                 EXPECT_EQ(m.line(0, 0).bultos, 4);
                 EXPECT_EQ(m.line(0, 0).tipo_bulto, QStringLiteral("BX"));
             }},
            {"the current line carries into a new bill until its first GID",
             QStringLiteral("RFF+BM:B1'\nGID+1'\nRFF+BM:B2'\nPCI+1+LATE'"),
             [](const Mapped& m) {
                 EXPECT_EQ(m.line(0, 0).marcas, QStringLiteral("LATE"));
                 EXPECT_EQ(m.bill(1).Lineas.count(), 0);
             }},
        },
        tables);
}

TEST(CuscarMapping, AGoodsItemNumberBeyondTheEmptyLineBudgetIsAnError)
{
    // Passed over, the second number would leave its goods text on the first bill's last line.
    const char* const inputs[] = {
        "RFF+BM:B1'\nGID+99999'\nFTX+AAA+++ONE'\nRFF+BM:B2'\nGID+99999'\nFTX+AAA+++TWO'",
        "RFF+BM:B1'\nGID+99999'\nRFF+BM:B2'\nGID+1'\nGID+99999'\nFTX+AAA+++TWO'",
    };
    // Each input must throw. Reaching ADD_FAILURE means mapText returned normally.
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        try {
            mapText(QString::fromUtf8(input));
            ADD_FAILURE() << "no error";
        } catch (const support::Error& error) {
            // The whole message is compared, including the item number and the quoted bill number.
            EXPECT_EQ(error.message(),
                      QStringLiteral("El numero de item 99999 del conocimiento \"B2\" deja demasiadas lineas vacias"));
        }
    }
}

// Once a bill is open, an item number of six or more digits throws, even a 20-digit one that is
// past the range of a 64-bit integer. The message repeats the number exactly as received. Before
// any bill, the same GID is only passed over.
TEST(CuscarMapping, AGoodsItemNumberAboveFiveDigitsIsAnError)
{
    // Passed over, it would leave its goods text on the line before it.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"RFF+BM:B1'\nGID+1'\nGID+100000+5:BX'\nPCI+1+M1'",
         "El numero de item 100000 del conocimiento \"B1\" es mayor que 99999"},
        {"RFF+BM:B2'\nGID+99999999999999999999+1'",
         "El numero de item 99999999999999999999 del conocimiento \"B2\" es mayor que 99999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            mapText(QString::fromUtf8(c.text));
            ADD_FAILURE() << "no error";
        } catch (const support::Error& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.error));
        }
    }
}

TEST(CuscarMapping, GoodsLineDetails)
{
    const QString bill = QStringLiteral("RFF+BM:B1'\nGID+1+40:CT'\n");
    // Traced: CST 8471.30,8473-30 has its comma and its hyphen each turned into a semicolon,
    // giving 8471.30;8473;30. FTX AAA texts are joined with no separator, so GOODS then MORE gives
    // GOODSMORE, and FTX AAB adds nothing.
    runCases({
        {"CST turns commas and hyphens into separators", bill + QStringLiteral("CST+1+8471.30,8473-30'"),
         [](const Mapped& m) { EXPECT_EQ(m.line(0, 0).Ncm, QStringLiteral("8471.30;8473;30")); }},
        {"DGS takes the whole element 2", bill + QStringLiteral("DGS+IMD+3:1'"),
         [](const Mapped& m) { EXPECT_EQ(m.line(0, 0).imo, QStringLiteral("3:1")); }},
        {"FTX AAA appends component 1 of element 4",
         bill + QStringLiteral("FTX+AAA+++GOODS:X'\nFTX+AAA+++MORE'\nFTX+AAB+++NO'"),
         [](const Mapped& m) { EXPECT_EQ(m.line(0, 0).descripcion, QStringLiteral("GOODSMORE")); }},
        {"PCI replaces the marks, an empty one does not", bill + QStringLiteral("PCI+1+M1'\nPCI+1+M2'\nPCI+1'"),
         [](const Mapped& m) { EXPECT_EQ(m.line(0, 0).marcas, QStringLiteral("M2")); }},
        {"MEA AAY G sets the line's weight with the comma fix", bill + QStringLiteral("MEA+AAY+G+KGM:900,5'"),
         [](const Mapped& m) {
             // The unit comes from component 1 and the value from component 2 of element 4, so
             // 900,5 is read as 900.5.
             EXPECT_EQ(m.line(0, 0).medida_peso, QStringLiteral("KGM"));
             EXPECT_EQ(m.line(0, 0).peso, 900.5);
         }},
        {"MEA VOL reads a decimal comma", bill + QStringLiteral("MEA+VOL++MTQ:12,5'"),
         [](const Mapped& m) { EXPECT_EQ(m.line(0, 0).Volumen, 12.5); }},
        {"MEA VOL reads a decimal point", bill + QStringLiteral("MEA+VOL++MTQ:12.5'"),
         [](const Mapped& m) { EXPECT_EQ(m.line(0, 0).Volumen, 12.5); }},
        {"MEA VOL without element 3 is passed over", bill + QStringLiteral("MEA+VOL++MTQ:3'\nMEA+VOL+X'"),
         [](const Mapped& m) { EXPECT_EQ(m.line(0, 0).Volumen, 3); }},
        {"RFF EP adds each document once", bill + QStringLiteral("RFF+EP:D1'\nRFF+EP:D2'\nRFF+EP:D1'"),
         [](const Mapped& m) {
             // D1 arrives twice but is stored once, and the documents keep the order in which they
             // first appeared.
             const TLineasAso& documents = m.line(0, 0).Asociaciones;
             ASSERT_EQ(documents.count(), 2);
             EXPECT_EQ(documents.get_item(0).numeroDua, QStringLiteral("D1"));
             EXPECT_EQ(documents.get_item(1).numeroDua, QStringLiteral("D2"));
         }},
        {"RFF EP adds each document once on a line with many",
         bill +
             [] {
                 // Sends D0 to D29 twice, 60 segments in all. The second round is checked for
                 // duplicates against a list that already holds 30 entries.
                 QString text;
                 for (int round = 0; round < 2; ++round) {
                     for (int i = 0; i < 30; ++i)
                         text += QStringLiteral("RFF+EP:D%1'\n").arg(i);
                 }
                 return text;
             }(),
         [](const Mapped& m) {
             // The line ends with 30 documents, the last one being D29.
             const TLineasAso& documents = m.line(0, 0).Asociaciones;
             ASSERT_EQ(documents.count(), 30);
             EXPECT_EQ(documents.get_item(29).numeroDua, QStringLiteral("D29"));
         }},
        {"line segments before any line are passed over",
         QStringLiteral("RFF+BM:B1'\nCST+1+8471'\nFTX+AAA+++X'\nPCI+1+M'\nRFF+EP:D1'\nDGS+IMD+3'\nGID+1'"),
         [](const Mapped& m) {
             // CST, FTX, PCI, RFF EP and DGS before the first GID find no current line. They leave
             // nothing on the line that the GID creates afterwards.
             const TLinea& line = m.line(0, 0);
             EXPECT_TRUE(line.Ncm.isEmpty() && line.descripcion.isEmpty() && line.marcas.isEmpty() &&
                         line.imo.isEmpty());
             EXPECT_EQ(line.Asociaciones.count(), 0);
         }},
    });
}

// EQD adds a container and makes it current, and SGP selects one again by its received number. SEL
// and MEA WT write to whichever container is current, even when no goods line is open yet.
TEST(CuscarMapping, ContainersAndTheirShares)
{
    runCases({
        {"EQD formats the number and keeps the type and load state",
         QStringLiteral("EQD+CN+MSCU1234567+45G1:102:5+++4'"),
         [](const Mapped& m) {
             ASSERT_EQ(m.containers.count(), 1);
             const TContenedor& container = m.containers.get_item(0);
             // The received number is stored in its hyphenated form. The load state comes from
             // element 6 as text, and the weight starts at 0.
             EXPECT_EQ(container.numero, QStringLiteral("MSCU-123456-7"));
             EXPECT_EQ(container.tipo, QStringLiteral("45G1"));
             EXPECT_EQ(container.cargado, QStringLiteral("4"));
             EXPECT_EQ(container.peso, 0);
         }},
        {"MEA WT sets weight and tare with the comma fix",
         QStringLiteral("EQD+CN+MSCU1234567'\nMEA+WT+G+KGM:1250,5'\nMEA+WT+T+KGM:38,25'"),
         [](const Mapped& m) {
             // Qualifier G sets peso and qualifier T sets tara, each with its decimal comma read
             // as a point: 1250,5 becomes 1250.5.
             const TContenedor& container = m.containers.get_item(0);
             EXPECT_EQ(container.unid_peso, QStringLiteral("KGM"));
             EXPECT_EQ(container.peso, 1250.5);
             EXPECT_EQ(container.tara, 38.25);
         }},
        {"MEA WT AAD reads a decimal comma too", QStringLiteral("EQD+CN+MSCU1234567'\nMEA+WT+AAD+LBR:1250,5'"),
         [](const Mapped& m) {
             EXPECT_EQ(m.containers.get_item(0).unid_peso, QStringLiteral("LBR"));
             EXPECT_EQ(m.containers.get_item(0).peso, 1250.5);
         }},
        {"MEA AAE G before any line weighs the container", QStringLiteral("EQD+CN+MSCU1234567'\nMEA+AAE+G+KGM:900'"),
         [](const Mapped& m) { EXPECT_EQ(m.containers.get_item(0).peso, 900); }},
        {"MEA AAE G after a GID weighs the line even after an EQD",
         QStringLiteral("RFF+BM:B1'\nGID+1'\nEQD+CN+MSCU1234567'\nMEA+AAE+G+KGM:900'"),
         [](const Mapped& m) {
             // After a GID, MEA AAE G goes to the line even though an EQD came later, so the
             // container keeps a weight of 0.
             EXPECT_EQ(m.containers.get_item(0).peso, 0);
             EXPECT_EQ(m.line(0, 0).peso, 900);
         }},
        {"SEL adds seals in order", QStringLiteral("EQD+CN+MSCU1234567'\nSEL+S1'\nSEL+S2:CA'"),
         [](const Mapped& m) {
             // A seal keeps the whole of element 2, components included (S2:CA), in the order the
             // seals arrived.
             EXPECT_EQ(texts(m.containers.get_item(0).precintos),
                       QStringList({QStringLiteral("S1"), QStringLiteral("S2:CA")}));
         }},
        {"SGP of a known container adds a share, 0 packages taking the line's",
         QStringLiteral("EQD+CN+MSCU1234567'\nRFF+BM:B1'\nGID+1+40:CT'\nSGP+MSCU1234567+0'\nSGP+MSCU1234567+5,5'"),
         [](const Mapped& m) {
             // A share of 0 packages copies the line's 40, and 5,5 is read as 5.5. Each share
             // stores the container number in its hyphenated form.
             const TLineasCont& shares = m.line(0, 0).Contenedores;
             ASSERT_EQ(shares.count(), 2);
             EXPECT_EQ(shares.get_item(0).contenedor, QStringLiteral("MSCU-123456-7"));
             EXPECT_EQ(shares.get_item(0).bultos, 40);
             EXPECT_EQ(shares.get_item(1).bultos, 5.5);
         }},
        {"SGP of an unknown container adds no share and leaves no current container",
         QStringLiteral("EQD+CN+MSCU1234567'\nRFF+BM:B1'\nGID+1+40:CT'\nSGP+ABCU0000000+5'\nSEL+123'\nMEA+WT+G+KGM:5'"),
         [](const Mapped& m) {
             // An unknown SGP also clears the current container, so the later SEL and MEA WT
             // change nothing on MSCU.
             EXPECT_EQ(m.line(0, 0).Contenedores.count(), 0);
             EXPECT_TRUE(m.containers.get_item(0).precintos.isEmpty());
             EXPECT_EQ(m.containers.get_item(0).peso, 0);
         }},
        {"SGP finds the last container of a number and makes it current",
         QStringLiteral("EQD+CN+MSCU1234567'\nEQD+CN+MSCU1234567'\nEQD+CN+ABCU0000000'\nSGP+MSCU1234567'\nSEL+S9'"),
         [](const Mapped& m) {
             // Two containers share the number MSCU1234567. SGP picks index 1, the later one, so
             // the seal lands there and index 0 gets none.
             EXPECT_TRUE(m.containers.get_item(0).precintos.isEmpty());
             EXPECT_EQ(texts(m.containers.get_item(1).precintos), QStringList{QStringLiteral("S9")});
         }},
        {"SGP finds the last container of a number also far back among many",
         [] {
             QString text = QStringLiteral("EQD+CN+MSCU1234567'\nEQD+CN+MSCU1234567'\n");
             for (int i = 0; i < 40; ++i)
                 text += QStringLiteral("EQD+CN+ABCU%1'\n").arg(i, 7, 10, QLatin1Char('0'));
             return text + QStringLiteral("SGP+MSCU1234567'\nSEL+S9'\nSGP+ABCU0000003'\nSEL+S3'\n");
         }(),
         [](const Mapped& m) {
             // Two MSCU containers followed by 40 ABCU containers, numbered 0000000 to 0000039,
             // make 42. ABCU0000003 is the fourth ABCU, so it sits at index 5.
             ASSERT_EQ(m.containers.count(), 42);
             EXPECT_TRUE(m.containers.get_item(0).precintos.isEmpty());
             EXPECT_EQ(texts(m.containers.get_item(1).precintos), QStringList{QStringLiteral("S9")});
             EXPECT_EQ(texts(m.containers.get_item(5).precintos), QStringList{QStringLiteral("S3")});
         }},
        {"SGP before any line still sets the current container",
         QStringLiteral("EQD+CN+MSCU1234567'\nEQD+CN+ABCU0000000'\nSGP+MSCU1234567+1'\nSEL+S9'"),
         [](const Mapped& m) { EXPECT_EQ(texts(m.containers.get_item(0).precintos), QStringList{QStringLiteral("S9")}); }},
    });
    // numeroContenedor joins the first four characters, the next six and the eleventh with
    // hyphens, and drops anything after them. A shorter input leaves short or empty pieces but
    // keeps both hyphens, so an empty input gives two hyphens.
    EXPECT_EQ(numeroContenedor(u"MSCU1234567XYZ"), QStringLiteral("MSCU-123456-7"));
    EXPECT_EQ(numeroContenedor(u"MSCU12"), QStringLiteral("MSCU-12-"));
    EXPECT_EQ(numeroContenedor(u""), QStringLiteral("--"));
}

TEST(CuscarMapping, PartiesPaymentAndPorts)
{
    runCases({
        {"NAD fills the three parties",
         QStringLiteral("RFF+BM:B1'\nNAD+CN+30-1:80+CONSIGNEE:X'\nNAD+SF+D2:96+SHIPPER'\nNAD+NI+D3:-2+NOTIFY'"),
         [](const Mapped& m) {
             // NAD element 2 gives the document number in component 1 and the document type in
             // component 2 as an integer, keeping negatives such as -2. Component 1 of element 3
             // gives the name.
             const TConocimiento& b = m.bill(0);
             EXPECT_EQ(b.consignatario, QStringLiteral("CONSIGNEE"));
             EXPECT_EQ(b.Nro_doc_Consig, QStringLiteral("30-1"));
             EXPECT_EQ(b.Tipo_doc_Consig, 80);
             EXPECT_EQ(b.embarcador, QStringLiteral("SHIPPER"));
             EXPECT_EQ(b.Tipo_doc_Shipper, 96);
             EXPECT_EQ(b.notify, QStringLiteral("NOTIFY"));
             EXPECT_EQ(b.Nro_doc_Notify, QStringLiteral("D3"));
             EXPECT_EQ(b.Tipo_doc_Notify, -2);
         }},
        {"NAD before any bill is passed over", QStringLiteral("NAD+CN++X'\nRFF+BM:B1'"),
         [](const Mapped& m) { EXPECT_TRUE(m.bill(0).consignatario.isEmpty()); }},
        {"the first payment term of a bill stays", QStringLiteral("RFF+BM:B1'\nCPI+14+PP'\nCPI+14+CC'\nCPI+15+XX'"),
         [](const Mapped& m) { EXPECT_EQ(m.bill(0).FormaPago, QStringLiteral("PP")); }},
        {"a loading port before any bill goes to the header", QStringLiteral("LOC+9+ARBUE'"),
         [](const Mapped& m) { EXPECT_EQ(m.header.embarque, QStringLiteral("AR BUE")); }},
        {"a loading port after a bill goes to the bill", QStringLiteral("LOC+9+ARBUE'\nRFF+BM:B1'\nLOC+76+UYMVD'"),
         [](const Mapped& m) {
             // A port code gets a blank after its first two characters, so ARBUE becomes AR BUE.
             // Before any bill it goes to the header and after a bill to the bill, with qualifiers
             // 9 and 76 both filling embarque.
             EXPECT_EQ(m.header.embarque, QStringLiteral("AR BUE"));
             EXPECT_EQ(m.bill(0).embarque, QStringLiteral("UY MVD"));
         }},
        {"a qualifier 8 destination replaces a 7", QStringLiteral("RFF+BM:B1'\nLOC+7+AAAAA'\nLOC+8+BBBBB'"),
         [](const Mapped& m) { EXPECT_EQ(m.bill(0).destino, QStringLiteral("BB BBB")); }},
        {"a qualifier 7 destination does not replace an 8", QStringLiteral("RFF+BM:B1'\nLOC+8+BBBBB'\nLOC+7+AAAAA'"),
         [](const Mapped& m) { EXPECT_EQ(m.bill(0).destino, QStringLiteral("BB BBB")); }},
        {"a destination before any bill goes to the header", QStringLiteral("LOC+60+ARBUE'"),
         [](const Mapped& m) { EXPECT_EQ(m.header.destino, QStringLiteral("AR BUE")); }},
        {"a discharge port goes to the bill", QStringLiteral("LOC+11+UYMVD'\nRFF+BM:B1'\nLOC+88+ARBUE'"),
         [](const Mapped& m) {
             EXPECT_EQ(m.header.descarga, QStringLiteral("UY MVD"));
             EXPECT_EQ(m.bill(0).descarga, QStringLiteral("AR BUE"));
         }},
        {"LOC 12 sets the header's destination even with a bill", QStringLiteral("RFF+BM:B1'\nLOC+170+ARBUE'"),
         [](const Mapped& m) {
             // Qualifier 170 writes the header's destination and leaves the open bill's destino
             // empty.
             EXPECT_EQ(m.header.destino, QStringLiteral("AR BUE"));
             EXPECT_TRUE(m.bill(0).destino.isEmpty());
         }},
    });
}

TEST(CuscarMapping, DischargePortsAreLookedUpWithTheirBlank)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("ref_puertos.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The two keys differ only by the blank. LOC 11 matches AR BUE and yields UY MVD, while LOC 9
    // matches ARBUE and yields BR SSZ, so each case shows which form of the code is looked up. The
    // value found also gets its blank inserted.
    file.write("AR BUE=UYMVD\nARBUE=BRSSZ\n");
    file.close();
    ReferenceTables tables;
    // The folder must be set before cargo_referencias so that the tables read ref_puertos.txt from
    // the temporary folder. QTemporaryDir removes that folder when the test ends.
    tables.setFolder(folder.path());
    tables.cargo_referencias();
    runCases({{"LOC 11 looks up the code with its blank", QStringLiteral("LOC+11+ARBUE'"),
               [](const Mapped& m) { EXPECT_EQ(m.header.descarga, QStringLiteral("UY MVD")); }},
              {"LOC 9 looks up the code as received", QStringLiteral("LOC+9+ARBUE'"),
               [](const Mapped& m) { EXPECT_EQ(m.header.embarque, QStringLiteral("BR SSZ")); }}},
             tables);
}

TEST(CuscarMapping, HeaderFromTransportAndDate)
{
    runCases({
        {"TDT with the name in component 3", QStringLiteral("TDT+20+V01+1+++++CALL:X:VESSEL'"),
         [](const Mapped& m) {
             // Element 1 gives tipo, and component 1 of element 8 gives matricula. The name comes
             // from component 3 of element 8 here, and from component 4 in the next case, where
             // element 8 has four components.
             EXPECT_EQ(m.header.tipo, QStringLiteral("20"));
             EXPECT_EQ(m.header.nombre, QStringLiteral("VESSEL"));
             EXPECT_EQ(m.header.matricula, QStringLiteral("CALL"));
         }},
        {"TDT with the name in component 4", QStringLiteral("TDT+20+V01+1+++++9306237:146:11:TEST VESSEL'"),
         [](const Mapped& m) {
             EXPECT_EQ(m.header.nombre, QStringLiteral("TEST VESSEL"));
             EXPECT_EQ(m.header.matricula, QStringLiteral("9306237"));
         }},
        {"an empty TDT keeps what an earlier one set", QStringLiteral("TDT+20+++++++C:X:V'\nTDT+'"),
         [](const Mapped& m) {
             // The bare TDT+ leaves tipo and nombre as the first TDT set them. The DTM cases show
             // that 137 stores component 2 exactly as given, and a 132 without one clears the
             // stored value.
             EXPECT_EQ(m.header.tipo, QStringLiteral("20"));
             EXPECT_EQ(m.header.nombre, QStringLiteral("V"));
         }},
        {"DTM 137 sets the date as text", QStringLiteral("DTM+137:202401021200:203'"),
         [](const Mapped& m) { EXPECT_EQ(m.header.fecha, QStringLiteral("202401021200")); }},
        {"DTM 132 without a date empties it", QStringLiteral("DTM+137:20240102'\nDTM+132'"),
         [](const Mapped& m) { EXPECT_TRUE(m.header.fecha.isEmpty()); }},
    });
}

TEST(CuscarMapping, EachMessageStartsWithoutCurrentBillLineOrContainer)
{
    const std::unique_ptr<Mapped> m = mapText(QStringLiteral("UNH+1+CUSCAR'\n"
                                                             "RFF+BM:B1'\nGID+1+10:CT'\nEQD+CN+MSCU1234567'\n"
                                                             "UNT+5+1'\nUNH+2+CUSCAR'\n"
                                                             "MEA+WT+G+KGM:500'\nLOC+9+ARBUE'\nPCI+1+LATE'\n"
                                                             "SGP+MSCU1234567+3'\nMEA+WT+G+KGM:700'\n"
                                                             "RFF+BM:B1'\nGID+1+2:BX'"));
    // UNH starts a message, so B1 in the second message is a second bill even though its number
    // matches the first.
    ASSERT_EQ(m->bills.count(), 2) << "the same number in a new message is a new bill";
    // The LOC 9 before the new RFF goes to the header, because the first message's bill is no
    // longer current.
    EXPECT_EQ(m->header.embarque, QStringLiteral("AR BUE"));
    EXPECT_TRUE(m->line(0, 0).marcas.isEmpty());
    EXPECT_EQ(m->line(0, 0).Contenedores.count(), 0);
    // The first MEA WT comes before the SGP and finds no current container. The SGP then selects
    // MSCU, so only the 700 lands on it.
    EXPECT_EQ(m->containers.get_item(0).peso, 700) << "only an SGP of the new message selects the container";
    EXPECT_EQ(m->line(1, 0).bultos, 2);
}

} // namespace
