#include "support/abandoned_lock.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace support {

void removeAbandonedLock(const QString& lockPath)
{
    const QByteArray path = QFile::encodeName(lockPath);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0)
        return;
    if (::time(nullptr) - info.st_mtime < kAbandonedLockSeconds)
        return;
    ::unlink(path.constData());
}

} // namespace support
