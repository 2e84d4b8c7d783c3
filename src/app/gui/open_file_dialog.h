#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace gui {

// What the user confirmed in the open-file dialog.
struct OpenFileChoice {
    QString path;
    int filterNumber = 1; // 1 for the first filter of the list
};

// The open-file dialog, behind an interface so that window tests answer it instead of a user.
class OpenFileDialog {
public:
    virtual ~OpenFileDialog() = default;

    // Runs the dialog modally; filters are "description (patterns)" entries, selectedFilter counts
    // from 1 (0 means the first). Gives nothing when the user cancels.
    virtual std::optional<OpenFileChoice> choose(QWidget* parent, const QString& initialFolder,
                                                 const QStringList& filters, int selectedFilter) = 0;
};

// The platform's file dialog.
class QtOpenFileDialog final : public OpenFileDialog {
public:
    std::optional<OpenFileChoice> choose(QWidget* parent, const QString& initialFolder, const QStringList& filters,
                                         int selectedFilter) override;
};

} // namespace gui
