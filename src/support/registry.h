#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>

// The current user's settings store, standing in for the Windows registry hive
// HKEY_CURRENT_USER: a UTF-8 text file in .reg syntax, one [key] block per key, values as
// "NAME"="text", "NAME"=dword:0000000a, or raw bytes as regedit writes them: "NAME"=hex:01,02 for
// binary data and "NAME"=hex(N):... for a value of type N (2 expandable text, 7 multi-string,
// b 64-bit integer), continued on the next line after a trailing "\". Key and value names
// compare ignoring ASCII case and keep the case they were created with; string, integer and byte
// values are kept apart. As in the registry, a part of a key name holds at most 255 characters
// and a value name at most 16,383.
//
// In strings, "\" is written "\\", a double quote "\"", CR, LF and tab "\r", "\n" and "\t", and
// every other control character (and a lone UTF-16 surrogate) "\uXXXX", so any text survives.
// Blank lines and lines starting with ";" are allowed; they are not kept when the file is written.
//
// The file is $CUSCAR_REGISTRY_FILE when set, else ~/.config/veltrano/HKCU.reg. Every change is
// written atomically (temporary file "<file>.saving-XXXXXX", then rename) under a lock file, with
// mode 0600, to the file as it stands under the lock, so two programs sharing it lose nothing;
// temporary files left by a save that died, and an empty lock file left by a kill once it is
// older than 10 s, are removed by the next save. A missing file is an empty store; a
// malformed file is an error naming the file and line, and is never overwritten.
namespace support {

// A value kept as the bytes the registry holds: binary data, or a type this store does not read
// (expandable or multi-string text in UTF-16, a 64-bit integer); written back as it was read.
struct RegistryBytes {
    std::uint32_t type = 3; // the registry's type number; 3 is binary data ("hex:")
    QByteArray bytes;

    friend bool operator==(const RegistryBytes&, const RegistryBytes&) = default;
};

// A value of the store: text, a 32-bit integer, or bytes of another type.
using RegistryValue = std::variant<QString, std::int32_t, RegistryBytes>;

// The registry's own limits on names: a part of a key name, and a value name, in UTF-16 units.
inline constexpr qsizetype kMaxKeyNameLength = 255;
inline constexpr qsizetype kMaxValueNameLength = 16383;

class Registry {
public:
    // The store of the current user; its path is taken from the environment at each call.
    [[nodiscard]] static Registry currentUser();

    explicit Registry(QString path) : m_path(std::move(path)) {}

    [[nodiscard]] const QString& path() const { return m_path; }

    // Key paths are relative to the hive, parts separated by "\" ("Software\Veltrano\TALVEN");
    // empty parts are ignored, so "A\\B\" is "A\B" and an empty path is the hive itself.
    // Every reader and writer raises support::Error when the file exists but is malformed or
    // unreadable.

    // True when the key has a block of its own or is the parent of one.
    [[nodiscard]] bool keyExists(const QString& key) const;
    // The named value of the key; nullopt when the key or the value is missing.
    [[nodiscard]] std::optional<RegistryValue> value(const QString& key, const QString& name) const;

    // Writers create the key when missing; a key name holding a control character, or a name
    // beyond the limits above, is refused with support::Error, as is a file that cannot be written.
    void createKey(const QString& key);
    void setValue(const QString& key, const QString& name, const RegistryValue& value);

    // How many times this process has read and parsed a store's file. What was read is kept while
    // the file stays the same file with the same size and change time, so reading an unchanged
    // store again costs a look-up; a file replaced or changed by another writer is read afresh.
    [[nodiscard]] static std::uint64_t fileParses();

private:
    QString m_path;
};

} // namespace support
