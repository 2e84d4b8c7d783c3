/*
 * Checks the flat-file writer: numberText and numeroCiep on their own, and renderFlatFiles, which
 * turns the form values, header, containers and bills into OutputLines of comma-separated records.
 * RenderTest builds each model by hand and renders it with an empty folder. Every TEST_F gets a
 * fresh fixture, and each render call fills a new OutputLines, so cases in a loop only need to
 * reset what they change.
 */
#include "app/flat_file_writer.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace app;

TEST(FlatFileWriter, WritesNumbersWithThreeDecimalsRoundingHalvesAway)
{
    struct Case {
        const char* name;
        double value;
        const char* text;
    };
    // Three decimals, with halves rounded away from zero: 0.0625 gives 0.063 and -0.0625 gives
    // -0.063. A value that rounds to zero loses its sign, and infinity and NaN both give 0.000.
    const Case cases[] = {
        {"zero", 0, "0.000"},
        {"one", 1, "1.000"},
        {"a half", 12.5, "12.500"},
        {"more decimals are rounded", 987.6543, "987.654"},
        {"an exact half goes up", 0.0625, "0.063"},
        {"a negative exact half goes down", -0.0625, "-0.063"},
        {"a small value rounds to zero", 0.0004, "0.000"},
        {"a small negative value has no sign", -0.0004, "0.000"},
        {"minus zero has no sign", -0.0, "0.000"},
        {"a negative integer", -3, "-3.000"},
        {"thirteen integer digits", 1234567890123.0, "1234567890123.000"},
        {"a carry through every digit", 999.9995, "1000.000"},
        {"the 18 digits decide before the decimals", 1.0005, "1.000"},
        {"a sum of weight and tare", 240.5 + 38.25, "278.750"},
        {"a large value is written whole", 1e20, "100000000000000000000.000"},
        {"an infinity is no number", std::numeric_limits<double>::infinity(), "0.000"},
        {"a NaN is no number", std::numeric_limits<double>::quiet_NaN(), "0.000"},
        {"a weight with three decimals", 15214.983, "15214.983"},
        {"a negative value rounding up in magnitude", -2597.4567, "-2597.457"},
        {"a fourth decimal below a half", 0.1234, "0.123"},
        {"a value just under a thousandth's half", 2.0004999, "2.000"},
        {"just past a billion", 1000000000.0625, "1000000000.063"},
        {"a decimal that is not exact in binary", 0.1 + 0.2, "0.300"},
    };
    // 1.0005 is stored slightly below the half in binary and stays at 1.000. 999.9995 is stored
    // slightly above it and carries through every digit to 1000.000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numberText(c.value), QString::fromUtf8(c.text));
    }
}

TEST(FlatFileWriter, CutsTheCiepNumber)
{
    // numeroCiep keeps at most the first six characters. Only an empty string becomes six zeros;
    // three blanks come back unchanged.
    EXPECT_EQ(numeroCiep(QStringLiteral("XY12345")), QStringLiteral("XY1234"));
    EXPECT_EQ(numeroCiep(QStringLiteral("12")), QStringLiteral("12"));
    EXPECT_EQ(numeroCiep(QString()), QStringLiteral("000000"));
    EXPECT_EQ(numeroCiep(QStringLiteral("   ")), QStringLiteral("   "));
}

// A model and form built by hand, rendered without touching any folder.
class RenderTest : public ::testing::Test {
protected:
    // Builds a WriterInput from the fixture's members on each call, so a test can change a member
    // and render again. renderFlatFiles writes back into m_header, as HeaderTakesTheFormValues
    // checks.
    OutputLines render()
    {
        OutputLines lines;
        renderFlatFiles(WriterInput{m_form, m_folder, m_header, m_containers, m_bills}, lines);
        return lines;
    }

    FormValues m_form;
    // Left empty in every test.
    QString m_folder;
    Tmanifiesto m_header;
    TContenedores m_containers;
    TConocimientos m_bills;
};

TEST_F(RenderTest, ContainerRecords)
{
    struct Case {
        const char* name;
        QString cargado;
        QStringList seals;
        const char* expected;
    };
    const Case cases[] = {
        {"loaded 4",
         QStringLiteral("4"),
         {QStringLiteral("SL1"), QStringLiteral("SL2")},
         R"("000000","C","T","4","HH","KGM","278.750","SL1;SL2","","")"},
        {"any other load state is 5, no seals",
         QStringLiteral("04"),
         {},
         R"("000000","C","T","5","HH","KGM","278.750","","","")"},
        {"an empty load state is 5, an empty first seal",
         QString(),
         {QString(), QStringLiteral("SL2")},
         R"("000000","C","T","5","HH","KGM","278.750","SL2","","")"},
        {"an empty last seal leaves its separator",
         QStringLiteral("5"),
         {QStringLiteral("SL1"), QString()},
         R"("000000","C","T","5","HH","KGM","278.750","SL1;","","")"},
        {"blanks around the seals are trimmed",
         QStringLiteral("5"),
         {QStringLiteral(" SL1 ")},
         R"("000000","C","T","5","HH","KGM","278.750","SL1","","")"},
    };
    // Only load state 4 is written as 4; anything else, 04 or empty included, is written as 5.
    // Seals are trimmed and joined with semicolons: an empty first seal drops out, while an empty
    // last seal leaves its separator. Weight 240.5 plus tare 38.25 gives 278.750, and the empty
    // form number gives 000000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's list is reused across cases, so it is cleared and one container is added
        // each round.
        m_containers.clear();
        TContenedor& container = m_containers.add();
        container.numero = QStringLiteral("C");
        container.tipo = QStringLiteral("T");
        container.cargado = c.cargado;
        container.unid_peso = QStringLiteral("KGM");
        container.peso = 240.5;
        container.tara = 38.25;
        container.precintos.clear();
        for (const QString& seal : c.seals)
            container.precintos.append(Text(seal));
        EXPECT_EQ(render().lcontenedores.toStringList(), QStringList{QString::fromUtf8(c.expected)});
    }
}

