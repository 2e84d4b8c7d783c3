#include "app/gui/upper_case_edit.h"

#include <QValidator>

namespace gui {

namespace {

// Converts what is typed or pasted as it arrives, keeping the cursor where it was.
class UpperCaseValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        input = upperEachCharacter(input);
        return Acceptable;
    }
};

} // namespace

QString upperEachCharacter(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        // QChar::toUpper maps one code unit to one; a letter whose capital is longer stays.
        if (!c.isSurrogate())
            c = c.toUpper();
    }
    return result;
}

UpperCaseEdit::UpperCaseEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new UpperCaseValidator(this));
}

void UpperCaseEdit::setUpperText(const QString& text)
{
    setText(upperEachCharacter(text));
}

} // namespace gui
