#include "support/abandoned_lock.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

namespace {

std::function<void()>& checkedHook()
{
    static std::function<void()> hook;
    return hook;
}

bool isAbandoned(const QByteArray& path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0)
        return false;
    return ::time(nullptr) - info.st_mtime >= kAbandonedLockSeconds;
}

} // namespace

void removeAbandonedLock(const QString& lockPath)
{
    const QByteArray path = QFile::encodeName(lockPath);
    if (!isAbandoned(path))
        return;
    // Between the look and the removal another process may have removed the same empty file and
    // made its own lock in its place: removing by name would then take that live lock. Removers
    // take turns on the folder (an flock, which a kill releases) and look again in their turn.
    const QByteArray folder = QFile::encodeName(QFileInfo(lockPath).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    bool turn = false;
    for (int tries = 0; tries < 100 && !(turn = ::flock(fd, LOCK_EX | LOCK_NB) == 0); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A remover that does not get its turn within a second leaves the file; its caller tries again.
    if (turn && isAbandoned(path)) {
        if (checkedHook())
            checkedHook()();
        ::unlink(path.constData());
    }
    ::close(fd);
}

void setAbandonedLockCheckedHookForTests(std::function<void()> hook)
{
    checkedHook() = std::move(hook);
}

} // namespace support
