// Decoding a file's bytes (byte-order marks, Windows-1252, broken UTF-8 and UTF-16) and cutting
// the text into lines.

#include "support/text_file.h"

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
    return 0;
}
