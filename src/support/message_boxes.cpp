/*
 * Sends error reports to whichever MessageBoxes is installed, or to a built-in one that prints to
 * stderr when none is. mensaje_error and error_sistema both go through messageBoxes(), and
 * error_sistema first builds its memo with lineas_error_sistema. The installed pointer is
 * process-wide state that setMessageBoxes replaces.
 */
#include "support/message_boxes.h"

#include "support/error.h"

#include <QStringList>

#include <cstdio>

namespace support {

namespace {

class StderrBoxes final : public MessageBoxes {
public:
    void showError(const QString& message) override { std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData()); }
    void showSystemError(const QStringList& lines) override
    {
        std::fprintf(stderr, "Error de sistema\n%s\n", lines.join(u'\n').toLocal8Bit().constData());
    }
};

StderrBoxes g_stderrBoxes;
MessageBoxes* g_boxes = nullptr;

} // namespace

void raiseError(const QString& message)
{
    throw Error(message);
}

void setMessageBoxes(MessageBoxes* boxes)
{
    g_boxes = boxes;
}

MessageBoxes& messageBoxes()
{
    // A null pointer, which is the starting state and what setMessageBoxes(nullptr) restores,
    // selects the stderr fallback.
    return g_boxes ? *g_boxes : g_stderrBoxes;
}

} // namespace support

void mensaje_error(const QString& message)
{
    support::messageBoxes().showError(message);
}

QStringList lineas_error_sistema(const QString& formName, const QString& description,
                                 const std::optional<QString>& errorText, const QString& otherData)
{
    QStringList lines;
    auto add = [&lines](const QString& text) {
        // The memo takes text with line breaks as several lines, whichever break it is.
        QString normal = text;
        // "\r\n" is folded first so that it gives one break rather than two: "a\r\nb" becomes
        // "a\nb", which splits into the lines a and b.
        normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        lines.append(normal.split(u'\n'));
    };
    add(QStringLiteral("Formulario: ") + formName);
    add(QString::fromUtf8("Descripción: ") + description);
    if (errorText)
        add(QStringLiteral("Error: ") + *errorText);
    // An empty line separates the error details from the other data.
    lines.append(QString());
    add(QStringLiteral("Otros Datos: ") + otherData);
    return lines;
}

void error_sistema(const QString& formName, const QString& description, const std::optional<QString>& errorText,
                   const QString& otherData)
{
    support::messageBoxes().showSystemError(lineas_error_sistema(formName, description, errorText, otherData));
}
