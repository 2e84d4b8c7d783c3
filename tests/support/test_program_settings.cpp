/*
 * Checks the program's settings routines (leo_registro, leo_registro_entero, grabo_registro and
 * grabo_registro_entero) against the current user's registry store they share. Each test calls
 * those routines and then inspects the store directly through Registry::currentUser(), so it pins
 * down both what a routine returns and what it leaves in the file. The first test expects to start
 * with no store file at all. Later tests delete the file themselves between cases, or switch the
 * program path to see which key each routine picks.
 */
#include "support/program_settings.h"

#include "support/error.h"
#include "support/program_info.h"
#include "support/registry.h"

#include "common/test_support.h"

#include <QFile>
#include <QFileInfo>

namespace {

using support::Registry;
using support::RegistryValue;

// The program's own key, where every routine reads and writes when the program path is not
// redirected to another key.
const QString kOwnKey = QStringLiteral("Software\\Veltrano\\cuscar2talven");

class ProgramSettings : public testing_support::ProgramTest {
protected:

    // Reads the raw value behind the routines, so a test can check the stored type as well as the
    // content. std::nullopt means the name is absent.
    static std::optional<RegistryValue> stored(const QString& key, const QString& name) {
        return Registry::currentUser().value(key, name);
    }
    // Reads through the integer routine, returning its output argument.
    static std::int32_t readInteger(const QString& name) {
        // Starts at -99 so that a call leaving the output untouched shows up, instead of passing
        // as a plausible 0 or 1.
        std::int32_t value = -99;
        leo_registro_entero(name, value);
        return value;
    }
};

// Reading from an empty store yields empty text and 0. Reading must create neither the program's
// key nor the store file itself.
TEST_F(ProgramSettings, FirstRunReadsNothingAndCreatesNothing) {
    EXPECT_EQ(leo_registro(QStringLiteral("DIRECTORIO")), QString());
    EXPECT_EQ(readInteger(QStringLiteral("AGRUPAR")), 0);
    EXPECT_FALSE(Registry::currentUser().keyExists(kOwnKey));
    EXPECT_FALSE(QFileInfo::exists(Registry::currentUser().path()));
}

// Names are matched ignoring case, so DIRECTORIO written and directorio read reach the same value.
// The integer is stored as a true integer value, not as text, and a later write can replace it
// with a negative number.
TEST_F(ProgramSettings, WrittenSettingsAreReadBack) {
    grabo_registro(QStringLiteral("DIRECTORIO"), QStringLiteral("/home/ana/edi/"));
    grabo_registro_entero(QStringLiteral("AGRUPAR"), 1);
    EXPECT_EQ(leo_registro(QStringLiteral("directorio")), QStringLiteral("/home/ana/edi/"));
    EXPECT_EQ(readInteger(QStringLiteral("agrupar")), 1);
    EXPECT_EQ(stored(kOwnKey, QStringLiteral("AGRUPAR")), std::optional<RegistryValue>(std::int32_t(1)));

    grabo_registro_entero(QStringLiteral("AGRUPAR"), -5);
    EXPECT_EQ(readInteger(QStringLiteral("AGRUPAR")), -5);
}

// While the key exists, a missing or non-integer value makes the integer reader answer 0 and store
// 0 back as an integer, replacing whatever text or bytes were there.
TEST_F(ProgramSettings, UnreadableIntegerIsResetToZeroWhenTheKeyExists) {
    struct Case {
        const char* name;
        std::optional<RegistryValue> before;
    };
    const Case cases[] = {
        {"value missing", std::nullopt},
        {"value stored as text", RegistryValue(QStringLiteral("1"))},
        {"value stored as empty text", RegistryValue(QString())},
        {"value stored as bytes of a 64-bit integer", RegistryValue(support::RegistryBytes{0xb, QByteArray(8, '\1')})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file gives every case a fresh store, so one case's reset value cannot make
        // the next case pass.
        QFile::remove(Registry::currentUser().path());
        // The key is made before the optional value, so the "value missing" case still has its key
        // present.
        Registry::currentUser().createKey(kOwnKey);
        if (c.before)
            Registry::currentUser().setValue(kOwnKey, QStringLiteral("AGRUPAR"), *c.before);
        EXPECT_EQ(readInteger(QStringLiteral("AGRUPAR")), 0);
        EXPECT_EQ(stored(kOwnKey, QStringLiteral("AGRUPAR")), std::optional<RegistryValue>(std::int32_t(0)));
    }
}

// The text reader returns only text values. For an integer or a type-2 byte value it gives empty
// text and writes nothing back. A missing name is not created either, unlike the integer reader's
// reset.
TEST_F(ProgramSettings, TextReaderGivesEmptyForAnIntegerAndChangesNothing) {
    grabo_registro_entero(QStringLiteral("DIRECTORIO"), 7);
    EXPECT_EQ(leo_registro(QStringLiteral("DIRECTORIO")), QString());
    EXPECT_EQ(stored(kOwnKey, QStringLiteral("DIRECTORIO")), std::optional<RegistryValue>(std::int32_t(7)));
    const RegistryValue expandable = support::RegistryBytes{2, QByteArray("%\0H\0%\0\0\0", 8)};
    Registry::currentUser().setValue(kOwnKey, QStringLiteral("DIRECTORIO"), expandable);
    EXPECT_EQ(leo_registro(QStringLiteral("DIRECTORIO")), QString());
    EXPECT_EQ(stored(kOwnKey, QStringLiteral("DIRECTORIO")), std::optional<RegistryValue>(expandable));
    EXPECT_EQ(leo_registro(QStringLiteral("MISSING")), QString());
    EXPECT_EQ(stored(kOwnKey, QStringLiteral("MISSING")), std::nullopt);
}

// Each case gives a program path and three expected keys: where text is written, where integers
// are written, and where both kinds are read. The key name is the file name of the path without
// any .exe ending, kept in its own case. Some names send their text writes or their reads to
// another program's key. These names match ignoring case, but only as a whole name, as the last
// case shows.
TEST_F(ProgramSettings, SiblingProgramsUseAnotherProgramsKeyPerRoutine) {
    struct Case {
        const char* name;
        const char* program;
        const char* stringWriteKey;
        const char* integerWriteKey;
        const char* readKey;
    };
    const Case cases[] = {
        {"this program", "/opt/veltrano/cuscar2talven", "cuscar2talven", "cuscar2talven", "cuscar2talven"},
        {"GORNIS writes text to TALVEN, integers to itself, reads TALVEN", "/opt/GORNIS.EXE", "TALVEN", "GORNIS",
         "TALVEN"},
        {"gornis in lower case is redirected too", "/opt/gornis", "TALVEN", "gornis", "TALVEN"},
        {"MIRTOLANDE writes to itself and reads YOT", "/opt/MIRTOLANDE.exe", "MIRTOLANDE", "MIRTOLANDE", "YOT"},
        {"Mirtolande in mixed case", "/opt/Mirtolande", "Mirtolande", "Mirtolande", "YOT"},
        {"TALVEN itself is not redirected", "/opt/TALVEN", "TALVEN", "TALVEN", "TALVEN"},
        {"a name that only contains GORNIS", "/opt/GORNIS2", "GORNIS2", "GORNIS2", "GORNIS2"},
    };
    const QString base = QStringLiteral("Software\\Veltrano\\");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Registry::currentUser().path());
        // Switching the program path makes the routines choose their keys afresh for this case.
        support::setProgramPathForTests(QString::fromUtf8(c.program));

        grabo_registro(QStringLiteral("TEXTO"), QStringLiteral("t"));
        grabo_registro_entero(QStringLiteral("NUMERO"), 7);
        EXPECT_EQ(stored(base + QString::fromUtf8(c.stringWriteKey), QStringLiteral("TEXTO")),
                  std::optional<RegistryValue>(QStringLiteral("t")));
        EXPECT_EQ(stored(base + QString::fromUtf8(c.integerWriteKey), QStringLiteral("NUMERO")),
                  std::optional<RegistryValue>(std::int32_t(7)));

        // Values are planted straight under the expected read key, so both reads pass only if the
        // routines look there.
        const QString readKey = base + QString::fromUtf8(c.readKey);
        Registry::currentUser().setValue(readKey, QStringLiteral("LEIDO"), QStringLiteral("r"));
        Registry::currentUser().setValue(readKey, QStringLiteral("LEIDO_N"), 9);
        EXPECT_EQ(leo_registro(QStringLiteral("LEIDO")), QStringLiteral("r"));
        EXPECT_EQ(readInteger(QStringLiteral("LEIDO_N")), 9);
    }
}

// Once the file holds a line the parser rejects, every routine throws support::Error. None of them
// rewrites the file, so the broken bytes survive for the user to repair.
TEST_F(ProgramSettings, MalformedStoreIsAnErrorAndStaysAsItWas) {
    const QString file = Registry::currentUser().path();
    // A valid write creates the file first, so the garbage line is appended after real content.
    grabo_registro(QStringLiteral("DIRECTORIO"), QStringLiteral("x"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::Append));
    out.write("garbage line\n");
    out.close();
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray broken = in.readAll();
    in.close();

    // Only the output argument for the throwing call; its contents are never checked.
    std::int32_t value = 0;
    EXPECT_THROW((void)leo_registro(QStringLiteral("DIRECTORIO")), support::Error);
    EXPECT_THROW(leo_registro_entero(QStringLiteral("AGRUPAR"), value), support::Error);
    EXPECT_THROW(grabo_registro(QStringLiteral("DIRECTORIO"), QStringLiteral("y")), support::Error);
    EXPECT_THROW(grabo_registro_entero(QStringLiteral("AGRUPAR"), 1), support::Error);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), broken);
}

} // namespace
