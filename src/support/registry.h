#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>

// The current user's settings store, standing in for the Windows registry hive
// HKEY_CURRENT_USER: a UTF-8 text file in .reg syntax, one [key] block per key, values as
// "NAME"="text" or "NAME"=dword:0000000a. Key and value names compare ignoring ASCII case and
// keep the case they were created with; string and integer values are kept apart.
//
// In strings, "\" is written "\\", a double quote "\"", CR, LF and tab "\r", "\n" and "\t", and
// every other control character (and a lone UTF-16 surrogate) "\uXXXX", so any text survives.
// Blank lines and lines starting with ";" are allowed; they are not kept when the file is written.
//
// The file is $CUSCAR_REGISTRY_FILE when set, else ~/.config/veltrano/HKCU.reg. Every change is
// written atomically (temporary file, then rename) under a lock file, with mode 0600, after
// re-reading the file, so two programs sharing it lose nothing. A missing file is an empty store;
// a malformed file is an error naming the file and line, and is never overwritten.
namespace support {

// A value of the store: text or a 32-bit integer.
using RegistryValue = std::variant<QString, std::int32_t>;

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

    // Writers create the key when missing; a key name holding a control character is refused
    // with support::Error, as is a file that cannot be written.
    void createKey(const QString& key);
    void setValue(const QString& key, const QString& name, const RegistryValue& value);

private:
    QString m_path;
};

} // namespace support
