#pragma once

#include "data/dataset.h"

#include <QString>

namespace support {
class XmlDocument;
}

// The answers of the web data service to CONNECT and ACTIVE.
namespace data {

class TMemTable;

// The field type for a "FieldType" name, compared exactly: "ftString"; "ftSmallint", "ftInteger"
// and "ftWord" as integers; "ftFloat"; "ftCurrency"; "tDate" and "ftDate"; "ftTime";
// "ftDateTime". Any other name gives a text field.
[[nodiscard]] TFieldType StrToFieldType(const QString& name);

// Parses a CONNECT answer into xml and tells whether the service accepted: its document element's
// "Error" child is absent, empty or the integer 0. An answer that is not XML raises support::Error.
[[nodiscard]] bool webConnectAccepted(const QString& answer, support::XmlDocument& xml);

// Loads an ACTIVE answer, parsed into xml, into table: the fields of its "Fields", then one record
// per child of "Data" with the values whose field exists, positioned on the first record. An
// answer that is not XML, or a field without a name or named twice, raises support::Error and
// leaves the table closed.
void LoadWebData(const QString& answer, TMemTable& table, support::XmlDocument& xml);

} // namespace data
