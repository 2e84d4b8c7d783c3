/*
 * Tests ReferenceTables, which loads code translation files ref_bultos.txt, ref_cont.txt and
 * ref_puertos.txt from a folder on cargo_referencias and translates package, container and port
 * codes. Each test points the tables at a fresh temporary directory, writes the files it needs,
 * loads them and compares look-ups. Unknown codes pass through, matches ignore ASCII case with the
 * first line winning, and port codes get a blank after two characters. Files that vanish, are
 * folders or cannot be read behave as each test states.
 */
#include "app/reference_tables.h"

#include "support/error.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>

#include <initializer_list>

#include <gtest/gtest.h>

namespace {

using app::ReferenceTables;

// A look-up's result beside what it should be, named as a sentence.
struct LookUp {
    const char* name;
    QString actual;
    QString expected;
};

// Runs each look-up as its own traced expectation, so a wrong entry reports its name and the rest
// still run.
void expectLookUps(std::initializer_list<LookUp> lookUps)
{
    for (const LookUp& l : lookUps) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(l.actual, l.expected);
    }
}

class ReferenceTablesTest : public testing_support::TempDirTest {
protected:
    // Points the tables at this test's temporary directory, so each test starts with no table
    // files.
    void SetUp() override
    {
        TempDirTest::SetUp();
        m_tables.setFolder(m_dir.path());
    }

    ReferenceTables m_tables;
};

