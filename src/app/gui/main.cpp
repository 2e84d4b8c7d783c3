// Program entry: the settings-free start of the converter and its one window.
#include "app/conversion_controller.h"
#include "app/gui/main_window.h"
#include "app/gui/open_file_dialog.h"
#include "app/gui/qt_message_boxes.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);

    gui::QtMessageBoxes boxes;
    // Registered before the window exists, so any box raised from construction onward goes through
    // this Qt implementation.
    support::setMessageBoxes(&boxes);

    app::ConversionController controller;
    controller.setFolderOpener(
        [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    gui::QtOpenFileDialog fileDialog;

    gui::TForm1 window(controller, fileDialog);
    // The window becomes the boxes' owner.
    boxes.setOwner(&window);
    window.FormCreate();
    // finished follows done, so the application ends when the window does.
    QObject::connect(&window, &QDialog::finished, &application, &QApplication::quit);
    window.show();
    const int status = application.exec();
    // Unregistered before boxes is destroyed at the end of main.
    support::setMessageBoxes(nullptr);
    return status;
}
