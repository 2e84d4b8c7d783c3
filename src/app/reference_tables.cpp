#include "app/reference_tables.h"

#include "support/code_page.h"
#include "support/error.h"
#include "support/text.h"
#include "support/text_file.h"

#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace app {

namespace {

// text as CESU-8, ASCII letters upper-cased: each UTF-16 unit takes one to three bytes, and equal
// bytes mean equal units.
void appendUpper(std::vector<char>& out, QStringView text)
{
    const std::size_t at = out.size();
    out.resize(at + std::size_t(support::cesu8Size(text)));
    char* const begin = out.data() + at;
    char* const end = support::encodeCesu8To(text, begin);
    // An ASCII letter is a byte of its own in CESU-8, never part of another unit's sequence.
    std::transform(begin, end, begin, [](char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; });
}

std::size_t hashOf(const char* bytes, std::size_t size)
{
    return qHash(QByteArrayView(bytes, qsizetype(size)), 0);
}

// A size written behind an entry, seven bits a byte, its lowest bits last: read from the entry's
// end backwards, it comes lowest bits first.
void appendSizeBackwards(std::vector<char>& out, std::uint64_t size)
{
    char bytes[10];
    int n = 0;
    for (;;) {
        const bool more = (size >> 7) != 0;
        bytes[n] = char((size & 0x7F) | (more ? 0x80 : 0));
        ++n;
        size >>= 7;
        if (!more)
            break;
    }
    // bytes[0], the lowest bits, goes last: read backwards, each byte but the highest says more come.
    for (int i = n - 1; i >= 0; --i)
        out.push_back(bytes[i]);
}

std::uint64_t readSizeBackwards(const char* data, std::uint64_t& at)
{
    std::uint64_t size = 0;
    unsigned shift = 0;
    for (;;) {
        const auto b = static_cast<unsigned char>(data[--at]);
        size |= std::uint64_t(b & 0x7F) << shift;
        shift += 7;
        if (!(b & 0x80))
            return size;
    }
}

// An entry as it lies before the offset it ends at: its code, then its translation.
struct Entry {
    const char* code;
    std::size_t codeSize;
    const char* translation;
    std::size_t translationSize;
};

Entry entryEndingAt(const std::vector<char>& bytes, std::uint64_t end)
{
    std::uint64_t at = end;
    const std::uint64_t codeSize = readSizeBackwards(bytes.data(), at);
    const std::uint64_t translationSize = readSizeBackwards(bytes.data(), at);
    const char* translation = bytes.data() + (at - translationSize);
    return Entry{translation - codeSize, std::size_t(codeSize), translation, std::size_t(translationSize)};
}

} // namespace

void ReferenceTables::Table::clear()
{
    std::vector<char>().swap(m_bytes);
    std::vector<std::uint64_t>().swap(m_slots);
    m_count = 0;
}

std::int64_t ReferenceTables::Table::find(const char* code, std::size_t size, std::size_t hash) const
{
    if (m_slots.empty())
        return -1;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t end = m_slots[i];
        if (end == 0)
            return -1;
        const Entry entry = entryEndingAt(m_bytes, end);
        if (entry.codeSize == size && (size == 0 || std::memcmp(entry.code, code, size) == 0))
            return std::int64_t(end);
    }
}

void ReferenceTables::Table::index(std::uint64_t end, std::size_t hash)
{
    // At most three quarters of the slots taken: a look-up meets few others on its way.
    if (4 * (m_count + 1) > 3 * m_slots.size()) {
        std::vector<std::uint64_t> old(std::max<std::size_t>(16, 2 * m_slots.size()), 0);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const std::uint64_t taken : old) {
            if (taken == 0)
                continue;
            const Entry entry = entryEndingAt(m_bytes, taken);
            std::size_t i = hashOf(entry.code, entry.codeSize) & mask;
            while (m_slots[i] != 0)
                i = (i + 1) & mask;
            m_slots[i] = taken;
        }
    }
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    while (m_slots[i] != 0)
        i = (i + 1) & mask;
    m_slots[i] = end;
    ++m_count;
}

