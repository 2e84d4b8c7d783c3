#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>

// The current user's settings store, standing in for the Windows registry hive
// HKEY_CURRENT_USER: a text file in .reg syntax, one [key] block per key, values as
// "NAME"="text" or "NAME"=dword:0000000a. Key and value names compare ignoring ASCII case and
// keep the case they were created with; string and integer values are kept apart.
//
// The file is $CUSCAR_REGISTRY_FILE when set, else ~/.config/veltrano/HKCU.reg. Every change is
// written atomically (temporary file, then rename) under a lock file, with mode 0600, after
// re-reading the file, so two programs sharing it lose nothing. A malformed file is an error
// naming the file and line, and is never overwritten.
namespace support {

// A value of the store: text or a 32-bit integer.
using RegistryValue = std::variant<QString, std::int32_t>;

class Registry {
public:
    // The store of the current user; its path is taken from the environment at each call.
    [[nodiscard]] static Registry currentUser();

    explicit Registry(QString path) : m_path(std::move(path)) {}

    [[nodiscard]] const QString& path() const { return m_path; }

    // Key paths are relative to the hive, parts separated by "\" ("Software\Veltrano\TALVEN").
    // Every reader raises support::Error when the file exists but is malformed or unreadable.
    [[nodiscard]] bool keyExists(const QString& key) const;
    [[nodiscard]] std::optional<RegistryValue> value(const QString& key, const QString& name) const;

    // Writers create the key (and its parents) when missing.
    void createKey(const QString& key);
    void setValue(const QString& key, const QString& name, const RegistryValue& value);

private:
    QString m_path;
};

} // namespace support
