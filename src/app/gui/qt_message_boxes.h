#pragma once

#include "support/message_boxes.h"

namespace gui {

// The boxes of the running program: a modal Qt error box and the "Error de sistema" window.
class QtMessageBoxes final : public support::MessageBoxes {
public:
    void showError(const QString& message) override;
    void showSystemError(const QStringList& lines) override;
};

} // namespace gui
