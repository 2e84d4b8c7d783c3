#include "support/text_file.h"

#include "support/code_page.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

} // namespace

namespace {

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

} // namespace

bool hasByteOrderMark(QByteArrayView bytes)
{
    return startsWith(bytes, {0xEF, 0xBB, 0xBF}) || startsWith(bytes, {0xFF, 0xFE}) || startsWith(bytes, {0xFE, 0xFF});
}

QString decodeText(QByteArrayView bytes)
{
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return QString::fromUtf8(bytes.sliced(3));
    if (startsWith(bytes, {0xFF, 0xFE}))
        return decodeUtf16(bytes.sliced(2), false);
    if (startsWith(bytes, {0xFE, 0xFF}))
        return decodeUtf16(bytes.sliced(2), true);
    return decodeWindows1252(bytes);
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

TextFileResult readTextFile(const QString& path)
{
    TextFileResult result;
    // A pipe or a device is no text file: opening one may wait for ever, and reading one may never end.
    if (const QFileInfo info(path); info.exists() && !info.isFile()) {
        result.detail = QStringLiteral("No se puede leer el archivo \"%1\": no es un archivo").arg(path);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.detail = QStringLiteral("No se puede leer el archivo \"%1\": %2").arg(path, file.errorString());
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.detail = QStringLiteral("No se puede leer el archivo \"%1\": %2").arg(path, file.errorString());
        return result;
    }
    result.lines = splitLines(decodeText(bytes));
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
