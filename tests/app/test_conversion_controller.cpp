/*
 * Drives ConversionController through the steps the window uses. start reads the stored dialog
 * folder, the grouping choice and the reference tables; chooseInput and the form pick the
 * interchange; process reads it, maps it into bills, containers and a header, and fills the header
 * box; close stores the choices back. Each test works in the fixture's temporary folder, with an
 * import folder named in TALVEN.INI, and a RecordingBoxes member collects the message boxes so a
 * test can require the exact text a user would see. Most tests first convert a small model, then
 * require a refused process to leave that model, the folder and the form as they were.
 */
#include "app/conversion_controller.h"

#include "edifact/dictionary.h"
#include "edifact/segment.h"
#include "support/ini_values.h"
#include "support/program_settings.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <utility>

namespace {

using namespace app;
using testing_support::fixturePath;

// The texts of a list as the window would show them.
QStringList texts(const TextList& list)
{
    // Decodes each entry with toString in index order, so comparing with a QStringList checks both
    // the values and their order; an empty list gives an empty QStringList.
    QStringList decoded;
    for (int i = 0; i < list.size(); ++i)
        decoded.append(list.at(i).toString());
    return decoded;
}

// Each test gets a new import folder inside the temporary folder, named in TALVEN.INI before any
// controller is built, because process reads the folder from there on every call, not once at
// start.
class ControllerTest : public testing_support::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // QDir::mkdir returns false when the folder already exists, so the ASSERT also stops a
        // test whose temporary folder is not empty.
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("import")));
        setImportFolder(path(QStringLiteral("import")));
    }

    static void setImportFolder(const QString& folder)
    {
        // Writes key IMPORTAR of section VAN in TALVEN.INI, the value process takes as its import
        // folder; an empty QString is written as it is, and process then refuses with the
        // folder-not-defined box.
        grabo_ini(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR"), folder);
    }

    std::unique_ptr<ConversionController> makeController()
    {
        auto controller = std::make_unique<ConversionController>();
        // EXPECT rather than ASSERT: gtest's fatal assertions only compile in functions returning
        // void, and this one returns the controller, so a failed start is recorded and the test
        // goes on.
        EXPECT_TRUE(controller->start());
        return controller;
    }

    void copyFixture(const QString& name) const
    {
        // Copies into the temporary folder, where start loads the reference tables; the streamed
        // name tells which copy failed.
        ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("app/") + name), path(name))) << name.toStdString();
    }

    // The model of "RFF+BM:B1'" is still the controller's, and the header is not shown: what a
    // refused "Procesar" after it must leave.
    static void expectTheOneBillModel(ConversionController& controller)
    {
        // ASSERT first, so get_item(0) is never reached on an empty list. One segment is the
        // single RFF of that text, and manifVisible stays false because the callers clear it
        // before the refused call, which shows that process did not show the header again.
        ASSERT_EQ(controller.conocimientos().count(), 1);
        EXPECT_EQ(controller.conocimientos().get_item(0).numero, QStringLiteral("B1"));
        EXPECT_EQ(controller.segmentos().count(), 1);
        EXPECT_FALSE(controller.form().manifVisible);
    }

    // Processes text as the input file; the form's path is left pointing at it.
    bool processText(ConversionController& controller, const QByteArray& text) const
    {
        // Always the same file name, so each call replaces the text of the call before; a test
        // that wants the form to keep pointing at the file while its bytes change can write it and
        // call process directly.
        writeFile(QStringLiteral("in.edi"), text);
        controller.form().archivo = path(QStringLiteral("in.edi"));
        return controller.process();
    }

    testing_support::RecordingBoxes m_boxes;
};

