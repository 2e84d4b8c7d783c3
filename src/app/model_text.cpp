#include "app/model_text.h"

#include "support/code_page.h"

#include <ostream>

namespace app {

Text::Text(QStringView text) : m_bytes(support::encodeWindows1252(text)) {}

QString Text::toString() const
{
    return support::decodeWindows1252(bytes());
}

Text& Text::append(const Text& other)
{
    if (!other.isEmpty())
        m_bytes.append(other.m_bytes);
    return *this;
}

Text& Text::append(char c)
{
    m_bytes.append(c);
    return *this;
}

Text& Text::replace(char before, char after)
{
    if (m_bytes.contains(before))
        m_bytes.replace(before, after);
    return *this;
}

bool operator==(const Text& a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (support::windows1252CodePoint(a.at(i)) != b[i].unicode())
            return false;
    }
    return true;
}

void PrintTo(const Text& text, std::ostream* os)
{
    *os << '"' << text.toString().toStdString() << '"';
}

} // namespace app
