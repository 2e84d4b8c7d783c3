#pragma once

#include <QString>
#include <QStringList>

// The query object's work on SQL text, kept apart from any engine so that it can be checked on
// texts alone. The scanner behind them knows string literals ('...'), quoted names ("...", `...`,
// [...]) and comments (-- to the end of the line, /* ... */), so a word inside one never counts.
namespace data {

// The statement text of SQL lines: every line followed by CR LF, the last one too.
[[nodiscard]] QString statementText(const QStringList& lines);

// sql with each placeholder ":name" replaced by its value from params (lines "name=value"; names
// ignore case; the first line of a name wins). One pass over each line as written: a name counts
// only where no further identifier character follows it (":id" leaves ":idx" alone), "::" is a
// cast and no placeholder, and an inserted value is never scanned again. Values go in as they are.
[[nodiscard]] QStringList ApplyParams(const QStringList& sql, const QStringList& params);

// False for an UPDATE without a WHERE clause, true for everything else. The first word after
// blanks and comments decides what the statement is; WHERE counts as a whole word outside literals,
// comments and brackets, whatever blank surrounds it. Of several statements separated by ";",
// each UPDATE needs its own.
[[nodiscard]] bool tieneWhere(const QString& consulta);

// The statement that counts the rows of statement: "select count(*) from (<statement>) q", the
// statement without its closing semicolons and without a final ORDER BY that nothing follows.
[[nodiscard]] QString CountRecords(const QString& statement);

} // namespace data
