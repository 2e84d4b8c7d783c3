/*
 * Keeps a flat file as one Windows-1252 buffer plus each line's end offset: append encodes a line
 * and records where it ends, and at decodes one line back.
 */
#include "app/flat_file_lines.h"

#include "support/code_page.h"

#include <stdexcept>

namespace app {

QString FlatFileLines::at(qsizetype i) const
{
    if (i < 0 || i >= size())
        throw std::out_of_range("FlatFileLines::at: no such line");
    const qsizetype begin = i == 0 ? 0 : m_ends[std::size_t(i - 1)];
    const qsizetype end = m_ends[std::size_t(i)] - 2;
    return support::decodeWindows1252(QByteArrayView(m_bytes).sliced(begin, end - begin));
}

QStringList FlatFileLines::toStringList() const
{
    QStringList lines;
    lines.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        lines.append(at(i));
    return lines;
}

void FlatFileLines::append(QStringView line)
{
    const qsizetype start = m_bytes.size();
    // Room for one byte per UTF-16 unit plus CR LF; the truncate below keeps only what the encoder
    // wrote.
    m_bytes.resize(start + line.size() + 2);
    char* end = support::encodeWindows1252To(line, m_bytes.data() + start);
    *end++ = '\r';
    *end++ = '\n';
    m_bytes.truncate(end - m_bytes.data());
    m_ends.push_back(m_bytes.size());
}

} // namespace app
