#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// What the file-reading fuzz targets share: a private folder per process, with the settings store
// and system folder pointed into it, so a fuzz run never touches a user's real settings.
namespace fuzz_support {

// Creates the folder (once per process) and points CUSCAR_REGISTRY_FILE and CUSCAR_SYSTEM_DIR
// into it. Aborts when no folder can be made: every input would otherwise test nothing.
void isolate();

// The private folder; empty before isolate().
[[nodiscard]] const QString& scratchDir();

// A file of the private folder, named name, replaced by the bytes. Aborts when it cannot be written.
[[nodiscard]] QString writeScratchFile(const QString& name, const std::uint8_t* data, std::size_t size);

// Removes a file of the private folder when it exists.
void removeScratchFile(const QString& name);

} // namespace fuzz_support
