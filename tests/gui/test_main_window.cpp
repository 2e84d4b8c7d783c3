/*
 * Drives gui::TForm1, the conversion window, through its widgets as a user would. A FakeFileDialog
 * stands in for the open dialog, and RecordingBoxes collects the errors shown. Each test works in
 * a temporary folder holding the bundled example manifest, its reference files, an importar
 * subfolder and a TALVEN.INI whose [VAN] IMPORTAR points at that subfolder. openWindow builds the
 * window over the fixture's controller and dialog, calls FormCreate and shows it. The tests cover
 * captions and geometry, tab order, a full conversion, settings kept across runs, error recovery,
 * Escape and Enter, and message box ownership.
 */
#include "app/gui/main_window.h"

#include "app/conversion_controller.h"
#include "app/gui/open_file_dialog.h"
#include "app/gui/qt_message_boxes.h"
#include "app/gui/upper_case_edit.h"
#include "common/test_support.h"
#include "support/ini_values.h"
#include "support/program_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using testing_support::RecordingBoxes;

// Answers the open dialog as a user would, and remembers how it was opened.
class FakeFileDialog : public gui::OpenFileDialog {
public:
    // Keeps every argument so tests can check the folder and filter the dialog opened with. It
    // returns answer, which stays empty, as a cancel would, unless a test sets it.
    std::optional<gui::OpenFileChoice> choose(QWidget*, const QString& initialFolder, const QStringList& filters,
                                              int selectedFilter) override
    {
        ++calls;
        lastFolder = initialFolder;
        lastFilters = filters;
        lastFilter = selectedFilter;
        return answer;
    }

    std::optional<gui::OpenFileChoice> answer;
    int calls = 0;
    QString lastFolder;
    QStringList lastFilters;
    // -99 lets a test tell a dialog that was never opened from one opened with filter 0.
    int lastFilter = -99;
};

// The widget that Tab moves to from widget: the next in the focus chain that takes Tab focus.
QWidget* nextTabStop(QWidget* widget)
{
    // Qt's focus chain is circular, so the walk ends back at the widget when nothing else takes
    // Tab. TabFocus is tested as a bit, so StrongFocus widgets count as well.
    QWidget* next = widget->nextInFocusChain();
    while (next != widget && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    return next;
}

// The files the conversion must write into the importar folder.
const QStringList kSixFiles = {QStringLiteral("Manifest.txt"), QStringLiteral("BL.txt"),
                               QStringLiteral("BLLine.txt"),   QStringLiteral("BLLinEqp.txt"),
                               QStringLiteral("eqpt.txt"),     QStringLiteral("Aso.txt")};

class MainWindowTest : public testing_support::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The bundled example, copied into this test's working folder, with its own import folder.
        for (const QString& name : {QStringLiteral("manifiesto_ejemplo.txt"), QStringLiteral("ref_bultos.txt"),
                                    QStringLiteral("ref_cont.txt"), QStringLiteral("ref_puertos.txt")}) {
            // QFile::copy fails if the target already exists, so each test needs its own fresh
            // folder; ASSERT stops the test before it runs without its input.
            ASSERT_TRUE(QFile::copy(QStringLiteral(CUSCAR_EXAMPLES_DIR "/") + name, path(name)));
        }
        QDir(m_dir.path()).mkpath(QStringLiteral("importar"));
        // The ini lines end in CRLF, and the import path is encoded with the file system's name
        // encoding.
        writeFile(QStringLiteral("TALVEN.INI"),
                  QByteArray("[VAN]\r\nIMPORTAR=") + QFile::encodeName(path(QStringLiteral("importar"))) + "\r\n");
    }

    template <typename T>
    T* child(gui::TForm1& window, const char* name)
    {
        // A missing child is recorded as a failure but still returns null; the caption and
        // geometry loops ASSERT on the result before using it.
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // A window as the program makes it: created, shown.
    std::unique_ptr<gui::TForm1> openWindow()
    {
        // The window lives in the test body and is destroyed before the fixture's controller and
        // dialog it was built over.
        auto window = std::make_unique<gui::TForm1>(m_controller, m_dialog);
        window->FormCreate();
        window->show();
        return window;
    }

    RecordingBoxes m_boxes;
    FakeFileDialog m_dialog;
    app::ConversionController m_controller;
};

