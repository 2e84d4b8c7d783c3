#include "app/gui/upper_case_edit.h"

#include "support/text.h"

#include <QValidator>

namespace gui {

namespace {

// Converts what is typed or pasted as it arrives, keeping the cursor where it was.
class UpperCaseValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        input = support::upperEachCharacter(input);
        return Acceptable;
    }
};

} // namespace

UpperCaseEdit::UpperCaseEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new UpperCaseValidator(this));
}

void UpperCaseEdit::setUpperText(const QString& text)
{
    setText(support::upperEachCharacter(text));
}

} // namespace gui
