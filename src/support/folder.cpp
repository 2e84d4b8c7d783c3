#include "support/folder.h"

#include "support/message_boxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace support {

bool isRefusedFolder(const QString& folder)
{
    if (folder.size() < 4)
        return true;
    // "/", "//", "/..", "/./." and the like all name the root; emptying it is never meant.
    const QString clean = QDir::cleanPath(folder);
    return clean == QStringLiteral("/") || (folder.startsWith(u'/') && QDir::cleanPath(QStringLiteral("/") + folder) == QStringLiteral("/"));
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
        if (entry.isDir())
            continue;
        // A file without the owner's write permission stands for a read-only file: it stays. The
        // mode bits decide, not access(), which says yes to root.
        if (!(entry.permissions() & QFileDevice::WriteOwner))
            continue;
        QFile::remove(dir + entry.fileName());
    }
    return true;
}
