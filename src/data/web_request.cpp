/*
 * Builds and sends the requests of the web data service. CreateRequest writes an XML text whose
 * Query element carries the SQL lines through encodeQueryText. That function joins the lines,
 * passes them through Windows-1252 and URL-encodes them with urlEncode. Execute then posts the
 * encoded bytes to Host with the object's own client and turns a status outside 2xx into
 * support::Error. CreateRequest and Execute read Alias, UserName, Password, Host and Query as they
 * stand, so these are set before the calls.
 */
#include "data/web_request.h"

#include "net/https_client.h"
#include "support/code_page.h"
#include "support/error.h"
#include "support/strings.h"
#include "support/xml_nodes.h"

#include <QBuffer>

namespace data {

namespace {

bool keptBare(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u'!':
    case u'$':
    case u'\'':
    case u'(':
    case u')':
    case u'*':
    case u'-':
    case u'.':
    case u'@':
    case u'_':
        return true;
    default:
        return false;
    }
}

// Writes "%" and two upper-case hex digits: for byte 0x2F, 0x2F >> 4 = 2 and 0x2F & 0x0F = 15,
// which gives "%2F".
void appendEscapedByte(QString& out, unsigned char byte)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    out.append(u'%');
    out.append(QChar(digits[byte >> 4]));
    out.append(QChar(digits[byte & 0x0F]));
}

} // namespace

QString actionWord(TDBAction action)
{
    switch (action) {
    case DbConnect:
        return QStringLiteral("CONNECT");
    case DbActive:
        return QStringLiteral("ACTIVE");
    case DbExecSql:
        return QStringLiteral("EXECSQL");
    }
    // Reached only for a value outside the three enumerators; the request then carries an empty
    // Action element.
    return {};
}

QString urlEncode(const QString& text)
{
    QString out;
    // Three characters per code unit covers the longest ASCII output, "%XX". A non-ASCII unit can
    // need up to nine, and the string then grows past this reserve.
    out.reserve(text.size() * 3);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (keptBare(c)) {
            out.append(ch);
        } else if (c == u' ') {
            out.append(u'+');
        } else if (c < 0x80) {
            appendEscapedByte(out, static_cast<unsigned char>(c));
        } else {
            // One code unit at a time: a lone surrogate has no UTF-8 form and goes as "?" would.
            const QByteArray utf8 = QString(ch).toUtf8();
            // U+00E9, for example, gives the UTF-8 bytes C3 A9, so the output is "%C3%A9".
            for (const char byte : utf8)
                appendEscapedByte(out, static_cast<unsigned char>(byte));
        }
    }
    return out;
}

QString encodeQueryText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    text = caracteres_html(text);
    // Through the code page the service reads, so what it cannot hold arrives as "?".
    text = support::decodeWindows1252(support::encodeWindows1252(text));
    return urlEncode(text);
}

TDBRequest::TDBRequest() : Pag(std::make_unique<net::THttpsClient>()) {}

TDBRequest::~TDBRequest() = default;

void TDBRequest::CreateRequest(TDBAction Operacion, QByteArray& Ms) const
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    text += QStringLiteral("<xml>") + crlf;
    text += QStringLiteral("<Alias>") + support::escapeXmlText(Alias) + QStringLiteral("</Alias>") + crlf;
    text += QStringLiteral("<Username>") + support::escapeXmlText(UserName) + QStringLiteral("</Username>") + crlf;
    text += QStringLiteral("<Password>") + support::escapeXmlText(Password) + QStringLiteral("</Password>") + crlf;
    text += QStringLiteral("<Action>") + actionWord(Operacion) + QStringLiteral("</Action>") + crlf;
    text += QStringLiteral("<Query>") + encodeQueryText(Query) + QStringLiteral("</Query>") + crlf;
    text += QStringLiteral("</xml>") + crlf;
    Ms = support::encodeWindows1252(text);
}

QString TDBRequest::Execute(const QByteArray& Ms)
{
    // QBuffer needs a non-const QByteArray, so the posted body is a local copy of Ms.
    QByteArray body = Ms;
    QBuffer source(&body);
    source.open(QIODevice::ReadOnly);
    const QString answer = Pag->Post(Host, source);
    // Any status outside 200 to 299 fails, such as 404 or 500. The client's own error text, when
    // it has one, is raised in preference to the bare status.
    if (Pag->httpRes < 200 || Pag->httpRes > 299) {
        if (!Pag->lastError.isEmpty())
            support::raiseError(Pag->lastError);
        support::raiseError(QStringLiteral("The web data service answered with HTTP status %1").arg(Pag->httpRes));
    }
    return answer;
}

} // namespace data
