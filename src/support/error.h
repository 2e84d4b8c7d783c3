#pragma once

#include <QString>

#include <exception>
#include <string>

namespace support {

// The one exception type for failures a user can cause (a bad file, a refused folder, a broken
// settings file). Its message is the text shown to the user, as is.
class Error : public std::exception {
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

    [[nodiscard]] const QString& message() const noexcept { return m_message; }
    [[nodiscard]] const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// Ends the current operation with message; caught at the controller's entry and in every window
// handler.
[[noreturn]] void raiseError(const QString& message);

} // namespace support