TEST_F(ControllerTest, ProcessesTheSampleInterchangeIntoTheExpectedModel)
{
    // The three reference tables are copied before makeController, because start is what loads
    // them.
    for (const char* name : {"ref_bultos.txt", "ref_cont.txt", "ref_puertos.txt"})
        copyFixture(QString::fromUtf8(name));
    const auto controller = makeController();
    // The second argument is the dialog's filter index, which the controller keeps for the next
    // dialog; the path becomes the form's input file.
    controller->chooseInput(fixturePath(QStringLiteral("app/manifest.edi")), 3);

    ASSERT_TRUE(controller->process());
    EXPECT_TRUE(m_boxes.errors.isEmpty()) << m_boxes.errors.join(u'\n').toStdString();
    // directorio is the import folder taken by a successful process; the stopped-conversion test
    // shows that a refused process leaves it as it was.
    EXPECT_EQ(controller->directorio(), path(QStringLiteral("import")));
    // The count is taken per segment, not per text line: a line carrying several segments adds
    // each of them.
    EXPECT_EQ(controller->segmentos().count(), 64) << "every line, and each segment of a shared line";

    const Tmanifiesto& header = *controller->manifiesto();
    EXPECT_EQ(header.tipo, QStringLiteral("20"));
    EXPECT_EQ(header.nombre, QStringLiteral("MAR DEL PLATA"));
    EXPECT_EQ(header.matricula, QStringLiteral("9306237"));
    // Ports come out as two letters, a space and three letters; the header test shows that
    // lower-case input is upper-cased as well.
    EXPECT_EQ(header.embarque, QStringLiteral("AR BUE"));
    EXPECT_EQ(header.destino, QStringLiteral("UY MVD"));
    EXPECT_EQ(header.fecha, QStringLiteral("20240102"));
    EXPECT_TRUE(header.descarga.isEmpty());

    const TContenedores& containers = controller->contenedores();
    ASSERT_EQ(containers.count(), 3);
    EXPECT_EQ(containers.get_item(0).numero, QStringLiteral("MSCU-123456-7"));
    EXPECT_EQ(containers.get_item(0).tipo, QStringLiteral("4510"));
    // Exact EXPECT_EQ on doubles: 12500.5, 8000.25, 5000.5 and 12.5 are sums of powers of two and
    // have an exact binary form, so no tolerance is needed.
    EXPECT_EQ(containers.get_item(0).peso, 12500.5);
    EXPECT_EQ(containers.get_item(0).tara, 3800);
    EXPECT_EQ(texts(containers.get_item(0).precintos), QStringList({QStringLiteral("SL1"), QStringLiteral("SL2")}));
    EXPECT_EQ(containers.get_item(1).cargado, QStringLiteral("4"));
    EXPECT_EQ(containers.get_item(1).peso, 8000.25);
    EXPECT_EQ(containers.get_item(2).numero, QStringLiteral("HLXU-111222-3"));
    EXPECT_EQ(containers.get_item(2).peso, 3000) << "the second message weighs its container, not a line";
    EXPECT_EQ(texts(containers.get_item(2).precintos), QStringList{QStringLiteral("SL4")});

    const TConocimientos& bills = controller->conocimientos();
    ASSERT_EQ(bills.count(), 3);
    const TConocimiento& first = bills.get_item(0);
    EXPECT_EQ(first.numero, QStringLiteral("BL001"));
    EXPECT_EQ(first.embarque, QStringLiteral("BR SSZ"));
    EXPECT_EQ(first.destino, QStringLiteral("ES BCN"));
    EXPECT_EQ(first.descarga, QStringLiteral("AR BUE"));
    EXPECT_EQ(first.FormaPago, QStringLiteral("PP"));
    // The expected name holds a non-ASCII letter written as UTF-8 in this source, so it is decoded
    // with fromUtf8 before the comparison.
    EXPECT_EQ(first.consignatario, QString::fromUtf8("IMPORTADORA ÑANDU SRL"));
    EXPECT_EQ(first.Tipo_doc_Consig, 86);
    EXPECT_EQ(first.embarcador, QStringLiteral("EXPORTADORA SUR SA"));
    EXPECT_EQ(first.Nro_doc_Shipper, QStringLiteral("30-11111111-1"));
    EXPECT_EQ(first.notify, QStringLiteral("AGENTE, NOTIFY"));
    EXPECT_EQ(first.Tipo_doc_Notify, 96);
    // ASSERT on the line count guards the get_item calls below; the second line has no package
    // count, and its bultos reads 0 rather than failing the conversion.
    ASSERT_EQ(first.Lineas.count(), 3);
    const TLinea& line1 = first.Lineas.get_item(0);
    EXPECT_EQ(line1.bultos, 10);
    EXPECT_EQ(line1.tipo_bulto, QStringLiteral("CTN"));
    EXPECT_EQ(line1.descripcion, QStringLiteral("ELECTRONIC PARTS/CABLES"));
    EXPECT_EQ(line1.marcas, QStringLiteral("MARKS 1"));
    EXPECT_EQ(line1.Ncm, QStringLiteral("8471.30;8517;12"));
    EXPECT_EQ(line1.peso, 5000.5);
    EXPECT_EQ(line1.Volumen, 12.5);
    EXPECT_EQ(line1.imo, QStringLiteral("3"));
    ASSERT_EQ(line1.Asociaciones.count(), 2);
    ASSERT_EQ(line1.Contenedores.count(), 2);
    EXPECT_EQ(line1.Contenedores.get_item(1).contenedor, QStringLiteral("TCLU-765432-1"));
    EXPECT_EQ(line1.Contenedores.get_item(1).bultos, 10);
    EXPECT_EQ(first.Lineas.get_item(1).bultos, 0);
    EXPECT_EQ(first.Lineas.get_item(2).peso, 250);

    const TConocimiento& second = bills.get_item(1);
    EXPECT_EQ(second.numero, QStringLiteral("BL002"));
    EXPECT_EQ(second.FormaPago, QStringLiteral("CC"));
    EXPECT_EQ(second.Nro_doc_Consig, QStringLiteral("4444"));
    EXPECT_EQ(second.destino, QStringLiteral("CL VAP"));
    EXPECT_EQ(second.descarga, QStringLiteral("CL SAN"));
    EXPECT_TRUE(second.embarque.isEmpty());

    const TConocimiento& third = bills.get_item(2);
    ASSERT_EQ(third.Lineas.count(), 2);
    // Package counts are doubles, so a fractional count of 7.5 is kept as it was read.
    EXPECT_EQ(third.Lineas.get_item(1).bultos, 7.5);
    EXPECT_EQ(third.Lineas.get_item(1).Contenedores.get_item(0).contenedor, QStringLiteral("HLXU-111222-3"));

    const FormValues& form = controller->form();
    // process shows the header box on success; the refused cases below clear this flag by hand to
    // see whether a call sets it.
    EXPECT_TRUE(form.manifVisible);
    EXPECT_EQ(form.tipo, -1) << "a type other than 12 or 13 leaves the selection";
    EXPECT_EQ(form.nombre, QStringLiteral("MAR DEL PLATA"));
    EXPECT_EQ(form.embarque, QStringLiteral("AR BUE"));
    // The form's descarga shows the header's destino, not the header's descarga, which is empty in
    // this sample.
    EXPECT_EQ(form.descarga, QStringLiteral("UY MVD"));
}

