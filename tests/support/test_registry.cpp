/*
 * Tests support::Registry, a store of current-user keys kept in one text file in regedit's .reg
 * export layout. Each RegistryStore test points a Registry at store/HKCU.reg under a temporary
 * folder and drives it through setValue, createKey, value and keyExists. Every write merges into
 * the file as it is on disk and replaces the file whole. The tests pin the exact layout written,
 * round trips of text, integer and raw byte values, and case-insensitive names. They also cover
 * errors for malformed files and unusable paths, temporary and lock files around writes, and a
 * parse cache whose file reads are counted by Registry::fileParses().
 */
#include "support/registry.h"

#include "support/error.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

namespace {

using support::Registry;
using support::RegistryValue;
using testing_support::TempDirTest;

const QString kTalven = QStringLiteral("Software\\Veltrano\\TALVEN");

// Every test here works on one file, store/HKCU.reg, under the fixture's temporary folder. Each
// call to store() builds a new Registry on that path, so two calls give two objects sharing one
// file.
class RegistryStore : public TempDirTest {
protected:
    QString storePath() const { return path(QStringLiteral("store/HKCU.reg")); }
    Registry store() const { return Registry(storePath()); }

    void writeStore(const QByteArray& bytes) const {
        // The folder is made first so hand-written content can be placed before any Registry has
        // created it.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("store")));
        writeFile(QStringLiteral("store/HKCU.reg"), bytes);
    }
    QByteArray storeBytes() const { return readFile(QStringLiteral("store/HKCU.reg")); }
};

// Waits until the clock has moved past the file's last change. A store changed within the clock's
// current tick is read afresh at every use, since another change in the same tick could keep its
// size and change time; a user's store was written long before.
void waitForTheClockToPass(const QString& file) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // Polls every millisecond for up to 2000 tries, about two seconds, before failing the test.
    for (int i = 0; i < 2000; ++i) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        // Compares seconds first, then nanoseconds. A clock reading equal to the change time still
        // counts as the same tick and keeps waiting.
        if (now.tv_sec > info.st_ctim.tv_sec || (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec))
            return;
        QThread::msleep(1);
    }
    FAIL() << "the clock never passed the file's change time";
}

// What a failed call raised, or an empty text when it raised nothing.
template <typename Call> QString errorOf(Call call) {
    // Only support::Error is caught; any other exception escapes to the test framework as an
    // unexpected throw.
    try {
        call();
    } catch (const support::Error& error) {
        return error.message();
    }
    return {};
}

// Blocks appear in the order their keys were first given a value, each preceded by a blank line,
// with values in the order set. The child block comes before the plain TALVEN key block because
// that key got its first value later. In text, backslashes and quotes are escaped; integers are
// eight lower-case hex digits, so -1 becomes dword:ffffffff.
TEST_F(RegistryStore, WritesTheRegFileLayout) {
    Registry reg = store();
    reg.setValue(QStringLiteral("Software\\Veltrano\\cuscar2talven"), QStringLiteral("DIRECTORIO"),
                 QStringLiteral("/home/ana/edi/"));
    reg.setValue(QStringLiteral("Software\\Veltrano\\cuscar2talven"), QStringLiteral("AGRUPAR"), 1);
    reg.setValue(kTalven + QStringLiteral("\\Ini\\VAN"), QStringLiteral("IMPORTAR"), QStringLiteral("C:\\A \"B\""));
    reg.setValue(kTalven, QStringLiteral("N"), -1);

    EXPECT_EQ(storeBytes(), QByteArray("Windows Registry Editor Version 5.00\n"
                                       "\n"
                                       "[HKEY_CURRENT_USER\\Software\\Veltrano\\cuscar2talven]\n"
                                       "\"DIRECTORIO\"=\"/home/ana/edi/\"\n"
                                       "\"AGRUPAR\"=dword:00000001\n"
                                       "\n"
                                       "[HKEY_CURRENT_USER\\Software\\Veltrano\\TALVEN\\Ini\\VAN]\n"
                                       "\"IMPORTAR\"=\"C:\\\\A \\\"B\\\"\"\n"
                                       "\n"
                                       "[HKEY_CURRENT_USER\\Software\\Veltrano\\TALVEN]\n"
                                       "\"N\"=dword:ffffffff\n"));
}

