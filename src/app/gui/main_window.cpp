/*
 * Builds the converter's fixed-size dialog in code, with absolute geometry, and connects its three
 * buttons to the controller. Each step copies every control into the controller's FormValues
 * (pullForm), runs one controller step, then writes the values back (pushForm), so the controller
 * decides what the window shows, including whether the header group box is visible. Every step
 * runs inside guarded, so a thrown error becomes an error box and the window stays open. Ending
 * the dialog goes through done, which runs FormClose before the dialog finishes.
 */
#include "app/gui/main_window.h"

#include "app/conversion_controller.h"
#include "app/gui/open_file_dialog.h"
#include "app/gui/upper_case_edit.h"
#include "support/message_boxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <exception>

namespace gui {

namespace {

// Sets the object name and absolute geometry and hands the widget back, so creating and placing a
// control fit in one assignment.
template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Only the position is given: adjustSize fits the label to its caption, which is read as UTF-8.
QLabel* label(QWidget* parent, const char* name, const char* caption, int left, int top)
{
    auto* widget = new QLabel(QString::fromUtf8(caption), parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->move(left, top);
    widget->adjustSize();
    return widget;
}

} // namespace

TForm1::TForm1(app::ConversionController& controller, OpenFileDialog& fileDialog, QWidget* parent)
    : QDialog(parent), m_controller(controller), m_fileDialog(fileDialog)
{
    setObjectName(QStringLiteral("Form1"));
    buildControls();
}

// The controller's dialogFilter and the filterNumber the dialog returns are exchanged alongside
// this list, so reordering its entries changes which filter they select.
QStringList TForm1::filters()
{
    return {QStringLiteral("Text Files (*.txt)"), QStringLiteral("Int Files (*.int)"), QStringLiteral("All Files (*)")};
}

void TForm1::buildControls()
{
    setWindowTitle(QStringLiteral("CUSCAR a TALVEN"));
    // An 8-point sans face at 11 pixels, the dialog font the geometry below was laid out for.
    QFont dialogFont(QStringLiteral("Liberation Sans"));
    dialogFont.setPixelSize(11);
    setFont(dialogFont);
    // The controls use absolute geometry, so the window cannot be resized.
    setFixedSize(530, 234);
    setSizeGripEnabled(false);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    Label1 = label(this, "Label1", "Archivo:", 8, 21);
    archivo = place(new QLineEdit(this), "archivo", 72, 18, 292, 21);
    SpeedButton1 = place(new QToolButton(this), "SpeedButton1", 370, 18, 23, 22);
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    BitBtn1 = place(new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Procesar"), this),
                    "BitBtn1", 409, 8, 113, 41);
    // No button may become the default; Enter is handled in keyPressEvent.
    BitBtn1->setAutoDefault(false);

    manif = place(new QGroupBox(QStringLiteral("Datos del Manifiesto"), this), "manif", 8, 55, 513, 170);
    // The header group starts hidden; pushForm shows it once the controller sets manifVisible.
    manif->setVisible(false);
    Label2 = label(manif, "Label2", "Tipo:", 16, 27);
    tipo = place(new QComboBox(manif), "tipo", 96, 24, 193, 21);
    tipo->addItems({QStringLiteral("IMPORTACION"), QStringLiteral("EXPORTACION")});
    // Index -1 leaves no type selected, matching FormValues::tipo's -1.
    tipo->setCurrentIndex(-1);
    Label8 = label(manif, "Label8", "Nro Ciep:", 312, 27);
    nro_ciep = place(new QLineEdit(manif), "nro_ciep", 376, 24, 121, 21);
    Label3 = label(manif, "Label3", "Nombre:", 16, 54);
    nombre = place(new QLineEdit(manif), "nombre", 96, 51, 401, 21);
    Label4 = label(manif, "Label4", "Pto.Carga:", 16, 81);
    embarque = place(new UpperCaseEdit(manif), "embarque", 96, 78, 70, 21);
    Label5 = label(manif, "Label5", "Pto. Descarga:", 183, 81);
    descarga = place(new UpperCaseEdit(manif), "descarga", 268, 78, 70, 21);
    Label6 = label(manif, "Label6", "Ultimo Pto:", 362, 81);
    ultimo = place(new UpperCaseEdit(manif), "ultimo", 427, 78, 70, 21);
    Label7 = label(manif, "Label7", "Dep. Destino:", 16, 108);
    dep_destino = place(new QLineEdit(manif), "dep_destino", 96, 105, 81, 21);
    BitBtn2 = place(new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Grabar Archivo"),
                                    manif),
                    "BitBtn2", 352, 120, 145, 41);
    BitBtn2->setAutoDefault(false);
    agrupar = place(new QCheckBox(QStringLiteral("Agrupar lineas"), manif), "agrupar", 96, 132, 97, 17);