TEST_F(RenderTest, HeaderTakesTheFormValues)
{
    m_header.tipo = QStringLiteral("20");
    m_header.matricula = QStringLiteral("M1");
    m_header.fecha = QStringLiteral("20240102");
    m_header.nombre = QStringLiteral("FROM INPUT");
    m_form.nombre = QStringLiteral("THE \"NICK\" SHIP");
    m_form.embarque = QStringLiteral("AR BUE");
    m_form.descarga = QStringLiteral("UY MVD");
    m_form.ultimo = QStringLiteral("BR SSZ");
    m_form.nro_ciep = QStringLiteral("XY12345");
    struct Case {
        const char* name;
        int tipo;
        const char* expected;
    };
    // Form tipo -1 keeps the header's 20, 0 writes 13 and 1 writes 12. The name comes from the
    // form with its inner quotes left as they are, and nro_ciep is cut to XY1234.
    const Case cases[] = {
        {"nothing selected keeps the input's type", -1,
         R"("XY1234","20","THE "NICK" SHIP","M1","","AR BUE","UY MVD","BR SSZ","0","20240102")"},
        {"import", 0, R"("XY1234","13","THE "NICK" SHIP","M1","","AR BUE","UY MVD","BR SSZ","0","20240102")"},
        {"export", 1, R"("XY1234","12","THE "NICK" SHIP","M1","","AR BUE","UY MVD","BR SSZ","0","20240102")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_form.tipo = c.tipo;
        EXPECT_EQ(render().lManifiesto.toStringList(), QStringList{QString::fromUtf8(c.expected)});
    }
    // Rendering wrote back into m_header: destino took the form's descarga, and nombre took the
    // form's name.
    EXPECT_EQ(m_header.destino, QStringLiteral("UY MVD"));
    EXPECT_EQ(m_header.nombre, m_form.nombre);
}

TEST_F(RenderTest, BillLineShareAndDocumentRecords)
{
    m_form.dep_destino = QStringLiteral("DEP");
    m_form.nro_ciep = QStringLiteral("123456");
    TConocimiento& bill = m_bills.add();
    bill.numero = QStringLiteral("B1");
    bill.FormaPago = QStringLiteral("pp");
    bill.Tipo_doc_Consig = -5;
    bill.Nro_doc_Consig = QStringLiteral("NC");
    bill.embarcador = QStringLiteral("S, A");
    TLinea& first = bill.Lineas.doy_linea(1);
    first.bultos = 10;
    first.tipo_bulto = QStringLiteral("CT");
    first.Contenedores.add().contenedor = QStringLiteral("ABCU-123456-7");
    first.Contenedores.get_item(0).bultos = 4;
    TLinea& third = bill.Lineas.doy_linea(3);
    third.Asociaciones.add().numeroDua = QStringLiteral("D1");
    third.Asociaciones.add().numeroDua = QStringLiteral("D2");

    OutputLines lines = render();
    // The lowercase pp is written as CC. Tipo_doc_Consig, -5, is the only field written without
    // quotes, and the bill number appears twice.
    EXPECT_EQ(lines.lconocimientos.toStringList(),
              QStringList{QStringLiteral(
                  R"("123456","B1","1","S, A","","","","","","CC","","","B1","",-5,"NC","",0,"",0,"","","")")});
    EXPECT_EQ(
        lines.llineas.toStringList(),
        QStringList(
            {QStringLiteral(R"("123456","B1","1","10.000","CT","","0.000","","","","","","","","DEP","","0.000")"),
             QStringLiteral(R"("123456","B1","2","0.000","","","0.000","","","","","","","","DEP","","0.000")"),
             QStringLiteral(R"("123456","B1","3","0.000","","","0.000","","","","","","","","DEP","","0.000")")}));
    // Shares and documents are keyed by the form number, the bill number and their own line
    // number, 1 or 3.
    EXPECT_EQ(lines.llineasCont.toStringList(),
              QStringList{QStringLiteral(R"("123456","B1","1","ABCU-123456-7","4.000")")});
    EXPECT_EQ(lines.lasociaciones.toStringList(),
              QStringList({QStringLiteral(R"("123456","B1","3","D1")"), QStringLiteral(R"("123456","B1","3","D2")")}));

    EXPECT_EQ(render().llineas.size(), 3) << "every render starts from empty lists";

    m_form.agrupar = true;
    lines = render();
    EXPECT_EQ(lines.llineas.toStringList(),
              QStringList{QStringLiteral(
                  R"("123456","B1","1","10.000","PKG","","0.000","","","","","","","","DEP","","0.000")")});
    EXPECT_TRUE(lines.lasociaciones.isEmpty()) << "grouping drops the documents";
}

TEST_F(RenderTest, PaymentIsPrepaidOnlyForPP)
{
    const QString values[] = {QStringLiteral("PP"), QStringLiteral("pp"), QStringLiteral("CC"), QString()};
    for (const QString& value : values)
        m_bills.add().FormaPago = value;
    // Field 9 of each bill record is the payment. Only an exact uppercase PP stays PP; lowercase
    // pp, CC and empty all become CC.
    const QStringList records = render().lconocimientos.toStringList();
    ASSERT_EQ(records.size(), 4);
    const char* expected[] = {"\"PP\"", "\"CC\"", "\"CC\"", "\"CC\""};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(records[i].split(u',').at(9), QString::fromUtf8(expected[i])) << i;
}

} // namespace