TEST_F(MainWindowTest, ShowsEveryControlWithItsCaptionAndGeometry)
{
    auto window = openWindow();
    // The window has a fixed 530 by 234 size; equal minimum and maximum sizes mean it cannot be
    // resized.
    EXPECT_EQ(window->size(), QSize(530, 234));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()); // not resizable

    struct Caption {
        const char* name;
        const char* text;
    };
    for (const Caption& c : {Caption{"Label1", "Archivo:"}, Caption{"Label2", "Tipo:"}, Caption{"Label8", "Nro Ciep:"},
                             Caption{"Label3", "Nombre:"}, Caption{"Label4", "Pto.Carga:"},
                             Caption{"Label5", "Pto. Descarga:"}, Caption{"Label6", "Ultimo Pto:"},
                             Caption{"Label7", "Dep. Destino:"}}) {
        SCOPED_TRACE(c.name);
        QLabel* label = child<QLabel>(*window, c.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text));
        // The caption fits its room: it ends before the control to its right starts.
        EXPECT_GE(label->width(), label->sizeHint().width());
    }
    EXPECT_EQ(child<QToolButton>(*window, "SpeedButton1")->text(), QStringLiteral("..."));
    EXPECT_EQ(child<QPushButton>(*window, "BitBtn1")->text(), QStringLiteral("Procesar"));
    EXPECT_EQ(child<QPushButton>(*window, "BitBtn2")->text(), QStringLiteral("Grabar Archivo"));
    EXPECT_FALSE(child<QPushButton>(*window, "BitBtn1")->icon().isNull());
    EXPECT_FALSE(child<QPushButton>(*window, "BitBtn2")->icon().isNull());
    EXPECT_EQ(child<QCheckBox>(*window, "agrupar")->text(), QStringLiteral("Agrupar lineas"));
    EXPECT_EQ(child<QGroupBox>(*window, "manif")->title(), QStringLiteral("Datos del Manifiesto"));

    struct Place {
        const char* name;
        QRect geometry;
    };
    // Geometry is relative to each widget's parent; the header fields' rectangles fit inside
    // manif's 513 by 170 area.
    for (const Place& p : {Place{"archivo", {72, 18, 292, 21}}, Place{"SpeedButton1", {370, 18, 23, 22}},
                           Place{"BitBtn1", {409, 8, 113, 41}}, Place{"manif", {8, 55, 513, 170}},
                           Place{"tipo", {96, 24, 193, 21}}, Place{"nro_ciep", {376, 24, 121, 21}},
                           Place{"nombre", {96, 51, 401, 21}}, Place{"embarque", {96, 78, 70, 21}},
                           Place{"descarga", {268, 78, 70, 21}}, Place{"ultimo", {427, 78, 70, 21}},
                           Place{"dep_destino", {96, 105, 81, 21}}, Place{"BitBtn2", {352, 120, 145, 41}},
                           Place{"agrupar", {96, 132, 97, 17}}}) {
        SCOPED_TRACE(p.name);
        QWidget* widget = child<QWidget>(*window, p.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), p.geometry);
    }

    QComboBox* tipo = child<QComboBox>(*window, "tipo");
    ASSERT_EQ(tipo->count(), 2);
    EXPECT_EQ(tipo->itemText(0), QStringLiteral("IMPORTACION"));
    EXPECT_EQ(tipo->itemText(1), QStringLiteral("EXPORTACION"));
    EXPECT_FALSE(tipo->isEditable());
    // The filter order matters: a saved filter index of 2 means "All Files".
    EXPECT_EQ(gui::TForm1::filters(),
              QStringList({QStringLiteral("Text Files (*.txt)"), QStringLiteral("Int Files (*.int)"),
                           QStringLiteral("All Files (*)")}));
}

TEST_F(MainWindowTest, StartsWithTheHeaderHiddenAndFollowsTheTabOrder)
{
    auto window = openWindow();
    EXPECT_TRUE(child<QGroupBox>(*window, "manif")->isHidden());
    // The type combo starts with no entry chosen.
    EXPECT_EQ(child<QComboBox>(*window, "tipo")->currentIndex(), -1);
    EXPECT_TRUE(child<QLineEdit>(*window, "archivo")->text().isEmpty());
    EXPECT_FALSE(child<QCheckBox>(*window, "agrupar")->isChecked());
    EXPECT_EQ(child<QToolButton>(*window, "SpeedButton1")->focusPolicy(), Qt::NoFocus);

    child<QGroupBox>(*window, "manif")->setVisible(true);
    // SpeedButton1 is not in the list because its policy is NoFocus, so Tab skips it.
    const char* order[] = {"archivo", "BitBtn1",  "tipo",        "nro_ciep", "nombre", "embarque",
                           "descarga", "ultimo", "dep_destino", "BitBtn2",  "agrupar"};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(nextTabStop(child<QWidget>(*window, order[i]))->objectName(), QString::fromLatin1(order[i + 1]));
    }
    EXPECT_TRUE(m_boxes.errors.isEmpty());
}

