// Decoding a file's bytes (byte-order marks, Windows-1252, broken UTF-8 and UTF-16) and cutting
// the text into lines, whole and block by block: both must give the same lines. The conversion
// where the bytes lie, piece by piece, must give the CESU-8 of the same text.

#include "support/code_page.h"
#include "support/text_file.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    const QString text = support::decodeText(bytes);
    const QStringList lines = support::splitLines(text);
    qsizetype total = 0;
    for (const QString& line : lines) {
        // A line never holds a line end, and the lines never hold more than the text.
        if (line.contains(u'\r') || line.contains(u'\n'))
            std::abort();
        total += line.size();
    }
    if (total > text.size())
        std::abort();

    // Blocks of 1 to 8 bytes, chosen by the last byte, so block ends fall everywhere.
    QBuffer device;
    device.setData(bytes.toByteArray());
    device.open(QIODevice::ReadOnly);
    support::TextLineReader reader(device, QStringLiteral("fuzz"), size == 0 ? 1 : 1 + data[size - 1] % 8);
    QStringList streamed;
    QString line;
    while (reader.next(line))
        streamed.append(line);
    if (streamed != lines || !reader.detail().isEmpty())
        std::abort();

    // Pieces of 4 to 11 bytes, chosen by the first byte after the mark, so piece ends fall everywhere.
    QByteArray converted = bytes.toByteArray();
    const qsizetype piece = 4 + (size > 3 ? data[3] % 8 : 0);
    if (!support::convertToCesu8(converted, qsizetype(1) << 30, piece) || converted != support::encodeCesu8(text))
        std::abort();
    return 0;
}
