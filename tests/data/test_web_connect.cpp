/*
 * Runs DBConn and TDBRequest against a live web data service. The fixture reads the service's URL,
 * alias, user and password, and each test binds `url` through CUSCAR_REQUIRE_SERVICE. Connect
 * takes the parameters built by webParams, and the tests check when it accepts a reply, when it
 * raises support::Error, and what it leaves in the request it keeps. One test reads back the bytes
 * the service last received and compares them with what CreateRequest wrote. The last test runs
 * table statements and a select through Execute and decodes the rows with LoadWebData.
 */
#include "data/db_conn.h"

#include "data/mem_table.h"
#include "data/web_answer.h"
#include "data/web_request.h"
#include "net/https_client.h"
#include "support/code_page.h"
#include "support/error.h"

#include "common/test_support.h"

namespace {

using data::DBConn;
using data::TDBParameters;

// Fills only the kind, alias and credentials of a web connection. The host is not among these
// parameters, so every test sets DBConn::Host itself before calling Connect.
TDBParameters webParams(const QString& alias, const QString& user, const QString& password)
{
    TDBParameters p;
    p.Tipo = data::BdWebData;
    p.Alias = alias;
    p.Username = user;
    p.Password = password;
    return p;
}

// The web data service of scripts/with-services.
class WebData : public ::testing::Test {
protected:
    // Runs before each test, so every case starts from the service's known account.
    void SetUp() override
    {
        m_url = testing_support::serviceValue("CUSCAR_WEBDATA_URL");
        m_alias = testing_support::serviceValue("CUSCAR_WEBDATA_ALIAS");
        m_user = testing_support::serviceValue("CUSCAR_WEBDATA_USER");
        m_password = testing_support::serviceValue("CUSCAR_WEBDATA_PASSWORD");
    }

