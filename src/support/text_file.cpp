#include "support/text_file.h"

#include "support/code_page.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace support {

namespace {

QString decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < units; ++i) {
        const auto b0 = static_cast<unsigned char>(bytes[2 * i]);
        const auto b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
        out[i] = QChar(char16_t(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0)));
    }
    return text;
}

bool startsWith(QByteArrayView bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char m : mark) {
        if (static_cast<unsigned char>(bytes[i++]) != m)
            return false;
    }
    return true;
}

// Where bytes can be cut without splitting a UTF-8 sequence: before a lead byte among the last
// three whose sequence is not complete yet, else at the end. Decoding the two parts one after the
// other then gives what decoding them whole gives.
qsizetype completeUtf8Prefix(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 3; --i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const qsizetype needed = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC0 && b < 0xE0 ? 2 : 1;
        return size - i < needed ? i : size;
    }
    return size;
}


struct ByteOrderMark {
    FileTextEncoding encoding;
    qsizetype size;
};

// What the byte-order mark at the start of bytes names, and its size; Windows-1252 and none.
ByteOrderMark byteOrderMark(QByteArrayView bytes)
{
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return {FileTextEncoding::Utf8, 3};
    if (startsWith(bytes, {0xFF, 0xFE}))
        return {FileTextEncoding::Utf16LittleEndian, 2};
    if (startsWith(bytes, {0xFE, 0xFF}))
        return {FileTextEncoding::Utf16BigEndian, 2};
    return {FileTextEncoding::Windows1252, 0};
}

// Decodes onto text the first bytes of piece that make whole characters, all of it when it is the
// last piece, and gives how many that is: pieces decoded one after the other, from after the mark,
// give what decoding the whole text gives. afterText says some text came before this piece.
qsizetype decodePieceOnto(FileTextEncoding encoding, QByteArrayView piece, bool last, bool afterText, QString& text)
{
    switch (encoding) {
    case FileTextEncoding::Utf8: {
        const QByteArrayView whole = last ? piece : piece.first(completeUtf8Prefix(piece));
        // The decoder drops a byte-order mark at the start of what it is given, as it does once at
        // the start of the whole text; one at the start of a later piece is a character.
        if (afterText && whole.startsWith("\xEF\xBB\xBF"))
            text += QString::fromUtf8(QByteArray("\xEF\xBB\xBF").append(whole));
        else
            text += QString::fromUtf8(whole);
        return whole.size();
    }
    case FileTextEncoding::Utf16LittleEndian:
    case FileTextEncoding::Utf16BigEndian: {
        // An odd last byte waits for its pair; at the end of the file it is dropped.
        const qsizetype even = piece.size() - piece.size() % 2;
        text += decodeUtf16(piece.first(even), encoding == FileTextEncoding::Utf16BigEndian);
        return last ? piece.size() : even;
    }
    case FileTextEncoding::Windows1252:
        break;
    }
    text += decodeWindows1252(piece);
    return piece.size();
}

} // namespace

bool hasByteOrderMark(QByteArrayView bytes)
{
    return byteOrderMark(bytes).size > 0;
}

QString decodeText(QByteArrayView bytes)
{
    const ByteOrderMark mark = byteOrderMark(bytes);
    QString text;
    (void)decodePieceOnto(mark.encoding, bytes.sliced(mark.size), true, false, text);
    return text;
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    const qsizetype size = text.size();
    const QChar* data = text.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}


TextLineReader::TextLineReader(const QString& path) : m_name(path), m_blockSize(1 << 16)
{
    // A pipe or a device is no text file: opening one may wait for ever, and reading one may never end.
    if (const QFileInfo info(path); info.exists() && !info.isFile()) {
        fail(QStringLiteral("no es un archivo"));
        return;
    }
    m_file = std::make_unique<QFile>(path);
    if (!m_file->open(QIODevice::ReadOnly)) {
        fail(m_file->errorString());
        return;
    }
    m_device = m_file.get();
}

TextLineReader::TextLineReader(QIODevice& device, const QString& name, qsizetype blockSize)
    : m_device(&device), m_name(name), m_blockSize(std::max<qsizetype>(blockSize, 1))
{
}

TextLineReader::~TextLineReader() = default;