TEST_F(ControllerTest, AStoppedConversionLeavesEverythingAsItWas)
{
    const auto controller = makeController();
    // A first conversion gives the model every case must keep: one bill B1 and the vessel name OLD
    // from the TDT segment, whose type 13 also sets form.tipo to 0, checked after each refused
    // call.
    ASSERT_TRUE(processText(*controller, "RFF+BM:B1'\nTDT+13+++++++C:X:OLD'\n"));
    const QString goodInput = controller->form().archivo;
    controller->form().nro_ciep = QStringLiteral("KEEP");
    const QString goodFolder = path(QStringLiteral("import"));
    m_boxes.errors.clear();

    // The first case has both faults at once and expects only the folder box, so the import folder
    // is checked before the input file. The others name a folder that does not exist; process does
    // not look at it here, so the file check is what refuses them, whether the path is missing, a
    // folder or empty.
    struct Case {
        const char* name;
        QString importFolder;
        QString input;
        QString message;
    };
    const Case cases[] = {
        {"no import folder, though the file is missing too", QString(), path(QStringLiteral("missing.edi")),
         QStringLiteral("No se ha definido Directorio de Importacion")},
        {"a missing input file", path(QStringLiteral("other")), path(QStringLiteral("missing.edi")),
         QStringLiteral("Archivo EDI no existe")},
        {"a folder given as input file", path(QStringLiteral("other")), path(QStringLiteral("import")),
         QStringLiteral("Archivo EDI no existe")},
        {"an empty input path", path(QStringLiteral("other")), QString(), QStringLiteral("Archivo EDI no existe")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.errors.clear();
        setImportFolder(c.importFolder);
        controller->form().archivo = c.input;
        // Cleared before each call, so a true value after it would mean the refused process showed
        // the header again.
        controller->form().manifVisible = false;
        EXPECT_FALSE(controller->process());
        EXPECT_EQ(m_boxes.errors, QStringList{c.message});
        // Although TALVEN.INI now names another folder, or none, directorio still gives the folder
        // of the last successful conversion.
        EXPECT_EQ(controller->directorio(), goodFolder);
        ASSERT_EQ(controller->conocimientos().count(), 1);
        EXPECT_EQ(controller->manifiesto()->nombre, QStringLiteral("OLD"));
        EXPECT_FALSE(controller->form().manifVisible);
        EXPECT_EQ(controller->form().tipo, 0);
        // A refused process does not touch fields the user typed into the form.
        EXPECT_EQ(controller->form().nro_ciep, QStringLiteral("KEEP"));
    }
}

TEST_F(ControllerTest, BuildsTheCuscarMessageFirstAndStopsWhenItCannot)
{
    const auto controller = makeController();
    ASSERT_TRUE(processText(*controller, "RFF+BM:B1'\nTDT+13+++++++C:X:OLD'\n"));
    // The folder of the successful conversion, restored once the dictionary works again.
    const QString goodFolder = controller->directorio();
    m_boxes.errors.clear();

    {
        // A dictionary that does not load ends "Procesar" before anything else is looked at, even
        // the missing import folder, and leaves the model, folder and form as they were.
        edifact::DictionaryTextOverride broken(QStringLiteral("<Segments>\r\n<UNB>\r\n</Segments>\r\n"));
        // The import folder is emptied and a new input written on purpose: if either were checked
        // before the dictionary, the box would name them instead of the XML error.
        setImportFolder(QString());
        controller->form().manifVisible = false;
        writeFile(QStringLiteral("in.edi"), "RFF+BM:B2'\nRFF+BM:B3'\n");
        EXPECT_FALSE(controller->process());
        // Exactly one box: the failing dictionary is not followed by a second box for the empty
        // import folder.
        ASSERT_EQ(m_boxes.errors.size(), 1);
        EXPECT_TRUE(m_boxes.errors[0].startsWith(QString::fromUtf8("El texto XML no es válido")))
            << m_boxes.errors[0].toStdString();
        EXPECT_EQ(controller->directorio(), goodFolder);
        ASSERT_EQ(controller->conocimientos().count(), 1);
        EXPECT_EQ(controller->manifiesto()->nombre, QStringLiteral("OLD"));
        EXPECT_FALSE(controller->form().manifVisible);
    }
    // The override ends with its scope; resetSegmentsDef is called so that the next process loads
    // the dictionary again, as the checks below require.
    edifact::resetSegmentsDef();

    // With the built-in dictionary back, the same input converts, and the dictionary is loaded.
    setImportFolder(goodFolder);
    m_boxes.errors.clear();
    // The form still points at in.edi, now holding RFF segments for B2 and B3, so this conversion
    // gives two bills.
    EXPECT_TRUE(controller->process());
    EXPECT_TRUE(m_boxes.errors.isEmpty());
    EXPECT_EQ(controller->conocimientos().count(), 2);
    ASSERT_NE(edifact::Segments_Def(), nullptr);
    // Segments_Def returns a pointer; the ASSERT keeps the Count call from dereferencing a null.
    EXPECT_EQ(edifact::Segments_Def()->Count(), 14);
}

TEST_F(ControllerTest, AnUnreadableFileIsReportedAndKeepsThePreviousModel)
{
    const auto controller = makeController();
    ASSERT_TRUE(processText(*controller, "RFF+BM:B1'\n"));
    controller->form().manifVisible = false;
    m_boxes.errors.clear();

    // Reading the memory file of a process at offset 0 fails, even for root.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path(QStringLiteral("bad.edi"))));
    // A non-empty folder name, though it does not exist, gets past the folder check, so the
    // failing read of the file is what the box reports.
    setImportFolder(path(QStringLiteral("other")));
    controller->form().archivo = path(QStringLiteral("bad.edi"));
    EXPECT_FALSE(controller->process());
    ASSERT_EQ(m_boxes.errors.size(), 1);
    // Only the path in the box is required, not the system's wording of the read error.
    EXPECT_TRUE(m_boxes.errors.first().contains(path(QStringLiteral("bad.edi"))))
        << m_boxes.errors.first().toStdString();
    EXPECT_EQ(controller->conocimientos().count(), 1);
    EXPECT_EQ(controller->conocimientos().get_item(0).numero, QStringLiteral("B1"));
    EXPECT_EQ(controller->segmentos().count(), 1);
    // directorio keeps the folder of the first conversion, not the other one now in TALVEN.INI.
    EXPECT_EQ(controller->directorio(), path(QStringLiteral("import")));
    EXPECT_FALSE(controller->form().manifVisible);
}

TEST_F(ControllerTest, AGoodsItemNumberTheRulesStopAtEndsProcesarWithThePreviousModel)
{
    const auto controller = makeController();
    // A one-bill model, B1, that every refused case must leave as the controller's.
    ASSERT_TRUE(processText(*controller, "RFF+BM:B1'\n"));
    controller->form().manifVisible = false;

    // The budget is the whole file's: 99,999 empty lines plus one per segment. The file is mapped as
    // it is read, and the first number the rules stop at is named all the same.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"RFF+BM:A1'\nGID+99999'\nFTX+AAA+++ONE'\nRFF+BM:A2'\nGID+99999'\nFTX+AAA+++TWO'\n",
         "El numero de item 99999 del conocimiento \"A2\" deja demasiadas lineas vacias"},
        // Past it by a few lines only, short of what the file's bytes could account for.
        {"RFF+BM:A1'\nGID+99999'\nRFF+BM:A2'\nGID+30'\nFTX+AAA+++TWO'\n",
         "El numero de item 30 del conocimiento \"A2\" deja demasiadas lineas vacias"},
        {"RFF+BM:A1'\nGID+1'\nFTX+AAA+++ONE'\nGID+100000'\nFTX+AAA+++TWO'\n",
         "El numero de item 100000 del conocimiento \"A1\" es mayor que 99999"},
        {"RFF+BM:A2'\nGID+99999999999999999999+1'\n",
         "El numero de item 99999999999999999999 del conocimiento \"A2\" es mayor que 99999"},
        // A file with a byte-order mark: the box shows its characters.
        {"\xEF\xBB\xBFRFF+BM:\xD0\x96'\nGID+100000\xD0\xA8'\n",
         "El numero de item 100000\xD0\xA8 del conocimiento \"\xD0\x96\" es mayor que 99999"},
        // The empty lines before it pass the budget, which only the whole count of segments tells.
        {"RFF+BM:A1'\nGID+99999'\nRFF+BM:A2'\nGID+30'\nGID+100000'\n",
         "El numero de item 30 del conocimiento \"A2\" deja demasiadas lineas vacias"},
    };
    // In the first case A1's item 99999 leaves little of the budget, and A2's second 99999 passes
    // it, so A2 is named. The fourth quotes the twenty-digit number as it was read, not a value
    // converted from it. In the last, item 30 is named although item 100000 follows, because the
    // rules stop at the first number that breaks them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m_boxes.errors.clear();
        EXPECT_FALSE(processText(*controller, c.text));
        EXPECT_EQ(m_boxes.errors, QStringList{QString::fromUtf8(c.error)});
        // Checks the model after every case, so a refusal that replaced it in one case cannot be
        // hidden by a later one.
        expectTheOneBillModel(*controller);
    }
}