// The cases cover control characters, a lone surrogate, characters beyond 16 bits, and text shaped
// like escapes or numbers. Each must come back exactly, and integers must come back as integers at
// both ends of their range.
TEST_F(RegistryStore, EveryTextAndIntegerSurvivesTheFile) {
    struct Case {
        const char* name;
        RegistryValue value;
    };
    const Case cases[] = {
        {"empty text", QString()},
        {"backslashes and quotes", QStringLiteral("\\\\server\\\"share\"\\")},
        {"line breaks and tab", QStringLiteral("a\r\nb\nc\rd\te")},
        {"other control characters", QString::fromUtf16(u"\u0001\u001F\u007F end")},
        {"escape-looking text", QStringLiteral("\\n \\u0041 \\")},
        {"accents and euro", QString::fromUtf8("año € Ñ")},
        {"character beyond 16 bits", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"lone surrogate", QString(QChar(char16_t(0xD800))) + QStringLiteral("x")},
        {"text that looks like a number", QStringLiteral("1")},
        {"leading and trailing blanks", QStringLiteral("  x  ")},
        {"zero", std::int32_t(0)},
        {"largest integer", std::numeric_limits<std::int32_t>::max()},
        {"smallest integer", std::numeric_limits<std::int32_t>::min()},
        {"minus one", std::int32_t(-1)},
    };
    Registry reg = store();
    // Each value is read back right after its own write. The second loop then reads all of them
    // from the finished file, catching a value that only survives alone or only in the cache.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        reg.setValue(kTalven, name, c.value);
        EXPECT_EQ(reg.value(kTalven, name), std::optional<RegistryValue>(c.value));
    }
    // Read back again from the finished file, every value at once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reg.value(kTalven, QString::fromUtf8(c.name)), std::optional<RegistryValue>(c.value));
    }
}

// Key parts and value names match ignoring case. A later write under a differently cased name
// updates the existing entry and keeps the spelling it was created with, so the all-capital
// spelling of the middle part never reaches the file.
TEST_F(RegistryStore, NamesIgnoreCaseAndKeepTheCaseTheyWereCreatedWith) {
    Registry reg = store();
    reg.setValue(QStringLiteral("Software\\Veltrano\\Talven"), QStringLiteral("Directorio"), QStringLiteral("a"));
    reg.setValue(QStringLiteral("SOFTWARE\\VELTRANO\\TALVEN"), QStringLiteral("DIRECTORIO"), QStringLiteral("b"));
    reg.setValue(QStringLiteral("software\\veltrano\\talven\\ini"), QStringLiteral("x"), QStringLiteral("c"));

    EXPECT_EQ(reg.value(QStringLiteral("software\\VELTRANO\\talven"), QStringLiteral("dIRECTORIO")),
              std::optional<RegistryValue>(QStringLiteral("b")));
    const QByteArray bytes = storeBytes();
    EXPECT_TRUE(bytes.contains("[HKEY_CURRENT_USER\\Software\\Veltrano\\Talven]\n\"Directorio\"=\"b\"\n"));
    // A new child takes the case of its existing parents; only its own part is new.
    EXPECT_TRUE(bytes.contains("[HKEY_CURRENT_USER\\Software\\Veltrano\\Talven\\ini]\n"));
    EXPECT_FALSE(bytes.contains("VELTRANO"));
    // Only letters a to z fold: "É" and "é" are different names.
    reg.setValue(kTalven, QString::fromUtf8("É"), 1);
    EXPECT_EQ(reg.value(kTalven, QString::fromUtf8("é")), std::nullopt);
}

// A value's type follows its last write. Text "1" replaced by integer 1 is written as a dword, and
// no quoted "1" remains in the file.
TEST_F(RegistryStore, KeepsTextAndIntegerValuesApart) {
    Registry reg = store();
    reg.setValue(kTalven, QStringLiteral("AGRUPAR"), QStringLiteral("1"));
    EXPECT_EQ(reg.value(kTalven, QStringLiteral("AGRUPAR")), std::optional<RegistryValue>(QStringLiteral("1")));
    reg.setValue(kTalven, QStringLiteral("AGRUPAR"), 1);
    EXPECT_EQ(reg.value(kTalven, QStringLiteral("AGRUPAR")), std::optional<RegistryValue>(std::int32_t(1)));
    EXPECT_TRUE(storeBytes().contains("\"AGRUPAR\"=dword:00000001\n"));
    EXPECT_FALSE(storeBytes().contains("\"1\""));
}

