#pragma once

#include <QString>

#include <optional>

// The boxes that tell the user about a failure. The window toolkit lives only in the executable,
// so the boxes are reached through this interface: the program installs its Qt boxes, tests
// install a recorder, and nothing here ever blocks on its own.
namespace support {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // A modal error box with one OK button.
    virtual void showError(const QString& message) = 0;

    // The "Error de sistema" window showing the given memo lines.
    virtual void showSystemError(const QStringList& lines) = 0;
};

// Installs the boxes used from now on; nullptr restores the default, which writes to stderr.
// The caller keeps ownership.
void setMessageBoxes(MessageBoxes* boxes);
[[nodiscard]] MessageBoxes& messageBoxes();

} // namespace support

// Shows message in a modal error box and returns when it is closed.
void mensaje_error(const QString& message);

// The memo lines of the "Error de sistema" window, in order; text with line breaks becomes
// several lines. The "Error: " line is present only when an error text is given.
[[nodiscard]] QStringList lineas_error_sistema(const QString& formName, const QString& description,
                                               const std::optional<QString>& errorText, const QString& otherData);

// Shows the "Error de sistema" window with where an error happened, what was being done, the
// error's own message (when there is one) and further data such as an SQL text.
void error_sistema(const QString& formName, const QString& description, const std::optional<QString>& errorText,
                   const QString& otherData);
