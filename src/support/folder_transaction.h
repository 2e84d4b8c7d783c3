#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Replaces the files of a folder all at once: a save either completes or leaves the folder exactly as
// it was, also when the program dies half-way.
//
// Everything happens under a hidden transaction folder ".cuscar-save-XXXXXX" in the target folder:
//   cuscar-save.owner  the mark that makes the folder known as a transaction's (the lock's owner and
//          a random id), written and synced before anything else goes in: a folder without it is
//          never touched, whatever its name and content, save one that is empty or holds nothing but
//          an empty file of the mark's name (what a kill leaves before the mark is written), which
//          is removed;
//   work/  the new files, written by the caller (begin() makes it);
//   new/   the same folder once every new file is on disk (its rename is the point of no partial set);
//   old/   every file the folder emptying would delete, moved aside by rename.
// commit() moves the new files into place and removes new/: from then on the new set is whole, and
// only the backup remains to delete. The next transaction in the folder finds what a dead one left
// and puts the folder back or finishes it. Putting back is two steps that each leave a state of its
// own: the new files that reached the folder return to new/, which is then renamed undone/ (its
// files are to be discarded); with undone/ the old files return from old/. Without new/ and undone/
// the folder holds a whole set and the transaction folder goes, its mark last.
namespace support {

// Why a step failed: what kind of step, the file or folder concerned, and the system's reason.
struct FolderFailure {
    enum class Kind {
        None,
        Busy,      // another save holds the folder's lock
        Folder,    // the folder itself: the lock file, the transaction folder, syncing the folder
        Write,     // a new file could not be put on disk (path is its final place)
        MoveAside, // a file of the folder could not be moved aside, so it could not be replaced
        MoveIn,    // a new file could not be moved into place
        Restore,   // a file of a save that died could not be put back
    };
    Kind kind = Kind::None;
    QString path;
    QString reason;
};

class FolderTransaction {
public:
    // The operations on the disk, in the order a transaction makes them; a test can fail any of them.
    enum class Step {
        Lock,         // taking the lock (path: the lock file)
        Recover,      // putting back a file of a dead transaction (path: where it goes)
        CreateWork,   // making the transaction and work folders (path: the transaction folder)
        Mark,         // writing the transaction folder's mark, once the file is made (path: the mark)
        SyncFile,     // fsync of one new file (path: the file in work/)
        Seal,         // renaming work/ to new/ (path: new/)
        MoveAside,    // one file of the folder into old/ (path: the file in the folder)
        MoveIn,       // one new file into the folder (path: its place in the folder)
        SyncFolder,   // fsync of a folder: work/, the transaction folder, old/, the folder (path: that one)
        Complete,     // removing the empty new/ (path: new/)
        Undo,         // renaming new/ to undone/ once the new files are back in it (path: undone/)
        RemoveBackup, // deleting one entry of a finished transaction folder, or the folder (path: that)
    };
    // Called before each operation; a non-zero answer makes the operation fail with that errno.
    using FaultInjector = std::function<int(Step step, const QString& path)>;

    // How long begin() waits for another save to release the folder.
    static constexpr int kLockWaitMs = 3000;

    // A transaction replacing the files names (plain file names) of folder. Nothing happens yet.
    FolderTransaction(QString folder, QStringList names);
    // Rolls back what was not committed and releases the lock.
    ~FolderTransaction();
    FolderTransaction(const FolderTransaction&) = delete;
    FolderTransaction& operator=(const FolderTransaction&) = delete;

    // The name of the lock file every transaction takes in its folder.
    [[nodiscard]] static QString lockFileName();
    // True for the names of the hidden entries a transaction makes in its folder (the lock file and
    // transaction folders), which no emptying may touch.
    [[nodiscard]] static bool isOwnEntry(const QString& name);

    void setLockWait(int milliseconds) { m_lockWaitMs = milliseconds; }
    void setFaultInjector(FaultInjector injector) { m_fault = std::move(injector); }

    // Takes the folder's lock (waiting up to the lock wait for another save), puts the folder back as
    // it was before any transaction that died in it or finishes one that had completed, and makes the
    // work folder. False, with failure() set, when any of it fails; the folder is then unchanged
    // apart from that recovery.
    [[nodiscard]] bool begin();

    // Puts the folder right after any transaction that died in it, as begin() does, without starting
    // one and without waiting: nothing when the folder holds no transaction folder, or when another
    // save holds the lock (it is alive, and its folder is its own). False, with failure() set, when
    // the lock is busy or a recovery failed; the folder then holds what the next save needs to finish.
    [[nodiscard]] bool recoverDeadSaves();

    // Where the caller writes the new file name before commit(); empty before begin().
    [[nodiscard]] QString workPath(const QString& name) const;

    // Starts putting what was written so far to the open file fd on disk, without waiting: called as
    // a new file is written, the disk works while the caller goes on, and commit() waits less.
    static void startWriteBack(int fd);

    // Puts every new file on disk, moves every file the folder emptying would delete into the backup
    // (stopping at the first that cannot be moved), moves the new files into place, syncs the folder
    // and deletes the backup. False, with failure() set and the folder as it was, when a step fails.
    [[nodiscard]] bool commit();

    // Makes a later commit() leave the deletion of the backup to the destructor, the lock held until
    // then: the save is whole and on disk before, and the caller can say so without waiting while
    // the system takes back the old files' space.
    void deleteBackupLater() { m_deleteBackupLater = true; }

    // Puts the folder back as it was before begin() and releases the lock; nothing after a commit.
    void rollback();

    // Why the last begin() or commit() failed.
    [[nodiscard]] const FolderFailure& failure() const { return m_failure; }

private:
    bool fail(FolderFailure::Kind kind, const QString& path, int error);
    int fault(Step step, const QString& path) const;
    int syncStep(const QString& folder) const;
    bool lock(int waitMs);
    bool createTransaction();
    bool recoverAll();
    bool recover(const QString& transaction);
    bool discard(const QString& transaction) const;
    bool moveAside();
    bool moveIn();
    void release();

    QString m_folder;
    QStringList m_names;
    QString m_transaction; // the transaction folder; empty before begin() and after the end
    QString m_backup;      // a committed transaction folder whose backup the destructor deletes
    bool m_deleteBackupLater = false;
    std::unique_ptr<QLockFile> m_lock;
    int m_lockWaitMs = kLockWaitMs;
    FaultInjector m_fault;
    FolderFailure m_failure;
};

} // namespace support