TEST_F(ControllerTest, AFileOverwrittenWhileItIsReadEndsProcesarWithThePreviousModel)
{
    const auto controller = makeController();
    ASSERT_TRUE(processText(*controller, "RFF+BM:B1'\n"));
    controller->form().manifVisible = false;
    m_boxes.errors.clear();

    // Another interchange takes its place once its first megabyte is read: what was read would be
    // the first bills of one and the rest of the other.
    const QString file = path(QStringLiteral("in.edi"));
    // Each repeat is 23 bytes, so 100,000 of them make 2,300,000 bytes, well past the first
    // megabyte: pieces are still to be read when the hook rewrites the file.
    writeFile(QStringLiteral("in.edi"), QByteArray("RFF+BM:A1'\nGID+1+5:CT'\n").repeated(100000));
    bool changed = false;
    // The hook is called after each piece is read; std::exchange returns the old flag and sets it,
    // so only the first call rewrites the file, with a bill Z9 and 23,000 bytes.
    app::setPieceReadHookForTests([&](qsizetype) {
        if (!std::exchange(changed, true))
            writeFile(QStringLiteral("in.edi"), QByteArray("RFF+BM:Z9'\nGID+1+7:CT'\n").repeated(1000));
    });
    controller->form().archivo = file;
    EXPECT_FALSE(controller->process());
    // The hook belongs to the whole process, so it is cleared right after the call and no later
    // test reads with it.
    app::setPieceReadHookForTests({});
    // The whole conversion is refused rather than mapping a mix of bills from the two files.
    EXPECT_EQ(m_boxes.errors, QStringList{QStringLiteral("El archivo \"%1\" cambio mientras se leia").arg(file)});
    expectTheOneBillModel(*controller);
}