// A key exists when it has a block, or when it is a whole-part prefix of a key that has one.
// Separators doubled or at either end are ignored, and the empty key names the hive. A partial
// part such as TALV does not match.
TEST_F(RegistryStore, KeysExistWithTheirBlockOrAsParentsOfOne) {
    Registry reg = store();
    EXPECT_FALSE(reg.keyExists(kTalven)) << "a missing file is an empty store";
    EXPECT_FALSE(QFileInfo::exists(storePath())) << "reading creates nothing";
    EXPECT_EQ(reg.value(kTalven, QStringLiteral("X")), std::nullopt);

    // createKey writes an empty block, so the key and all its parents exist although no value was
    // set.
    reg.createKey(kTalven + QStringLiteral("\\Ini\\VAN"));
    struct Case {
        const char* name;
        QString key;
        bool exists;
    };
    const Case cases[] = {
        {"the key itself", kTalven + QStringLiteral("\\Ini\\VAN"), true},
        {"in other letter case", QStringLiteral("software\\veltrano\\talven\\ini\\van"), true},
        {"with stray separators", QStringLiteral("\\Software\\\\Veltrano\\TALVEN\\Ini\\VAN\\"), true},
        {"a parent without a block", kTalven, true},
        {"the hive itself", QString(), true},
        {"a sibling", QStringLiteral("Software\\Veltrano\\YOT"), false},
        {"a child", kTalven + QStringLiteral("\\Ini\\VAN\\X"), false},
        {"a name that only starts like a key", QStringLiteral("Software\\Veltrano\\TALV"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reg.keyExists(c.key), c.exists);
    }
    EXPECT_EQ(reg.value(kTalven + QStringLiteral("\\Ini\\VAN"), QStringLiteral("X")), std::nullopt);
    EXPECT_TRUE(storeBytes().contains("[HKEY_CURRENT_USER\\Software\\Veltrano\\TALVEN\\Ini\\VAN]\n"));
}

// The reader accepts all of the following: a UTF-8 byte-order mark, CRLF line ends, comments
// starting with ';', and blank or comment lines before the header. It also accepts blanks around
// '=', '@' for the unnamed value, DWORD in any case, fewer than eight hex digits, and no final
// line break.
TEST_F(RegistryStore, ReadsHandWrittenFilesWithCommentsBlankLinesAndLineEnds) {
    writeStore("\xEF\xBB\xBF; written by hand\r\n"
               "\r\n"
               "Windows Registry Editor Version 5.00\r\n"
               "[HKEY_CURRENT_USER\\Software\\Veltrano\\TALVEN]\r\n"
               "; a comment inside a key\r\n"
               "  \"A\" = \"x\"  \r\n"
               "@=\"default\"\n"
               "\"B\"=DWORD:A\n"
               "[hkey_current_user\\software\\veltrano\\talven]\n"
               "\"a\"=\"y\"\n"
               "[HKEY_CURRENT_USER]\n"
               "\"top\"=dword:00000002");
    const Registry reg = store();
    EXPECT_EQ(reg.value(kTalven, QStringLiteral("A")), std::optional<RegistryValue>(QStringLiteral("y")))
        << "a repeated key block adds to the first one, the later value wins";
    // '@' stands for the value with an empty name, read here by passing an empty QString.
    EXPECT_EQ(reg.value(kTalven, QString()), std::optional<RegistryValue>(QStringLiteral("default")));
    // dword:A has one hex digit, read as 10.
    EXPECT_EQ(reg.value(kTalven, QStringLiteral("B")), std::optional<RegistryValue>(std::int32_t(10)));
    // The bare [HKEY_CURRENT_USER] block is the empty key, and "top" is found as TOP because names
    // match ignoring case.
    EXPECT_EQ(reg.value(QString(), QStringLiteral("TOP")), std::optional<RegistryValue>(std::int32_t(2)));

    // An empty file is an empty store too.
    writeStore("");
    EXPECT_FALSE(store().keyExists(kTalven));
}

TEST_F(RegistryStore, MalformedFileIsAnErrorNamingFileAndLineAndIsNeverOverwritten) {
    struct Case {
        const char* name;
        QByteArray content;
        int line;
        const char* reason;
    };
    const QByteArray header = "Windows Registry Editor Version 5.00\n";
    const QByteArray key = "[HKEY_CURRENT_USER\\Software\\Veltrano\\TALVEN]\n";
    const Case cases[] = {
        {"other header", "REGEDIT4\n" + key, 1, "falta la cabecera \"Windows Registry Editor Version 5.00\""},
        {"no header at all", key, 1, "falta la cabecera \"Windows Registry Editor Version 5.00\""},
        {"value before any key", header + "\n\"A\"=\"x\"\n", 3, "valor fuera de una clave"},
        {"unparseable line", header + key + "A=x\n", 3, "línea no reconocida"},
        {"key of another hive", header + "[HKEY_LOCAL_MACHINE\\Software]\n", 2, "clave fuera de HKEY_CURRENT_USER"},
        {"dword with a letter that is not hex", header + key + "\"A\"=dword:0000000g\n", 3, "valor dword no válido"},
        {"dword of nine digits", header + key + "\"A\"=dword:000000001\n", 3, "valor dword no válido"},
        {"dword without digits", header + key + "\"A\"=dword:\n", 3, "valor dword no válido"},
        {"unknown value type", header + key + "\"A\"=str(2):x\n", 3, "tipo de valor no reconocido"},
        {"hex without its colon", header + key + "\"A\"=hex 01\n", 3, "tipo de valor no reconocido"},
        {"hex of an unreadable type", header + key + "\"A\"=hex(x):01\n", 3, "tipo de valor hex no válido"},
        {"hex byte that is not hex", header + key + "\"A\"=hex:0g\n", 3, "byte hex no válido"},
        {"hex byte of three digits", header + key + "\"A\"=hex:012\n", 3, "byte hex no válido"},
        {"hex list ending in a comma", header + key + "\"A\"=hex:01,\n", 3, "falta un byte tras la coma"},
        {"hex list continued without a comma", header + key + "\"A\"=hex:01\\\n02\n", 3, "byte hex no válido"},
        {"bad byte on a continuation line", header + key + "\"A\"=hex(7):41,\\\n  00,zz\n", 4, "byte hex no válido"},
        {"hex list continued past the end", header + key + "\"A\"=hex:01,\\", 3,
         "valor hex sin terminar al final del archivo"},
        {"key name part over 255 characters", header + "[HKEY_CURRENT_USER\\Software\\" + QByteArray(256, 'k') + "]\n",
         2, "una parte del nombre de la clave tiene más de 255 caracteres"},
        {"64 KB key name in one part", header + "[HKEY_CURRENT_USER\\" + QByteArray(65536, 'k') + "]\n", 2,
         "una parte del nombre de la clave tiene más de 255 caracteres"},
        {"value name over 16,383 characters", header + key + "\"" + QByteArray(16384, 'v') + "\"=dword:1\n", 3,
         "el nombre del valor tiene más de 16383 caracteres"},
        {"missing equals sign", header + key + "\"A\" \"x\"\n", 3, "falta \"=\" tras el nombre del valor"},
        {"unclosed text", header + key + "\"A\"=\"x\n", 3, "falta la comilla de cierre"},
        {"unclosed name", header + key + "\"A=\"x\n", 3, "falta \"=\" tras el nombre del valor"},
        {"unknown escape", header + key + "\"A\"=\"\\q\"\n", 3, "secuencia de escape no válida"},
        {"short unicode escape", header + key + "\"A\"=\"\\u12\"\n", 3, "secuencia \\u no válida"},
        {"text after the value", header + key + "\"A\"=\"x\" y\n", 3, "texto sobrante tras el valor"},
        {"invalid UTF-8", header + key + "\"A\"=\"\xC3\x28\"\n", 3, "texto UTF-8 inválido"},
        {"binary garbage", QByteArray("\x00\x01\xFF\xFE garbage", 12), 1, "texto UTF-8 inválido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the last case's file entirely before a new Registry reads it.
        writeStore(c.content);
        const QString expected = QStringLiteral("El archivo de registro \"%1\" no es válido en la línea %2: %3")
                                     .arg(storePath(), QString::number(c.line), QString::fromUtf8(c.reason));
        // A fresh Registry per case; the four calls below each meet the same parse error on their
        // own.
        Registry reg = store();
        EXPECT_EQ(errorOf([&] { (void)reg.keyExists(kTalven); }), expected);
        EXPECT_EQ(errorOf([&] { (void)reg.value(kTalven, QStringLiteral("A")); }), expected);
        EXPECT_EQ(errorOf([&] { reg.setValue(kTalven, QStringLiteral("A"), QStringLiteral("new")); }), expected);
        EXPECT_EQ(errorOf([&] { reg.createKey(QStringLiteral("Software\\Other")); }), expected);
        EXPECT_EQ(storeBytes(), c.content) << "nothing of the broken file is lost";
    }
}

// Two Registry objects on one file see each other's writes. The third write keeps the second's YOT
// value, so a write merges into the file as it is now, not as its writer last read it.
TEST_F(RegistryStore, WritesAreAtomicOwnerOnlyAndKeepWhatOthersWrote) {
    Registry first = store();
    Registry second = store();
    first.setValue(kTalven, QStringLiteral("A"), QStringLiteral("1"));
    second.setValue(QStringLiteral("Software\\Veltrano\\YOT"), QStringLiteral("B"), 2);
    first.setValue(kTalven, QStringLiteral("C"), 3);
    EXPECT_EQ(second.value(kTalven, QStringLiteral("A")), std::optional<RegistryValue>(QStringLiteral("1")));
    EXPECT_EQ(first.value(QStringLiteral("Software\\Veltrano\\YOT"), QStringLiteral("B")),
              std::optional<RegistryValue>(std::int32_t(2)));

    // Masks off the file-type bits so only the permission bits are compared.
    auto mode = [this] {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(storePath()).constData(), &info), 0);
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(), 0600u);
    // A file made readable to others by hand is closed again by the next write.
    ASSERT_TRUE(QFile::setPermissions(storePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadGroup | QFileDevice::ReadOther));
    first.setValue(kTalven, QStringLiteral("C"), 4);
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(QDir(path(QStringLiteral("store"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("HKCU.reg")})
        << "no temporary or lock file is left behind";
}

// When the store path is a symbolic link, a write updates the file it points to and leaves the
// link itself in place, instead of replacing it with a plain file.
TEST_F(RegistryStore, AStoreReachedThroughALinkIsWrittenWhereTheLinkLeads) {
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("store")));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("synced")));
    writeFile(QStringLiteral("synced/settings.reg"), "Windows Registry Editor Version 5.00\r\n");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("synced/settings.reg")), storePath()));
    store().setValue(kTalven, QStringLiteral("A"), 1);
    EXPECT_TRUE(QFileInfo(storePath()).isSymLink());
    EXPECT_EQ(Registry(path(QStringLiteral("synced/settings.reg"))).value(kTalven, QStringLiteral("A")),
              std::optional<RegistryValue>(std::int32_t(1)));
}

