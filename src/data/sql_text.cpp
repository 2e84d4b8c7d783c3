#include "data/sql_text.h"

#include "support/text.h"

#include <QStringView>

#include <algorithm>
#include <vector>

namespace data {

namespace {

bool isIdentifierChar(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_')
        return true;
    return u >= 0x80 && c.isLetterOrNumber();
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isBlank(QChar c)
{
    return c.unicode() <= 0x20 || c.isSpace();
}

// The length of the dollar-quote tag ("$$" or "$name$") that starts at i; 0 when none does, as
// for a positional parameter "$1".
qsizetype dollarTagLength(QStringView text, qsizetype i)
{
    qsizetype k = i + 1;
    if (k < text.size() && !isAsciiDigit(text[k])) {
        while (k < text.size() && isIdentifierChar(text[k]))
            ++k;
    }
    return k < text.size() && text[k] == u'$' ? k + 1 - i : 0;
}

enum class TokenKind { Blank, Word, Literal, Symbol };

struct Token {
    TokenKind kind;
    qsizetype start;
    qsizetype length;
};

// Splits text into blanks (white space and comments, each run one token), words, literals and quoted
// names (one token each, so nothing inside them is ever read as a keyword), and single symbols. An
// unclosed literal or comment runs to the end of the text.
std::vector<Token> scan(QStringView text)
{
    std::vector<Token> tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto add = [&tokens](TokenKind kind, qsizetype start, qsizetype end) {
        if (kind == TokenKind::Blank && !tokens.empty() && tokens.back().kind == TokenKind::Blank)
            tokens.back().length = end - tokens.back().start;
        else
            tokens.push_back({kind, start, end - start});
    };
    while (i < n) {
        const qsizetype start = i;
        const QChar c = text[i];
        if (isBlank(c)) {
            while (i < n && isBlank(text[i]))
                ++i;
            add(TokenKind::Blank, start, i);
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            while (i < n && text[i] != u'\n' && text[i] != u'\r')
                ++i;
            add(TokenKind::Blank, start, i);
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(u"*/", i + 2);
            i = end < 0 ? n : end + 2;
            add(TokenKind::Blank, start, i);
        } else if (c == u'$' && dollarTagLength(text, i) > 0) {
            // PostgreSQL's dollar quotes: $$...$$ or $tag$...$tag$, nothing escaped inside.
            const QStringView tag = text.mid(i, dollarTagLength(text, i));
            const qsizetype end = text.indexOf(tag, i + tag.size());
            i = end < 0 ? n : end + tag.size();
            add(TokenKind::Literal, start, i);
        } else if ((c == u'E' || c == u'e') && i + 1 < n && text[i + 1] == u'\'' &&
                   (i == 0 || !isIdentifierChar(text[i - 1]))) {
            // PostgreSQL's escape strings, where a backslash takes the next character, quote too.
            i += 2;
            while (i < n) {
                if (text[i] == u'\\') {
                    i += 2;
                } else if (text[i] == u'\'') {
                    ++i;
                    if (i < n && text[i] == u'\'')
                        ++i;
                    else
                        break;
                } else {
                    ++i;
                }
            }
            i = std::min(i, n);
            add(TokenKind::Literal, start, i);
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            while (i < n) {
                if (text[i] == close) {
                    // A doubled quote stands for itself inside the literal.
                    if (close != u']' && i + 1 < n && text[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            add(TokenKind::Literal, start, i);
        } else if (isIdentifierChar(c)) {
            // A name may hold "$" after its first character (PostgreSQL), which starts no quote.
            while (i < n && (isIdentifierChar(text[i]) || text[i] == u'$'))
                ++i;
            add(TokenKind::Word, start, i);
        } else {
            ++i;
            add(TokenKind::Symbol, start, i);
        }
    }
    return tokens;
}

bool isWord(QStringView text, const Token& token, QStringView word)
{
    return token.kind == TokenKind::Word && support::equalsIgnoringAsciiCase(text.mid(token.start, token.length), word);
}

bool isSymbol(QStringView text, const Token& token, char16_t symbol)
{
    return token.kind == TokenKind::Symbol && text[token.start] == symbol;
}

struct Param {
    QString name;
    QString value;
};

// The parameters in list order, a name repeated later (ignoring case) left out: its first line wins.
std::vector<Param> distinctParams(const QStringList& params)
{
    std::vector<Param> result;
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf(u'=');
        Param p{eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1)};
        // A line without a name would make every lone ":" a placeholder.
        if (p.name.isEmpty())
            continue;
        bool seen = false;
        for (const Param& q : result)
            seen = seen || support::equalsIgnoringAsciiCase(q.name, p.name);
        if (!seen)
            result.push_back(std::move(p));
    }
    return result;
}

} // namespace

QString statementText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

QStringList ApplyParams(const QStringList& sql, const QStringList& params)
{
    const std::vector<Param> list = distinctParams(params);
    if (list.empty())
        return sql;
    QStringList result;
    result.reserve(sql.size());
    for (const QString& line : sql) {
        QString out;
        out.reserve(line.size());
        qsizetype i = 0;
        while (i < line.size()) {
            if (line[i] != u':') {
                out += line[i++];
                continue;
            }
            // The longest name that stands here as a whole; a shorter one would cut a longer word.
            const Param* found = nullptr;
            for (const Param& p : list) {
                const qsizetype end = i + 1 + p.name.size();
                if (end > line.size() || (found && found->name.size() >= p.name.size()))
                    continue;
                if (!support::equalsIgnoringAsciiCase(QStringView(line).mid(i + 1, p.name.size()), p.name))
                    continue;
                if (end < line.size() && isIdentifierChar(line[end]) && isIdentifierChar(p.name.back()))
                    continue;
                found = &p;
            }
            if (!found) {
                // "::" is a cast: its second colon starts no placeholder either.
                const bool cast = i + 1 < line.size() && line[i + 1] == u':';
                out += QStringView(line).mid(i, cast ? 2 : 1);
                i += cast ? 2 : 1;
                continue;
            }
            out += found->value;
            i += 1 + found->name.size();
        }
        result.append(out);
    }
    return result;
}

namespace {

// The words that may follow a WITH clause as the statement's own verb.
bool isVerbAfterWith(QStringView text, const Token& token)
{
    for (const char16_t* verb : {u"SELECT", u"INSERT", u"UPDATE", u"DELETE", u"MERGE", u"VALUES", u"TABLE"}) {
        if (isWord(text, token, verb))
            return true;
    }
    return false;
}

// Where a statement's reading stands before its verb: at its first word, inside a leading WITH
// clause (expecting a name, or anywhere else in a definition), or past the verb.
enum class Lead { Start, CteName, CteRest, Verb };

} // namespace

bool tieneWhere(const QString& consulta)
{
    // Several statements separated by ";" each run (PostgreSQL runs them all): each UPDATE among
    // them needs a WHERE of its own. One inside a sub-select of SET limits nothing. A leading WITH
    // clause is passed over, its definitions in their brackets, so that the verb after it decides.
    Lead lead = Lead::Start;
    bool update = false;
    bool where = false;
    int depth = 0;
    bool bodyOpen = false;  // a bracket opened at the top right after AS or MATERIALIZED
    bool afterBody = false; // the last definition's body has closed
    const Token* previous = nullptr;
    for (const Token& t : scan(consulta)) {
        if (t.kind == TokenKind::Blank)
            continue;
        const Token* before = previous;
        previous = &t;
        if (depth == 0 && isSymbol(consulta, t, u';')) {
            if (update && !where)
                return false;
            lead = Lead::Start;
            update = false;
            where = false;
            continue;
        }
        if (lead == Lead::Start) {
            lead = Lead::Verb;
            update = isWord(consulta, t, u"UPDATE");
            if (isWord(consulta, t, u"WITH")) {
                lead = Lead::CteName;
                afterBody = false;
                continue;
            }
        }
        if (isSymbol(consulta, t, u'(')) {
            if (depth == 0 && lead == Lead::CteRest)
                bodyOpen = before && (isWord(consulta, *before, u"AS") || isWord(consulta, *before, u"MATERIALIZED"));
            ++depth;
            continue;
        }
        if (isSymbol(consulta, t, u')')) {
            depth = depth > 0 ? depth - 1 : 0;
            if (depth == 0 && bodyOpen) {
                bodyOpen = false;
                afterBody = true;
            }
            continue;
        }
        if (depth > 0)
            continue;
        switch (lead) {
        case Lead::CteName:
            // RECURSIVE comes before the first name only.
            if (!isWord(consulta, t, u"RECURSIVE"))
                lead = Lead::CteRest;
            break;
        case Lead::CteRest:
            if (afterBody && isSymbol(consulta, t, u',')) {
                lead = Lead::CteName;
                afterBody = false;
            } else if (afterBody && isVerbAfterWith(consulta, t)) {
                lead = Lead::Verb;
                update = isWord(consulta, t, u"UPDATE");
            }
            break;
        case Lead::Start:
        case Lead::Verb:
            if (isWord(consulta, t, u"WHERE"))
                where = true;
            break;
        }
    }
    return !update || where;
}

QString CountRecords(const QString& statement)
{
    const std::vector<Token> tokens = scan(statement);
    std::size_t end = tokens.size();
    while (end > 0 && (tokens[end - 1].kind == TokenKind::Blank || isSymbol(statement, tokens[end - 1], u';')))
        --end;

    // The last ORDER BY outside brackets; the row count stays the same without it unless a LIMIT
    // or the like follows, in which case the order is kept with it.
    std::size_t orderAt = end;
    int depth = 0;
    for (std::size_t k = 0; k < end; ++k) {
        const Token& t = tokens[k];
        if (isSymbol(statement, t, u'(')) {
            ++depth;
        } else if (isSymbol(statement, t, u')')) {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (depth == 0 && isWord(statement, t, u"ORDER")) {
            std::size_t next = k + 1;
            while (next < end && tokens[next].kind == TokenKind::Blank)
                ++next;
            if (next < end && isWord(statement, tokens[next], u"BY"))
                orderAt = k;
        } else if (depth == 0 && orderAt < end &&
                   (isWord(statement, t, u"LIMIT") || isWord(statement, t, u"OFFSET") ||
                    isWord(statement, t, u"FETCH") || isWord(statement, t, u"ROWS") || isWord(statement, t, u"FOR"))) {
            orderAt = end;
        }
    }
    const qsizetype cut = orderAt < tokens.size() ? tokens[orderAt].start
                          : end == 0              ? 0
                                                  : tokens[end - 1].start + tokens[end - 1].length;
    // Trailing blanks and comments are gone with the semicolons, so no "--" can hide the bracket.
    return QStringLiteral("select count(*) from (") + statement.left(cut) + QStringLiteral(") q");
}

} // namespace data
