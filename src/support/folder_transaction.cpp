#include "support/folder_transaction.h"

#include "support/abandoned_lock.h"
#include "support/folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

namespace {

const QString kPrefix = QStringLiteral(".cuscar-save");

QString join(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool exists(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

// Renames from to to unless to exists. Where the filesystem cannot promise that, a check just before
// the rename does; the folder's lock keeps other saves out of that gap.
int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (exists(to))
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

int renamePlain(const QString& from, const QString& to)
{
    return ::rename(native(from).constData(), native(to).constData()) == 0 ? 0 : errno;
}

// Every entry of a folder, hidden ones included.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::NoSort);
}

// True for a folder a transaction made: named as mkdtemp names it, holding nothing but the
// transaction's own folders. A folder of the user's that only looks like one is left alone, as
// recovering it would delete what it holds.
bool isTransactionFolder(const QString& name, const QString& path)
{
    // The listing's name filter ignores case; mkdtemp keeps it.
    const qsizetype prefix = kPrefix.size() + 1;
    if (name.size() != prefix + 6 || !name.startsWith(kPrefix + u'-'))
        return false;
    for (const QChar c : QStringView(name).sliced(prefix)) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    for (const QString& entry : entriesOf(path)) {
        if (entry != u"work" && entry != u"new" && entry != u"old")
            return false;
    }
    return true;
}

} // namespace

FolderTransaction::FolderTransaction(QString folder, QStringList names)
    : m_folder(std::move(folder)), m_names(std::move(names))
{
}

FolderTransaction::~FolderTransaction()
{
    if (!m_backup.isEmpty() && !fault(Step::RemoveBackup, m_backup))
        QDir(m_backup).removeRecursively();
    rollback();
}

QString FolderTransaction::lockFileName()
{
    return kPrefix + QStringLiteral(".lock");
}

bool FolderTransaction::isOwnEntry(const QString& name)
{
    return name.startsWith(kPrefix);
}

QString FolderTransaction::workPath(const QString& name) const
{
    return m_transaction.isEmpty() ? QString() : join(join(m_transaction, QStringLiteral("work")), name);
}

void FolderTransaction::startWriteBack(int fd)
{
    // Only a hint: commit() syncs every file in any case.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool FolderTransaction::fail(FolderFailure::Kind kind, const QString& path, int error)
{
    m_failure = FolderFailure{kind, path, qt_error_string(error)};
    return false;
}

int FolderTransaction::fault(Step step, const QString& path) const
{
    return m_fault ? m_fault(step, path) : 0;
}

int FolderTransaction::syncStep(const QString& folder) const
{
    const int error = fault(Step::SyncFolder, folder);
    return error ? error : syncFolder(folder);
}

bool FolderTransaction::begin()
{
    m_failure = FolderFailure();
    const QString lockPath = join(m_folder, lockFileName());
    if (const int error = fault(Step::Lock, lockPath))
        return fail(FolderFailure::Kind::Folder, m_folder, error);
    removeAbandonedLock(lockPath);
    m_lock = std::make_unique<QLockFile>(lockPath);
    // A save of a huge manifest may hold the lock for long; only a dead holder makes it stale.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(m_lockWaitMs)) {
        const QLockFile::LockError error = m_lock->error();
        const int reason = errno;
        m_lock.reset();
        if (error == QLockFile::LockFailedError) {
            m_failure = FolderFailure{FolderFailure::Kind::Busy, m_folder, QString()};
            return false;
        }
        return fail(FolderFailure::Kind::Folder, m_folder, error == QLockFile::PermissionError ? EACCES : reason);
    }
    if (!recoverAll()) {
        release();
        return false;
    }

    QByteArray pattern = native(join(m_folder, kPrefix + QStringLiteral("-XXXXXX")));
    int error = fault(Step::CreateWork, QString::fromLocal8Bit(pattern));
    if (!error && ::mkdtemp(pattern.data()) == nullptr)
        error = errno;
    if (error) {
        release();
        return fail(FolderFailure::Kind::Folder, m_folder, error);
    }
    m_transaction = QFile::decodeName(pattern);
    if (::mkdir(native(join(m_transaction, QStringLiteral("work"))).constData(), 0700) != 0) {
        error = errno;
        QDir(m_transaction).removeRecursively();
        m_transaction.clear();
        release();
        return fail(FolderFailure::Kind::Folder, m_folder, error);
    }
    return true;
}

bool FolderTransaction::recoverAll()
{
    // A link of that name is not ours: following it would delete whatever it leads to.
    const QStringList found = QDir(m_folder).entryList(QStringList{kPrefix + QStringLiteral("-*")},
                                                        QDir::Dirs | QDir::Hidden | QDir::NoSymLinks |
                                                            QDir::NoDotAndDotDot);
    for (const QString& name : found) {
        const QString transaction = join(m_folder, name);
        if (isTransactionFolder(name, transaction) && !recover(transaction))
            return false;
    }
    return true;
}

bool FolderTransaction::recover(const QString& transaction)
{
    const QString newSet = join(transaction, QStringLiteral("new"));
    if (exists(newSet)) {
        // The new set never became whole in the folder: the new files that reached it go back to
        // new/, then the old files return. Every move leaves a state this same reading recognises,
        // so a recovery that dies half-way is simply run again by the next save.
        for (const QString& name : m_names) {
            const QString placed = join(m_folder, name);
            const QString waiting = join(newSet, name);
            if (exists(waiting) || !exists(placed))
                continue;
            int error = fault(Step::Recover, placed);
            if (!error)
                error = renamePlain(placed, waiting);
            if (error)
                return fail(FolderFailure::Kind::Restore, placed, error);
        }
        const QString backup = join(transaction, QStringLiteral("old"));
        for (const QString& name : entriesOf(backup)) {
            const QString original = join(m_folder, name);
            int error = fault(Step::Recover, original);
            if (!error)
                error = renameNoReplace(join(backup, name), original);
            if (error)
                return fail(FolderFailure::Kind::Restore, original, error);
        }
    }
    // Work in progress, or a whole new set whose backup was not deleted yet: the folder is right.
    QDir(transaction).removeRecursively();
    return true;
}

bool FolderTransaction::commit()
{
    m_failure = FolderFailure();
    if (m_transaction.isEmpty())
        return fail(FolderFailure::Kind::Folder, m_folder, EINVAL);
    const QString work = join(m_transaction, QStringLiteral("work"));

    // Every new file on disk. Write-back of all of them starts first, so the device works on the
    // whole set at once rather than one file per wait.
    std::vector<int> descriptors;
    auto closeAll = [&descriptors] {
        for (const int fd : descriptors)
            ::close(fd);
        descriptors.clear();
    };
    for (const QString& name : m_names) {
        const QString path = join(work, name);
        int error = fault(Step::SyncFile, path);
        const int fd = error ? -1 : ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
        if (!error && fd < 0)
            error = errno;
        if (error) {
            closeAll();
            rollback();
            return fail(FolderFailure::Kind::Write, join(m_folder, name), error);
        }
        descriptors.push_back(fd);
        startWriteBack(fd);
    }
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        const int error = ::fdatasync(descriptors[std::size_t(i)]) == 0 ? 0 : syncFailure();
        if (error) {
            closeAll();
            rollback();
            return fail(FolderFailure::Kind::Write, join(m_folder, m_names[i]), error);
        }
    }
    closeAll();

