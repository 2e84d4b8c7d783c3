// The settings store's file reader on any bytes, and a write of each type of value into whatever
// it accepted.

#include "fuzz_support.h"

#include "support/error.h"
#include "support/registry.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzz_support::writeScratchFile(QStringLiteral("fuzz.reg"), data, size);
    support::Registry registry(path);
    try {
        (void)registry.keyExists(QStringLiteral("Software\\Veltrano\\TALVEN"));
        (void)registry.value(QStringLiteral("Software\\Veltrano\\TALVEN\\Ini\\VAN"), QStringLiteral("IMPORTAR"));
        (void)registry.value(QStringLiteral("software\\veltrano\\cuscar2talven"), QStringLiteral("directorio"));
    } catch (const support::Error&) {
        return 0; // a malformed file is a clear error, which is all we ask of it
    }
    // The file was accepted: what is written into it must read back as written, text and integer
    // kept apart, and a name with quotes and backslashes must survive.
    const QString key = QStringLiteral("Software\\Veltrano\\Fuzz");
    const support::RegistryValue text = QStringLiteral("C:\\dir \"quoted\" \u00f1");
    const support::RegistryValue number = std::int32_t{-2};
    const support::RegistryValue bytes = support::RegistryBytes{7, QByteArray(100, '\0') + "\xff,\\"};
    try {
        registry.setValue(key, QStringLiteral("Text"), text);
        registry.setValue(key, QStringLiteral("Number"), number);
        registry.setValue(key, QStringLiteral("Bytes"), bytes);
    } catch (const support::Error&) {
        return 0; // a refused write (say, a full disk) is reported, not a fault of the reader
    }
    if (registry.value(key, QStringLiteral("text")) != text || registry.value(key, QStringLiteral("NUMBER")) != number ||
        registry.value(key, QStringLiteral("bytes")) != bytes)
        std::abort();
    return 0;
}
