#pragma once

#include <QString>

// Values read from ini files that this system never writes, cached in the current user's
// registry under Software\Veltrano\<ini stem>\Ini\<section>. Once the cache holds a non-empty
// copy, the ini file is not read again for that value.

// The value: the registry copy when non-empty, else the ini file's (which is then cached), else
// an empty text. An empty ini file name means the program's own ini file and settings key.
// The ini file is looked for as named, then in directorio_windows().
[[nodiscard]] QString leo_ini(const QString& iniFile, const QString& section, const QString& key);

// Stores value as the registry copy; the ini file is never written.
void grabo_ini(const QString& iniFile, const QString& section, const QString& key, const QString& value);