TEST_F(ReferenceTablesTest, WithoutFilesCodesPassThroughAndPortsGetTheirBlank)
{
    // No files are loaded. Package and container codes come back as given. Port codes are cut to
    // five characters with a blank after the second: "ARBUEX" gives "AR" + " " + "BUE", and an
    // empty code gives a lone blank.
    m_tables.cargo_referencias();
    struct Case {
        const char* name;
        QString code;
        QString bulto;
        QString contenedor;
        QString puerto;
    };
    const Case cases[] = {
        {"a package code", QStringLiteral("CT"), QStringLiteral("CT"), QStringLiteral("CT"), QStringLiteral("CT ")},
        {"a port code", QStringLiteral("ARBUE"), QStringLiteral("ARBUE"), QStringLiteral("ARBUE"),
         QStringLiteral("AR BUE")},
        {"an empty code", QString(), QString(), QString(), QStringLiteral(" ")},
        {"a long port code is cut", QStringLiteral("ARBUEX"), QStringLiteral("ARBUEX"), QStringLiteral("ARBUEX"),
         QStringLiteral("AR BUE")},
        {"a port with a blank stays", QStringLiteral("AR BUE"), QStringLiteral("AR BUE"), QStringLiteral("AR BUE"),
         QStringLiteral("AR BUE")},
        {"the caller's case is kept", QStringLiteral("45g1"), QStringLiteral("45g1"), QStringLiteral("45g1"),
         QStringLiteral("45 g1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_tables.doy_codigo_tipo_bulto(c.code), c.bulto);
        EXPECT_EQ(m_tables.doy_codigo_tipo_contenedor(c.code), c.contenedor);
        EXPECT_EQ(m_tables.doy_codigo_puerto(c.code), c.puerto);
    }
}

TEST_F(ReferenceTablesTest, TranslatesWithTheFirstMatchingLineIgnoringCase)
{
    // "ct=box" and "CT=SECOND" share a code when case is ignored, so the first line wins and its
    // translation comes back upper-cased as "BOX". In "PL = PALLET" the code is "PL " with its
    // blank, so "PL" finds nothing. "EM=" has an empty translation and "NOEQUALS" has no sign, so
    // both pass through.
    writeFile(QStringLiteral("ref_bultos.txt"), "ct=box\r\nCT=SECOND\nPL = PALLET\nEM=\nNOEQUALS\n");
    writeFile(QStringLiteral("ref_cont.txt"), "45G1=4510\n");
    // Port translations then get their blank: "UYMVD" becomes "UY MVD" and "ARBAS" becomes "AR
    // BAS", while "BR SSZ" already has one.
    writeFile(QStringLiteral("ref_puertos.txt"), "UYMVD=UYMVD\nAR BUE=ARBAS\nARBUE=BR SSZ\n");
    m_tables.cargo_referencias();
    expectLookUps({
        {"lower case code", m_tables.doy_codigo_tipo_bulto(u"ct"), QStringLiteral("BOX")},
        {"upper case code, first line wins", m_tables.doy_codigo_tipo_bulto(u"CT"), QStringLiteral("BOX")},
        {"blanks around the sign belong to the code", m_tables.doy_codigo_tipo_bulto(u"PL"), QStringLiteral("PL")},
        {"an empty translation counts as none", m_tables.doy_codigo_tipo_bulto(u"em"), QStringLiteral("em")},
        {"a line without the sign never matches", m_tables.doy_codigo_tipo_bulto(u"NOEQUALS"),
         QStringLiteral("NOEQUALS")},
        {"container code in lower case", m_tables.doy_codigo_tipo_contenedor(u"45g1"), QStringLiteral("4510")},
        {"a translated port gets its blank", m_tables.doy_codigo_puerto(u"uymvd"), QStringLiteral("UY MVD")},
        {"a port with a blank is looked up as given", m_tables.doy_codigo_puerto(u"AR BUE"), QStringLiteral("AR BAS")},
        {"a translation with a blank stays", m_tables.doy_codigo_puerto(u"ARBUE"), QStringLiteral("BR SSZ")},
    });
}

TEST_F(ReferenceTablesTest, CodesAndTranslationsKeepEveryCharacterAndLength)
{
    // Characters beyond ASCII keep their case and compare unit by unit, in each of the files'
    // encodings; lines far longer than a block of reading match as short ones do.
    const QByteArray longCode(100000, 'k');
    const QByteArray longTranslation = QByteArray(150000, 't') + "end";
    // Builds UTF-16 little-endian bytes after the byte-order mark, low byte first for each unit,
    // so lone surrogates reach the file unchanged.
    auto utf16 = [](const char16_t* text) {
        QByteArray bytes("\xFF\xFE");
        for (const char16_t* c = text; *c; ++c)
            bytes.append(char(*c & 0xFF)).append(char(*c >> 8));
        return bytes;
    };
    // longCode is 100000 'k's, so a look-up with one 'k' fewer matches nothing. The "CODE" line
    // has 200000 '=' signs: the first ends the code and the other 199999 are the translation.
    // ASCII letters of codes and translations compare and come back upper-cased, while other
    // characters keep their case.
    writeFile(QStringLiteral("ref_bultos.txt"), "\xEF\xBB\xBF\xC3\xB1=\xC3\x9C\r\nx\xE2\x82\xAC=y\xE2\x82\xAC\r\n" + longCode +
                                                     "=LONG\n" + QByteArray(200000, '=').prepend("CODE") + "\n" +
                                                     QByteArray(300000, 'n') + "\nLT=" + longTranslation + "\n");
    writeFile(QStringLiteral("ref_cont.txt"), utf16(u"\xD800" "a=lone\r\nb=\xDC00\xD83D\xDE00\r\n"));
    writeFile(QStringLiteral("ref_puertos.txt"), "\xF1" "ab=\x80" "cdef\r\n");
    m_tables.cargo_referencias();
    expectLookUps({
        {"a letter beyond ASCII", m_tables.doy_codigo_tipo_bulto(u"\u00F1"), QString::fromUtf16(u"\u00DC")},
        {"is not upper-cased", m_tables.doy_codigo_tipo_bulto(u"\u00D1"), QString::fromUtf16(u"\u00D1")},
        {"three-byte characters", m_tables.doy_codigo_tipo_bulto(u"X\u20AC"), QString::fromUtf16(u"Y\u20AC")},
        {"a long code", m_tables.doy_codigo_tipo_bulto(QString::fromLatin1(longCode)), QStringLiteral("LONG")},
        {"a long code one short", m_tables.doy_codigo_tipo_bulto(QString::fromLatin1(longCode.chopped(1))),
         QString::fromLatin1(longCode.chopped(1))},
        {"the first sign ends the code", m_tables.doy_codigo_tipo_bulto(u"code"), QString(199999, u'=')},
        {"a long line without the sign", m_tables.doy_codigo_tipo_bulto(QString(300000, u'n')), QString(300000, u'n')},
        {"a long translation", m_tables.doy_codigo_tipo_bulto(u"lt"), QString(150000, u'T') + QStringLiteral("END")},
        {"a lone surrogate in a code", m_tables.doy_codigo_tipo_contenedor(u"\xD800" "A"), QStringLiteral("LONE")},
        {"surrogates in a translation", m_tables.doy_codigo_tipo_contenedor(u"B"), QString::fromUtf16(u"\xDC00\xD83D\xDE00")},
        {"Windows-1252", m_tables.doy_codigo_puerto(u"\u00F1AB"), QString::fromUtf16(u"\u20ACC DEF")},
    });
}

TEST_F(ReferenceTablesTest, AFileThatDisappearsKeepsItsTable)
{
    // Removing a file between loads keeps its previous table; writing it again replaces that table
    // on the next load.
    writeFile(QStringLiteral("ref_cont.txt"), "45G1=4510\n");
    m_tables.cargo_referencias();
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("ref_cont.txt"))));
    m_tables.cargo_referencias();
    EXPECT_EQ(m_tables.doy_codigo_tipo_contenedor(u"45G1"), QStringLiteral("4510"));

    writeFile(QStringLiteral("ref_cont.txt"), "45G1=CHANGED\n");
    m_tables.cargo_referencias();
    EXPECT_EQ(m_tables.doy_codigo_tipo_contenedor(u"45G1"), QStringLiteral("CHANGED"));
}

TEST_F(ReferenceTablesTest, AnUnreadableFileIsAnErrorNamingIt)
{
    // A folder of a table's name is no file: skipped like a missing one.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("ref_bultos.txt")));
    EXPECT_NO_THROW(m_tables.cargo_referencias());

    // Reading the memory file of a process at offset 0 fails, even for root.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path(QStringLiteral("ref_cont.txt"))));
    // The load must raise a support::Error whose message names the file; finishing without one
    // fails the test.
    try {
        m_tables.cargo_referencias();
        FAIL() << "no error raised";
    } catch (const support::Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("ref_cont.txt"))) << error.message().toStdString();
    }
}

} // namespace