TEST_F(ControllerTest, AManifestWithoutCargoGivesAnEmptyModelAndShowsTheHeader)
{
    const auto controller = makeController();
    // TDT type 12 sets tipo to 1, and EQD gives a container, so the next model's zero containers
    // show that the model was replaced.
    ASSERT_TRUE(processText(*controller, "RFF+BM:B1'\nEQD+CN+X'\nTDT+12+++++++C:X:V'\nLOC+9+ARBUE'\n"));
    EXPECT_EQ(controller->form().tipo, 1);
    controller->form().manifVisible = false;

    // A complete envelope around a message that holds no cargo: it counts as a manifest, so the
    // model is replaced with empty lists.
    ASSERT_TRUE(processText(*controller, "UNB+UNOC:3+A+B+261212:1405+1'\nUNH+1+CUSCAR:D:95B:UN'\nBGM+85+M1+9'\n"
                                         "UNT+3+1'\nUNZ+1+1'\n"));
    EXPECT_TRUE(m_boxes.errors.isEmpty());
    // All five segments are kept, though none of them maps to a bill or a container.
    EXPECT_EQ(controller->segmentos().count(), 5);
    EXPECT_EQ(controller->conocimientos().count(), 0);
    EXPECT_EQ(controller->contenedores().count(), 0);
    EXPECT_TRUE(controller->form().manifVisible);
    // The BGM and envelope give no TDT type, so the form keeps the 1 set by the first conversion.
    EXPECT_EQ(controller->form().tipo, 1) << "an empty type leaves the selection";
    EXPECT_TRUE(controller->form().nombre.isEmpty());
    EXPECT_TRUE(controller->form().embarque.isEmpty());
    EXPECT_TRUE(controller->form().descarga.isEmpty());
}