TEST_F(RegistryStore, UnusableFileOrKeyNameIsAClearError) {
    // The store's path is no file: it can be neither read nor replaced, and it is never waited on.
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
    } unusable[] = {
        {"a folder", [](const QString& at) { ASSERT_TRUE(QDir().mkpath(at)); }},
        {"a pipe nobody writes to",
         [](const QString& at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); }},
        {"a device without an end",
         [](const QString& at) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at)); }},
    };
    // Each special file gets one read and one write. The read's message must begin with the read
    // error for that path, the write only has to fail, and the special file must still be there
    // afterwards.
    for (const auto& c : unusable) {
        SCOPED_TRACE(c.name);
        const QString at = path(QStringLiteral("unusable/") + QString::fromUtf8(c.name) + QStringLiteral(".reg"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(at).absolutePath()));
        c.make(at);
        Registry reg(at);
        EXPECT_TRUE(errorOf([&] {
                        (void)reg.keyExists(kTalven);
                    }).startsWith(QStringLiteral("No se puede leer el archivo de registro \"%1\"").arg(at)));
        EXPECT_FALSE(errorOf([&] { reg.setValue(kTalven, QStringLiteral("A"), 1); }).isEmpty());
        EXPECT_TRUE(QFileInfo(at).exists() && !QFileInfo(at).isFile()) << "it is left as it was";
    }

    // Its folder cannot be made: a file stands where the folder should be.
    writeFile(QStringLiteral("blocker"), "x");
    Registry blocked(path(QStringLiteral("blocker/HKCU.reg")));
    // Reading through a missing folder just finds an empty store. Only the write, which has to
    // create the folder, fails, and the blocking file keeps its content.
    EXPECT_FALSE(blocked.keyExists(kTalven));
    EXPECT_EQ(errorOf([&] { blocked.setValue(kTalven, QStringLiteral("A"), 1); }),
              QStringLiteral("No se puede crear la carpeta del registro \"%1\"").arg(path(QStringLiteral("blocker"))));
    EXPECT_EQ(readFile(QStringLiteral("blocker")), QByteArray("x"));

    // A line break in a key name would break the file's layout.
    Registry fine(path(QStringLiteral("fine.reg")));
    EXPECT_EQ(errorOf([&] { fine.createKey(QStringLiteral("Software\nX")); }),
              QStringLiteral("Nombre de clave del registro no válido: \"Software\nX\""));
    // The bad name is refused before any file is created.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("fine.reg"))));
}

