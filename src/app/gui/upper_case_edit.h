#pragma once

#include <QLineEdit>

namespace gui {

// An edit that holds upper case only (support::upperEachCharacter): typed text and text set by the
// program alike.
class UpperCaseEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit UpperCaseEdit(QWidget* parent = nullptr);

    // Shows text in upper case.
    void setUpperText(const QString& text);
};

} // namespace gui