void ReferenceTables::Table::load(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return;
    // Read in pieces straight into the table's bytes: the file costs about its bytes however long
    // its lines are, and the table it replaces is gone before it is read.
    support::TextLineReader lines(path);
    bool replaced = false;
    try {
        QStringView piece;
        bool lineEnds = false;
        std::size_t entryStart = 0;
        std::size_t codeEnd = 0;
        bool inTranslation = false;
        while (lines.nextPiece(piece, lineEnds)) {
            if (!replaced) {
                clear();
                replaced = true;
                // Enough for a file of ASCII, the usual case, without growing on the way.
                m_bytes.reserve(std::size_t(std::min<qint64>(info.size(), qint64(1) << 30)) + 32);
            }
            // Nothing is trimmed: blanks around "=" belong to the code or the translation.
            const qsizetype equals = inTranslation ? -1 : piece.indexOf(u'=');
            if (equals < 0) {
                appendUpper(m_bytes, piece);
            } else {
                appendUpper(m_bytes, piece.first(equals));
                codeEnd = m_bytes.size();
                inTranslation = true;
                appendUpper(m_bytes, piece.sliced(equals + 1));
            }
            if (!lineEnds)
                continue;
            const char* code = m_bytes.data() + entryStart;
            const std::size_t codeSize = codeEnd - entryStart;
            const std::size_t hash = inTranslation ? hashOf(code, codeSize) : 0;
            // The first line of each code wins; a line without "=" is no entry.
            if (!inTranslation || find(code, codeSize, hash) >= 0) {
                m_bytes.resize(entryStart);
            } else {
                appendSizeBackwards(m_bytes, m_bytes.size() - codeEnd);
                appendSizeBackwards(m_bytes, codeSize);
                index(m_bytes.size(), hash);
            }
            entryStart = m_bytes.size();
            inTranslation = false;
        }
    } catch (...) {
        clear();
        throw;
    }
    if (!lines.detail().isEmpty()) {
        if (replaced)
            clear();
        support::raiseError(lines.detail());
    }
    if (!replaced)
        clear();
    // Lines without "=" or repeated codes may have left much of the room unused.
    if (m_bytes.capacity() > m_bytes.size() + m_bytes.size() / 4 + 4096)
        m_bytes.shrink_to_fit();
}

QString ReferenceTables::Table::lookUp(QStringView cod) const
{
    if (m_count == 0)
        return cod.toString();
    std::vector<char> key;
    key.reserve(std::size_t(cod.size()));
    appendUpper(key, cod);
    const std::int64_t end = find(key.data(), key.size(), hashOf(key.data(), key.size()));
    if (end < 0)
        return cod.toString();
    const Entry entry = entryEndingAt(m_bytes, std::uint64_t(end));
    if (entry.translationSize == 0)
        return cod.toString();
    return support::decodeCesu8(QByteArrayView(entry.translation, qsizetype(entry.translationSize)));
}

void ReferenceTables::cargo_referencias()
{
    const QDir folder(m_folder);
    m_bultos.load(folder.filePath(QStringLiteral("ref_bultos.txt")));
    m_contenedores.load(folder.filePath(QStringLiteral("ref_cont.txt")));
    m_puertos.load(folder.filePath(QStringLiteral("ref_puertos.txt")));
}

QString ReferenceTables::doy_codigo_tipo_bulto(QStringView cod) const
{
    return m_bultos.lookUp(cod);
}

QString ReferenceTables::doy_codigo_tipo_contenedor(QStringView cod) const
{
    return m_contenedores.lookUp(cod);
}

QString ReferenceTables::doy_codigo_puerto(QStringView cod) const
{
    // Without a table the code itself is formed, with no copy in between.
    const QString translated = m_puertos.isEmpty() ? QString() : m_puertos.lookUp(cod);
    const QStringView port = m_puertos.isEmpty() ? cod : QStringView(translated);
    if (port.contains(u' '))
        return port.toString();
    QString formed;
    formed.reserve(6);
    formed.append(port.left(2));
    formed.append(u' ');
    if (port.size() > 2)
        formed.append(port.sliced(2, std::min<qsizetype>(3, port.size() - 2)));
    return formed;
}

QStringList ReferenceTables::paths() const
{
    const QDir folder(m_folder);
    return {folder.filePath(QStringLiteral("ref_bultos.txt")), folder.filePath(QStringLiteral("ref_cont.txt")),
            folder.filePath(QStringLiteral("ref_puertos.txt"))};
}

} // namespace app