void TextLineReader::fail(const QString& why)
{
    m_detail = QStringLiteral("No se puede leer el archivo \"%1\": %2").arg(m_name, why);
    m_atEnd = true;
    m_bytes.clear();
    m_text.clear();
    m_start = 0;
    m_scanned = 0;
}

bool TextLineReader::fill()
{
    if (m_atEnd)
        return false;
    // The byte-order mark is known once three bytes are in, or the file is shorter.
    do {
        const qsizetype had = m_bytes.size();
        m_bytes.resize(had + m_blockSize);
        const qint64 got = m_device->read(m_bytes.data() + had, m_blockSize);
        if (got < 0) {
            fail(m_device->errorString());
            return false;
        }
        m_bytes.resize(had + qsizetype(got));
        if (got == 0)
            m_atEnd = true;
    } while (!m_encoding && m_bytes.size() < 3 && !m_atEnd);

    if (!m_encoding) {
        const ByteOrderMark mark = byteOrderMark(m_bytes);
        m_encoding = mark.encoding;
        m_bytes.remove(0, mark.size);
    }
    const qsizetype used = decodePieceOnto(*m_encoding, m_bytes, m_atEnd, m_started, m_text);
    m_started = m_started || used > 0;
    m_bytes.remove(0, used);
    return true;
}

