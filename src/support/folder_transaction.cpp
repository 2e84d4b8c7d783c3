#include "support/folder_transaction.h"

#include "support/abandoned_lock.h"
#include "support/folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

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

bool isDirectory(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Deletes a file, a link (not what it leads to) or a folder with what it holds.
bool removeEntry(const QString& path)
{
    if (isDirectory(path))
        return QDir(path).removeRecursively();
    return ::unlink(native(path).constData()) == 0;
}

// The mark of a transaction folder: a file of this name, holding the first line below, the lock's
// owner and a random id. Only a transaction writes it, so a folder of the user's is never taken for
// one, whatever it is called and holds.
const QString kMarkName = QStringLiteral("cuscar-save.owner");
constexpr char kMarkFirstLine[] = "cuscar2talven folder transaction\n";
constexpr qint64 kMarkMaxSize = 1024;

QByteArray markText()
{
    QRandomGenerator* random = QRandomGenerator::system();
    const QByteArray id = QByteArray::number(random->generate64(), 16).rightJustified(16, '0') +
                          QByteArray::number(random->generate64(), 16).rightJustified(16, '0');
    const QByteArray host = QSysInfo::machineHostName().toUtf8().replace('\n', ' ');
    return QByteArray(kMarkFirstLine) + "owner " + QByteArray::number(::getpid()) + ' ' + host + "\nid " + id + '\n';
}

bool isMark(const QString& path)
{
    // Read without following a link, and without waiting on a pipe of that name.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    char bytes[kMarkMaxSize];
    ssize_t size = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMarkMaxSize)
        size = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    if (size <= 0)
        return false;
    const QByteArray text = QByteArray::fromRawData(bytes, size);
    if (!text.startsWith(kMarkFirstLine))
        return false;
    const qsizetype id = text.indexOf("\nid ");
    if (id < 0 || text.size() < id + 4 + 32 + 1 || text[id + 4 + 32] != '\n')
        return false;
    for (const char c : text.sliced(id + 4, 32)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// True for a name as mkdtemp makes a transaction folder's.
bool hasTransactionName(const QString& name)
{
    // The listing's name filter ignores case; mkdtemp keeps it.
    const qsizetype prefix = kPrefix.size() + 1;
    if (name.size() != prefix + 6 || !name.startsWith(kPrefix + u'-'))
        return false;
    for (const QChar c : QStringView(name).sliced(prefix)) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

// The folders of folder named as transaction folders are; links of such a name are not ours, and
// following one would lead anywhere.
QStringList transactionNamed(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QStringList{kPrefix + QStringLiteral("-*")},
                                               QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    names.removeIf([](const QString& name) { return !hasTransactionName(name); });
    return names;
}

enum class Found {
    Transaction, // marked, holding nothing but what a transaction makes
    Abandoned,   // a transaction folder a kill left before its mark was written, or after it was deleted
    Foreign,     // anything else: not ours, whatever its name
};

Found classify(const QString& path)
{
    const QStringList entries = entriesOf(path);
    const QString mark = join(path, kMarkName);
    if (entries.isEmpty())
        return Found::Abandoned;
    if (entries == QStringList{kMarkName}) {
        // Made, and killed before its first byte: nothing in it to lose.
        struct stat info {};
        if (::lstat(native(mark).constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
            return Found::Abandoned;
    }
    if (!isMark(mark))
        return Found::Foreign;
    for (const QString& entry : entries) {
        if (entry != kMarkName && entry != u"work" && entry != u"new" && entry != u"undone" && entry != u"old")
            return Found::Foreign;
    }
    return Found::Transaction;
}

} // namespace

FolderTransaction::FolderTransaction(QString folder, QStringList names)
    : m_folder(std::move(folder)), m_names(std::move(names))
{
}

FolderTransaction::~FolderTransaction()
{
    if (!m_backup.isEmpty())
        discard(m_backup);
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
    if (!lock(m_lockWaitMs))
        return false;
    if (!recoverAll() || !createTransaction()) {
        release();
        return false;
    }
    return true;
}

bool FolderTransaction::recoverDeadSaves()
{
    m_failure = FolderFailure();
    // A folder with nothing to mend is not touched, not even by the lock file.
    if (transactionNamed(m_folder).isEmpty())
        return true;
    if (!lock(0))
        return false;
    const bool recovered = recoverAll();
    release();
    return recovered;
}

bool FolderTransaction::lock(int waitMs)
{
    const QString lockPath = join(m_folder, lockFileName());
    if (const int error = fault(Step::Lock, lockPath))
        return fail(FolderFailure::Kind::Folder, m_folder, error);
    removeAbandonedLock(lockPath);
    m_lock = std::make_unique<QLockFile>(lockPath);
    // A save of a huge manifest may hold the lock for long; only a dead holder makes it stale.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(waitMs))
        return true;
    const QLockFile::LockError error = m_lock->error();
    const int reason = errno;
    m_lock.reset();
    if (error == QLockFile::LockFailedError) {
        m_failure = FolderFailure{FolderFailure::Kind::Busy, m_folder, QString()};
        return false;
    }
    return fail(FolderFailure::Kind::Folder, m_folder, error == QLockFile::PermissionError ? EACCES : reason);
}

bool FolderTransaction::createTransaction()
{
    QByteArray pattern = native(join(m_folder, kPrefix + QStringLiteral("-XXXXXX")));
    int error = fault(Step::CreateWork, QString::fromLocal8Bit(pattern));
    if (!error && ::mkdtemp(pattern.data()) == nullptr)
        error = errno;
    if (error)
        return fail(FolderFailure::Kind::Folder, m_folder, error);
    const QString transaction = QFile::decodeName(pattern);

    // The mark is on disk before anything else goes in: whatever a kill or a power cut leaves in the
    // folder later is then known as this transaction's, and nothing unmarked is ever recovered.
    const QString mark = join(transaction, kMarkName);
    const int fd = ::open(native(mark).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    error = fd < 0 ? errno : fault(Step::Mark, mark);
    if (!error) {
        const QByteArray text = markText();
        const ssize_t written = ::write(fd, text.constData(), std::size_t(text.size()));
        if (written != text.size())
            error = written < 0 ? errno : ENOSPC;
    }
    if (!error && ::fdatasync(fd) != 0)
        error = syncFailure();
    if (fd >= 0)
        ::close(fd);
    if (!error)
        error = syncFolder(transaction);
    if (!error && ::mkdir(native(join(transaction, QStringLiteral("work"))).constData(), 0700) != 0)
        error = errno;
    if (error) {
        discard(transaction);
        return fail(FolderFailure::Kind::Folder, m_folder, error);
    }
    m_transaction = transaction;
    return true;
}

bool FolderTransaction::recoverAll()
{
    for (const QString& name : transactionNamed(m_folder)) {
        const QString transaction = join(m_folder, name);
        switch (classify(transaction)) {
        case Found::Transaction:
            if (!recover(transaction))
                return false;
            break;
        case Found::Abandoned:
            // Nothing but an empty mark can be in it; a folder that gained anything since stays.
            ::unlink(native(join(transaction, kMarkName)).constData());
            ::rmdir(native(transaction).constData());
            break;
        case Found::Foreign:
            break;
        }
    }
    return true;
}

bool FolderTransaction::recover(const QString& transaction)
{
    const QString newSet = join(transaction, QStringLiteral("new"));
    const QString undone = join(transaction, QStringLiteral("undone"));
    if (exists(newSet)) {
        // The new set never became whole in the folder: the new files that reached it go back to
        // new/. Until new/ is renamed, a name of the set that is in the folder and not in new/ can
        // only be a new file, moved in by one rename; a recovery that dies here runs again alike.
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
        // Every new file is back. Once those moves are on disk, new/ becomes undone/ in one rename:
        // from then on the old files may return under the same names, and nothing in undone/ ever
        // goes back to the folder, so deleting it can never take an old file with it. A sync that
        // fails stops nothing: the old set is better back in view, and should the moves not last,
        // a new file left in the folder only keeps its old namesake from returning.
        (void)syncStep(m_folder);
        int error = fault(Step::Undo, undone);
        if (!error)
            error = renamePlain(newSet, undone);
        if (error)
            return fail(FolderFailure::Kind::Folder, m_folder, error);
    }
    if (exists(undone)) {
        const QString backup = join(transaction, QStringLiteral("old"));
        for (const QString& name : entriesOf(backup)) {
            const QString original = join(m_folder, name);
            int error = fault(Step::Recover, original);
            if (!error)
                error = renameNoReplace(join(backup, name), original);
            if (error)
                return fail(FolderFailure::Kind::Restore, original, error);
        }
        // The old set is back on disk before the folder that held it goes; until a sync says so,
        // the transaction folder stays for a later recovery.
        if (syncStep(m_folder) != 0)
            return true;
    }
    // Work in progress, a whole new set whose backup was not deleted yet, or a set put back: the
    // folder is right, and what the transaction folder holds is to go. What cannot go now goes at
    // the next save.
    discard(transaction);
    return true;
}

bool FolderTransaction::discard(const QString& transaction) const
{
    // The mark goes last: a folder that still holds anything is still known as a transaction's.
    for (const QString& part : {QStringLiteral("work"), QStringLiteral("new"), QStringLiteral("undone"),
                                QStringLiteral("old")}) {
        const QString folder = join(transaction, part);
        if (!isDirectory(folder))
            continue;
        for (const QString& name : entriesOf(folder)) {
            const QString entry = join(folder, name);
            if (fault(Step::RemoveBackup, entry) || !removeEntry(entry))
                return false;
        }
        if (fault(Step::RemoveBackup, folder) || ::rmdir(native(folder).constData()) != 0)
            return false;
    }
    const QString mark = join(transaction, kMarkName);
    if (exists(mark) && (fault(Step::RemoveBackup, mark) || ::unlink(native(mark).constData()) != 0))
        return false;
    return !fault(Step::RemoveBackup, transaction) && ::rmdir(native(transaction).constData()) == 0;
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
            discard(m_transaction);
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
