/*
 * Tests support's text-file layer: decoding bytes by their byte order mark with Windows-1252 as
 * the fallback, splitting text into lines, reading files whole or through TextLineReader in
 * blocks, converting marked bytes to CESU-8 in place, and writing Windows-1252 lines ended by CR
 * LF. Several tests take decodeText and splitLines as the reference for other paths, so those two
 * must hold first. TextFiles tests work in a temporary folder through writeFile, readFile and path
 * from TempDirTest.
 */
#include "support/text_file.h"

#include "support/code_page.h"

#include "common/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <string>
#include <utility>

#include <sys/stat.h>

namespace {

using testing_support::FailingDevice;

// A mark counts only at offset 0; without one each byte maps through Windows-1252. A UTF-8
// sequence cut short becomes U+FFFD. For UTF-16 an odd count loses its last byte: 5 bytes are 2 of
// mark, one unit "a" and a stray "b", so only "a" remains.
TEST(TextDecoding, ByteOrderMarkSelectsTheEncodingElseWindows1252) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {"no mark is Windows-1252", "\x80 \xF1\x9F", QString::fromUtf16(u"\u20AC \u00F1\u0178")},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "a\xC3\xB1\xE2\x82\xAC",
         QString::fromUtf16(u"a\u00F1\u20AC")},
        {"UTF-8 mark and invalid bytes",
         "\xEF\xBB\xBF"
         "a\xC3",
         QString::fromUtf16(u"a\uFFFD")},
        {"UTF-16 little-endian mark",
         QByteArray("\xFF\xFE"
                    "a\x00\xF1\x00\xAC\x20",
                    8),
         QString::fromUtf16(u"a\u00F1\u20AC")},
        {"UTF-16 big-endian mark",
         QByteArray("\xFE\xFF\x00"
                    "a\x00\xF1\x20\xAC",
                    8),
         QString::fromUtf16(u"a\u00F1\u20AC")},
        {"UTF-16 odd byte count loses the last byte",
         QByteArray("\xFF\xFE"
                    "a\x00"
                    "b",
                    5),
         QStringLiteral("a")},
        {"UTF-16 mark alone", "\xFF\xFE", QString()},
        {"a lone first byte of a mark is Windows-1252", "\xEF", QString::fromUtf16(u"\u00EF")},
        {"UTF-8 mark inside the text is just bytes", "a\xEF\xBB\xBF", QString::fromUtf16(u"a\u00EF\u00BB\u00BF")},
        {"empty", "", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(support::decodeText(c.bytes), c.expected);
    }
}

// Only a complete mark at the very start counts; the two bytes "\xEF\xBB" are not enough.
TEST(TextDecoding, TellsWhetherAByteOrderMarkChoosesTheEncoding) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool marked;
    };
    const Case cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" "a", true},
        {"UTF-16 little-endian mark", "\xFF\xFE", true},
        {"UTF-16 big-endian mark", "\xFE\xFF", true},
        {"an incomplete UTF-8 mark", "\xEF\xBB", false},
        {"a mark later in the text", "a\xEF\xBB\xBF", false},
        {"plain text", "UNB+UNOC:3'", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(support::hasByteOrderMark(c.bytes), c.marked);
    }
}

