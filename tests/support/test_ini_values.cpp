/*
 * Tests for reading ini values through a per-user registry copy. leo_ini answers from the copy for
 * the file's stem and section when that copy holds text. Otherwise it finds the value in the ini
 * file and stores what it found, an empty string included. grabo_ini writes the copy, and writing
 * an empty value sends the next read back to the file. peekIni looks things up the same way but
 * stores nothing. The last test drives support::iniValue over a line reader to show it reads only
 * as far as it must.
 */
#include "support/ini_values.h"

#include "support/error.h"
#include "support/program_info.h"
#include "support/registry.h"
#include "support/text_file.h"

#include "common/test_support.h"

#include <QDir>

namespace {

using support::Registry;
using support::RegistryValue;

// Registry key of the copy for section VAN of TALVEN.INI. The tests expect the same key whatever
// folders or letter case the file name is given with.
const QString kTalvenVan = QStringLiteral("Software\\Veltrano\\TALVEN\\Ini\\VAN");

class IniValues : public testing_support::ProgramTest {
protected:

    // Puts a file into the .system sub-folder of the test folder, which leo_ini falls back to when
    // the named file is not found.
    void writeSystemFile(const QString& name, const QByteArray& bytes) const {
        writeFile(QStringLiteral(".system/") + name, bytes);
    }

    // Reads the copy straight from the registry, without going through leo_ini. nullopt means
    // nothing was ever stored, while an empty QString means a lookup found no value.
    static std::optional<RegistryValue> cached(const QString& key, const QString& name) {
        return Registry::currentUser().value(key, name);
    }

