#pragma once

#include "support/message_boxes.h"

#include <QPointer>
#include <QWidget>

namespace gui {

// The boxes of the running program: a modal Qt error box and the "Error de sistema" window, both
// over the main window once it is known.
class QtMessageBoxes final : public support::MessageBoxes {
public:
    // From now on the boxes belong to owner: modal to it, centred on it, in its font. Without an owner
    // (nullptr, or once it is gone) they stand alone.
    void setOwner(QWidget* owner) { m_owner = owner; }

    void showError(const QString& message) override;
    void showSystemError(const QStringList& lines) override;

private:
    QPointer<QWidget> m_owner;
};

} // namespace gui