    // Each folder is synced before the next step relies on it after a power cut: the recovery reads
    // new/ as "every new file is here", and a backup counts as kept only once its names are on disk.
    const QString newSet = join(m_transaction, QStringLiteral("new"));
    int error = syncStep(work);
    if (!error)
        error = fault(Step::Seal, newSet);
    if (!error)
        error = renamePlain(work, newSet);
    if (!error)
        error = syncStep(m_transaction);
    if (error) {
        rollback();
        return fail(FolderFailure::Kind::Folder, m_folder, error);
    }
    if (!moveAside() || !moveIn())
        return false;

    error = syncStep(join(m_transaction, QStringLiteral("old")));
    if (!error)
        error = syncStep(m_folder);
    if (!error)
        error = fault(Step::Complete, newSet);
    if (!error && ::rmdir(native(newSet).constData()) != 0)
        error = errno;
    if (error) {
        rollback();
        return fail(FolderFailure::Kind::Folder, m_folder, error);
    }

    // The new set is whole. The backup goes only once that mark is on disk, else a power cut could
    // bring new/ back with the backup half deleted; one that cannot go now goes at the next save.
    if (!syncStep(m_transaction)) {
        if (!m_deleteBackupLater) {
            if (!fault(Step::RemoveBackup, m_transaction))
                QDir(m_transaction).removeRecursively();
        } else {
            m_backup = m_transaction;
        }
    }
    m_transaction.clear();
    if (m_backup.isEmpty())
        release();
    return true;
}

bool FolderTransaction::moveAside()
{
    const QString backup = join(m_transaction, QStringLiteral("old"));
    if (::mkdir(native(backup).constData(), 0700) != 0) {
        const int error = errno;
        rollback();
        return fail(FolderFailure::Kind::Folder, m_folder, error);
    }
    // Listed first, moved after, so the moves cannot disturb the listing.
    const QFileInfoList entries = QDir(m_folder).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        if (isSparedByEmptying(entry) || isOwnEntry(entry.fileName()))
            continue;
        const QString path = join(m_folder, entry.fileName());
        // Only a rename tells whether the file can go: mode bits say nothing of an immutable file
        // or of another user's file in a sticky folder.
        int error = fault(Step::MoveAside, path);
        if (!error)
            error = renamePlain(path, join(backup, entry.fileName()));
        if (error) {
            rollback();
            return fail(FolderFailure::Kind::MoveAside, path, error);
        }
    }
    return true;
}

bool FolderTransaction::moveIn()
{
    const QString newSet = join(m_transaction, QStringLiteral("new"));
    for (const QString& name : m_names) {
        const QString target = join(m_folder, name);
        // A file the emptying spared still holds the name: it is never overwritten.
        int error = fault(Step::MoveIn, target);
        if (!error)
            error = renameNoReplace(join(newSet, name), target);
        if (error) {
            rollback();
            return fail(FolderFailure::Kind::MoveIn, target, error);
        }
    }
    return true;
}

void FolderTransaction::rollback()
{
    if (!m_transaction.isEmpty()) {
        // A rollback that cannot finish leaves the transaction folder for the next save to finish;
        // the failure that led here is the one to report.
        const FolderFailure reported = m_failure;
        recover(m_transaction);
        m_failure = reported;
        m_transaction.clear();
    }
    release();
}

void FolderTransaction::release()
{
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

} // namespace support
