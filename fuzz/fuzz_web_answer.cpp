// The web data service's answers on any text: the CONNECT check and the loader of query rows.
//
// Input: the answer's bytes read as Windows-1252, as the HTTPS client reads a body. Loaded twice
// into the same table, so that replacing one answer's structure by another's is exercised too.

#include "data/mem_table.h"
#include "data/web_answer.h"
#include "support/code_page.h"
#include "support/error.h"
#include "support/xml_nodes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString answer =
        support::decodeWindows1252(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    support::XmlDocument xml;
    try {
        (void)data::webConnectAccepted(answer, xml);
    } catch (const support::Error&) {
    }
    data::TMemTable table;
    for (int round = 0; round < 2; ++round) {
        try {
            data::LoadWebData(answer, table, xml);
        } catch (const support::Error&) {
            // A refused answer must leave the table closed.
            if (table.Active())
                std::abort();
            continue;
        }
        if (!table.Active() || table.RecordCount() < 0)
            std::abort();
        int rows = 0;
        for (table.First(); !table.Eof(); table.Next()) {
            for (int i = 0; i < table.FieldCount(); ++i) {
                data::TField field = table.Fields(i);
                (void)field.AsString();
                (void)field.AsInteger();
                (void)field.AsFloat();
            }
            ++rows;
        }
        if (rows != table.RecordCount())
            std::abort();
    }
    return 0;
}