TEST_F(ControllerTest, AFileWithoutAManifestSegmentIsRefusedAndKeepsThePreviousModel)
{
    const auto controller = makeController();
    // The model each refused case must leave: bill B1, vessel OLD, two segments.
    ASSERT_TRUE(processText(*controller, "RFF+BM:B1'\nTDT+13+++++++C:X:OLD'\n"));
    controller->form().manifVisible = false;

    struct Case {
        const char* name;
        QByteArray text;
    };
    // Every case holds no tag the rules read. Lower-case tags are not recognised, so segment tags
    // are matched with their case, and an envelope without UNH is refused as well.
    const Case cases[] = {
        {"an empty file", QByteArray()},
        {"blanks and line ends", "  \t \r\n   \n\n\r"},
        {"a PNG picture",
         QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33)},
        {"a letter", "Dear sir,\nplease find the manifest attached.\n"},
        {"an interchange without a message", "UNA:+.? '\nUNB+UNOC:3+A+B+261212:1405+1'\nUNZ+0+1'\n"},
        {"tags in lower case", "unh+1+CUSCAR:D:95B:UN'\nrff+bm:B2'\ngid+1+5:CT'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.errors.clear();
        EXPECT_FALSE(processText(*controller, c.text));
        EXPECT_EQ(m_boxes.errors,
                  QStringList{QStringLiteral("El archivo \"%1\" no contiene un manifiesto CUSCAR")
                                  .arg(path(QStringLiteral("in.edi")))});
        EXPECT_FALSE(controller->form().manifVisible);
        // Two: the RFF and TDT segments of the kept model.
        EXPECT_EQ(controller->segmentos().count(), 2);
        ASSERT_EQ(controller->conocimientos().count(), 1);
        EXPECT_EQ(controller->conocimientos().get_item(0).numero, QStringLiteral("B1"));
        EXPECT_EQ(controller->manifiesto()->nombre, QStringLiteral("OLD"));
        EXPECT_EQ(controller->directorio(), path(QStringLiteral("import")));
    }

    // One segment that a rule reads, or the message's beginning, is enough: whatever else the file
    // holds, it converts.
    for (const char* tag : {"UNH", "BGM", "TDT", "DTM", "LOC", "RFF", "CNI", "CPI", "NAD", "EQD", "MEA", "SEL",
                            "GID", "FTX", "PCI", "CST", "DGS", "SGP"}) {
        SCOPED_TRACE(tag);
        m_boxes.errors.clear();
        // Cleared before each call, so a true value after it shows that this call took the file
        // and showed the header.
        controller->form().manifVisible = false;
        EXPECT_TRUE(processText(*controller, "Dear sir,\n" + QByteArray(tag) + "+X'\n"));
        EXPECT_TRUE(m_boxes.errors.isEmpty());
        EXPECT_TRUE(controller->form().manifVisible);
    }
}

