/*
 * Checks FlatFileLines, which stores each line as Windows-1252 bytes ended by CRLF and decodes the
 * lines back on request. It can also be built from bytes that are already rendered, together with
 * the offset where each line ends.
 */
#include "app/flat_file_lines.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using app::FlatFileLines;

TEST(FlatFileLines, HoldsEachLineAsItsWindows1252BytesEndedByCrLf)
{
    FlatFileLines lines;
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(lines.bytes().isEmpty());
    EXPECT_TRUE(lines.toStringList().isEmpty());

    lines.append(QString::fromUtf16(u"\"A\",\"\u00D1\u20AC\""));
    lines.append(QString());
    lines.append(QString::fromUtf16(u"\u4E2D\U0001F600"));
    EXPECT_EQ(lines.size(), 3);
    EXPECT_FALSE(lines.isEmpty());
    // Characters the code page holds become one byte each, and an empty line is a bare CRLF. The
    // two characters it cannot hold each become one question mark, even the emoji, which takes two
    // UTF-16 units.
    EXPECT_EQ(lines.bytes(), QByteArray("\"A\",\"\xD1\x80\"\r\n\r\n??\r\n"));
    EXPECT_EQ(lines.toStringList(),
              QStringList({QString::fromUtf16(u"\"A\",\"\u00D1\u20AC\""), QString(), QStringLiteral("??")}))
        << "what the code page cannot hold reads back as it was written";
    EXPECT_EQ(lines.at(1), QString());
    // at() throws std::out_of_range past either end rather than returning an empty string.
    EXPECT_THROW((void)lines.at(3), std::out_of_range);
    EXPECT_THROW((void)lines.at(-1), std::out_of_range);
}

TEST(FlatFileLines, TakesBytesAlreadyRendered)
{
    // The offsets 3 and 7 are where each line's CRLF ends, and the decoded lines come back without
    // it.
    const FlatFileLines lines(QByteArray("a\r\nbc\r\n"), {3, 7});
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.toStringList(), QStringList({QStringLiteral("a"), QStringLiteral("bc")}));
}

} // namespace
