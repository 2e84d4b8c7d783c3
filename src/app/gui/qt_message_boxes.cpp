#include "app/gui/qt_message_boxes.h"

#include <QDialog>
#include <QFrame>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace gui {

namespace {

// A box has a title and a close button, nothing to minimise or maximise.
constexpr Qt::WindowFlags kBoxFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                                      Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// A window does not take its owner's font by itself (its place over the owner it does).
void takeFont(QWidget& box, const QWidget* owner)
{
    if (owner)
        box.setFont(owner->font());
}

} // namespace

void QtMessageBoxes::showError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), message, QMessageBox::Ok, m_owner, kBoxFlags);
    takeFont(box, m_owner);
    box.exec();
}

void QtMessageBoxes::showSystemError(const QStringList& lines)
{
    // Built anew for each error and gone when closed; the user closes it through its frame.
    QDialog window(m_owner);
    takeFont(window, m_owner);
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
