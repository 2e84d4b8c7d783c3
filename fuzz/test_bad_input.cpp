// Hostile and degenerate interchanges through the whole conversion: each one gives a model (or a
// clear error box) and a save, never a crash, a hang, an infinity or a negative zero in the files.
// The fuzz targets find such inputs; these are the ones a user is known to hand us.

#include "app/conversion_controller.h"
#include "app/manifest_model.h"

#include "support/ini_values.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace app;

// Little-endian UTF-16 behind an FF FE mark, low byte first: u'R' (0x52) becomes 0x52 0x00. The
// loop stops at the first zero unit, so the text can hold no NUL.
QByteArray utf16le(const char16_t* text)
{
    QByteArray bytes("\xff\xfe", 2);
    for (const char16_t* c = text; *c; ++c) {
        bytes.append(char(*c & 0xff));
        bytes.append(char(*c >> 8));
    }
    return bytes;
}

// One bill and one container, then count SEL segments with seals S0, S1 and so on, each on its own
// line.
QByteArray manySeals(int count)
{
    QByteArray bytes = "RFF+BM:B1'\nEQD+CN+MSCU1234567+45G1+++5'\n";
    for (int i = 0; i < count; ++i)
        bytes += "SEL+S" + QByteArray::number(i) + "'\n";
    return bytes;
}

// name labels failures through SCOPED_TRACE; expect runs after process() and before the save.
struct Case {
    const char* name;
    std::function<QByteArray()> input;
    std::function<void(const ConversionController&)> expect;
};

class BadInputTest : public testing_support::TempDirTest {
protected:
    // The import folder is written into TALVEN.INI under [VAN] IMPORTAR, which is the folder that
    // savedFiles then reads.
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("import")));
        grabo_ini(QStringLiteral("TALVEN.INI"), QStringLiteral("VAN"), QStringLiteral("IMPORTAR"),
                  path(QStringLiteral("import")));
    }

    // The six files of the last save, one after the other.
    QString savedFiles() const
    {
        // Each file is read as Latin-1, so any byte gives some text to search.
        QString all;
        for (const QString& name : QDir(path(QStringLiteral("import"))).entryList(QDir::Files))
            all += QString::fromLatin1(readFile(QStringLiteral("import/") + name));
        return all;
    }

    // Its error list is cleared before each case and printed when process() or write() fails.
    testing_support::RecordingBoxes m_boxes;
};