namespace {

// Whether bytes is UTF-8 whose every sequence is well formed and encodes a character of the Basic
// Multilingual Plane other than a surrogate: such text is its own CESU-8, decoded as UTF-8 decodes it.
bool isPlainUtf8(QByteArrayView bytes)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    const auto continues = [&](qsizetype at, unsigned char low, unsigned char high) {
        return at < size && in[at] >= low && in[at] <= high;
    };
    qsizetype i = 0;
    while (i < size) {
        // ASCII, the bulk of an interchange, eight bytes at a time.
        if (i + 8 <= size) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, in + i, 8);
            if ((eight & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            ++i;
        } else if (lead >= 0xC2 && lead <= 0xDF && continues(i + 1, 0x80, 0xBF)) {
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF &&
                   continues(i + 1, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) &&
                   continues(i + 2, 0x80, 0xBF)) {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

bool convertToCesu8(QByteArray& bytes, qsizetype maxSize, qsizetype pieceSize)
{
    const qsizetype size = bytes.size();
    const auto [encoding, markSize] = byteOrderMark(bytes);
    qsizetype mark = markSize;
    if (encoding == FileTextEncoding::Utf8 && isPlainUtf8(QByteArrayView(bytes).sliced(mark))) {
        // The usual marked file: the bytes stay, without the mark. Decoding UTF-8 drops a mark at the
        // start of the text too, so a second one goes as well.
        if (startsWith(QByteArrayView(bytes).sliced(mark), {0xEF, 0xBB, 0xBF}))
            mark += 3;
        if (size - mark > maxSize)
            return false;
        bytes.remove(0, mark);
        return true;
    }

    // Anything else is decoded a piece at a time and written back over the bytes already decoded.
    pieceSize = std::max<qsizetype>(pieceSize, 4);
    // The characters of the piece of the input at data that starts at from; to is where it ends.
    const auto decodePiece = [&](const char* data, qsizetype from, qsizetype& to) {
        to = std::min(size, from + pieceSize);
        QString text;
        to = from + decodePieceOnto(encoding, QByteArrayView(data + from, to - from), to == size, from > mark, text);
        return text;
    };
    // First the size of the result, and how far writing it would run ahead of reading the input.
    qsizetype read = mark;
    qsizetype written = 0;
    qsizetype ahead = 0;
    while (read < size) {
        qsizetype to = 0;
        written += cesu8Size(decodePiece(bytes.constData(), read, to));
        read = to;
        ahead = std::max(ahead, written - read);
        if (written > maxSize)
            return false;
    }
    if (size + ahead > maxSize)
        return false;
    // Then the input moves up by that much, so that what is written never reaches what is still to
    // be read, and the result is written from the start.
    const qsizetype total = written;
    if (ahead > 0) {
        bytes.resize(size + ahead);
        std::memmove(bytes.data() + ahead, bytes.constData(), std::size_t(size));
    }
    char* const base = bytes.data();
    read = mark;
    written = 0;
    while (read < size) {
        qsizetype to = 0;
        const QString text = decodePiece(base + ahead, read, to);
        written = encodeCesu8To(text, base + written) - base;
        read = to;
    }
    bytes.truncate(total);
    bytes.squeeze();
    return true;
}

qsizetype TextLineReader::findLineEnd(qsizetype& lineEnd) const
{
    const qsizetype size = m_text.size();
    const QChar* data = m_text.constData();
    qsizetype i = m_scanned;
    while (i < size && data[i] != u'\r' && data[i] != u'\n')
        ++i;
    lineEnd = i;
    // A CR at the end of what is decoded may be the first half of a CR LF.
    if (i == size || (data[i] == u'\r' && i + 1 == size && !m_atEnd))
        return -1;
    return i + (data[i] == u'\r' && i + 1 < size && data[i + 1] == u'\n' ? 2 : 1);
}

bool TextLineReader::next(QString& line)
{
    for (;;) {
        qsizetype i = 0;
        if (const qsizetype next = findLineEnd(i); next >= 0) {
            line = m_text.mid(m_start, i - m_start);
            m_start = next;
            m_scanned = m_start;
            return true;
        }
        // The lines handed out are dropped once per block, not once per line.
        m_text.remove(0, m_start);
        m_scanned = i - m_start;
        m_start = 0;
        if (!fill()) {
            if (!m_detail.isEmpty() || m_text.isEmpty())
                return false;
            line = std::exchange(m_text, QString());
            m_scanned = 0;
            return true;
        }
    }
}

bool TextLineReader::nextPiece(QStringView& piece, bool& lineEnds)
{
    for (;;) {
        qsizetype i = 0;
        if (const qsizetype next = findLineEnd(i); next >= 0) {
            piece = QStringView(m_text).sliced(m_start, i - m_start);
            m_start = next;
            m_scanned = m_start;
            m_inLine = false;
            lineEnds = true;
            return true;
        }
        // No line end yet: what is decoded of the line goes out now rather than waiting for the rest.
        if (i > m_start) {
            piece = QStringView(m_text).sliced(m_start, i - m_start);
            m_start = i;
            m_scanned = i;
            m_inLine = true;
            lineEnds = false;
            return true;
        }
        m_text.remove(0, m_start);
        m_scanned = i - m_start;
        m_start = 0;
        if (!fill()) {
            // At the end everything decoded has gone out; a line begun ends with the file.
            if (!m_detail.isEmpty() || !std::exchange(m_inLine, false))
                return false;
            piece = QStringView();
            lineEnds = true;
            return true;
        }
    }
}

TextFileResult readTextFile(const QString& path)
{
    TextFileResult result;
    TextLineReader reader(path);
    QString line;
    while (reader.next(line))
        result.lines.append(line);
    if (!reader.detail().isEmpty()) {
        result.lines.clear();
        result.detail = reader.detail();
        return result;
    }
    result.ok = true;
    return result;
}

QByteArray renderTextLines(const QStringList& lines)
{
    QByteArray bytes;
    qsizetype total = 0;
    for (const QString& line : lines)
        total += line.size() + 2;
    bytes.reserve(total);
    for (const QString& line : lines) {
        bytes.append(encodeWindows1252(line));
        bytes.append("\r\n", 2);
    }
    return bytes;
}

bool writeTextLines(QIODevice& device, const QStringList& lines)
{
    const QByteArray bytes = renderTextLines(lines);
    return device.write(bytes) == bytes.size();
}

WriteResult writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    WriteResult result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.detail = QStringLiteral("No se puede crear el archivo \"%1\": %2").arg(path, file.errorString());
        return result;
    }
    if (file.write(bytes) != bytes.size()) {
        result.detail = QStringLiteral("No se puede escribir el archivo \"%1\": %2").arg(path, file.errorString());
        file.cancelWriting();
        return result;
    }
    if (!file.commit()) {
        result.detail = QStringLiteral("No se puede escribir el archivo \"%1\": %2").arg(path, file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

WriteResult writeTextFile(const QString& path, const QStringList& lines)
{
    return writeFileAtomically(path, renderTextLines(lines));
}

} // namespace support
