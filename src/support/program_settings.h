#pragma once

#include <QString>

#include <cstdint>

// A program's own small settings between runs, under Software\Veltrano\<program stem> of the
// current user's registry. Two sibling programs read (and partly write) another program's key:
// GORNIS uses TALVEN's key for everything but writing integers, MIRTOLANDE reads from YOT's key.
// Every routine raises support::Error when the registry store is malformed, and the writers when
// it cannot be written. A program without a stem has no key: nothing is read or written.

// Writes a string setting; creates the key when missing.
void grabo_registro(const QString& name, const QString& value);

// Writes an integer setting; creates the key when missing.
void grabo_registro_entero(const QString& name, std::int32_t value);

// Reads an integer setting into value: 0 when the key or value is missing. A value that is
// missing or not an integer is replaced by the integer 0 (only when the key exists).
void leo_registro_entero(const QString& name, std::int32_t& value);

// Reads a string setting: an empty text when the key or value is missing, or the value is not a
// string. Never creates anything.
[[nodiscard]] QString leo_registro(const QString& name);
