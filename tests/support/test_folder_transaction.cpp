/*
 * Exercises support::FolderTransaction, which replaces the files named in kNames in one folder as
 * a single unit. begin() takes a lock and settles whatever an earlier dead save left. The caller
 * then writes the new files at workPath(), and commit() syncs them, moves the old files aside into
 * a backup, moves the new ones in, and marks the new set whole before the backup goes; rollback()
 * puts things back. A fault injector, called with each Step and its path, lets a test fail that
 * step with an errno or kill the process there through fork and _exit. Results are checked by
 * comparing snapshot() with m_before or m_after and by requiring that no .cuscar-save entry is
 * left.
 */
#include "support/folder_transaction.h"

#include "support/abandoned_lock.h"

#include "common/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using support::FolderFailure;
using support::FolderTransaction;
using Step = FolderTransaction::Step;

// The new set: A, B and C replace the files SetUp writes, and D is added.
const QStringList kNames{QStringLiteral("A.txt"), QStringLiteral("B.txt"), QStringLiteral("C.txt"),
                         QStringLiteral("D.txt")};

// Every entry of a folder, hidden ones included: files with their bytes, folders with theirs.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    const QFileInfoList infos =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : infos) {
        // A folder is listed as "name/" with empty bytes, followed by its entries under "name/".
        // So an empty folder still shows, and nested files compare by path. isDir() follows
        // symbolic links, so a link to a folder is listed with the target's contents.
        if (info.isDir()) {
            const QMap<QString, QByteArray> inner = snapshot(info.filePath());
            entries.insert(info.fileName() + u'/', QByteArray());
            for (auto it = inner.begin(); it != inner.end(); ++it)
                entries.insert(info.fileName() + u'/' + it.key(), it.value());
            continue;
        }
        QFile file(info.filePath());
        // A file that cannot be opened still gets an entry, with a fixed marker in place of its
        // bytes, so at least its presence is compared.
        entries.insert(info.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return entries;
}

// Names written into the report of a dying child, so the kill loop can tell, for example, a death
// at CreateWork from one during recovery.
const char* stepName(Step step)
{
    switch (step) {
    case Step::Lock: return "Lock";
    case Step::Recover: return "Recover";
    case Step::CreateWork: return "CreateWork";
    case Step::Mark: return "Mark";
    case Step::SyncFile: return "SyncFile";
    case Step::Seal: return "Seal";
    case Step::MoveAside: return "MoveAside";
    case Step::MoveIn: return "MoveIn";
    case Step::SyncFolder: return "SyncFolder";
    case Step::Complete: return "Complete";
    case Step::Undo: return "Undo";
    case Step::RemoveBackup: return "RemoveBackup";
    }
    return "?";
}