    // Reads IMPORTAR of section VAN in TALVEN.INI, the value most tests here work on.
    static QString importar() {
        return leo_ini(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR"));
    }
};

TEST_F(IniValues, ReadsTheValueOfTheKeyInItsSection) {
    struct Case {
        const char* name;
        QByteArray ini;
        const char* key;
        QString expected;
    };
    // Each case writes one ini text and expects the value read back, with an empty QString meaning
    // the key was not found. Lines may end in CRLF or LF, and plain letters in keys and headers
    // match in either case. A blank before the equals sign is dropped from the key, but blanks
    // after it stay in the value. The search runs only from the section's header up to the next
    // header. The binary case gives its length, 14, so the embedded zero byte is kept.
    const Case cases[] = {
        {"plain value", "[VAN]\r\nIMPORTAR=D:\\IMPORT\r\n", "IMPORTAR", QStringLiteral("D:\\IMPORT")},
        {"key and header in other letter case", "[van]\nimportar=D:\\X", "IMPORTAR", QStringLiteral("D:\\X")},
        {"blank after the equals sign is kept", "[VAN]\nIMPORTAR= D:\\X\n", "IMPORTAR", QStringLiteral(" D:\\X")},
        {"blank before the equals sign is skipped", "[VAN]\nIMPORTAR = D:\\X\n", "IMPORTAR", QStringLiteral(" D:\\X")},
        {"indented key", "[VAN]\n\t IMPORTAR=x\n", "IMPORTAR", QStringLiteral("x")},
        {"trailing blanks are kept", "[VAN]\nIMPORTAR=x  \n", "IMPORTAR", QStringLiteral("x  ")},
        {"quotes of the value are kept", "[VAN]\n\"IMPORTAR\"=\"a=b\"\n", "IMPORTAR", QStringLiteral("\"a=b\"")},
        {"an equals sign between quotes is part of the key", "[VAN]\n\"A=B\"=C\n", "A=B", QStringLiteral("C")},
        {"a line holding only the key", "[VAN]\nIMPORTAR\n", "IMPORTAR", QString()},
        {"first matching line wins", "[VAN]\nIMPORTAR=1\nIMPORTAR=2\n", "IMPORTAR", QStringLiteral("1")},
        {"only the occurrence after the header counts", "IMPORTAR=before\n[VAN]\nIMPORTAR=after\n", "IMPORTAR",
         QStringLiteral("after")},
        {"header with a trailing blank does not match", "[VAN] \nIMPORTAR=x\n", "IMPORTAR", QString()},
        {"header with inner blanks does not match", "[ VAN ]\nIMPORTAR=x\n", "IMPORTAR", QString()},
        {"the next section ends the search", "[VAN]\nOTRO=1\n[OTHER]\nIMPORTAR=X\n", "IMPORTAR", QString()},
        {"an indented header ends the search too", "[VAN]\n  [OTHER] \nIMPORTAR=X\n", "IMPORTAR", QString()},
        {"a comment line is not the key", "[VAN]\n;IMPORTAR=x\n", "IMPORTAR", QString()},
        {"accented letters match only as written", "[VAN]\n\xF1o=1\n\xD1O=2\n", "\xC3\x91O", QStringLiteral("2")},
        {"no section", "IMPORTAR=x\n", "IMPORTAR", QString()},
        {"empty file", "", "IMPORTAR", QString()},
        {"binary garbage", QByteArray("[VAN]\n\x00\xFF\xFE\r\x01=\x02\n", 14), "IMPORTAR", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-empty copy left by an earlier case would win over the new file, so it must be
        // emptied before each write.
        Registry::currentUser().setValue(kTalvenVan, QString::fromUtf8(c.key), QString()); // forget earlier cases
        writeFile(QStringLiteral("TALVEN.INI"), c.ini);
        EXPECT_EQ(leo_ini(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QString::fromUtf8(c.key)), c.expected);
        EXPECT_EQ(cached(kTalvenVan, QString::fromUtf8(c.key)), std::optional<RegistryValue>(c.expected))
            << "a value found is cached; none leaves the copy empty";
    }
}

TEST_F(IniValues, RegistryCopyWinsOverTheIniFileUntilItIsEmptied) {
    writeFile(QStringLiteral("TALVEN.INI"), "[VAN]\nIMPORTAR=D:\\FROM_INI\n");
    EXPECT_EQ(importar(), QStringLiteral("D:\\FROM_INI"));

    // The first read stored D:\FROM_INI in the copy, and that copy now answers in place of the
    // file.
    writeFile(QStringLiteral("TALVEN.INI"), "[VAN]\nIMPORTAR=D:\\CHANGED\n");
    EXPECT_EQ(importar(), QStringLiteral("D:\\FROM_INI")) << "the ini file is not read again";

    // Lower-case file, section and key names reach the same copy as the upper-case names that
    // importar uses.
    grabo_ini(QStringLiteral("talven.ini"), QStringLiteral("van"), QStringLiteral("importar"),
              QStringLiteral("D:\\IMPORT"));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("TALVEN.INI"))));
    EXPECT_EQ(importar(), QStringLiteral("D:\\IMPORT")) << "no file is needed while the copy holds a value";

