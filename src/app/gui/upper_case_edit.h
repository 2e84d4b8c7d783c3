#pragma once

#include <QLineEdit>

namespace gui {

// Upper-cases each character on its own, so the text never changes length ("ß" stays "ß").
[[nodiscard]] QString upperEachCharacter(const QString& text);

// An edit that holds upper case only: typed text and text set by the program alike.
class UpperCaseEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit UpperCaseEdit(QWidget* parent = nullptr);

    // Shows text in upper case.
    void setUpperText(const QString& text);
};

} // namespace gui
