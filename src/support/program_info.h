#pragma once

#include <QString>

// Where the program stands: its own path (whose stem names its settings) and the system folder
// that takes the place of the Windows directory.
namespace support {

// The executable's full path, read from the running process; tests may set another.
[[nodiscard]] QString programPath();

// Makes programPath() answer path from now on; an empty path restores the real one. For tests.
void setProgramPathForTests(const QString& path);

// The executable's file name without folder and extension (the part from its last dot on).
[[nodiscard]] QString programStem();

} // namespace support

// The folder that stands in for the Windows directory: $CUSCAR_SYSTEM_DIR when set, else
// /etc/veltrano; without a trailing separator.
[[nodiscard]] QString directorio_windows();
