/*
 * Checks, without any network, the body that TDBRequest::CreateRequest writes. The body is seven
 * CR LF-terminated lines: an <xml> element wrapping alias, username, password, action and query.
 * Alias, username and password are XML-escaped and written as single bytes in the code page, with
 * "?" for characters it lacks. The query goes through encodeQueryText, which ends each line with
 * CR LF, turns some characters into numeric references, and percent-encodes the result with blanks
 * as "+".
 */
#include "data/web_request.h"

#include "support/code_page.h"

#include "common/test_support.h"

namespace {

using data::TDBRequest;

// The encoded query as it appears on the sixth line of the body. Cases compare this form directly.
QString line6(const QStringList& query)
{
    return QStringLiteral("<Query>") + data::encodeQueryText(query) + QStringLiteral("</Query>");
}

TEST(WebRequest, TheWorkedExampleIsSentByteForByte)
{
    TDBRequest request;
    request.Alias = QStringLiteral("CONTA");
    request.UserName = QStringLiteral("ana");
    request.Password = QStringLiteral("s3cret");
    request.Query = QStringList{QString::fromUtf8("UPDATE T SET a = 'Año 5$' WHERE id = 1")};
    // ms starts non-empty to show that CreateRequest replaces its contents.
    QByteArray ms = "left over";
    request.CreateRequest(data::DbExecSql, ms);
    // Traced: "ñ" becomes "&#241;", which is sent as "%26%23241%3B". "$" becomes "&#036;", always
    // with three digits. "=" becomes %3D, blanks become "+", and the line ends with %0D%0A.
    EXPECT_EQ(ms, QByteArray("<xml>\r\n"
                             "<Alias>CONTA</Alias>\r\n"
                             "<Username>ana</Username>\r\n"
                             "<Password>s3cret</Password>\r\n"
                             "<Action>EXECSQL</Action>\r\n"
                             "<Query>UPDATE+T+SET+a+%3D+'A%26%23241%3Bo+5%26%23036%3B'+WHERE+id+%3D+1%0D%0A</Query>\r\n"
                             "</xml>\r\n"));
}

TEST(WebRequest, ActionsAndAFreshRequest)
{
    TDBRequest request;
    QByteArray ms;
    request.CreateRequest(data::DbConnect, ms);
    // A fresh request writes every element empty, and DbConnect gives the action word CONNECT.
    EXPECT_EQ(ms, QByteArray("<xml>\r\n<Alias></Alias>\r\n<Username></Username>\r\n<Password></Password>\r\n"
                             "<Action>CONNECT</Action>\r\n<Query></Query>\r\n</xml>\r\n"));
    request.CreateRequest(data::DbActive, ms);
    EXPECT_TRUE(ms.contains("\r\n<Action>ACTIVE</Action>\r\n"));
    EXPECT_TRUE(ms.startsWith("<xml>\r\n<Alias>")) << "the stream is replaced, not appended to";
}

TEST(WebRequest, TheSqlTextIsEncodedCharacterByCharacter)
{
    struct Case {
        const char* name;
        QStringList query;
        const char* encoded;
    };
    // "$" and "é" become references, while the soft hyphen and euro sign go out as percent-encoded
    // UTF-8. A character the code page lacks becomes "?", and an empty list yields no text at all.
    const Case cases[] = {
        {"every line ends with an encoded CR LF", {QStringLiteral("A"), QStringLiteral("B")}, "A%0D%0AB%0D%0A"},
        {"dollar as its reference", {QStringLiteral("$")}, "%26%23036%3B%0D%0A"},
        {"e acute as its reference", {QString::fromUtf8("é")}, "%26%23233%3B%0D%0A"},
        {"soft hyphen as its UTF-8 bytes", {QString(QChar(0x00AD))}, "%C2%AD%0D%0A"},
        {"euro sign kept by the code page, as UTF-8", {QString(QChar(0x20AC))}, "%E2%82%AC%0D%0A"},
        {"a character the code page lacks becomes ?", {QString(QChar(0x0416))}, "%3F%0D%0A"},
        {"kept bare", {QStringLiteral("'*()!@-._")}, "'*()!@-._%0D%0A"},
        {"escaped ASCII",
         {QStringLiteral("=<,~%+#&/:;>?[]^{|}\"\\`")},
         "%3D%3C%2C%7E%25%2B%23%26%2F%3A%3B%3E%3F%5B%5D%5E%7B%7C%7D%22%5C%60%0D%0A"},
        {"tab and DEL", {QStringLiteral("\t") + QChar(0x7F)}, "%09%7F%0D%0A"},
        {"blank as plus", {QStringLiteral("a b")}, "a+b%0D%0A"},
        {"no lines, no text", {}, ""},
        {"an empty line is its line end", {QString()}, "%0D%0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line6(c.query),
                  QStringLiteral("<Query>") + QString::fromLatin1(c.encoded) + QStringLiteral("</Query>"));
    }
}

// Only "<", ">" and "&" are escaped; quotes stay as they are. So a value cannot close its element,
// and "Ñ" is written as the single byte 0xD1.
TEST(WebRequest, CredentialsAreXmlTextAndGoOutInTheCodePage)
{
    struct Case {
        const char* name;
        const char16_t* value;
        QByteArray written;
    };
    const Case cases[] = {
        {"plain value unchanged", u"a\"b'c d", "a\"b'c d"},
        {"markup cannot add elements", u"x</Password><Action>EXECSQL</Action>",
         "x&lt;/Password&gt;&lt;Action&gt;EXECSQL&lt;/Action&gt;"},
        {"ampersand", u"a&b", "a&amp;b"},
        {"Latin-1 letter in Windows-1252", u"\u00d1and\u00fa",
         "\xd1"
         "and\xfa"},
        {"a character the code page lacks", u"\u0416", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDBRequest request;
        request.Alias = QString::fromUtf16(c.value);
        request.UserName = QString::fromUtf16(c.value);
        request.Password = QString::fromUtf16(c.value);
        QByteArray ms;
        request.CreateRequest(data::DbConnect, ms);
        // The same value is put in all three fields, so each field shows the same escaping.
        EXPECT_TRUE(ms.contains("\r\n<Alias>" + c.written + "</Alias>\r\n")) << ms.toStdString();
        EXPECT_TRUE(ms.contains("\r\n<Username>" + c.written + "</Username>\r\n"));
        EXPECT_TRUE(ms.contains("\r\n<Password>" + c.written + "</Password>\r\n"));
    }
}

} // namespace
