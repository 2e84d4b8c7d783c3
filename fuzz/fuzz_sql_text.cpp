// The query object's statement text rules on any text: parameters, the UPDATE guard, the row count
// statement and the "yyyyMMdd" date reading.
//
// Input: UTF-8 text; lines up to the first empty line are parameter lines ("name=value"), the rest
// is the statement.

#include "data/sql_dialect.h"
#include "data/sql_text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text =
        QString::fromUtf8(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const qsizetype split = text.indexOf(QStringLiteral("\n\n"));
    const QStringList params = split < 0 ? QStringList() : text.left(split).split(u'\n');
    const QStringList sql = (split < 0 ? text : text.mid(split + 2)).split(u'\n');

    const QStringList applied = data::ApplyParams(sql, params);
    if (applied.size() != sql.size())
        std::abort();
    const QString statement = data::statementText(applied);
    (void)data::tieneWhere(statement);
    if (!data::CountRecords(statement).startsWith(QStringLiteral("select count(*) from (")))
        std::abort();
    (void)data::strYYYYMMDDtodate(sql.first());
    return 0;
}