TEST_F(MainWindowTest, ConvertsTheExampleThroughClicksAndTyping)
{
    QString opened;
    // Captures the folder the controller opens after saving, instead of opening it.
    m_controller.setFolderOpener([&opened](const QString& folder) { opened = folder; });
    auto window = openWindow();

    QTest::keyClicks(child<QLineEdit>(*window, "archivo"), path(QStringLiteral("manifiesto_ejemplo.txt")));
    QTest::mouseClick(child<QPushButton>(*window, "BitBtn1"), Qt::LeftButton);
    ASSERT_TRUE(m_boxes.errors.isEmpty()) << m_boxes.errors.join(u'\n').toStdString();
    ASSERT_FALSE(child<QGroupBox>(*window, "manif")->isHidden());
    EXPECT_EQ(child<QLineEdit>(*window, "nombre")->text(), QStringLiteral("MSC ALESSIA"));
    EXPECT_EQ(child<QLineEdit>(*window, "embarque")->text(), QStringLiteral("BR SSZ"));
    EXPECT_EQ(child<QComboBox>(*window, "tipo")->currentIndex(), -1); // the example's type is "20"

    // Picks IMPORTACION, since the example left the type unset.
    child<QComboBox>(*window, "tipo")->setCurrentIndex(0);
    QTest::keyClicks(child<QLineEdit>(*window, "nro_ciep"), QStringLiteral("26001MANI000118K"));
    QTest::keyClicks(child<QLineEdit>(*window, "ultimo"), QStringLiteral("uy mvd"));
    // The ultimo field upper-cases what is typed.
    EXPECT_EQ(child<QLineEdit>(*window, "ultimo")->text(), QStringLiteral("UY MVD"));
    QTest::keyClicks(child<QLineEdit>(*window, "dep_destino"), QStringLiteral("4012"));
    QTest::mouseClick(child<QPushButton>(*window, "BitBtn2"), Qt::LeftButton);

    ASSERT_TRUE(m_boxes.errors.isEmpty()) << m_boxes.errors.join(u'\n').toStdString();
    // After a successful save the header box hides again.
    EXPECT_TRUE(child<QGroupBox>(*window, "manif")->isHidden());
    for (const QString& name : kSixFiles) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(QFile::exists(path(QStringLiteral("importar/")) + name));
    }
    const QByteArray manifest = readFile(QStringLiteral("importar/Manifest.txt"));
    EXPECT_TRUE(manifest.startsWith("\"26001M\",\"")) << manifest.toStdString(); // the CIEP cut to six
    EXPECT_TRUE(manifest.contains("UY MVD")) << manifest.toStdString();
    EXPECT_TRUE(manifest.endsWith("\r\n"));
    // The opened folder is the import folder, where the six files were written.
    EXPECT_TRUE(opened.startsWith(path(QStringLiteral("importar")))) << opened.toStdString();
}

TEST_F(MainWindowTest, KeepsTheSettingsBetweenRuns)
{
    {
        auto window = openWindow();
        // Chosen with the third filter, index 2.
        m_dialog.answer = gui::OpenFileChoice{path(QStringLiteral("sub/in.int")), 2};
        QTest::mouseClick(child<QToolButton>(*window, "SpeedButton1"), Qt::LeftButton);
        // With nothing stored yet, the dialog opens with no folder and the first filter.
        EXPECT_EQ(m_dialog.lastFolder, QString());
        EXPECT_EQ(m_dialog.lastFilter, 0);
        EXPECT_EQ(child<QLineEdit>(*window, "archivo")->text(), path(QStringLiteral("sub/in.int")));
        // The filter index is written to the ini as soon as a file is picked; the folder is only
        // written when the window closes.
        EXPECT_EQ(leo_ini(QString(), QStringLiteral("ABRIR"), QStringLiteral("FILTRO")), QStringLiteral("2"));
        child<QCheckBox>(*window, "agrupar")->setChecked(true);
        window->close();
    }
    // DIRECTORIO keeps the chosen file's folder with a trailing slash.
    EXPECT_EQ(leo_registro(QStringLiteral("DIRECTORIO")), path(QStringLiteral("sub/")));
    // -1 shows whether the read changed the value at all.
    std::int32_t agrupar = -1;
    leo_registro_entero(QStringLiteral("AGRUPAR"), agrupar);
    EXPECT_EQ(agrupar, 1);

    // The next start opens the dialog where the last file was, with the filter last used.
    app::ConversionController next;
    FakeFileDialog dialog;
    gui::TForm1 window(next, dialog);
    window.FormCreate();
    EXPECT_TRUE(child<QCheckBox>(window, "agrupar")->isChecked());
    // The new dialog's answer is empty, so it acts as a cancel and the file edit stays empty.
    QTest::mouseClick(child<QToolButton>(window, "SpeedButton1"), Qt::LeftButton); // cancelled
    EXPECT_EQ(dialog.lastFolder, path(QStringLiteral("sub/")));
    EXPECT_EQ(dialog.lastFilter, 2);
    EXPECT_TRUE(child<QLineEdit>(window, "archivo")->text().isEmpty());
}

