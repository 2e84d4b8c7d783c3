#pragma once

#include <QString>

class QFileInfo;

// Deletes every file of folder before it is filled again; sub-folders and their content stay, and
// a file whose owner-write permission is clear (the read-only attribute here) is kept. A folder
// text shorter than 4 characters, or one naming the filesystem root (also through "..", "." or a
// link), is refused with an error box and false. A missing folder, or a file that cannot be
// deleted, is not reported: the result is true.
bool limpio_directorio(const QString& folder);

namespace support {

// True when limpio_directorio would refuse folder (too short, or the filesystem root).
[[nodiscard]] bool isRefusedFolder(const QString& folder);

// True when limpio_directorio leaves entry in place: a folder, or a file without the owner's
// write permission (the read-only attribute here).
[[nodiscard]] bool isSparedByEmptying(const QFileInfo& entry);

// The errno of a sync that just failed, or 0 when the filesystem simply offers none (some network
// and FUSE filesystems): what could be written is written, and there is nothing more to wait for.
[[nodiscard]] int syncFailure();

// fsync of a folder, so the names it holds survive a power cut: 0, or the errno of the failure
// (a filesystem without sync counts as done, as for syncFailure).
[[nodiscard]] int syncFolder(const QString& folder);

} // namespace support