    grabo_ini(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR"), QString());
    writeFile(QStringLiteral("TALVEN.INI"), "[VAN]\nIMPORTAR=D:\\AGAIN\n");
    EXPECT_EQ(importar(), QStringLiteral("D:\\AGAIN")) << "an empty copy sends the reader back to the file";
}

// Before any copy exists, peekIni reads the file but leaves the registry untouched, so the later
// importar still sees the edit.
TEST_F(IniValues, APeekGivesTheValueAndCachesNothing) {
    writeFile(QStringLiteral("TALVEN.INI"), "[VAN]\nIMPORTAR=D:\\FIRST\n");
    EXPECT_EQ(peekIni(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR")),
              QStringLiteral("D:\\FIRST"));
    // nullopt rather than an empty string shows that the peek stored nothing at all.
    EXPECT_EQ(cached(kTalvenVan, QStringLiteral("IMPORTAR")), std::nullopt);

    writeFile(QStringLiteral("TALVEN.INI"), "[VAN]\nIMPORTAR=D:\\EDITED\n");
    EXPECT_EQ(importar(), QStringLiteral("D:\\EDITED")) << "an edit after the peek still counts";
    EXPECT_EQ(peekIni(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR")),
              QStringLiteral("D:\\EDITED")) << "a peek reads the copy once there is one";
}

// With no ini file in either folder, the read returns empty and stores an empty copy. An empty
// copy counts as none, so the file written next is still read.
TEST_F(IniValues, MissingValueLeavesAnEmptyCopyAndTheFileIsReadAgain) {
    EXPECT_EQ(importar(), QString()) << "no ini file anywhere";
    EXPECT_EQ(cached(kTalvenVan, QStringLiteral("IMPORTAR")), std::optional<RegistryValue>(QString()));

    writeFile(QStringLiteral("TALVEN.INI"), "[VAN]\nIMPORTAR=late\n");
    EXPECT_EQ(importar(), QStringLiteral("late"));
}

// One system file should answer for a bare name, a relative path and a Windows path with a drive
// letter, since all three map to the TALVEN stem.
TEST_F(IniValues, LooksInTheSystemFolderWhenTheNamedFileIsMissing) {
    writeSystemFile(QStringLiteral("TALVEN.INI"), "[VAN]\nIMPORTAR=system\n");
    struct Case {
        const char* name;
        QString iniFile;
    };
    const Case cases[] = {
        {"a bare file name", QStringLiteral("TALVEN.INI")},
        {"a name with folders", QStringLiteral("conf/TALVEN.INI")},
        {"a name with Windows folders", QStringLiteral("C:\\CONF\\TALVEN.INI")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the copy stored by the previous case, so each case reaches the files again.
        grabo_ini(c.iniFile, QStringLiteral("VAN"), QStringLiteral("IMPORTAR"), QString());
        EXPECT_EQ(leo_ini(c.iniFile, QStringLiteral("VAN"), QStringLiteral("IMPORTAR")), QStringLiteral("system"));
        EXPECT_EQ(cached(kTalvenVan, QStringLiteral("IMPORTAR")),
                  std::optional<RegistryValue>(QStringLiteral("system")))
            << "the stem is the file name's, without folders";
    }

    // The named file wins over the system folder's, also when it lives in a sub-folder.
    grabo_ini(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR"), QString());
    // Creates the sub-folder inside the test folder so the named file can be written there.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("conf")));
    writeFile(QStringLiteral("conf/TALVEN.INI"), "[VAN]\nIMPORTAR=local\n");
    EXPECT_EQ(leo_ini(QStringLiteral("conf/TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR")),
              QStringLiteral("local"));

    // A folder of that name is no ini file.
    grabo_ini(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR"), QString());
    // A directory under the ini file's name in the current folder is passed over, so the system
    // folder's file still answers.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("TALVEN.INI")));
    EXPECT_EQ(importar(), QStringLiteral("system"));
}

// An empty file name stands for the program's own cuscar2talven.ini, and its stem also names the
// registry key.
TEST_F(IniValues, EmptyNameMeansTheProgramsOwnIniFileAndKey) {
    const QString ownKey = QStringLiteral("Software\\Veltrano\\cuscar2talven\\Ini\\ABRIR");
    writeSystemFile(QStringLiteral("cuscar2talven.ini"), "[ABRIR]\nFILTRO=3\n");
    EXPECT_EQ(leo_ini(QString(), QStringLiteral("ABRIR"), QStringLiteral("FILTRO")), QStringLiteral("3"));
    EXPECT_EQ(cached(ownKey, QStringLiteral("FILTRO")), std::optional<RegistryValue>(QStringLiteral("3")));

    // Emptying the copy lets the next read look at the files again, where a file in the current
    // folder now exists beside the system one.
    grabo_ini(QString(), QStringLiteral("ABRIR"), QStringLiteral("FILTRO"), QString());
    writeFile(QStringLiteral("cuscar2talven.ini"), "[ABRIR]\nFILTRO=1\n");
    EXPECT_EQ(leo_ini(QString(), QStringLiteral("ABRIR"), QStringLiteral("FILTRO")), QStringLiteral("1"))
        << "the current folder's file comes first";

    // A non-empty stored value answers reads directly, and neither file is consulted.
    grabo_ini(QString(), QStringLiteral("ABRIR"), QStringLiteral("FILTRO"), QStringLiteral("2"));
    EXPECT_EQ(leo_ini(QString(), QStringLiteral("ABRIR"), QStringLiteral("FILTRO")), QStringLiteral("2"));
    EXPECT_EQ(cached(ownKey, QStringLiteral("FILTRO")), std::optional<RegistryValue>(QStringLiteral("2")));
}

// A registry copy that is not text, or a registry store that cannot be parsed, makes the call
// throw support::Error instead of falling back to the ini file.
TEST_F(IniValues, BrokenRegistryCopyOrStoreIsAnError) {
    writeFile(QStringLiteral("TALVEN.INI"), "[VAN]\nIMPORTAR=x\n");
    // Stores an integer where leo_ini expects text.
    Registry::currentUser().setValue(kTalvenVan, QStringLiteral("IMPORTAR"), 5);
    try {
        (void)importar();
        ADD_FAILURE() << "an integer copy was read as text";
    } catch (const support::Error& error) {
        EXPECT_EQ(
            error.message(),
            QStringLiteral("El valor \"IMPORTAR\" de la clave \"%1\" del registro no es un texto").arg(kTalvenVan));
    }
    // The failed read leaves the integer copy as it was, rather than replacing it with the file's
    // value.
    EXPECT_EQ(cached(kTalvenVan, QStringLiteral("IMPORTAR")), std::optional<RegistryValue>(std::int32_t(5)));
    Registry::currentUser().setValue(kTalvenVan, QStringLiteral("IMPORTAR"), support::RegistryBytes{3, "\x01"});
    EXPECT_THROW((void)importar(), support::Error) << "bytes are no text either";

    const QByteArray broken = "not a registry file\n";
    // Puts text that is no registry file where the registry store is kept, after which both
    // reading and writing throw.
    writeFile(QStringLiteral(".registry/HKCU.reg"), broken);
    EXPECT_THROW((void)importar(), support::Error);
    EXPECT_THROW(
        grabo_ini(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR"), QStringLiteral("y")),
        support::Error);
    // The failed write leaves the broken store byte for byte as it was.
    EXPECT_EQ(readFile(QStringLiteral(".registry/HKCU.reg")), broken);
}

TEST(IniText, ReadingStopsAtTheValueOrTheSectionsEnd) {
    // The device fails after these bytes: a reader that wanted the whole file first would fail.
    const QByteArray text = "[OTHER]\nIMPORTAR=no\n[VAN]\nX=1\nimportar=D:\\IMPORT\n[NEXT]\nY=2\n";
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value; // null when reading must fail
    };
    // A case succeeds only if the key or the next header is met before the bytes run out. Reaching
    // the end, as in the last section or a missing section, hits the device failure and throws.
    const Case cases[] = {
        {"key of the section", "VAN", "IMPORTAR", "D:\\IMPORT"},
        {"key missing from a section that ends", "VAN", "Y", ""},
        {"key in the last section", "NEXT", "Y", "2"},
        {"key missing from the last section", "NEXT", "Z", nullptr},
        {"missing section", "NONE", "X", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device and reader for each case, so every case starts again from the first byte.
        testing_support::BreakingDevice device(text);
        support::TextLineReader lines(device, QStringLiteral("TALVEN.INI"), 4);
        const QString section = QString::fromUtf8(c.section);
        const QString key = QString::fromUtf8(c.key);
        if (c.value) {
            EXPECT_EQ(support::iniValue(lines, section, key), QString::fromUtf8(c.value));
        } else {
            EXPECT_THROW((void)support::iniValue(lines, section, key), support::Error);
        }
    }
}

} // namespace
