#include "support/registry.h"

#include "support/error.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <functional>
#include <limits>

namespace {

using support::Registry;
using support::RegistryValue;
using testing_support::TempDirTest;

const QString kTalven = QStringLiteral("Software\\Veltrano\\TALVEN");

class RegistryStore : public TempDirTest {
protected:
    QString storePath() const { return path(QStringLiteral("store/HKCU.reg")); }
    Registry store() const { return Registry(storePath()); }

    void writeStore(const QByteArray& bytes) const {
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("store")));
        writeFile(QStringLiteral("store/HKCU.reg"), bytes);
    }
    QByteArray storeBytes() const { return readFile(QStringLiteral("store/HKCU.reg")); }
};

// What a failed call raised, or an empty text when it raised nothing.
template <typename Call> QString errorOf(Call call) {
    try {
        call();
    } catch (const support::Error& error) {
        return error.message();
    }
    return {};
}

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

TEST_F(RegistryStore, KeepsTextAndIntegerValuesApart) {
    Registry reg = store();
    reg.setValue(kTalven, QStringLiteral("AGRUPAR"), QStringLiteral("1"));
    EXPECT_EQ(reg.value(kTalven, QStringLiteral("AGRUPAR")), std::optional<RegistryValue>(QStringLiteral("1")));
    reg.setValue(kTalven, QStringLiteral("AGRUPAR"), 1);
    EXPECT_EQ(reg.value(kTalven, QStringLiteral("AGRUPAR")), std::optional<RegistryValue>(std::int32_t(1)));
    EXPECT_TRUE(storeBytes().contains("\"AGRUPAR\"=dword:00000001\n"));
    EXPECT_FALSE(storeBytes().contains("\"1\""));
}

TEST_F(RegistryStore, KeysExistWithTheirBlockOrAsParentsOfOne) {
    Registry reg = store();
    EXPECT_FALSE(reg.keyExists(kTalven)) << "a missing file is an empty store";
    EXPECT_FALSE(QFileInfo::exists(storePath())) << "reading creates nothing";
    EXPECT_EQ(reg.value(kTalven, QStringLiteral("X")), std::nullopt);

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
    EXPECT_EQ(reg.value(kTalven, QString()), std::optional<RegistryValue>(QStringLiteral("default")));
    EXPECT_EQ(reg.value(kTalven, QStringLiteral("B")), std::optional<RegistryValue>(std::int32_t(10)));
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
        {"unknown value type", header + key + "\"A\"=hex:01,02\n", 3, "tipo de valor no reconocido"},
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
        writeStore(c.content);
        const QString expected = QStringLiteral("El archivo de registro \"%1\" no es válido en la línea %2: %3")
                                     .arg(storePath(), QString::number(c.line), QString::fromUtf8(c.reason));
        Registry reg = store();
        EXPECT_EQ(errorOf([&] { (void)reg.keyExists(kTalven); }), expected);
        EXPECT_EQ(errorOf([&] { (void)reg.value(kTalven, QStringLiteral("A")); }), expected);
        EXPECT_EQ(errorOf([&] { reg.setValue(kTalven, QStringLiteral("A"), QStringLiteral("new")); }), expected);
        EXPECT_EQ(errorOf([&] { reg.createKey(QStringLiteral("Software\\Other")); }), expected);
        EXPECT_EQ(storeBytes(), c.content) << "nothing of the broken file is lost";
    }
}

TEST_F(RegistryStore, WritesAreAtomicOwnerOnlyAndKeepWhatOthersWrote) {
    Registry first = store();
    Registry second = store();
    first.setValue(kTalven, QStringLiteral("A"), QStringLiteral("1"));
    second.setValue(QStringLiteral("Software\\Veltrano\\YOT"), QStringLiteral("B"), 2);
    first.setValue(kTalven, QStringLiteral("C"), 3);
    EXPECT_EQ(second.value(kTalven, QStringLiteral("A")), std::optional<RegistryValue>(QStringLiteral("1")));
    EXPECT_EQ(first.value(QStringLiteral("Software\\Veltrano\\YOT"), QStringLiteral("B")),
              std::optional<RegistryValue>(std::int32_t(2)));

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
    EXPECT_FALSE(blocked.keyExists(kTalven));
    EXPECT_EQ(errorOf([&] { blocked.setValue(kTalven, QStringLiteral("A"), 1); }),
              QStringLiteral("No se puede crear la carpeta del registro \"%1\"").arg(path(QStringLiteral("blocker"))));
    EXPECT_EQ(readFile(QStringLiteral("blocker")), QByteArray("x"));

    // A line break in a key name would break the file's layout.
    Registry fine(path(QStringLiteral("fine.reg")));
    EXPECT_EQ(errorOf([&] { fine.createKey(QStringLiteral("Software\nX")); }),
              QStringLiteral("Nombre de clave del registro no válido: \"Software\nX\""));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("fine.reg"))));
}

TEST_F(RegistryStore, CurrentUserStoreFollowsTheEnvironment) {
    EXPECT_EQ(Registry::currentUser().path(), path(QStringLiteral(".registry/HKCU.reg")));

    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldFile = qgetenv("CUSCAR_REGISTRY_FILE");
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qunsetenv("CUSCAR_REGISTRY_FILE");
    Registry reg = Registry::currentUser();
    const QString expected = QDir(m_dir.path()).filePath(QStringLiteral(".config/veltrano/HKCU.reg"));
    const QString actual = reg.path();
    reg.setValue(kTalven, QStringLiteral("A"), 1);
    qputenv("HOME", oldHome);
    qputenv("CUSCAR_REGISTRY_FILE", oldFile);

    EXPECT_EQ(actual, expected);
    EXPECT_TRUE(QFileInfo(expected).isFile()) << "its folders are created";
}

} // namespace
