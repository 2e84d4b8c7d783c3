#include "support/folder.h"

#include "support/message_boxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace support {

namespace {

// The folder as an absolute path with "." and ".." taken out; ".." at the root stays at the root,
// as the system does ("/./../." is the root, which QDir::cleanPath leaves as "/..").
QString resolvedPath(const QString& folder)
{
    const QString absolute = QDir::isAbsolutePath(folder) ? folder : QDir::currentPath() + u'/' + folder;
    QStringList parts;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return u'/' + parts.join(u'/');
}

} // namespace

bool isRefusedFolder(const QString& folder)
{
    if (folder.size() < 4)
        return true;
    // "/./.", "../../.." from near the root, or a link to it all name the root; emptying it is
    // never meant.
    const QString root = QStringLiteral("/");
    return resolvedPath(folder) == root || QFileInfo(folder).canonicalFilePath() == root;
}

bool isSparedByEmptying(const QFileInfo& entry)
{
    // A file without the owner's write permission stands for a read-only file: it stays. The mode
    // bits decide, not access(), which says yes to root.
    return entry.isDir() || !(entry.permissions() & QFileDevice::WriteOwner);
}

int syncFailure()
{
    const int error = errno;
    return error == EINVAL || error == ENOTSUP || error == ENOSYS ? 0 : error;
}

int syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 ? 0 : syncFailure();
    ::close(fd);
    return result;
}

} // namespace support

bool limpio_directorio(const QString& folder)
{
    if (support::isRefusedFolder(folder)) {
        mensaje_error(QStringLiteral("Se intento limpiar un directorio no configurado. Directorio: \"") + folder +
                      QStringLiteral("\""));
        return false;
    }
    QString dir = folder;
    if (!dir.endsWith(u'/'))
        dir.append(u'/');

    // List first, delete after, so the deletions cannot disturb the listing.
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (support::isSparedByEmptying(entry))
            continue;
        QFile::remove(dir + entry.fileName());
    }
    return true;
}