    // SpeedButton1 takes no focus, so it stays out of this chain.
    setTabOrder(archivo, BitBtn1);
    setTabOrder(BitBtn1, tipo);
    setTabOrder(tipo, nro_ciep);
    setTabOrder(nro_ciep, nombre);
    setTabOrder(nombre, embarque);
    setTabOrder(embarque, descarga);
    setTabOrder(descarga, ultimo);
    setTabOrder(ultimo, dep_destino);
    setTabOrder(dep_destino, BitBtn2);
    setTabOrder(BitBtn2, agrupar);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    // Centres the window in the primary screen's available area; when there is no screen, the
    // position is left to the system.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

template <typename Step>
void TForm1::guarded(Step step)
{
    // Whatever a step throws is shown and the window goes on: nothing may cross the event loop.
    try {
        step();
    } catch (const std::exception& error) {
        mensaje_error(QString::fromUtf8(error.what()));
    } catch (...) {
        mensaje_error(QStringLiteral("Error inesperado"));
    }
}

// Called before every controller step, so the controller always works on what the controls hold at
// that moment.
void TForm1::pullForm()
{
    app::FormValues& form = m_controller.form();
    form.archivo = archivo->text();
    form.tipo = tipo->currentIndex();
    form.nro_ciep = nro_ciep->text();
    form.nombre = nombre->text();
    form.embarque = embarque->text();
    form.descarga = descarga->text();
    form.ultimo = ultimo->text();
    form.dep_destino = dep_destino->text();
    form.agrupar = agrupar->isChecked();
    // isHidden rather than isVisible: in FormCreate the window is not shown yet, so isVisible
    // would report false for a group the controller had made visible.
    form.manifVisible = !manif->isHidden();
}

void TForm1::pushForm()
{
    const app::FormValues& form = m_controller.form();
    archivo->setText(form.archivo);
    // For a tipo of -1, this clears the selection.
    tipo->setCurrentIndex(form.tipo);
    nro_ciep->setText(form.nro_ciep);
    nombre->setText(form.nombre);
    embarque->setUpperText(form.embarque);
    descarga->setUpperText(form.descarga);
    ultimo->setUpperText(form.ultimo);
    dep_destino->setText(form.dep_destino);
    agrupar->setChecked(form.agrupar);
    manif->setVisible(form.manifVisible);
}

// Runs once from main, before show. It pulls the controls' initial values so that start begins
// from them.
void TForm1::FormCreate()
{
    guarded([this] {
        pullForm();
        m_controller.start();
        pushForm();
    });
}

void TForm1::SpeedButton1Click()
{
    guarded([this] {
        const auto choice =
            m_fileDialog.choose(this, m_controller.dialogFolder(), filters(), m_controller.dialogFilter());
        // A cancelled dialog leaves the form and the controller untouched.
        if (!choice)
            return;
        // Pulled only after the modal dialog closes, so the values are read as they are at that
        // point.
        pullForm();
        m_controller.chooseInput(choice->path, choice->filterNumber);
        pushForm();
    });
}

void TForm1::Button1Click()
{
    guarded([this] {
        pullForm();
        m_controller.process();
        pushForm();
    });
}

// No control here is connected to this step; it runs showHeader through the same pull and push
// cycle as the others.
void TForm1::muestro_datos_manif()
{
    guarded([this] {
        pullForm();
        m_controller.showHeader();
        pushForm();
    });
}

void TForm1::BitBtn2Click()
{
    guarded([this] {
        pullForm();
        m_controller.write();
        pushForm();
    });
}

// No pushForm, because the window is closing.
void TForm1::FormClose()
{
    guarded([this] {
        pullForm();
        m_controller.close();
    });
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // A dialog closes on Escape and presses its default button on Enter. Here Escape would throw
    // away the processed manifest and the typed header, and a default button would save on a stray
    // Enter in an edit: there is none, and Enter presses only a button that has the focus.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier. Masking it makes keypad Enter count as plain Enter,
    // while Shift+Enter still falls through to QDialog.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
        // Only an enabled push button reacts. With the focus in an edit, the check box or nothing,
        // Enter is swallowed by the return below.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
            event->accept();
            button->click();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

// Closing through the title bar, accept or reject all end here, so FormClose runs before QDialog
// emits finished and main quits.
void TForm1::done(int result)
{
    FormClose();
    QDialog::done(result);
}

} // namespace gui