TEST_F(MainWindowTest, ShowsErrorsAndStaysUsable)
{
    // Without the ini there is no import folder, so Procesar must fail with a message.
    QFile::remove(path(QStringLiteral("TALVEN.INI")));
    auto window = openWindow();
    QTest::keyClicks(child<QLineEdit>(*window, "archivo"), path(QStringLiteral("manifiesto_ejemplo.txt")));
    QTest::mouseClick(child<QPushButton>(*window, "BitBtn1"), Qt::LeftButton);
    EXPECT_EQ(m_boxes.errors, QStringList{QStringLiteral("No se ha definido Directorio de Importacion")});
    EXPECT_TRUE(child<QGroupBox>(*window, "manif")->isHidden());

    // Once configured, the same window converts.
    grabo_ini(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR"),
              path(QStringLiteral("importar")));
    QTest::mouseClick(child<QPushButton>(*window, "BitBtn1"), Qt::LeftButton);
    // Still one error: the second click, made after the ini was written, shows no new message.
    EXPECT_EQ(m_boxes.errors.size(), 1);
    EXPECT_FALSE(child<QGroupBox>(*window, "manif")->isHidden());
}

TEST_F(MainWindowTest, EscapeKeepsTheWindowAndEverythingTyped)
{
    auto window = openWindow();
    int finished = 0;
    // TForm1 emits QDialog::finished; a QDialog normally closes on Escape, and this count shows
    // that it does not.
    QObject::connect(window.get(), &QDialog::finished, [&finished] { ++finished; });
    QTest::keyClicks(child<QLineEdit>(*window, "archivo"), path(QStringLiteral("manifiesto_ejemplo.txt")));
    QTest::mouseClick(child<QPushButton>(*window, "BitBtn1"), Qt::LeftButton);
    ASSERT_FALSE(child<QGroupBox>(*window, "manif")->isHidden());
    QTest::keyClicks(child<QLineEdit>(*window, "nro_ciep"), QStringLiteral("26001MANI000118K"));

    for (const char* name : {"archivo", "BitBtn1", "tipo", "nro_ciep", "ultimo", "BitBtn2", "agrupar"}) {
        SCOPED_TRACE(name);
        QWidget* widget = child<QWidget>(*window, name);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Escape);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(finished, 0);
        EXPECT_FALSE(child<QGroupBox>(*window, "manif")->isHidden());
        EXPECT_EQ(child<QLineEdit>(*window, "nro_ciep")->text(), QStringLiteral("26001MANI000118K"));
    }
    // DIRECTORIO is written by FormClose, so it is still empty while Escape has closed nothing.
    EXPECT_TRUE(leo_registro(QStringLiteral("DIRECTORIO")).isEmpty()) << "closing was not run";
    EXPECT_TRUE(QDir(path(QStringLiteral("importar"))).isEmpty());

    // The frame's close still closes, through FormClose.
    window->close();
    EXPECT_EQ(finished, 1);
    // The file was in the test folder, so its folder plus a slash is stored.
    EXPECT_EQ(leo_registro(QStringLiteral("DIRECTORIO")), m_dir.path() + u'/');
}

