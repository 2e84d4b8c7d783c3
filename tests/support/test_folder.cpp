/*
 * Tests limpio_directorio, which empties a folder's files, and support::isRefusedFolder, which
 * decides whether it may touch a folder at all. A refused folder gives a false result and exactly
 * one error message naming the folder as passed. Otherwise writable files and links go, while
 * read-only files, sub-folders and their contents stay, and a folder that does not exist counts as
 * success. Each check reads the messages through a RecordingBoxes made just before the call.
 */
#include "support/folder.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using testing_support::RecordingBoxes;

class LimpioDirectorio : public testing_support::TempDirTest {};

// The exact refusal text. The folder appears as passed in, not normalised, so "/./." shows as is.
QString refusal(const QString& folder) {
    return QStringLiteral("Se intento limpiar un directorio no configurado. Directorio: \"") + folder + u'"';
}

TEST_F(LimpioDirectorio, RefusesShortPathsAndTheRootWithTheSameMessage) {
    // Empty, very short, or leading to the root once '.' and '..' are applied. "/tmp/.." is the
    // root, so length alone is not the rule.
    const char* const folders[] = {"", "C:\\", "abc", "/", "//", "/..", "/./.", "////", "/tmp/..", "/./../."};
    for (const char* folder : folders) {
        const QString text = QString::fromUtf8(folder);
        SCOPED_TRACE(folder);
        // Checked first, so that a fault here can never empty the real root.
        ASSERT_TRUE(support::isRefusedFolder(text));
        RecordingBoxes boxes;
        EXPECT_FALSE(limpio_directorio(text));
        EXPECT_EQ(boxes.errors, QStringList{refusal(text)});
    }
}

TEST_F(LimpioDirectorio, RefusesARelativePathOrLinkThatLeadsToTheRoot) {
    // The current folder is the test's temporary folder, some levels below the root.
    const QString up = QStringLiteral("../../../../../../../../../../../../../../../..");
    // Guards the premise: sixteen '..' levels from the temporary folder must reach '/', or the
    // refusal checked below would prove nothing.
    ASSERT_EQ(QFileInfo(up).canonicalFilePath(), QStringLiteral("/"));
    // A symbolic link to '/' inside the temporary folder. The path looks like a deep folder, and
    // only resolving the link shows the root; the form with a trailing slash is tried as well.
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), path(QStringLiteral("rootlink"))));
    const QString link = path(QStringLiteral("rootlink"));
    for (const QString& folder : {up, link, link + u'/'}) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(support::isRefusedFolder(folder));
        RecordingBoxes boxes;
        EXPECT_FALSE(limpio_directorio(folder));
        EXPECT_EQ(boxes.errors, QStringList{refusal(folder)});
    }
}

TEST_F(LimpioDirectorio, DeletesEveryWritableFileButLeavesSubFolders) {
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("out/sub")));
    writeFile(QStringLiteral("out/BL.txt"), "x");
    writeFile(QStringLiteral("out/.hidden"), "x");
    writeFile(QStringLiteral("out/no extension"), "x");
    writeFile(QStringLiteral("out/readonly.txt"), "x");
    writeFile(QStringLiteral("out/sub/inner.txt"), "x");
    writeFile(QStringLiteral("outside.txt"), "x");
    // Owner-read only, so the file is not writable. The folder is writable, so the system would
    // allow its removal, which makes its survival the function's own choice.
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("out/readonly.txt")), QFileDevice::ReadOwner));
    // out/link.txt points to a file outside the folder; the link must go and outside.txt must
    // remain.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside.txt")), path(QStringLiteral("out/link.txt"))));

    for (const QString& folder : {path(QStringLiteral("out")), path(QStringLiteral("out/"))}) {
        SCOPED_TRACE(folder.toStdString());
        RecordingBoxes boxes;
        EXPECT_TRUE(limpio_directorio(folder));
        EXPECT_TRUE(boxes.errors.isEmpty());
        // Hidden and system entries are listed too, so .hidden and the name without an extension
        // are shown to be gone. The second pass, with a trailing slash, runs on the already
        // emptied folder and must still succeed.
        EXPECT_EQ(QDir(path(QStringLiteral("out")))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                  (QStringList{QStringLiteral("readonly.txt"), QStringLiteral("sub")}));
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("out/sub/inner.txt"))));
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("outside.txt")))) << "a link goes, not its target";
    }
}

TEST_F(LimpioDirectorio, MissingFolderIsNoError) {
    RecordingBoxes boxes;
    EXPECT_TRUE(limpio_directorio(path(QStringLiteral("missing"))));
    EXPECT_TRUE(boxes.errors.isEmpty());
}

} // namespace