TEST_F(RegistryStore, CurrentUserStoreFollowsTheEnvironment) {
    // Pins the path the test environment gives currentUser(). The rest clears CUSCAR_REGISTRY_FILE
    // and moves HOME into the temporary folder to find the default place under .config.
    EXPECT_EQ(Registry::currentUser().path(), path(QStringLiteral(".registry/HKCU.reg")));

    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldFile = qgetenv("CUSCAR_REGISTRY_FILE");
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qunsetenv("CUSCAR_REGISTRY_FILE");
    Registry reg = Registry::currentUser();
    const QString expected = QDir(m_dir.path()).filePath(QStringLiteral(".config/veltrano/HKCU.reg"));
    const QString actual = reg.path();
    // The write happens while HOME still points at the temporary folder, so the folders it creates
    // land there.
    reg.setValue(kTalven, QStringLiteral("A"), 1);
    // Both variables are put back before the checks, so nothing later runs with the temporary
    // HOME.
    qputenv("HOME", oldHome);
    qputenv("CUSCAR_REGISTRY_FILE", oldFile);

    EXPECT_EQ(actual, expected);
    EXPECT_TRUE(QFileInfo(expected).isFile()) << "its folders are created";
}

// Raw hex values keep their type number and every byte. Plain hex: is type 3, and hex(n) reads n
// in hex, so HEX(B) is type 11. One-digit bytes and blanks around commas are accepted, and a
// trailing backslash continues the list on the next line.
TEST_F(RegistryStore, KeepsHexValuesByteForByteAndWritesThemBackAsRegeditDoes) {
    writeStore("Windows Registry Editor Version 5.00\n"
               "[HKEY_CURRENT_USER\\Software\\Veltrano\\TALVEN]\n"
               "\"Binary\"=hex:00,ff,7F\n"
               "\"Empty\"=hex:\n"
               "\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,2f,00,78,00,2f,00,79,00,2f,00,7a,\\\n"
               "  00,00,00\n"
               "\"List\"=hex(7):61,00,00,00,\\\n"
               "    62,00,00,00,00,00\n"
               "\"Wide\"=HEX(B):01,02,03,04,05,06,07,08\n"
               "\"Short bytes\"=hex: 1, 2 ,a\n"
               "\"Text\"=\"t\"\n");
    struct Case {
        const char* name;
        RegistryValue value;
    };
    const Case cases[] = {
        {"Binary", support::RegistryBytes{3, QByteArray("\x00\xff\x7f", 3)}},
        {"Empty", support::RegistryBytes{3, QByteArray()}},
        {"Path", support::RegistryBytes{2, QByteArray(reinterpret_cast<const char*>(u"%HOME%/x/y/z"), 24) +
                                               QByteArray(2, '\0')}},
        {"List", support::RegistryBytes{7, QByteArray("a\0\0\0b\0\0\0\0\0", 10)}},
        {"Wide", support::RegistryBytes{0xb, QByteArray("\1\2\3\4\5\6\7\x08", 8)}},
        {"Short bytes", support::RegistryBytes{3, QByteArray("\1\2\x0a", 3)}},
        {"Text", QStringLiteral("t")},
    };
    Registry reg = store();
    // Run before and after a write, so values from the hand-written file must also survive being
    // rewritten by the store.
    auto check = [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(reg.value(kTalven, QString::fromUtf8(c.name)), std::optional<RegistryValue>(c.value));
        }
    };
    check();
    // Written back with the rest of the store, every value means what it meant.
    const RegistryValue longBytes = support::RegistryBytes{3, QByteArray(100, '\xab')};
    reg.setValue(kTalven, QStringLiteral("Long"), longBytes);
    check();
    EXPECT_EQ(reg.value(kTalven, QStringLiteral("Long")), std::optional<RegistryValue>(longBytes));
    const QByteArray bytes = storeBytes();
    // Written back, hex digits are lower case and the type is spelled hex(b), whatever case the
    // input used.
    EXPECT_TRUE(bytes.contains("\"Binary\"=hex:00,ff,7f\n\"Empty\"=hex:\n\"Path\"=hex(2):25,00,48,00,"));
    EXPECT_TRUE(bytes.contains("\"Wide\"=hex(b):01,02,03,04,05,06,07,08\n"));
    for (const QByteArray& line : bytes.split('\n'))
        EXPECT_LE(line.size(), 80) << line.toStdString();
}

