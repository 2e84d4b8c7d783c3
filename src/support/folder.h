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

} // namespace support