// Only CR followed by LF is one end, so LF then CR ends two lines. A final end adds no empty line
// after it, so "\n" gives one empty line and empty text gives none.
TEST(TextLines, EndAtCrLfCrOrLf) {
    struct Case {
        const char* name;
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        {"CR LF", QStringLiteral("a\r\nb\r\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"CR alone", QStringLiteral("a\rb\r"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"LF alone", QStringLiteral("a\nb\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"mixed ends",
         QStringLiteral("a\r\nb\rc\nd"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {"last line without an end", QStringLiteral("a\r\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"LF CR is two ends", QStringLiteral("a\n\rb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"empty lines are kept", QStringLiteral("\r\n\r\nx"), {QString(), QString(), QStringLiteral("x")}},
        {"a lone line end is one empty line", QStringLiteral("\n"), {QString()}},
        {"empty text has no lines", QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(support::splitLines(c.text), c.expected);
    }
}

class TextFiles : public testing_support::TempDirTest {};

TEST_F(TextFiles, ReadsLinesOfAnyBytesAndReportsAFileItCannotRead) {
    // Ten bytes: the UTF-16 little-endian mark, then "a", CR, LF and "b" at two bytes each.
    writeFile(QStringLiteral("utf16.txt"), QByteArray("\xFF\xFE"
                                                      "a\x00\r\x00\n\x00"
                                                      "b\x00",
                                                      10));
    const support::TextFileResult utf16 = support::readTextFile(path(QStringLiteral("utf16.txt")));
    ASSERT_TRUE(utf16);
    EXPECT_EQ(utf16.lines, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // A fixed seed keeps the 64 KiB of random bytes the same on every run, so a failure can be
    // reproduced.
    QByteArray garbage(1 << 16, '\0');
    QRandomGenerator random(42);
    for (char& b : garbage)
        b = char(random.bounded(256));
    // Each prefix sends the same bytes down a different decoder: none means Windows-1252, then the
    // UTF-8 mark and the UTF-16 big-endian mark. Whatever the bytes, reading must succeed and give
    // at least one line.
    for (const QByteArray& prefix : {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("\xFE\xFF")}) {
        SCOPED_TRACE(prefix.toHex().toStdString());
        writeFile(QStringLiteral("garbage.bin"), prefix + garbage);
        const support::TextFileResult read = support::readTextFile(path(QStringLiteral("garbage.bin")));
        ASSERT_TRUE(read);
        EXPECT_FALSE(read.lines.isEmpty());
    }

    // A pipe nobody writes to would block the opening, a device without an end the reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("zero"))));
    for (const QString& name :
         {QStringLiteral("missing.txt"), QStringLiteral("folder"), QStringLiteral("pipe"), QStringLiteral("zero")}) {
        SCOPED_TRACE(name.toStdString());
        // Creating the folder again on each pass is harmless because mkpath also succeeds when the
        // folder exists.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
        const support::TextFileResult read = support::readTextFile(path(name));
        EXPECT_FALSE(read);
        EXPECT_TRUE(read.lines.isEmpty());
        // Every failure, whatever its cause, starts with the same message naming the full path.
        EXPECT_TRUE(read.detail.startsWith(QStringLiteral("No se puede leer el archivo \"%1\"").arg(path(name))));
    }
}

TEST(TextLineReading, GivesTheLinesOfTheWholeTextWhereverItsBlocksEnd) {
    // The cases cover CR LF variants, Windows-1252 bytes, a lone mark, a partial mark, repeated
    // marks, invalid UTF-8 and UTF-16 in both byte orders with surrogate pairs, so small blocks
    // cut marks and sequences at every offset.
    const QByteArray cases[] = {
        "",
        "\r\n",
        "a\r\nb\rc\nd",
        "a\r\r\n\n\rlast\r",
        "\x80\xF1\r\n\x9F",
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF\xC3\xB1\r\n\xE2\x82\xAC\xF0\x9F\x98\x80\n\xC3" "(\xE0\x80\x80\xF0\x9F\x98\xC3",
        "\xEF\xBB",
        "\xEF\xBB\xBF\xEF\xBB\xBF" "a\xEF\xBB\xBF\xEF\xBB\xBF\xED\xA0\xEF\xBB\xBF" "b",
        QByteArray("\xFF\xFE" "a\x00\r\x00\n\x00\x3D\xD8\x00\xDE\r\x00" "b", 15),
        QByteArray("\xFE\xFF\x00" "a\x00\r\xD8\x3D\xDE\x00\x00\n\x00", 13),
    };
    for (const QByteArray& bytes : cases) {
        const QStringList expected = support::splitLines(support::decodeText(bytes));
        // Blocks of 1, 2, 3 and 5 bytes split multi-byte sequences and CR LF pairs across reads; 1
        // << 16 reads each case in one block.
        for (const qsizetype block : {1, 2, 3, 5, 1 << 16}) {
            // Whole lines, or each line in pieces of about a block at most, so that a line of any
            // length can be read without being held whole.
            for (const bool inPieces : {false, true}) {
                SCOPED_TRACE(bytes.toHex(' ').toStdString() + " in blocks of " + std::to_string(block) +
                             (inPieces ? ", in pieces" : ""));
                QBuffer device;
                device.setData(bytes);
                ASSERT_TRUE(device.open(QIODevice::ReadOnly));
                support::TextLineReader reader(device, QStringLiteral("x.txt"), block);
                QStringList lines;
                QString line;
                QStringView piece;
                bool lineEnds = false;
                // next hands back a whole line, while nextPiece hands back part of one and sets
                // lineEnds on its last part.
                while (inPieces ? reader.nextPiece(piece, lineEnds) : reader.next(line)) {
                    if (!inPieces) {
                        lines.append(line);
                        continue;
                    }
                    // A piece beyond this bound would show the reader holding more than about one
                    // block of a line.
                    EXPECT_LE(piece.size(), std::max<qsizetype>(block, 3) + 4);
                    line += piece;
                    if (lineEnds)
                        lines.append(std::exchange(line, QString()));
                }
                // A partial line left over would mean the final piece never set lineEnds.
                EXPECT_TRUE(line.isEmpty() || !inPieces) << "the last line ended";
                EXPECT_EQ(lines, expected);
                // An empty detail means no read error was met.
                EXPECT_TRUE(reader.detail().isEmpty());
            }
        }
    }
}

// convertToCesu8 rewrites the buffer in place and is checked two ways: the result must equal
// encodeCesu8 of the decoded text and must decode back to that same text.
TEST(TextDecoding, AMarkedFileBecomesTheCesu8OfItsCharactersWhereItLies) {
    const QByteArray cases[] = {
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF"
        "LOC+9+ARBUE'\r\nNAD+CN++\xC3\x91\xE2\x82\xAC\xE4\xB8\xAD'",
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "a\xEF\xBB\xBF",
        "\xEF\xBB\xBF\xC3\xB1\r\n\xE2\x82\xAC\xF0\x9F\x98\x80\n\xC3"
        "(\xE0\x80\x80\xF0\x9F\x98\xC3",
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "a\xEF\xBB\xBF\xEF\xBB\xBF\xED\xA0\xEF\xBB\xBF"
        "b\xFF\x80",
        // Each unit of these grows by half, then the ASCII shrinks it: the conversion runs ahead of
        // the bytes it reads unless it makes room first.
        "\xFF\xFE" + QByteArray("\x2D\x4E", 2).repeated(40) + QByteArray("A\0", 2).repeated(100),
        QByteArray("\xFE\xFF\x00"
                   "a\x00\r\xD8\x3D\xDE\x00\xDC\x00\xD8\x00\x00\n\x00",
                   17),
    };
    for (const QByteArray& bytes : cases) {
        const QString text = support::decodeText(bytes);
        // Pieces of 4 and 5 bytes split sequences and marks across conversion steps; 1 << 16
        // converts each case in one step.
        for (const qsizetype piece : {4, 5, 1 << 16}) {
            SCOPED_TRACE(bytes.left(40).toHex(' ').toStdString() + " in pieces of " + std::to_string(piece));
            QByteArray converted = bytes;
            // A limit of 1 << 20 is far above any result here, so none of these conversions is
            // refused for size.
            ASSERT_TRUE(support::convertToCesu8(converted, 1 << 20, piece));
            EXPECT_EQ(converted, support::encodeCesu8(text));
            EXPECT_EQ(support::decodeCesu8(converted), text);
        }
    }
    // A result larger than allowed is refused and leaves the bytes as they were.
    const QByteArray grows = "\xEF\xBB\xBF" + QByteArray(10, '\xFF');
    QByteArray refused = grows;
    EXPECT_FALSE(support::convertToCesu8(refused, 29));
    EXPECT_EQ(refused, grows);
    EXPECT_TRUE(support::convertToCesu8(refused, 30));
    EXPECT_EQ(refused.size(), 30);
}

TEST(TextLineReading, ReadsNoFurtherThanTheLinesAskedFor) {
    // Two short lines followed by 1000 line ends, read through a device that fails once it is read
    // far enough.
    testing_support::BreakingDevice device(QByteArray("first\nsecond\n") + QByteArray(1000, '\n'));
    support::TextLineReader reader(device, QStringLiteral("big.txt"), 8);
    QString line;
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, QStringLiteral("first"));
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, QStringLiteral("second"));
    // With blocks of 8 bytes, the first two lines cost at most two blocks, so the reader must not
    // read ahead of what is asked.
    EXPECT_LE(device.served, 16);
    EXPECT_TRUE(reader.detail().isEmpty());

    // Asked for more than the device can give, the reader fails naming the file.
    while (reader.next(line))
        EXPECT_TRUE(line.isEmpty());
    // The thousand empty lines come through before the device fails, and the error names the file
    // given to the reader, not a path of the device.
    EXPECT_EQ(reader.detail(), QStringLiteral("No se puede leer el archivo \"big.txt\": Error de entrada/salida"));
}

// Every line, the last included, ends in CR LF and no mark is written. Characters outside
// Windows-1252 become "?", and a surrogate pair becomes a single "?", not one per code unit.
TEST(TextWriting, WritesWindows1252LinesEndedByCrLfWithoutMark) {
    struct Case {
        const char* name;
        QStringList lines;
        QByteArray expected;
    };
    const Case cases[] = {
        {"every line ends with CR LF", {QStringLiteral("a"), QString(), QStringLiteral("b")}, "a\r\n\r\nb\r\n"},
        {"Windows-1252 characters", {QString::fromUtf16(u"\u00F1\u20AC\u0178")}, "\xF1\x80\x9F\r\n"},
        {"unmappable characters become ?", {QString::fromUtf16(u"a\u0100b\u4E2D")}, "a?b?\r\n"},
        {"a character beyond 16 bits is one ?", {QString::fromUtf16(u"x\U0001F600y")}, "x?y\r\n"},
        {"no lines, no bytes", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(support::renderTextLines(c.lines), c.expected);
    }
}

TEST(TextWriting, FailingDeviceIsAFailure) {
    // These two lines render to 15 bytes, "first\r\n" then "second\r\n".
    const QStringList lines{QStringLiteral("first"), QStringLiteral("second")};
    FailingDevice full(5);
    // writeTextLines must return false when the device rejects the data, not report success.
    EXPECT_FALSE(support::writeTextLines(full, lines));
    FailingDevice roomy(1000);
    EXPECT_TRUE(support::writeTextLines(roomy, lines));
    // The device that accepts the write must hold exactly the rendered bytes.
    EXPECT_EQ(roomy.written, QByteArray("first\r\nsecond\r\n"));
}

TEST_F(TextFiles, WritesWholeOrNotAtAll) {
    ASSERT_TRUE(support::writeTextFile(path(QStringLiteral("out.txt")), {QStringLiteral("old"), QStringLiteral("x")}));
    // Writing again replaces the file whole: the second, shorter content leaves nothing of the
    // first behind.
    ASSERT_TRUE(support::writeTextFile(path(QStringLiteral("out.txt")), {QStringLiteral("new")}));
    EXPECT_EQ(readFile(QStringLiteral("out.txt")), QByteArray("new\r\n"));

    // A folder stands where the file should go, or the file's folder is missing.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("BL.txt/inner")));
    for (const QString& name : {QStringLiteral("BL.txt"), QStringLiteral("missing/BL.txt")}) {
        SCOPED_TRACE(name.toStdString());
        const support::WriteResult result = support::writeTextFile(path(name), {QStringLiteral("data")});
        EXPECT_FALSE(result);
        // The failure detail must name the path that could not be written.
        EXPECT_TRUE(result.detail.contains(path(name))) << result.detail.toStdString();
    }
    // The failed write must leave the folder standing where the file would go, together with its
    // contents.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("BL.txt/inner"))).isDir());
    // Hidden entries are listed too, so any temporary file left by a failed write, dot-named or
    // not, would appear beside the three expected names.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral(".system"), QStringLiteral("BL.txt"), QStringLiteral("out.txt")}))
        << "no temporary file is left";
}

} // namespace