TEST_F(ControllerTest, ShowsTheHeaderWithTypeSelectionAndUpperCasePorts)
{
    const auto controller = makeController();
    struct Case {
        const char* name;
        QByteArray text;
        int tipoBefore;
        HeaderValues expected;
    };
    // tipoBefore is chosen so each case shows a change: type 13 moves 1 to 0 and type 12 moves 0
    // to 1. For type 20, headerValues gives -1 and the form keeps its 1. The last case turns arbue
    // into AR BUE and uymvd into UY MVD.
    const Case cases[] = {
        {"type 13 selects import", "TDT+13'\n", 1, {0, {}, {}, {}}},
        {"type 12 selects export", "TDT+12'\n", 0, {1, {}, {}, {}}},
        {"another type keeps the selection", "TDT+20'\n", 1, {-1, {}, {}, {}}},
        {"ports are shown in upper case",
         "TDT+13+++++++C:X:Vessel'\nLOC+9+arbue'\nLOC+60+uymvd'\n",
         -1,
         {0, QStringLiteral("Vessel"), QStringLiteral("AR BUE"), QStringLiteral("UY MVD")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->form().tipo = c.tipoBefore;
        ASSERT_TRUE(processText(*controller, c.text));
        // headerValues gives the values to show; the form is checked apart, because a -1 there
        // does not reach it.
        const HeaderValues shown = controller->headerValues();
        EXPECT_EQ(shown.tipo, c.expected.tipo);
        EXPECT_EQ(shown.nombre, c.expected.nombre);
        EXPECT_EQ(shown.embarque, c.expected.embarque);
        EXPECT_EQ(shown.descarga, c.expected.descarga);
        // A negative tipo leaves the form's selection as it was before the call; otherwise the
        // form takes the shown value.
        EXPECT_EQ(controller->form().tipo, c.expected.tipo < 0 ? c.tipoBefore : c.expected.tipo);
        EXPECT_EQ(controller->form().embarque, c.expected.embarque);
    }
}

TEST_F(ControllerTest, StartAndCloseKeepTheDialogFolderAndGroupingBetweenRuns)
{
    struct Case {
        const char* name;
        std::int32_t storedAgrupar;
        bool ticked;
    };
    const Case cases[] = {{"1 ticks the box", 1, true}, {"2 does not", 2, false}, {"0 does not", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the controller is built, as an earlier run would have left them.
        grabo_registro(QStringLiteral("DIRECTORIO"), QStringLiteral("/data/in/"));
        grabo_registro_entero(QStringLiteral("AGRUPAR"), c.storedAgrupar);
        ConversionController controller;
        ASSERT_TRUE(controller.start());
        EXPECT_EQ(controller.dialogFolder(), QStringLiteral("/data/in/"));
        // Only a stored 1 ticks the box; 2 and 0 both give false, and close then stores 0 for
        // them.
        EXPECT_EQ(controller.form().agrupar, c.ticked);
        // The reference tables are read from the current folder.
        EXPECT_EQ(controller.referencias().folder(), QDir::currentPath());

        // close stores this path's folder with its trailing slash, replacing /data/in/.
        controller.chooseInput(QStringLiteral("/data/other/x.edi"), 2);
        controller.close();
        EXPECT_EQ(leo_registro(QStringLiteral("DIRECTORIO")), QStringLiteral("/data/other/"));
        std::int32_t agrupar = -1;
        leo_registro_entero(QStringLiteral("AGRUPAR"), agrupar);
        EXPECT_EQ(agrupar, c.ticked ? 1 : 0);
    }
    // A controller that was never started, with a bare file name as input: close still writes
    // DIRECTORIO, as an empty value.
    ConversionController controller;
    controller.form().archivo = QStringLiteral("x.edi");
    controller.close();
    EXPECT_EQ(leo_registro(QStringLiteral("DIRECTORIO")), QString()) << "a path without a folder stores an empty one";
}

TEST_F(ControllerTest, AFailingStepOfStartDoesNotSkipTheOthers)
{
    grabo_registro(QStringLiteral("DIRECTORIO"), QStringLiteral("/data/in/"));
    grabo_registro_entero(QStringLiteral("AGRUPAR"), 1);
    // Reading the memory file of a process at offset 0 fails, even for root.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path(QStringLiteral("ref_bultos.txt"))));

    ConversionController controller;
    // start reports the failing table and returns false, but the steps after it still run: the
    // registry values are read below.
    EXPECT_FALSE(controller.start());
    ASSERT_EQ(m_boxes.errors.size(), 1);
    EXPECT_TRUE(m_boxes.errors[0].contains(QStringLiteral("ref_bultos.txt"))) << m_boxes.errors[0].toStdString();
    EXPECT_EQ(controller.dialogFolder(), QStringLiteral("/data/in/"));
    EXPECT_TRUE(controller.form().agrupar) << "the stored choice is still read";

    controller.close();
    std::int32_t agrupar = -1;
    leo_registro_entero(QStringLiteral("AGRUPAR"), agrupar);
    // Because start read the stored 1, close writes 1 back rather than a default.
    EXPECT_EQ(agrupar, 1) << "so closing keeps it";
}

TEST_F(ControllerTest, OpensTheFolderItSavedIntoByItsFullPath)
{
    const auto controller = makeController();
    QStringList opened;
    controller->setFolderOpener([&opened](const QString& folder) { opened.append(folder); });
    // The import folder under the current folder, with no ./ and no trailing slash.
    const QString absolute = QDir::current().absoluteFilePath(QStringLiteral("import"));
    // A relative name, a relative name with ./ and a trailing slash, and the absolute path must
    // all reach the opener as that one absolute path.
    for (const QString& configured : {QStringLiteral("import"), QStringLiteral("./import/"), absolute}) {
        SCOPED_TRACE(configured.toStdString());
        opened.clear();
        setImportFolder(configured);
        ASSERT_TRUE(processText(*controller, "RFF+BM:B1'\n"));
        // write leaves the output in the import folder and hands the opener that folder.
        ASSERT_TRUE(controller->write()) << m_boxes.errors.join(u'\n').toStdString();
        EXPECT_TRUE(QFile::exists(absolute + QStringLiteral("/BL.txt")));
        EXPECT_EQ(opened, QStringList{absolute});
    }
}

TEST_F(ControllerTest, ABrokenSettingsFileIsOneBoxAtStartAndOneAtClose)
{
    // A settings store that cannot be parsed, in the folder where the tests keep the registry.
    QDir().mkpath(path(QStringLiteral(".registry")));
    writeFile(QStringLiteral(".registry/HKCU.reg"), "not a registry file\n");
    ConversionController controller;

    EXPECT_FALSE(controller.start());
    ASSERT_EQ(m_boxes.errors.size(), 1) << m_boxes.errors.join(u'\n').toStdString();
    EXPECT_TRUE(m_boxes.errors[0].contains(QStringLiteral("HKCU.reg"))) << m_boxes.errors[0].toStdString();
    // A failed read of the registry leaves the defaults: no dialog folder and grouping off.
    EXPECT_TRUE(controller.dialogFolder().isEmpty());
    EXPECT_FALSE(controller.form().agrupar);

    m_boxes.errors.clear();
    controller.close();
    EXPECT_EQ(m_boxes.errors.size(), 1) << m_boxes.errors.join(u'\n').toStdString();
    // close reports one box and leaves the broken file as it was, rather than writing over it.
    EXPECT_EQ(readFile(QStringLiteral(".registry/HKCU.reg")), QByteArray("not a registry file\n"));
}

TEST_F(ControllerTest, KeepsTheDialogFilterBetweenChoices)
{
    ConversionController controller;
    ASSERT_TRUE(controller.start());
    // Before any choice the filter index is 0; chooseInput then stores the one it is given.
    EXPECT_EQ(controller.dialogFilter(), 0);
    controller.chooseInput(path(QStringLiteral("in.edi")), 2);
    EXPECT_EQ(controller.form().archivo, path(QStringLiteral("in.edi")));
    EXPECT_EQ(controller.dialogFilter(), 2);
}

} // namespace
