#include "app/gui/qt_message_boxes.h"

#include <QDialog>
#include <QFrame>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace gui {

void QtMessageBoxes::showError(const QString& message)
{
    QMessageBox::critical(nullptr, QStringLiteral("Error"), message, QMessageBox::Ok);
}

void QtMessageBoxes::showSystemError(const QStringList& lines)
{
    // Built anew for each error and gone when closed; the user closes it through its frame.
    QDialog window;
    window.setWindowTitle(QStringLiteral("Error de sistema"));
    window.resize(612, 335);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* memo = new QPlainTextEdit(&window);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setPlainText(lines.join(u'\n'));
    auto* panel = new QFrame(&window);
    panel->setFrameShape(QFrame::Panel);
    panel->setFixedHeight(41);
    layout->addWidget(memo);
    layout->addWidget(panel);
    window.exec();
}

} // namespace gui