    QString m_url;
    QString m_alias;
    QString m_user;
    QString m_password;
};

// A reply with Error 0, an empty Error or no Error element counts as accepted. Error 1 or a login
// failure gives false rather than an exception.
TEST_F(WebData, ConnectIsTrueOnlyWhenTheServiceAccepts)
{
    CUSCAR_REQUIRE_SERVICE(url, "CUSCAR_WEBDATA_URL");
    struct Case {
        const char* name;
        QString alias;
        QString password;
        bool accepted;
    };
    const Case cases[] = {
        {"the known account: Error 0", m_alias, m_password, true},
        {"an empty Error", QStringLiteral("reply-empty-error"), m_password, true},
        {"no Error at all", QStringLiteral("reply-no-error"), m_password, true},
        {"Error 1", QStringLiteral("reply-error-1"), m_password, false},
        {"a wrong password: Login failed", m_alias, QStringLiteral("wrong"), false},
        {"the password cut before its markup", m_alias, m_password.left(1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DBConn conn;
        conn.Host = url;
        // The return value and lastError agree: lastError is empty exactly when Connect returns
        // true.
        EXPECT_EQ(conn.Connect(webParams(c.alias, m_user, c.password), {}), c.accepted);
        EXPECT_EQ(conn.lastError().isEmpty(), c.accepted);
        // IsConnected stays false even after an accepted Connect.
        EXPECT_FALSE(conn.IsConnected()) << "the web kind has no link to be open";
        EXPECT_EQ(conn.tipo, data::BdWebData);
        // Request keeps the alias, credentials and host it sent, whether or not the service
        // accepted them.
        EXPECT_EQ(conn.Request->Alias, c.alias);
        EXPECT_EQ(conn.Request->UserName, m_user);
        EXPECT_EQ(conn.Request->Password, c.password);
        EXPECT_EQ(conn.Request->Host, url);
        // Xml holds a parsed document in every case, including rejected ones.
        EXPECT_TRUE(conn.Xml.documentElement());
    }
}

// Replies that are not a data answer at all raise support::Error instead of returning false. These
// are an HTML page, a status of 500 or 404, and a port with nothing listening.
TEST_F(WebData, AnswersThatAreNoAnswerRaise)
{
    CUSCAR_REQUIRE_SERVICE(url, "CUSCAR_WEBDATA_URL");
    const QString base = url.left(url.indexOf(QStringLiteral("/ws/")));
    struct Case {
        const char* name;
        QString host;
        QString alias;
    };
    const Case cases[] = {
        {"an HTML page with status 200", url, QStringLiteral("reply-html")},
        {"status 500", url, QStringLiteral("reply-500")},
        {"status 404", base + QStringLiteral("/ws/missing.exe"), m_alias},
        {"nothing listens", QStringLiteral("http://127.0.0.1:1/ws/wsdata.exe"), m_alias},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DBConn conn;
        conn.Host = c.host;
        EXPECT_THROW((void)conn.Connect(webParams(c.alias, m_user, m_password), {}), support::Error);
    }
}

// Execute returns the reply text unchanged. The service answers this alias with a login failure
// but still records the body, and "/last" returns that body for a byte-for-byte comparison with
// ms.
TEST_F(WebData, TheServiceReceivesTheRequestAsBuilt)
{
    CUSCAR_REQUIRE_SERVICE(url, "CUSCAR_WEBDATA_URL");
    data::TDBRequest request;
    request.Host = url;
    request.Alias = QStringLiteral("data1-echo");
    // A UTF-8 user, a password with markup characters and SQL with a non-ASCII letter and "$"
    // exercise every escaping step on the wire.
    request.UserName = QString::fromUtf8("jos\u00e9");
    request.Password = QStringLiteral("a<b>&c");
    request.Query = QStringList{QString::fromUtf8("select 'Año 5$' from T"), QStringLiteral("where a <> 1")};
    QByteArray ms;
    request.CreateRequest(data::DbActive, ms);
    EXPECT_EQ(request.Execute(ms), QStringLiteral("<xml><Error>Login failed</Error></xml>"));

    net::THttpsClient client;
    (void)client.Get(url.left(url.indexOf(QStringLiteral("/ws/"))) + QStringLiteral("/last?alias=data1-echo"));
    // httpRes holds the HTTP status of the last Get.
    EXPECT_EQ(client.httpRes, 200);
    EXPECT_EQ(client.Ss().data(), ms);
}

// DbExecSql answers "OK n", where n is the number of affected rows: 0 for drop and create, and 1
// for each single-row insert.
TEST_F(WebData, StatementsAndRowsTravelThroughTheRealService)
{
    CUSCAR_REQUIRE_SERVICE(url, "CUSCAR_WEBDATA_URL");
    DBConn conn;
    conn.Host = url;
    ASSERT_TRUE(conn.Connect(webParams(m_alias, m_user, m_password), {}));
    data::TDBRequest& request = *conn.Request;
    // Reuses the request that Connect left behind, replacing its Query for each call.
    // CreateRequest rewrites ms from scratch every time.
    auto send = [&request](data::TDBAction action, const QStringList& sql) {
        request.Query = sql;
        QByteArray ms;
        request.CreateRequest(action, ms);
        return request.Execute(ms);
    };
    // Mixes non-ASCII letters, "$", a quote and URL and XML special characters so one round trip
    // covers them all.
    const QString text = QString::fromUtf8("Año 5$ é ½ € 'q' a+b%c&d;<x>");
    EXPECT_EQ(send(data::DbExecSql, {QStringLiteral("drop table if exists data1_web_rows")}), QStringLiteral("OK 0"));
    EXPECT_EQ(send(data::DbExecSql, {QStringLiteral("create table data1_web_rows"),
                                     QStringLiteral("(id integer, name varchar(40), peso real, alta date)")}),
              QStringLiteral("OK 0"));
    // Single quotes are doubled so the text stays one SQL literal. The stored value must still
    // equal text.
    EXPECT_EQ(send(data::DbExecSql, {QStringLiteral("insert into data1_web_rows values (1, '%1', 2.5, '2023-12-25')")
                                         .arg(QString(text).replace(QStringLiteral("'"), QStringLiteral("''")))}),
              QStringLiteral("OK 1"));
    EXPECT_EQ(send(data::DbExecSql, {QStringLiteral("insert into data1_web_rows (id) values (2)")}),
              QStringLiteral("OK 1"));

    const QString answer = send(data::DbActive, {QStringLiteral("select id, name, peso, alta from data1_web_rows"),
                                                 QStringLiteral("order by id")});
    data::TMemTable table;
    support::XmlDocument xml;
    // Parses the answer into the in-memory table, with the parsed XML kept in xml.
    data::LoadWebData(answer, table, xml);
    ASSERT_EQ(table.RecordCount(), 2);
    // "ID" and "id" both reach the same field, so the lookup does not depend on case.
    EXPECT_EQ(table.FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    EXPECT_EQ(table.FieldByName(QStringLiteral("name")).AsString(), text);
    EXPECT_DOUBLE_EQ(table.FieldByName(QStringLiteral("peso")).AsFloat(), 2.5);
    // The date inserted as '2023-12-25' comes back as day/month/year, "25/12/2023".
    EXPECT_EQ(table.FieldByName(QStringLiteral("alta")).AsString(), QStringLiteral("25/12/2023"));
    table.Next();
    EXPECT_EQ(table.FieldByName(QStringLiteral("id")).AsInteger(), 2);
    // Row 2 was inserted with only its id, so its name is null.
    EXPECT_TRUE(table.FieldByName(QStringLiteral("name")).IsNull());
    EXPECT_EQ(send(data::DbExecSql, {QStringLiteral("drop table data1_web_rows")}), QStringLiteral("OK 0"));
}

} // namespace
