// The field splitter on any text, separator and field number.
//
// Input: byte 0 picks the separator, byte 1 the field number (as a signed byte), byte 2 trimming
// (bit 0) and how the rest is read (bit 1: UTF-16 code units, lone surrogates included; else
// Latin-1, which reads every byte).

#include "support/field_splitter.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Separators the system uses, plus the quote and the bar, whose rules collide with a separator's.
constexpr char16_t kSeparators[] = {u'+', u':', u'\'', u'=', u',', u' ', u'|', u'"', u'\t', u';'};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const char16_t separator = kSeparators[data[0] % std::size(kSeparators)];
    const int n = static_cast<std::int8_t>(data[1]);
    const bool trim = (data[2] & 1) != 0;
    const std::uint8_t* rest = data + 3;
    const std::size_t restSize = size - 3;

    QString text;
    if (data[2] & 2) {
        std::vector<char16_t> units(restSize / 2);
        if (!units.empty())
            std::memcpy(units.data(), rest, units.size() * sizeof(char16_t));
        text = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
    } else {
        text = QString::fromLatin1(reinterpret_cast<const char*>(rest), static_cast<qsizetype>(restSize));
    }

    const QString field = doy_campo(text, n, QChar(separator), 0, trim);
    // What every caller relies on: no quote survives, nothing is invented, trimmed means trimmed.
    if (field.contains(u'"') || field.size() > text.size())
        std::abort();
    if (trim && !field.isEmpty() && (field.front().unicode() <= 0x20 || field.back().unicode() <= 0x20))
        std::abort();
    return 0;
}
