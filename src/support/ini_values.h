#pragma once

#include <QString>

namespace support {
class TextLineReader;
}

// Values read from ini files that this system never writes, cached in the current user's
// registry under Software\Veltrano\<ini stem>\Ini\<section>. Once the cache holds a non-empty
// copy, the ini file is not read again for that value.

// The value: the registry copy when non-empty, else the ini file's (which is then cached), else
// an empty text. An empty ini file name means the program's own ini file (<program stem>.ini) and
// settings key. The ini file is looked for as named (relative to the current folder), then under
// its file name in directorio_windows().
//
// In the ini file, the section starts after the first line that equals "[" + section + "]"
// ignoring ASCII case (the whole line, not trimmed) and ends before the next line that, trimmed,
// starts with "[" and ends with "]". The first line of the section whose part before "=" (read
// with doy_campo, trimmed) equals key ignoring ASCII case gives the value: the text after its first
// "=" outside double quotes, verbatim; a line without such "=" gives an empty text.
//
// Raises support::Error when the registry copy is not a string, the ini file cannot be read, or the
// registry store is malformed or cannot be written.
[[nodiscard]] QString leo_ini(const QString& iniFile, const QString& section, const QString& key);

// The value leo_ini gives, read without filling the registry copy: for a look before the user has
// asked for the value, so that a later edit of the ini file still counts until then.
[[nodiscard]] QString peekIni(const QString& iniFile, const QString& section, const QString& key);

// Stores value as the registry copy; the ini file is never written. Raises support::Error when the
// registry store is malformed or cannot be written.
void grabo_ini(const QString& iniFile, const QString& section, const QString& key, const QString& value);

namespace support {

// The value of key in section of the ini text that lines reads, found as leo_ini finds it in an ini
// file; reading stops at the value or at the end of the section, so a file is never held whole.
// Raises support::Error when reading fails before then.
[[nodiscard]] QString iniValue(TextLineReader& lines, const QString& section, const QString& key);

} // namespace support
