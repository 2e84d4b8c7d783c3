#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace app {
class ConversionController;
}

namespace gui {

class OpenFileDialog;
class UpperCaseEdit;

// The converter's one window. It only shows and collects values: each handler copies the controls
// into the controller, calls one of its steps and shows the outcome. No handler lets an exception
// reach the event loop.
class TForm1 : public QDialog {
    Q_OBJECT
public:
    // The window over controller, asking fileDialog for the input file; both outlive the window.
    TForm1(app::ConversionController& controller, OpenFileDialog& fileDialog, QWidget* parent = nullptr);

    // Window creation: the controller's start, then its values shown.
    void FormCreate();
    // "...": the open-file dialog.
    void SpeedButton1Click();
    // "Procesar".
    void Button1Click();
    // "Grabar Archivo".
    void BitBtn2Click();
    // The window closes: the settings kept between runs are stored.
    void FormClose();
    // Shows the header of the last conversion in the group box.
    void muestro_datos_manif();

    // The open dialog's filter list, in its order.
    static QStringList filters();

    // Every way of closing the dialog ends here: FormClose, then closed.
    void done(int result) override;

protected:
    // Escape does nothing (closing is the frame's); Enter presses the focused button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void pullForm();
    void pushForm();
    template <typename Step>
    void guarded(Step step);

    app::ConversionController& m_controller;
    OpenFileDialog& m_fileDialog;

    QLabel* Label1 = nullptr;
    QLineEdit* archivo = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QGroupBox* manif = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* tipo = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* nro_ciep = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* nombre = nullptr;
    QLabel* Label4 = nullptr;
    UpperCaseEdit* embarque = nullptr;
    QLabel* Label5 = nullptr;
    UpperCaseEdit* descarga = nullptr;
    QLabel* Label6 = nullptr;
    UpperCaseEdit* ultimo = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* dep_destino = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QCheckBox* agrupar = nullptr;
};

} // namespace gui