// A key part may hold up to support::kMaxKeyNameLength characters and a value name up to
// support::kMaxValueNameLength. One character over either limit is refused with a message giving
// both numbers, 256 against 255 and 16384 against 16383.
TEST_F(RegistryStore, NamesAreBoundedAsInTheRegistryAndDeepPathsCostTheirLength) {
    Registry reg = store();
    const QString longestPart(support::kMaxKeyNameLength, u'k');
    const QString longestName(support::kMaxValueNameLength, u'v');
    reg.setValue(kTalven + u'\\' + longestPart, longestName, 1);
    EXPECT_EQ(reg.value(kTalven + u'\\' + longestPart, longestName), std::optional<RegistryValue>(std::int32_t(1)));

    EXPECT_EQ(errorOf([&] { reg.createKey(kTalven + u'\\' + longestPart + u'k'); }),
              QStringLiteral("Nombre de clave del registro demasiado largo: una parte tiene 256 caracteres y el "
                             "máximo es 255"));
    EXPECT_EQ(errorOf([&] { reg.setValue(kTalven, longestName + u'v', 1); }),
              QStringLiteral("Nombre de valor del registro demasiado largo: tiene 16384 caracteres y el máximo es "
                             "16383"));

    // A 64 KB path of short parts is within the limits; every prefix of it used to be stored as a
    // copy of its own, gigabytes for this one file.
    QByteArray deep = "[HKEY_CURRENT_USER";
    for (int i = 0; i < 32768; ++i)
        deep += "\\a";
    writeStore("Windows Registry Editor Version 5.00\n" + deep + "]\n\"X\"=dword:2\n");
    // mid(19) skips the 18 characters of "[HKEY_CURRENT_USER" and the first backslash. That leaves
    // a\a\... of 65535 characters.
    const QString deepKey = QString::fromLatin1(deep.mid(19));
    // left(32767) ends on an 'a', naming the ancestor made of the first 16384 parts.
    EXPECT_TRUE(reg.keyExists(deepKey.left(deepKey.size() / 2)));
    // Upper-casing the whole path checks case folding at this depth as well.
    EXPECT_EQ(reg.value(deepKey.toUpper(), QStringLiteral("x")), std::optional<RegistryValue>(std::int32_t(2)));
    reg.setValue(deepKey + QStringLiteral("\\B"), QStringLiteral("Y"), 3);
    EXPECT_EQ(reg.value(deepKey + QStringLiteral("\\b"), QStringLiteral("Y")), std::optional<RegistryValue>(std::int32_t(3)));
}