TEST_F(MainWindowTest, EnterPressesTheFocusedButtonAndNothingElse)
{
    struct Case {
        const char* name;
        const char* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool processed;
    };
    const Case cases[] = {
        {"Enter on Procesar", "BitBtn1", Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter on Procesar", "BitBtn1", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Enter in the file edit", "archivo", Qt::Key_Return, Qt::NoModifier, false},
        {"keypad Enter in the file edit", "archivo", Qt::Key_Enter, Qt::KeypadModifier, false},
        {"Ctrl+Enter on Procesar", "BitBtn1", Qt::Key_Return, Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case, so a header shown by an earlier case cannot count for this one.
        auto window = openWindow();
        child<QLineEdit>(*window, "archivo")->setText(path(QStringLiteral("manifiesto_ejemplo.txt")));
        QWidget* focus = child<QWidget>(*window, c.focus);
        focus->setFocus();
        QTest::keyClick(focus, c.key, c.modifiers);
        // Processing is seen through the header box becoming visible.
        EXPECT_EQ(!child<QGroupBox>(*window, "manif")->isHidden(), c.processed);
    }
    EXPECT_TRUE(m_boxes.errors.isEmpty()) << m_boxes.errors.join(u'\n').toStdString();

    // In the header box: Enter in an edit saves nothing, Enter on "Grabar Archivo" saves.
    auto window = openWindow();
    child<QLineEdit>(*window, "archivo")->setText(path(QStringLiteral("manifiesto_ejemplo.txt")));
    QTest::mouseClick(child<QPushButton>(*window, "BitBtn1"), Qt::LeftButton);
    ASSERT_FALSE(child<QGroupBox>(*window, "manif")->isHidden());
    // Enter in each header field must neither save nor hide the box; the import folder stays
    // empty.
    for (const char* name : {"nro_ciep", "nombre", "ultimo", "dep_destino", "tipo", "agrupar"}) {
        SCOPED_TRACE(name);
        QWidget* widget = child<QWidget>(*window, name);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Return);
        EXPECT_FALSE(child<QGroupBox>(*window, "manif")->isHidden());
        EXPECT_TRUE(QDir(path(QStringLiteral("importar"))).isEmpty());
    }
    QPushButton* save = child<QPushButton>(*window, "BitBtn2");
    save->setFocus();
    // Keypad Enter on the focused save button saves, just as Return would.
    QTest::keyClick(save, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(child<QGroupBox>(*window, "manif")->isHidden());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("importar/Manifest.txt"))));
    EXPECT_TRUE(m_boxes.errors.isEmpty()) << m_boxes.errors.join(u'\n').toStdString();
}

TEST_F(MainWindowTest, BoxesBelongToTheWindow)
{
    auto window = openWindow();
    window->move(200, 200); // away from the screen's centre, where a box without owner would go
    gui::QtMessageBoxes boxes;
    boxes.setOwner(window.get());

    struct Seen {
        QString title;
        QWidget* parent = nullptr;
        QString font;
        Qt::WindowFlags flags;
        QPoint centre;
    };
    // The zero timer is queued before the box opens and fires inside the box's own modal loop,
    // where activeModalWidget is that box.
    const auto look = [](Seen& seen) {
        // Runs inside the box's own event loop: look at it, then close it as the user would.
        QTimer::singleShot(0, [&seen] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            seen = {box->windowTitle(), box->parentWidget(), box->font().toString(), box->windowFlags(),
                    box->frameGeometry().center()};
            box->close();
        });
    };
    Seen error;
    look(error);
    boxes.showError(QStringLiteral("Archivo EDI no existe"));
    Seen system;
    look(system);
    boxes.showSystemError({QStringLiteral("Formulario: Form1")});

    for (const Seen& seen : {error, system}) {
        SCOPED_TRACE(seen.title.toStdString());
        EXPECT_EQ(seen.parent, window.get());
        EXPECT_EQ(seen.font, window->font().toString());
        // The box's centre is allowed within 2 pixels of the window's centre to leave room for
        // rounding.
        EXPECT_LE((seen.centre - window->frameGeometry().center()).manhattanLength(), 2);
    }
    EXPECT_EQ(error.title, QStringLiteral("Error"));
    // The error box offers close but no minimize or maximize.
    EXPECT_FALSE(error.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(error.flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(system.title, QStringLiteral("Error de sistema"));
}

TEST(UpperCaseEdit, UpperCasesTypedAndSetTextWithoutChangingItsLength)
{
    gui::UpperCaseEdit edit;
    QTest::keyClicks(&edit, QStringLiteral("ar bu"));
    // insert goes around key events, so this checks input that did not come through keyClicks.
    edit.insert(QString::fromUtf8("éß")); // typed text beyond the test keyboard's ASCII keys
    EXPECT_EQ(edit.text(), QString::fromUtf8("AR BUÉß"));
    edit.setUpperText(QString::fromUtf8("uy mvdß"));
    // ß stays unchanged because its upper-case form has two letters, which would change the
    // length.
    EXPECT_EQ(edit.text(), QString::fromUtf8("UY MVDß"));
}

} // namespace
