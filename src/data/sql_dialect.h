#pragma once

#include "support/xml_nodes.h"

#include <QString>

// Pieces of SQL written the way the engine named driver expects them ("INTERBASE", "SQLSERVER",
// "ACCESS", "SYBASE", "MYSQL", "ORACLE", "DEFAULT"; compared exactly). The query object answers
// them for its own Driver; they are free functions so that they can be checked without a database.
namespace data {

// f as a date literal of driver, with the process-wide separators; empty for an engine with no form.
[[nodiscard]] QString fecha_sql(const QString& driver, support::DateTime f);

// valor as a Boolean literal of driver; empty for an engine with no form ("SYBASE" among them).
[[nodiscard]] QString bool_sql(const QString& driver, bool valor);

// The column type of a double-precision number: "DOUBLE" for "ACCESS", else "DOUBLE PRECISION".
[[nodiscard]] QString DoubleDef(const QString& driver);

// s as a string literal: between single quotes, each single quote doubled, and for "MYSQL" each
// backslash doubled too; an empty s is one blank for "ACCESS".
[[nodiscard]] QString StrQuoted(const QString& driver, const QString& s);

// valor in fixed-point notation with six decimals and "." as point, whatever the locale.
[[nodiscard]] QString FloatToStr(double valor);

// The date written "yyyyMMdd" in s (day from characters 7 and 8, month from 5 and 6, year from 1
// to 4), read under the short date format, which it sets to "dd/MM/yyyy" for the rest of the
// process; 0 when s gives no date.
[[nodiscard]] support::DateTime strYYYYMMDDtodate(const QString& s);

} // namespace data
