// Ini values on any ini file. The first line of the input names what is asked for
// ("section/key"); the rest is the file. The settings store starts empty for every input, so the
// file is read every time instead of the copy cached by an earlier input.

#include "fuzz_support.h"

#include "support/error.h"
#include "support/ini_values.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray query = lineEnd < 0 ? QByteArray() : input.left(lineEnd);
    const QByteArray file = lineEnd < 0 ? input : input.mid(lineEnd + 1);
    const qsizetype slash = query.indexOf('/');
    const QString section = QString::fromLatin1(slash < 0 ? query : query.left(slash));
    const QString key = slash < 0 ? QString() : QString::fromLatin1(query.mid(slash + 1));

    fuzz_support::removeScratchFile(QStringLiteral("HKCU.reg"));
    const QString ini = fuzz_support::writeScratchFile(QStringLiteral("FUZZ.INI"),
                                                       reinterpret_cast<const std::uint8_t*>(file.constData()),
                                                       static_cast<std::size_t>(file.size()));
    try {
        (void)leo_ini(ini, QStringLiteral("VAN"), QStringLiteral("IMPORTAR"));
        const QString first = leo_ini(ini, section, key);
        // Asked again, a non-empty value now comes from the cache: it must come back unchanged.
        if (leo_ini(ini, section, key) != first)
            std::abort();
    } catch (const support::Error&) {
    }
    return 0;
}