// Makes to a copy of the tree from, modes included (to is replaced).
void copyTree(const QString& from, const QString& to)
{
    namespace fs = std::filesystem;
    // The destination is removed first, so the copy starts from nothing and no entry from an
    // earlier run survives. copy_symlinks copies links as links rather than their targets.
    fs::remove_all(QFile::encodeName(to).toStdString());
    fs::copy(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// What a kill left in folder, the same for the same state whatever the transaction folder's random
// name and the holders named by the lock file and the mark.
QByteArray stateOf(const QString& folder, bool newSetWhole)
{
    // A transaction folder's name is .cuscar-save- followed by six letters or digits. Each one is
    // replaced by a single placeholder, so two runs with different random names give equal states.
    static const QRegularExpression transactionName(QStringLiteral("^\\.cuscar-save-[A-Za-z0-9]{6}"));
    QByteArray state = newSetWhole ? "whole\n" : "not whole\n";
    const QMap<QString, QByteArray> entries = snapshot(folder);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        QString name = it.key();
        name.replace(transactionName, QStringLiteral(".cuscar-save-T"));
        // The contents of the lock file and the mark name their holder, which differs from process
        // to process. Only whether they are empty is kept: an empty lock is a different state from
        // a written one, as the empty-lock test shows.
        const bool holder = name.endsWith(QStringLiteral(".lock")) || name.endsWith(QStringLiteral(".owner"));
        // Name and value are each followed by a NUL, which no file name can contain, so names
        // cannot run into each other.
        state += name.toUtf8() + '\0' + (holder ? QByteArray::number(it.value().size() > 0) : it.value()) + '\0';
    }
    return state;
}

// The lock file and transaction folders share the .cuscar-save prefix, so this lists exactly what
// a transaction may leave behind.
QStringList hiddenEntries(const QString& folder)
{
    return QDir(folder).entryList(QStringList{QStringLiteral(".cuscar-save*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class FolderTransactionTest : public testing_support::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("out")));
        m_folder = path(QStringLiteral("out"));
        // An old set, a file of no set, a read-only file and a sub-folder, which stay.
        for (const QString& name : {QStringLiteral("A.txt"), QStringLiteral("B.txt"), QStringLiteral("C.txt")})
            writeFile(QStringLiteral("out/") + name, "old " + name.toUtf8());
        writeFile(QStringLiteral("out/.hidden"), "hidden");
        writeFile(QStringLiteral("out/kept.txt"), "read-only");
        QFile::setPermissions(path(QStringLiteral("out/kept.txt")), QFileDevice::ReadOwner);
        ASSERT_TRUE(QDir(m_folder).mkdir(QStringLiteral("sub")));
        writeFile(QStringLiteral("out/sub/inner.txt"), "inner");
        m_before = snapshot(m_folder);
        m_after = m_before;
        // A commit removes every writable file, as limpio_directorio would, .hidden included, and
        // brings in the four new files; kept.txt and sub/ stay. So a commit moves four old files
        // aside (A, B, C and .hidden) and four new ones in.
        for (const QString& name : {QStringLiteral("A.txt"), QStringLiteral("B.txt"), QStringLiteral("C.txt"),
                                    QStringLiteral(".hidden")})
            m_after.remove(name);
        for (const QString& name : kNames)
            m_after.insert(name, newBytes(name));
    }

    static QByteArray newBytes(const QString& name) { return "new " + name.toUtf8() + QByteArray(5000, 'x'); }

    // Writes the new set into the transaction's work folder; stops after count files.
    static bool writeNewSet(const FolderTransaction& transaction, qsizetype count = kNames.size())
    {
        // Each file goes to the transaction's work path, so nothing reaches the folder before
        // commit(); the first test checks this. A file that cannot be opened or written stops the
        // loop with false.
        for (qsizetype i = 0; i < count; ++i) {
            QFile file(transaction.workPath(kNames[i]));
            if (!file.open(QIODevice::WriteOnly) || file.write(newBytes(kNames[i])) < 0)
                return false;
        }
        return true;
    }

    // A transaction in a child process that dies (_exit, as a kill would leave it) at the occurrence-th
    // call of step, or after writing writtenBeforeDeath files when step is empty.
    void dieDuringSave(std::optional<Step> step, int occurrence, qsizetype writtenBeforeDeath = 0) const
    {
        // The child gets its own copy of the process. _exit skips destructors and exit handlers,
        // so the lock file and the transaction folder stay exactly as a kill would leave them.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FolderTransaction transaction(m_folder, kNames);
            int calls = 0;
            transaction.setFaultInjector([&](Step at, const QString&) {
                // calls counts only the matching step, so occurrence 3 of MoveIn dies at the third
                // file being moved in.
                if (step && at == *step && ++calls == occurrence)
                    _exit(0);
                return 0;
            });
            // Exit codes: 0 is the planned death, 3 a failed begin(), 4 a failed write or commit,
            // 5 a save that ended without reaching the step. The parent accepts only 0.
            if (!transaction.begin())
                _exit(3);
            if (!step) {
                writeNewSet(transaction, writtenBeforeDeath);
                _exit(0);
            }
            if (!writeNewSet(transaction) || !transaction.commit())
                _exit(4);
            _exit(5); // the step was never reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the child did not die where it should";
    }

    // Where a child run died: its step and path (empty when it died before its failure), and
    // whether the new set was whole by then.
    struct Death {
        // The step name, a space, and the encoded path the injector was given, as the child wrote
        // them.
        QString step;
        bool newSetWhole = false;
    };

    // Runs in a child process a save (with startOnly, the start of the next save: its recovery and
    // its own new transaction folder) that dies at its killAt-th step of any kind, as a kill leaves
    // things. failAt makes that occurrence of a step fail first, to kill the rollback that follows.
    // Nothing when the run had fewer steps.
    std::optional<Death> dieAtStep(int killAt, bool startOnly, std::optional<std::pair<Step, int>> failAt = {}) const
    {
        // The child reports through a file because an exit status carries only a small number. The
        // file is removed first so a stale report cannot be read.
        const QString report = m_dir.filePath(QStringLiteral("died-at"));
        QFile::remove(report);
        const pid_t child = fork();
        if (child == 0) {
            FolderTransaction transaction(m_folder, kNames);
            // With no lock wait, a lock the child cannot take fails at once instead of stalling
            // the loop.
            transaction.setLockWait(0);
            int calls = 0;
            int failCalls = 0;
            // failed starts true when no failure is planned. With a planned failure it turns true
            // only once that failure has been injected; a kill before then exits with 6, so only
            // kills inside the rollback are reported.
            bool failed = !failAt;
            bool whole = false;
            transaction.setFaultInjector([&](Step at, const QString& where) {
                if (failAt && at == failAt->first && ++failCalls == failAt->second) {
                    failed = true;
                    return EIO;
                }
                // calls counts every step that is not the injected failure, of any kind, so
                // raising killAt by one walks through the run one step at a time.
                if (++calls == killAt) {
                    if (!failed)
                        _exit(6);
                    QFile file(report);
                    if (file.open(QIODevice::WriteOnly))
                        file.write(QByteArray(stepName(at)) + ' ' + QFile::encodeName(where) + (whole ? "\n1" : "\n0"));
                    file.close();
                    _exit(0);
                }
                // whole turns true after Complete passes without a kill in a full save. A Complete
                // made to fail returns EIO above, so whole stays false. In a startOnly run it
                // stays false, since the caller takes wholeness from the first run's Death.
                whole = whole || (at == Step::Complete && !startOnly);
                return 0;
            });
            if (transaction.begin() && !startOnly && writeNewSet(transaction))
                (void)transaction.commit();
            _exit(5);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // 6 means the kill came before the planned failure, and gives an empty Death. 5 means the
        // run had fewer than killAt steps, and gives nothing, which ends the caller's loop.
        EXPECT_TRUE(code == 0 || code == 5 || code == 6) << code;
        if (code == 6)
            return Death{};
        if (code != 0)
            return std::nullopt;
        QFile file(report);
        if (!file.open(QIODevice::ReadOnly))
            return Death{QStringLiteral("?"), false};
        const QList<QByteArray> lines = file.readAll().split('\n');
        return Death{QString::fromUtf8(lines.value(0)), lines.value(1) == "1"};
    }

    // The folder under test. The kill-pair test points it elsewhere before using the helpers,
    // which all read it.
    QString m_folder;
    // Every entry of the folder as SetUp leaves it: the state any failed or undone save must
    // return to.
    QMap<QString, QByteArray> m_before;
    // The expected folder after a whole save: m_before without the writable files, with the four
    // new files.
    QMap<QString, QByteArray> m_after;
};

TEST_F(FolderTransactionTest, ACommitReplacesWhatTheEmptyingWouldDeleteAndLeavesNoHiddenEntry)
{
    FolderTransaction transaction(m_folder, kNames);
    ASSERT_TRUE(transaction.begin());
    ASSERT_TRUE(writeNewSet(transaction));
    EXPECT_EQ(snapshot(m_folder).value(QStringLiteral("A.txt")), m_before.value(QStringLiteral("A.txt")))
        << "nothing changes before the commit";
    ASSERT_TRUE(transaction.commit()) << transaction.failure().reason.toStdString();
    // The whole folder is compared, so kept.txt, sub/inner.txt and the removal of .hidden are
    // checked too.
    EXPECT_EQ(snapshot(m_folder), m_after);
    EXPECT_TRUE(hiddenEntries(m_folder).isEmpty());
}

TEST_F(FolderTransactionTest, ABackupLeftForLaterGoesWithTheTransactionWhichHoldsTheLockTillThen)
{
    for (const bool deletable : {true, false}) {
        SCOPED_TRACE(deletable ? "deleted when the transaction goes" : "left to the next save");
        {
            FolderTransaction transaction(m_folder, kNames);
            // With deleteBackupLater, commit() leaves the backup of the old set in place and the
            // lock held. Both go when the transaction is destroyed at the end of this scope.
            transaction.deleteBackupLater();
            if (!deletable)
                transaction.setFaultInjector([](Step step, const QString&) { return step == Step::RemoveBackup ? EIO : 0; });
            ASSERT_TRUE(transaction.begin());
            ASSERT_TRUE(writeNewSet(transaction));
            ASSERT_TRUE(transaction.commit()) << transaction.failure().reason.toStdString();
            EXPECT_EQ(snapshot(m_folder).value(QStringLiteral("A.txt")), m_after.value(QStringLiteral("A.txt")))
                << "the new set is in place at once";
            EXPECT_EQ(hiddenEntries(m_folder).size(), 2) << "the lock file and the backup";
            FolderTransaction next(m_folder, kNames);
            next.setLockWait(0);
            EXPECT_FALSE(next.begin()) << "the lock is held while the backup is there";
        }
        // Once the scope has ended, the lock is gone in both runs, and only the backup that could
        // not be deleted remains.
        EXPECT_EQ(hiddenEntries(m_folder).size(), deletable ? 0 : 1);
        FolderTransaction next(m_folder, kNames);
        ASSERT_TRUE(next.begin());
        // A begin() followed by rollback() with nothing written is how these tests run a recovery
        // alone and then leave the folder as it is.
        next.rollback();
        EXPECT_TRUE(hiddenEntries(m_folder).isEmpty()) << "the next save removes what is left";
        EXPECT_EQ(snapshot(m_folder), m_after);
    }
}

TEST_F(FolderTransactionTest, AFailureAtAnyStepLeavesTheFolderAsItWas)
{
    struct Case {
        const char* name;
        Step step;
        int occurrence;
        int error;
        FolderFailure::Kind kind;
        QString path; // in the folder
    };
    // Occurrences follow the commit's order as these rows set it. Four new files (A to D) are
    // synced, four old files are moved aside, and four new files are moved in. The four SyncFolder
    // calls are, in turn, the work folder, the sealed set, the backup and the folder itself.
    const Case cases[] = {
        {"the lock file cannot be made", Step::Lock, 1, EACCES, FolderFailure::Kind::Folder, QString()},
        {"the transaction folder cannot be made", Step::CreateWork, 1, ENOSPC, FolderFailure::Kind::Folder, QString()},
        {"the first new file cannot be synced", Step::SyncFile, 1, EIO, FolderFailure::Kind::Write,
         QStringLiteral("A.txt")},
        {"the last new file cannot be synced", Step::SyncFile, 4, ENOSPC, FolderFailure::Kind::Write,
         QStringLiteral("D.txt")},
        {"the new set cannot be sealed", Step::Seal, 1, EIO, FolderFailure::Kind::Folder, QString()},
        {"the first old file cannot be moved aside", Step::MoveAside, 1, EPERM, FolderFailure::Kind::MoveAside,
         QString()},
        {"the last old file cannot be moved aside", Step::MoveAside, 4, EPERM, FolderFailure::Kind::MoveAside,
         QString()},
        {"the first new file cannot be moved in", Step::MoveIn, 1, EACCES, FolderFailure::Kind::MoveIn,
         QStringLiteral("A.txt")},
        {"the last new file cannot be moved in", Step::MoveIn, 4, EEXIST, FolderFailure::Kind::MoveIn,
         QStringLiteral("D.txt")},
        {"the work folder cannot be synced", Step::SyncFolder, 1, EIO, FolderFailure::Kind::Folder, QString()},
        {"the sealed set cannot be synced", Step::SyncFolder, 2, EIO, FolderFailure::Kind::Folder, QString()},
        {"the backup cannot be synced", Step::SyncFolder, 3, EIO, FolderFailure::Kind::Folder, QString()},
        {"the folder cannot be synced", Step::SyncFolder, 4, EIO, FolderFailure::Kind::Folder, QString()},
        {"the new set cannot be marked whole", Step::Complete, 1, EIO, FolderFailure::Kind::Folder, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FolderTransaction transaction(m_folder, kNames);
        int calls = 0;
        QString failedPath;
        transaction.setFaultInjector([&](Step step, const QString& at) {
            // Only the chosen occurrence fails, with its errno; every other step runs normally.
            if (step != c.step || ++calls != c.occurrence)
                return 0;
            failedPath = at;
            return c.error;
        });
        // The && chain stops at the first false, so a failure in begin() leaves writing and
        // commit() uncalled. Either way failure() must describe the step that failed.
        const bool done = transaction.begin() && writeNewSet(transaction) && transaction.commit();
        EXPECT_FALSE(done);
        // A non-empty failedPath proves the injected step was reached, so the case tested what its
        // name says.
        ASSERT_FALSE(failedPath.isEmpty()) << "the step was not reached";
        const FolderFailure& failure = transaction.failure();
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.reason, qt_error_string(c.error));
        // For MoveAside the path must be the one the transaction gave the injector, whichever old
        // file that was. The other kinds name the folder, or the new file for Write and MoveIn.
        if (c.kind == FolderFailure::Kind::MoveAside)
            EXPECT_EQ(failure.path, failedPath) << "the file that could not go is named";
        else
            EXPECT_EQ(failure.path, c.path.isEmpty() ? m_folder : m_folder + u'/' + c.path);
        // Whatever step failed, the rollback must restore every entry and byte and remove its own
        // hidden entries, the lock file among them.
        EXPECT_EQ(snapshot(m_folder), m_before);
        EXPECT_TRUE(hiddenEntries(m_folder).isEmpty()) << hiddenEntries(m_folder).join(u' ').toStdString();
    }
}

TEST_F(FolderTransactionTest, AFolderThatCannotBeSyncedAtAllStillGetsItsOldSetBack)
{
    FolderTransaction transaction(m_folder, kNames);
    // Only the folder itself refuses to sync. The EIO hits the commit's sync of the folder and
    // every later sync of it, the rollback's included.
    transaction.setFaultInjector(
        [this](Step step, const QString& at) { return step == Step::SyncFolder && at == m_folder ? EIO : 0; });
    ASSERT_TRUE(transaction.begin());
    ASSERT_TRUE(writeNewSet(transaction));
    EXPECT_FALSE(transaction.commit());
    QMap<QString, QByteArray> inView = snapshot(m_folder);
    // The rollback puts the old set back but leaves its transaction entries, so those are filtered
    // out before the comparison.
    inView.removeIf([](const auto& entry) { return entry.key().startsWith(QStringLiteral(".cuscar-save")); });
    EXPECT_EQ(inView, m_before) << "the rollback could not sync either, and put the old set back all the same";

    // A later begin(), with syncing working, clears what the failed rollback left.
    FolderTransaction next(m_folder, kNames);
    ASSERT_TRUE(next.begin());
    next.rollback();
    EXPECT_EQ(snapshot(m_folder), m_before);
    EXPECT_TRUE(hiddenEntries(m_folder).isEmpty()) << "the next save, which can sync, finishes it";
}

TEST_F(FolderTransactionTest, EachFolderIsOnDiskBeforeTheNextStepReliesOnIt)
{
    FolderTransaction transaction(m_folder, kNames);
    QList<std::pair<Step, QString>> made;
    // Records every step with its path, in order; nothing fails.
    transaction.setFaultInjector([&](Step step, const QString& at) {
        made.append({step, at});
        return 0;
    });
    ASSERT_TRUE(transaction.begin());
    ASSERT_TRUE(writeNewSet(transaction));
    // A new file lies in the transaction folder's work/, so two levels up from it is the
    // transaction folder itself.
    const QString hidden = QFileInfo(QFileInfo(transaction.workPath(kNames[0])).absolutePath()).absolutePath();
    ASSERT_TRUE(transaction.commit());

    // The index of the first (step, at) after from; -1 when none.
    auto find = [&made](Step step, const QString& at, qsizetype from = 0) {
        for (qsizetype i = from; i < made.size(); ++i) {
            if (made[i].first == step && (at.isEmpty() || made[i].second == at))
                return i;
        }
        return qsizetype(-1);
    };
    // synced is the folder whose SyncFolder must come after the first 'after' step and before the
    // first 'before' step that follows it, optionally the one at beforeAt.
    struct Case {
        const char* name;
        QString synced;
        Step after;
        Step before; // the first of these after the sync
        QString beforeAt = QString();
    };
    // Example, third row: after the first MoveIn, the sync of the backup in old/ must come before
    // the SyncFolder of the folder itself.
    const Case cases[] = {
        {"the new files' names before new/ stands for the whole set", hidden + QStringLiteral("/work"),
         Step::SyncFile, Step::Seal},
        {"new/ before any old file leaves the folder", hidden, Step::Seal, Step::MoveAside},
        {"the backup before the folder is synced without the old files", hidden + QStringLiteral("/old"),
         Step::MoveIn, Step::SyncFolder, m_folder},
        {"the folder before the new set is marked whole", m_folder, Step::MoveIn, Step::Complete},
        {"the mark of a whole set before the backup goes", hidden, Step::Complete, Step::RemoveBackup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype after = find(c.after, QString());
        ASSERT_GE(after, 0);
        const qsizetype sync = find(Step::SyncFolder, c.synced, after);
        ASSERT_GE(sync, 0) << "never synced";
        const qsizetype before = find(c.before, c.beforeAt, after);
        // This also fails when no 'before' step exists, since sync is at least 0 and find returns
        // -1.
        EXPECT_LT(sync, before);
    }
}

TEST_F(FolderTransactionTest, AFileTheEmptyingSparesIsNeverOverwritten)
{
    // A read-only D.txt is spared by the emptying, so it is never moved aside. The new D.txt must
    // not be renamed over it: moving it in fails with EEXIST and the whole save rolls back.
    writeFile(QStringLiteral("out/D.txt"), "read-only D");
    QFile::setPermissions(path(QStringLiteral("out/D.txt")), QFileDevice::ReadOwner);
    const QMap<QString, QByteArray> before = snapshot(m_folder);
    FolderTransaction transaction(m_folder, kNames);
    ASSERT_TRUE(transaction.begin());
    ASSERT_TRUE(writeNewSet(transaction));
    EXPECT_FALSE(transaction.commit());
    EXPECT_EQ(transaction.failure().kind, FolderFailure::Kind::MoveIn);
    EXPECT_EQ(transaction.failure().path, m_folder + QStringLiteral("/D.txt"));
    EXPECT_EQ(transaction.failure().reason, qt_error_string(EEXIST));
    EXPECT_EQ(snapshot(m_folder), before);
    EXPECT_TRUE(hiddenEntries(m_folder).isEmpty());
}

TEST_F(FolderTransactionTest, AFileThatCannotBeRenamedStopsTheSaveWhateverItsModeBits)
{
    // An immutable file: its mode bits say it may go, only the rename says it cannot.
    const QString victim = m_folder + QStringLiteral("/B.txt");
    // The immutable attribute needs filesystem support and enough rights; without them the test is
    // skipped.
    if (!testing_support::setImmutable(victim, true))
        GTEST_SKIP() << "the filesystem or the user's rights refuse the immutable attribute";
    FolderTransaction transaction(m_folder, kNames);
    const bool done = transaction.begin() && writeNewSet(transaction) && transaction.commit();
    // failure() is copied and the attribute cleared before any check, so the temporary folder can
    // be removed afterwards whatever the checks find.
    const FolderFailure failure = transaction.failure();
    testing_support::setImmutable(victim, false);
    EXPECT_FALSE(done);
    EXPECT_EQ(failure.kind, FolderFailure::Kind::MoveAside);
    EXPECT_EQ(failure.path, victim);
    EXPECT_EQ(failure.reason, qt_error_string(EPERM));
    EXPECT_EQ(snapshot(m_folder), m_before);
    EXPECT_TRUE(hiddenEntries(m_folder).isEmpty());
}

TEST_F(FolderTransactionTest, AKillAtAnyStepIsUndoneOrFinishedByTheNextTransaction)
{
    struct Case {
        const char* name;
        std::optional<Step> step; // none: the child dies while writing
        int occurrence;
        bool newSetWhole; // after the recovery the folder holds the new set, else the old one
        QStringList visibleAfterKill; // the set's names the folder shows after the kill
    };
    // The set's names as SetUp writes them.
    const QStringList oldNames{QStringLiteral("A.txt"), QStringLiteral("B.txt"), QStringLiteral("C.txt")};
    // In the first row, occurrence means a count of files written before the death. Along
    // MoveAside and MoveIn the visible names shrink and then grow. Until the mark of a whole set
    // is synced (SyncFolder 5), recovery goes back to the old set; from there on it finishes the
    // new one.
    const Case cases[] = {
        {"while the new files are written", std::nullopt, 2, false, oldNames},
        {"before the new files are synced", Step::SyncFile, 1, false, oldNames},
        {"before the new set is sealed", Step::Seal, 1, false, oldNames},
        {"half-way through moving the old files aside", Step::MoveAside, 3, false, {}},
        {"after the old files were moved aside", Step::MoveIn, 1, false, {}},
        {"half-way through moving the new files in", Step::MoveIn, 3, false,
         {QStringLiteral("A.txt"), QStringLiteral("B.txt")}},
        {"before the folder is synced", Step::SyncFolder, 4, false, kNames},
        {"before the new set is marked whole", Step::Complete, 1, false, kNames},
        {"before the mark of a whole set is synced", Step::SyncFolder, 5, true, kNames},
        {"before the backup is deleted", Step::RemoveBackup, 1, true, kNames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.step)
            dieDuringSave(c.step, c.occurrence);
        else
            dieDuringSave(std::nullopt, 0, c.occurrence);
        // A fatal failure inside dieDuringSave only returns from that helper, so it is checked
        // here before going on.
        if (HasFatalFailure())
            return;
        // What the kill left: a transaction folder and the lock file of a dead process.
        const QMap<QString, QByteArray> left = snapshot(m_folder);
        QStringList visible;
        for (const QString& name : kNames) {
            if (left.contains(name))
                visible.append(name);
        }
        // Which old files are already aside at the third MoveAside depends on the order the
        // transaction moves them in. .hidden is one of them, so between one and two of A, B and C
        // remain visible.
        if (c.step == Step::MoveAside) {
            EXPECT_LT(visible.size(), 3);
            EXPECT_GT(visible.size(), 0);
        } else {
            EXPECT_EQ(visible, c.visibleAfterKill);
        }
        EXPECT_EQ(hiddenEntries(m_folder).size(), 2) << "the lock file and the transaction folder";

        FolderTransaction next(m_folder, kNames);
        // With no wait, begin() must get past the dead child's lock at once.
        next.setLockWait(0);
        ASSERT_TRUE(next.begin()) << next.failure().reason.toStdString();
        next.rollback();
        EXPECT_EQ(snapshot(m_folder), c.newSetWhole ? m_after : m_before);
        EXPECT_TRUE(hiddenEntries(m_folder).isEmpty());

        // Back to the old set for the next case.
        for (const QString& name : QDir(m_folder).entryList(QDir::Files | QDir::Hidden)) {
            // kept.txt is read-only and never changed, so it stays; every other file is removed
            // and rewritten from m_before.
            if (name != u"kept.txt")
                QFile::remove(m_folder + u'/' + name);
        }
        for (auto it = m_before.begin(); it != m_before.end(); ++it) {
            // Keys containing '/' are sub/ and its file, which no save touches.
            if (!it.key().contains(u'/') && it.key() != u"kept.txt")
                writeFile(QStringLiteral("out/") + it.key(), it.value());
        }
        ASSERT_EQ(snapshot(m_folder), m_before);
    }
}

TEST_F(FolderTransactionTest, ARecoveryThatDiesOrFailsCanRunAgain)
{
    // Leaves a kill with A and B moved in and the old files aside, so the recovery below has files
    // to put back.
    dieDuringSave(Step::MoveIn, 3);
    ASSERT_FALSE(HasFatalFailure());

    // A recovery killed after putting back one file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FolderTransaction transaction(m_folder, kNames);
        int calls = 0;
        transaction.setFaultInjector([&](Step at, const QString&) {
            if (at == Step::Recover && ++calls == 2)
                _exit(0);
            return 0;
        });
        (void)transaction.begin();
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // A recovery that fails: the save stops, naming the file, and the leftovers stay for the next.
    {
        FolderTransaction failing(m_folder, kNames);
        failing.setLockWait(0);
        // Every Recover fails, so begin() stops and reports a Restore failure naming a path in the
        // folder.
        failing.setFaultInjector([](Step at, const QString&) { return at == Step::Recover ? EACCES : 0; });
        EXPECT_FALSE(failing.begin());
        EXPECT_EQ(failing.failure().kind, FolderFailure::Kind::Restore);
        EXPECT_TRUE(failing.failure().path.startsWith(m_folder + u'/'));
        EXPECT_EQ(failing.failure().reason, qt_error_string(EACCES));
    }
    EXPECT_FALSE(hiddenEntries(m_folder).isEmpty());

    // A run that can finish settles both the killed and the failed recovery. The old set returns
    // because the new one was never marked whole.
    FolderTransaction next(m_folder, kNames);
    next.setLockWait(0);
    ASSERT_TRUE(next.begin());
    next.rollback();
    EXPECT_EQ(snapshot(m_folder), m_before);
    EXPECT_TRUE(hiddenEntries(m_folder).isEmpty());
}

TEST_F(FolderTransactionTest, TwoKillsInARowLeaveTheOldOrTheNewSetOnceTheNextSaveStarts)
{
    struct Case {
        const char* name;
        std::optional<std::pair<Step, int>> failAt; // a failure that makes the first run roll back
    };
    // Apart from the first row, each row makes the first run roll back from a different point,
    // with EIO at the third MoveAside, the third MoveIn or the first Complete, so the first kill
    // lands inside that rollback.
    const Case cases[] = {
        {"a save", std::nullopt},
        {"a rollback after an old file could not be moved aside", std::pair{Step::MoveAside, 3}},
        {"a rollback after a new file could not be moved in", std::pair{Step::MoveIn, 3}},
        {"a rollback after the new set could not be marked whole", std::pair{Step::Complete, 1}},
    };
    // A kill leaves the same states on any filesystem; on one in memory the syncs of a thousand runs
    // cost nothing.
    const QTemporaryDir memory(QStringLiteral("/dev/shm/cuscar-test-XXXXXX"));
    // Falls back to the test's own temporary folder where no in-memory folder could be made.
    const QString base = memory.isValid() ? memory.path() : m_dir.path();
    const QString pristine = base + QStringLiteral("/pristine");
    const QString killed = base + QStringLiteral("/killed");
    // pristine keeps the folder as SetUp made it, and each first run starts from a copy of it.
    // m_folder then moves under base, so every helper works there.
    copyTree(m_folder, pristine);
    m_folder = base + QStringLiteral("/out");
    // States a first kill can leave, as stateOf renders them. A state already seen is skipped,
    // which keeps the nested loops from repeating equal work.
    std::set<QByteArray> tried;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first kill at every step of the run, the second at every step of the recovery that
        // follows (and of the start of a save after it), then a save starts in peace.
        for (int first = 1;; ++first) {
            copyTree(pristine, m_folder);
            const std::optional<Death> firstDeath = dieAtStep(first, false, c.failAt);
            if (!firstDeath || HasFailure())
                break;
            // An empty step is a kill before the planned failure, in a rollback row, which is not
            // what the row tests.
            if (firstDeath->step.isEmpty() || !tried.insert(stateOf(m_folder, firstDeath->newSetWhole)).second)
                continue; // a state tried already
            // killed keeps the state of the first kill, copied back before each second kill.
            copyTree(m_folder, killed);
            for (int second = 1;; ++second) {
                copyTree(killed, m_folder);
                // The second run is only the start of a save, its recovery and then its own
                // transaction folder. A kill anywhere in it must still leave something the next
                // begin() can settle.
                const std::optional<Death> secondDeath = dieAtStep(second, true);
                FolderTransaction next(m_folder, kNames);
                next.setLockWait(0);
                ASSERT_TRUE(next.begin()) << next.failure().reason.toStdString();
                next.rollback();
                // The result depends only on whether the first run had the new set marked whole;
                // the second kill must not change that.
                const bool whole = firstDeath->newSetWhole;
                EXPECT_EQ(snapshot(m_folder), whole ? m_after : m_before)
                    << "killed at " << first << ": " << firstDeath->step.toStdString() << ", then at " << second
                    << ": " << (secondDeath ? secondDeath->step.toStdString() : "none");
                EXPECT_TRUE(hiddenEntries(m_folder).isEmpty()) << hiddenEntries(m_folder).join(u' ').toStdString();
                // Past the recovery the next save makes a transaction of its own, as after one kill.
                if (!secondDeath || secondDeath->step.startsWith(QStringLiteral("CreateWork")) || HasFailure())
                    break;
            }
            if (HasFailure())
                return;
        }
    }
}

TEST_F(FolderTransactionTest, WhatOnlyLooksLikeATransactionFolderIsLeftAlone)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("elsewhere/new")));
    writeFile(QStringLiteral("elsewhere/precious.txt"), "precious");
    // A link named like a transaction folder, pointing to a folder with a new/ sub-folder and a
    // file that must survive.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), m_folder + QStringLiteral("/.cuscar-save-link")));
    // The user's own folders: named otherwise than a transaction folder, or holding more.
    for (const QString& folder : {QStringLiteral(".cuscar-save-2024-03"), QStringLiteral(".CUSCAR-SAVE-PHOTOS"),
                                  QStringLiteral(".cuscar-save-photos")}) {
        ASSERT_TRUE(QDir(m_folder).mkpath(folder + QStringLiteral("/new")));
        writeFile(QStringLiteral("out/") + folder + QStringLiteral("/new/letter.txt"), "letter");
    }
    // Content beyond what a transaction folder holds.
    writeFile(QStringLiteral("out/.cuscar-save-photos/beach.jpg"), "beach");
    const QMap<QString, QByteArray> before = snapshot(m_folder);

    FolderTransaction transaction(m_folder, kNames);
    ASSERT_TRUE(transaction.begin());
    // After begin() and rollback(), every entry, and the link's target, must be as before;
    // snapshot follows the link, so the before state includes the target's contents.
    transaction.rollback();
    EXPECT_EQ(snapshot(m_folder), before);
    EXPECT_EQ(readFile(QStringLiteral("elsewhere/precious.txt")), QByteArray("precious"));
}

TEST_F(FolderTransactionTest, AUsersFolderNamedAndFilledAsATransactionFolderSurvivesASave)
{
    // Named as a transaction folder and holding only what one holds, but without its mark.
    const QList<QStringList> layouts{{QStringLiteral("work")},
                                     {QStringLiteral("new")},
                                     {QStringLiteral("old")},
                                     {QStringLiteral("new"), QStringLiteral("old")}};
    for (const QStringList& layout : layouts) {
        SCOPED_TRACE(layout.join(u' ').toStdString());
        // Six letters and digits after the prefix, the same pattern stateOf takes for a
        // transaction folder's name.
        const QString mine = QStringLiteral(".cuscar-save-Mine01");
        // Cleared so each layout starts with only its own parts.
        QDir(m_folder + u'/' + mine).removeRecursively();
        for (const QString& part : layout) {
            ASSERT_TRUE(QDir(m_folder).mkpath(mine + u'/' + part));
            writeFile(QStringLiteral("out/") + mine + u'/' + part + QStringLiteral("/thesis.doc"), "thesis");
        }
        FolderTransaction transaction(m_folder, kNames);
        ASSERT_TRUE(transaction.begin());
        ASSERT_TRUE(writeNewSet(transaction));
        ASSERT_TRUE(transaction.commit());
        const QMap<QString, QByteArray> after = snapshot(m_folder);
        for (const QString& part : layout)
            EXPECT_EQ(after.value(mine + u'/' + part + QStringLiteral("/thesis.doc")), QByteArray("thesis"));
        // The user's folder is the only hidden entry left: the commit's own folder and lock went,
        // and this folder was not taken for one of them.
        EXPECT_EQ(hiddenEntries(m_folder), QStringList{mine});
    }
}

TEST_F(FolderTransactionTest, ALockHeldByAnotherSaveIsWaitedForThenReportedWithNothingChanged)
{
    // Takes the transaction's own lock file through QLockFile. tryLock(0) either takes it at once
    // or fails.
    QLockFile held(m_folder + u'/' + FolderTransaction::lockFileName());
    ASSERT_TRUE(held.tryLock(0));
    const QMap<QString, QByteArray> locked = snapshot(m_folder);

    FolderTransaction transaction(m_folder, kNames);
    // Waits 200 ms for the lock, then gives up with a Busy failure naming the folder and changing
    // nothing.
    transaction.setLockWait(200);
    EXPECT_FALSE(transaction.begin());
    EXPECT_EQ(transaction.failure().kind, FolderFailure::Kind::Busy);
    EXPECT_EQ(transaction.failure().path, m_folder);
    EXPECT_EQ(snapshot(m_folder), locked);

    held.unlock();
    // The same transaction object can begin again after a Busy failure, once the lock is free.
    ASSERT_TRUE(transaction.begin());
    ASSERT_TRUE(writeNewSet(transaction));
    ASSERT_TRUE(transaction.commit());
    EXPECT_EQ(snapshot(m_folder), m_after);
}

TEST_F(FolderTransactionTest, AnEmptyLockFileLeftByAKillBlocksOnlyWhileItCouldBeALiveSave)
{
    // A kill between creating the lock file and writing its holder leaves it empty.
    const QString lockPath = m_folder + u'/' + FolderTransaction::lockFileName();
    // An empty lock file with the current modification time.
    writeFile(QStringLiteral("out/") + FolderTransaction::lockFileName(), QByteArray());
    ASSERT_EQ(lockPath, path(QStringLiteral("out/") + FolderTransaction::lockFileName()));

    FolderTransaction fresh(m_folder, kNames);
    fresh.setLockWait(200);
    EXPECT_FALSE(fresh.begin()) << "a lock file this young may be a save that is being set up";
    EXPECT_EQ(fresh.failure().kind, FolderFailure::Kind::Busy);

    QFile lock(lockPath);
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    // With its modification time set a minute back, the empty lock counts as abandoned, and
    // begin() gets past it.
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    lock.close();
    FolderTransaction later(m_folder, kNames);
    later.setLockWait(200);
    ASSERT_TRUE(later.begin());
    ASSERT_TRUE(writeNewSet(later));
    ASSERT_TRUE(later.commit());
    EXPECT_EQ(snapshot(m_folder), m_after);
}

TEST_F(FolderTransactionTest, TwoRemoversOfOneAbandonedLockNeverRemoveTheLockOneOfThemMade)
{
    // Another process finds the same empty lock at the same moment: it must not remove it and make
    // its own lock in the gap between this remover's look and its removal, whose unlink by name
    // would then take the other's live lock.
    const QString lockPath = m_folder + u'/' + FolderTransaction::lockFileName();
    writeFile(QStringLiteral("out/") + FolderTransaction::lockFileName(), QByteArray());
    const QByteArray lockName = QFile::encodeName(lockPath);
    // Access and modification times a minute back, so the empty lock is old enough to count as
    // abandoned.
    const timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, lockName.constData(), old, 0), 0);

    pid_t other = -1;
    const pid_t self = ::getpid();
    // The hook runs inside removeAbandonedLock between its check and its removal. The test forks
    // the competing remover at that point.
    support::setAbandonedLockCheckedHookForTests([&] {
        // The forked child inherits the hook, so its own removeAbandonedLock calls it too; the pid
        // check keeps the child from forking again.
        if (::getpid() != self)
            return; // the other process's own removal
        other = ::fork();
        if (other == 0) {
            support::removeAbandonedLock(lockPath);
            // O_CREAT with O_EXCL creates the file only where none exists, so the child's lock
            // appears only once the path is free.
            const int fd = ::open(lockName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            const bool made = fd >= 0 && ::write(fd, "other", 5) == 5;
            ::_exit(made ? 0 : 1);
        }
        // Give the other remover time to get in, if it can.
        for (int i = 0; i < 30; ++i) {
            // If the child finishes within 30 polls of 10 ms, it has been reaped here. Its pid is
            // negated to record this, and the later waitpid is skipped.
            if (::waitpid(other, nullptr, WNOHANG) == other) {
                other = -other;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    support::removeAbandonedLock(lockPath);
    support::setAbandonedLockCheckedHookForTests({});
    // -1 means the hook never ran or fork failed.
    ASSERT_NE(other, -1);
    ASSERT_NE(other, 0);
    // A positive pid is a child still running when the hook returned. It is waited for so its lock
    // exists before the file is read.
    if (other > 0) {
        ASSERT_EQ(::waitpid(other, nullptr, 0), other);
    }
    // The other remover, let in only once this one was done, found nothing to remove and made its
    // lock, which is still there.
    QFile lock(lockPath);
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly)) << "the other process's lock was removed";
    EXPECT_EQ(lock.readAll(), QByteArray("other"));
}

} // namespace