TEST_F(BadInputTest, EveryHostileInputGivesAModelAndASave)
{
    const Case cases[] = {
        {"a 10 MB single line is one segment and keeps its whole text",
         [] { return "RFF+BM:" + QByteArray(10 * 1024 * 1024, 'A') + "'"; },
         [](const ConversionController& c) {
             EXPECT_EQ(c.segmentos().count(), 1);
             ASSERT_EQ(c.conocimientos().count(), 1);
             EXPECT_EQ(c.conocimientos().get_item(0).numero.size(), 10 * 1024 * 1024);
         }},
        {"NUL bytes are ordinary characters", [] { return QByteArray("RFF+BM:B\0" "1'\nGID+1+5:CT'\n", 24); },
         [](const ConversionController& c) {
             ASSERT_EQ(c.conocimientos().count(), 1);
             EXPECT_EQ(c.conocimientos().get_item(0).numero, QStringLiteral("B") + QChar(0) + QStringLiteral("1"));
             ASSERT_EQ(c.conocimientos().get_item(0).Lineas.count(), 1);
             EXPECT_EQ(c.conocimientos().get_item(0).Lineas.get_item(0).bultos, 5);
         }},
        {"invalid UTF-8 after a byte-order mark becomes a replacement character, written as \"?\"",
         [] { return QByteArray("\xef\xbb\xbfRFF+BM:B\xff" "1'\n"); },
         [](const ConversionController& c) {
             ASSERT_EQ(c.conocimientos().count(), 1);
             EXPECT_EQ(c.conocimientos().get_item(0).numero.toString(c.segmentos().encoding()),
                       QString::fromUtf16(u"B\uFFFD1"));
         }},
        {"UTF-16 with an odd byte count loses only its last byte",
         [] { return utf16le(u"RFF+BM:B1'\r\nGID+1+5:CT'") + "\x41"; },
         [](const ConversionController& c) {
             ASSERT_EQ(c.conocimientos().count(), 1);
             EXPECT_EQ(c.conocimientos().get_item(0).numero, QStringLiteral("B1"));
             ASSERT_EQ(c.conocimientos().get_item(0).Lineas.count(), 1);
             EXPECT_EQ(c.conocimientos().get_item(0).Lineas.get_item(0).bultos, 5);
         }},
        {"a GID of 0 or below creates no line",
         [] { return QByteArray("RFF+BM:B1'\nGID+-2147483649+1:CT'\nGID+0+1:CT'\nGID+-1+1:CT'\n"); },
         [](const ConversionController& c) {
             ASSERT_EQ(c.conocimientos().count(), 1);
             EXPECT_EQ(c.conocimientos().get_item(0).Lineas.count(), 0);
         }},
        {"1e400 and -0 give finite numbers",
         [] {
             // 1e400 lies beyond the range of a double and -1e-400 is too small for one, reaching
             // zero with a minus sign; -0 is a negative zero as typed.
             return QByteArray("EQD+CN+MSCU1234567+45G1+++5'\nMEA+WT+G+KGM:1e400'\nMEA+WT+T+KGM:-0'\n"
                               "RFF+BM:B1'\nGID+1+-0:CT'\nMEA+AAY+G+KGM:1e400'\nMEA+VOL++MTQ:-1e-400'\n"
                               "SGP+MSCU1234567+1e400'\n");
         },
         [](const ConversionController& c) {
             ASSERT_EQ(c.contenedores().count(), 1);
             EXPECT_TRUE(std::isfinite(c.contenedores().get_item(0).peso));
             ASSERT_EQ(c.conocimientos().count(), 1);
             ASSERT_EQ(c.conocimientos().get_item(0).Lineas.count(), 1);
             const TLinea& line = c.conocimientos().get_item(0).Lineas.get_item(0);
             EXPECT_TRUE(std::isfinite(line.peso));
             EXPECT_TRUE(std::isfinite(line.Volumen));
             ASSERT_EQ(line.Contenedores.count(), 1);
             EXPECT_TRUE(std::isfinite(line.Contenedores.get_item(0).bultos));
         }},
        {"100,000 seals on one container are all kept", [] { return manySeals(100000); },
         [](const ConversionController& c) {
             ASSERT_EQ(c.contenedores().count(), 1);
             EXPECT_EQ(c.contenedores().get_item(0).precintos.size(), 100000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for every case, so a failure message shows only that case's boxes.
        m_boxes.errors.clear();
        writeFile(QStringLiteral("in.edi"), c.input());
        ConversionController controller;
        controller.form().archivo = path(QStringLiteral("in.edi"));
        // An ASSERT ends the loop, so the cases after the first failure are not run.
        ASSERT_TRUE(controller.process()) << m_boxes.errors.join(u'\n').toStdString();
        c.expect(controller);

        // A save with the same type and number for every case, so only the input decides what is
        // written.
        controller.form().tipo = 0;
        controller.form().nro_ciep = QStringLiteral("26001M");
        ASSERT_TRUE(controller.write()) << m_boxes.errors.join(u'\n').toStdString();
        EXPECT_TRUE(m_boxes.errors.isEmpty());
        const QString files = savedFiles();
        // An infinity or NaN printed as text would show up here in any letter case.
        EXPECT_FALSE(files.contains(QStringLiteral("inf"), Qt::CaseInsensitive));
        EXPECT_FALSE(files.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
        // A negative zero printed with three decimals.
        EXPECT_FALSE(files.contains(QStringLiteral("-0.000")));
    }
}

} // namespace