// A write deletes leftovers named exactly like its own temporary files: the store's file name,
// ".saving-" and six letters. Names one character shorter or longer, with a digit, or belonging to
// another store are all kept.
TEST_F(RegistryStore, ASaveRemovesTheTemporaryFilesOfSavesThatDied) {
    Registry reg = store();
    reg.setValue(kTalven, QStringLiteral("A"), 1);
    const QStringList stale{QStringLiteral("HKCU.reg.saving-AbCdEf"), QStringLiteral("HKCU.reg.saving-zzzzzz")};
    const QStringList kept{QStringLiteral("HKCU.reg.backup"), QStringLiteral("HKCU.reg.saving-AbCdE"),
                           QStringLiteral("HKCU.reg.saving-AbCd3f"), QStringLiteral("other.reg.saving-AbCdEf"),
                           QStringLiteral("HKCU.reg.saving-AbCdEfG")};
    for (const QString& name : stale + kept)
        writeFile(QStringLiteral("store/") + name, "Windows Registry Editor Version 5.00\n");
    EXPECT_EQ(reg.value(kTalven, QStringLiteral("A")), std::optional<RegistryValue>(std::int32_t(1)))
        << "reading removes nothing";
    // Only this write, not the read above, does the clean-up.
    reg.setValue(kTalven, QStringLiteral("A"), 2);
    QStringList expected = kept;
    expected.append(QStringLiteral("HKCU.reg"));
    expected.sort();
    EXPECT_EQ(QDir(path(QStringLiteral("store"))).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

// The parse of a file is shared by every Registry on it and reused only while the file looks
// unchanged. Counting parses shows that one read serves both objects. Each outside change,
// including a same-size rewrite in place, must still be seen by the next read.
TEST_F(RegistryStore, AnUnchangedStoreIsReadOnceAndEveryOtherWritersChangeIsSeen) {
    const QByteArray before = "Windows Registry Editor Version 5.00\n"
                              "[HKEY_CURRENT_USER\\Software\\Veltrano\\TALVEN]\n\"A\"=\"old\"\n";
    QByteArray after = before;
    after.replace("old", "new");
    // Each writer leaves a file of the same size, as a change of one value often does.
    const struct {
        const char* name;
        std::function<void(const QString&)> write;
        std::optional<RegistryValue> seen;
    } writers[] = {
        {"another program replacing it as every save does",
         [&](const QString& at) {
             QFile file(at + QStringLiteral(".other"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(after) == after.size());
             file.close();
             ASSERT_EQ(::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(at).constData()), 0);
         },
         QStringLiteral("new")},
        {"an editor writing over its bytes in place",
         [&](const QString& at) {
             QFile file(at);
             // Same file, same size; only its times tell that it changed.
             ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.write(after) == after.size());
         },
         QStringLiteral("new")},
        {"a user deleting it", [](const QString& at) { ASSERT_TRUE(QFile::remove(at)); }, std::nullopt},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        writeStore(before);
        // Without this wait the file would be reread at every use and the count of one would fail.
        waitForTheClockToPass(storePath());
        const Registry reg = store();
        const std::uint64_t parses = Registry::fileParses();
        EXPECT_EQ(reg.value(kTalven, QStringLiteral("A")), std::optional<RegistryValue>(QStringLiteral("old")));
        EXPECT_TRUE(reg.keyExists(kTalven));
        EXPECT_EQ(store().value(kTalven, QStringLiteral("a")), std::optional<RegistryValue>(QStringLiteral("old")));
        // Counts the reg.value, reg.keyExists and store().value calls above; one parse must serve
        // all three.
        EXPECT_EQ(Registry::fileParses() - parses, 1u) << "the unchanged file is read once";

        writer.write(storePath());
        EXPECT_EQ(reg.value(kTalven, QStringLiteral("A")), writer.seen);
    }

    // What this process writes is kept as written: reading it back costs no reading of the file.
    Registry reg = store();
    reg.setValue(kTalven, QStringLiteral("B"), 7);
    const std::uint64_t parses = Registry::fileParses();
    EXPECT_EQ(reg.value(kTalven, QStringLiteral("B")), std::optional<RegistryValue>(std::int32_t(7)));
    EXPECT_EQ(Registry::fileParses(), parses);
}

TEST_F(RegistryStore, AnEmptyLockFileLeftByAKillStopsNoWrite) {
    // A kill between creating the lock file and writing its holder's id into it leaves it empty;
    // one older than a live holder could take to fill it is nobody's.
    const struct {
        const char* name;
        // How far back the empty lock file's times are set. Both ages must be treated as
        // abandoned.
        double ageSeconds;
    } locks[] = {
        {"left long ago", 20},
        {"left just before", 9.5},
    };
    Registry reg = store();
    reg.setValue(kTalven, QStringLiteral("A"), 0);
    const QString lock = storePath() + QStringLiteral(".lock");
    for (const auto& left : locks) {
        SCOPED_TRACE(left.name);
        writeFile(QStringLiteral("store/HKCU.reg.lock"), QByteArray());
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // Worked example: now at 1000.2 s with an age of 9.5 s gives 990.7 s, split into {990,
        // 700000000}. The same split is used for both the access and the modification time.
        const auto back = std::int64_t(left.ageSeconds * 1e9);
        const std::int64_t then = std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - back;
        const timespec times[2] = {{then / 1000000000, then % 1000000000}, {then / 1000000000, then % 1000000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(lock).constData(), times, 0), 0);

        // The write must succeed with no error, take over the stale lock and remove it when done.
        EXPECT_EQ(errorOf([&] { reg.setValue(kTalven, QStringLiteral("A"), 1); }), QString());
        EXPECT_EQ(reg.value(kTalven, QStringLiteral("A")), std::optional<RegistryValue>(std::int32_t(1)));
        EXPECT_FALSE(QFileInfo::exists(lock));
        // Puts the value back to 0 so each case's write of 1 is a real change.
        reg.setValue(kTalven, QStringLiteral("A"), 0);
    }
}

} // namespace
