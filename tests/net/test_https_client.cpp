/*
 * Tests THttpsClient, in two groups: without a network, and against an echo server named by the
 * run's service values. The offline group covers where the proxy settings come from (the
 * process-wide HttpsClientProxy record, else the registry), how header lines are built, and which
 * requests are refused before anything is sent. The online group covers how bodies are encoded,
 * how answers are read, certificate checks, proxies, cookies, uploads, when a body may go out
 * again, the bound on answer size, and text that Windows-1252 cannot carry. Both fixtures reset
 * the shared proxy record around each test, and the online one also writes the run's CA into the
 * Https key. Echo turns the server's JSON report into fields that the checks compare.
 */
#include "net/https_client.h"

#include "support/error.h"
#include "support/registry.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using net::HttpsClientProxy;
using net::ProxyAuthentication;
using net::THttpsClient;
using net::THttpsClientProxy;
using support::Registry;
using support::RegistryValue;

QString qs(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The two registry keys the client reads. The proxy key holds HOST, PORT, AUTENTICATION, USER and
// PASS, spelled as the client reads them. The Https key holds CAFILE, VERIFY and MAXANSWERMB.
const QString kProxyKey = QStringLiteral("Software\\Veltrano\\Proxy");
const QString kHttpsKey = QStringLiteral("Software\\Veltrano\\Https");

// What the echo server saw, read from its JSON answer.
struct Echo {
    // Each field is filled from the JSON key of the same name. A missing key, or an answer that is
    // no JSON at all, leaves the field empty.
    QString method;
    QString path;
    QString version;
    // A vector of pairs and not a map, so that arrival order and repeated lines survive for the
    // order and duplicate checks.
    std::vector<std::pair<QString, QString>> headers;
    QByteArray body;
    // One JSON object per multipart part as the server parsed it, with name, filename,
    // content_type and data keys.
    QJsonArray form;

    explicit Echo(const QString& answer)
    {
        // An empty or failed answer parses to a null document whose object() is empty, so building
        // an Echo never throws; its fields simply stay empty.
        const QJsonObject o = QJsonDocument::fromJson(answer.toUtf8()).object();
        method = o[qs("method")].toString();
        path = o[qs("path")].toString();
        version = o[qs("version")].toString();
        // Each header arrives as a two-element array of name and value.
        for (const QJsonValue& h : o[qs("headers")].toArray())
            headers.emplace_back(h.toArray()[0].toString(), h.toArray()[1].toString());
        // toLatin1 turns each code point below 256 back into one byte, so bodies compare as raw
        // bytes: ñ sent in Windows-1252 comes back as 0xF1.
        body = o[qs("body")].toString().toLatin1();
        form = o[qs("form")].toArray();
    }

    // The values of every header of that name, in arrival order.
    [[nodiscard]] QStringList values(const QString& name) const
    {
        // Names match without regard to case, as HTTP header names do. Values are kept as they
        // arrived, and an empty list means the header was absent.
        QStringList found;
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                found.append(value);
        }
        return found;
    }

    // Position of the first header with that name and value; -1 when absent.
    [[nodiscard]] int indexOf(const QString& name, const QString& value) const
    {
        // Unlike values(), this matches the name case-sensitively, so callers spell names exactly
        // as the client sends them (SOAPAction, Authorization).
        for (size_t i = 0; i < headers.size(); ++i) {
            if (headers[i].first == name && headers[i].second == value)
                return static_cast<int>(i);
        }
        return -1;
    }
};

class HttpsClient : public testing_support::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // HttpsClientProxy is shared by the whole process, and a record with a host takes
        // precedence over the registry. Resetting it here and in TearDown keeps one test's record
        // from steering another test's client.
        HttpsClientProxy = THttpsClientProxy{};
    }
    void TearDown() override
    {
        HttpsClientProxy = THttpsClientProxy{};
        TempDirTest::TearDown();
    }

    // Writes straight into the current user's registry. Tests that need a clean start remove the
    // file at Registry::currentUser().path() first.
    static void setRegistry(const QString& key, const QString& name, const RegistryValue& value)
    {
        Registry::currentUser().setValue(key, name, value);
    }
};

// Tests that talk to the echo server: the run's CA is the client's CA file.
class HttpsClientOnline : public HttpsClient {
protected:
    void SetUp() override
    {
        HttpsClient::SetUp();
        m_url = testing_support::serviceValue("CUSCAR_HTTPS_URL");
        m_ca = testing_support::serviceValue("CUSCAR_HTTPS_CA");
        // CAFILE is written only when the run names a CA, so the client trusts the echo server's
        // certificate through the registry as it would in the field.
        if (!m_ca.isEmpty())
            setRegistry(kHttpsKey, qs("CAFILE"), m_ca);
    }

    // Paths are passed with their leading slash and appended as they are, e.g. url("/echo").
    [[nodiscard]] QString url(const char* path) const { return m_url + qs(path); }
    [[nodiscard]] QString url(const QString& path) const { return m_url + path; }

    // A path no other request uses, so that the server's count of its arrivals is this test's.
    [[nodiscard]] static QString freshPath(const char* start)
    {
        // Id128 gives 32 hex digits with no braces or dashes, so the path stays one plain segment
        // such as "/body/" followed by the digits.
        return qs(start) + QUuid::createUuid().toString(QUuid::Id128);
    }
    // How many requests reached path, asked on a connection of its own.
    [[nodiscard]] QString arrivals(const QString& path) const
    {
        // A separate client, so the counting request leaves the tested client's httpRes, lastError
        // and cookies as they were. It reads the proxy record at construction, which is why
        // callers reset the record first.
        THttpsClient counter;
        return counter.Get(url(qs("/arrivals") + path));
    }

    QString m_url;
    QString m_ca;
};

#define REQUIRE_ECHO_SERVER() CUSCAR_REQUIRE_SERVICE(echoUrl, "CUSCAR_HTTPS_URL")

// ---------------------------------------------------------------------------------------------
// Proxy settings

TEST_F(HttpsClient, FirstRunLeavesAnEmptyProxyKeyAndUsesNoProxy)
{
    // With an empty registry, building a client writes the proxy key with empty text and zeros,
    // and leaves the proxy off.
    THttpsClient client;
    EXPECT_FALSE(client.UseHTTPProxy);
    const Registry registry = Registry::currentUser();
    const std::pair<const char*, RegistryValue> expected[] = {
        {"HOST", QString()}, {"PORT", 0}, {"AUTENTICATION", 0}, {"USER", QString()}, {"PASS", QString()},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        // Comparing optionals lets a missing value fail differently from a value with the wrong
        // content.
        EXPECT_EQ(registry.value(kProxyKey, qs(name)), std::optional<RegistryValue>(value));
    }
}

TEST_F(HttpsClient, ProxyComesFromTheRecordOrElseTheRegistry)
{
    // record is the process-wide proxy and registry lists values written before the client is
    // built. The remaining fields are what the client must end up holding.
    struct Case {
        const char* name;
        THttpsClientProxy record;
        std::vector<std::pair<const char*, RegistryValue>> registry;
        bool used;
        QString host;
        std::int32_t port;
        QString user;
        ProxyAuthentication auth;
    };
    // A record reads {host, user, password, authentication code, port}. Codes 0 to 3 mean none,
    // Basic, Digest and NTLM; an unknown code such as 7 means none. In the second case the host "
    // \t" is blank after trimming, so the registry supplies port 3128, user gu and code 3 (NTLM).
    // In the first case " rec.example" is used untrimmed.
    const Case cases[] = {
        {"the record wins over the registry",
         {qs(" rec.example"), qs("ru"), qs("rp"), 2, 8080},
         {{"HOST", qs("reg.example")}},
         true, qs(" rec.example"), 8080, qs("ru"), ProxyAuthentication::wtaDigest},
        {"a record host of blanks leaves it to the registry",
         {qs("  \t"), qs("ru"), qs("rp"), 1, 1},
         {{"HOST", qs("reg.example")}, {"PORT", 3128}, {"USER", qs("gu")}, {"AUTENTICATION", 3}},
         true, qs("reg.example"), 3128, qs("gu"), ProxyAuthentication::wtaNTLM},
        {"a registry host of one blank is a host", {}, {{"HOST", qs(" ")}, {"PORT", 1}},
         true, qs(" "), 1, QString(), ProxyAuthentication::wtaNoAuthentication},
        {"an unknown code keeps no authentication", {}, {{"HOST", qs("h")}, {"AUTENTICATION", 7}},
         true, qs("h"), 0, QString(), ProxyAuthentication::wtaNoAuthentication},
        {"code 1 is Basic", {}, {{"HOST", qs("h")}, {"AUTENTICATION", 1}},
         true, qs("h"), 0, QString(), ProxyAuthentication::wtaBasic},
        {"an empty registry host means no proxy", {}, {{"PORT", 3128}, {"USER", qs("gu")}},
         false, QString(), 0, QString(), ProxyAuthentication::wtaNoAuthentication},
        {"a host of the wrong type means no proxy", {}, {{"HOST", 5}}, false, QString(), 0, QString(),
         ProxyAuthentication::wtaNoAuthentication},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the registry file keeps one case's values from leaking into the next.
        QFile::remove(Registry::currentUser().path());
        for (const auto& [name, value] : c.registry)
            setRegistry(kProxyKey, qs(name), value);
        // The record is set after the registry is written and before construction, because the
        // client reads both when it is built.
        HttpsClientProxy = c.record;
        THttpsClient client;
        EXPECT_EQ(client.UseHTTPProxy, c.used);
        EXPECT_EQ(client.HTTPProxyHost, c.host);
        EXPECT_EQ(client.HTTPProxyPort, c.port);
        EXPECT_EQ(client.HTTPProxyUsername, c.user);
        EXPECT_EQ(client.HTTPProxyAuthentication, c.auth);
    }
}

TEST_F(HttpsClient, RecordLeavesTheRegistryUntouchedAndSeteoProxyRereads)
{
    // With a record host the registry is never read, so the proxy key is not even created. Compare
    // the first test, where the key is written.
    HttpsClientProxy = {qs("rec.example"), QString(), QString(), 0, 80};
    THttpsClient client;
    EXPECT_FALSE(Registry::currentUser().keyExists(kProxyKey)) << "the registry is not consulted";

    HttpsClientProxy = THttpsClientProxy{};
    setRegistry(kProxyKey, qs("HOST"), qs("reg.example"));
    // The settings are copied at construction; later changes to the record or the registry take
    // effect only through seteo_proxy.
    EXPECT_EQ(client.HTTPProxyHost, qs("rec.example")) << "fixed until seteo_proxy";
    client.seteo_proxy();
    EXPECT_TRUE(client.UseHTTPProxy);
    EXPECT_EQ(client.HTTPProxyHost, qs("reg.example"));
}

TEST_F(HttpsClient, BrokenRegistryMeansNoProxy)
{
    // An unparsable registry file must yield no proxy and no failed construction.
    QDir().mkpath(path(QStringLiteral(".registry")));
    writeFile(QStringLiteral(".registry/HKCU.reg"), "this is no registry file\n");
    THttpsClient client;
    EXPECT_FALSE(client.UseHTTPProxy);
}

// ---------------------------------------------------------------------------------------------
// Header lines and refusals (nothing is sent, so no server is needed)

TEST_F(HttpsClient, HeaderHandlerAddsSoapActionThenAuthorizationThenTheFreeLines)
{
    THttpsClient client;
    QStringList lines{qs("Host: x")};
    // agrego_headers appends to the caller's list rather than replacing it.
    client.agrego_headers(lines);
    EXPECT_EQ(lines, QStringList{qs("Host: x")}) << "nothing set adds nothing";

    client.SoapAction = qs("urn:a b");
    client.Authorization = qs("Bearer t0k");
    // agrego_headers passes duplicates and a line with a leading blank through unchanged. Such
    // lines are refused only when a request is sent, as the next test shows.
    client.Headers = QStringList{qs("X-Dup: 1"), qs("X-Dup: 1"), qs(" odd :line ")};
    lines.clear();
    client.agrego_headers(lines);
    // The order is the quoted SOAP action, then the Authorization value as given, then the free
    // lines.
    EXPECT_EQ(lines, (QStringList{qs("SOAPAction: \"urn:a b\""), qs("Authorization: Bearer t0k"), qs("X-Dup: 1"),
                                  qs("X-Dup: 1"), qs(" odd :line ")}));
}

TEST_F(HttpsClient, RefusesWhatWouldBeSentOtherThanAsked)
{
    struct Case {
        const char* name;
        QString soapAction;
        QString authorization;
        QStringList headers;
        QString url;
        const char* refusal; // how lastError starts: refused here, not failed in libcurl
    };
    // Nothing listens there, so a request that did go out fails too: only the text tells them apart.
    const QString fine = qs("https://localhost:1/");
    const char* const badLine = "header line refused, it holds a line break or NUL: ";
    const char* const badUrl = "only http and https addresses are requested: ";
    const char* const badName = "header line refused, its name is empty or starts with a blank: ";
    // The explicit length of 23 keeps the embedded NUL and the "b" after it; a literal without a
    // length would stop at the NUL.
    const QString withNul = QString::fromUtf16(u"https://localhost:1/a\0b", 23);
    const Case cases[] = {
        {"CR LF in the SOAP action", qs("a\r\nX-Injected: 1"), {}, {}, fine, badLine},
        {"LF in the authorization", {}, qs("Basic x\nX-Injected: 1"), {}, fine, badLine},
        {"NUL in a header line", {}, {}, {qs("X-A: a"), QString::fromUtf16(u"X-B: b\0c", 8)}, fine, badLine},
        {"a header line without colon", {}, {}, {qs("X-A a")}, fine, "header line refused, it has no colon: "},
        {"a header line without name", {}, {}, {qs(": v")}, fine, badName},
        {"a header line that would fold into the one before", {}, {}, {qs("X-A: a"), qs("\tX-B: b")}, fine, badName},
        {"a file address", {}, {}, {}, qs("file:///etc/passwd"), badUrl},
        {"an ftp address", {}, {}, {}, qs("ftp://localhost/"), badUrl},
        {"no scheme", {}, {}, {}, qs("localhost/x"), badUrl},
        {"a NUL in the address", {}, {}, {}, withNul, "address refused, it holds a NUL: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THttpsClient client;
        client.SoapAction = c.soapAction;
        client.Authorization = c.authorization;
        client.Headers = c.headers;
        // httpRes is preset to 200 so that the check for 0 shows the refusal itself resets it.
        client.httpRes = 200;
        EXPECT_EQ(client.Post(c.url, qs("body")), QString());
        EXPECT_EQ(client.httpRes, 0);
        EXPECT_TRUE(client.lastError.startsWith(qs(c.refusal))) << client.lastError.toStdString();
        // Post with a refused input reports 0, but the one-argument Get reports the same failure
        // as 404.
        client.Get(c.url);
        EXPECT_EQ(client.httpRes, 404) << "Get with one argument reports a failure as 404";
    }

    // libcurl would drop a port it cannot take and try the proxy's host on port 1080.
    HttpsClientProxy = {qs("127.0.0.1"), qs("u"), qs("p"), 1, 70000};
    // Port 70000 lies above 65535, and the client refuses it before any connection is tried.
    THttpsClient proxied;
    EXPECT_EQ(proxied.Post(fine, qs("body")), QString());
    EXPECT_TRUE(proxied.lastError.startsWith(qs("proxy port refused, out of range: 70000")))
        << proxied.lastError.toStdString();
}

TEST_F(HttpsClient, NullAuthorizationServerRaisesAndChangesNothing)
{
    // Post(nullptr) is the authorization-server overload, which raises instead of reporting
    // through lastError.
    THttpsClient client;
    client.httpRes = 201;
    // Ss() is the client's answer buffer. Writing "kept" into it lets the test see that the
    // raising call left both it and httpRes alone.
    client.Ss().write("kept");
    try {
        client.Post(nullptr);
        FAIL() << "no exception";
    } catch (const support::Error& e) {
        EXPECT_EQ(e.message(), qs("OAuth2 no puede ser null"));
    }
    EXPECT_EQ(client.httpRes, 201);
    EXPECT_EQ(client.Ss().data(), QByteArray("kept"));
}

// ---------------------------------------------------------------------------------------------
// Against the echo server

TEST_F(HttpsClientOnline, SendsHeaderLinesInOrderWithAKnownSizeAndNoExpect)
{
    REQUIRE_ECHO_SERVER();
    THttpsClient client;
    client.SoapAction = qs("urn:act");
    client.Authorization = qs("Bearer t0k");
    client.Headers = QStringList{qs("X-Dup: one"), qs("X-Dup: one"), qs("X-Empty:")};
    // A 3000-character body. The checks below require it to go out with a known Content-Length,
    // with no chunking and no Expect header.
    const Echo e(client.Post(url("/echo"), QString(3000, u'x')));
    ASSERT_EQ(client.httpRes, 200) << client.lastError.toStdString();
    EXPECT_EQ(client.lastError, QString());
    EXPECT_EQ(e.version, qs("HTTP/1.1"));
    const int soap = e.indexOf(qs("SOAPAction"), qs("\"urn:act\""));
    const int auth = e.indexOf(qs("Authorization"), qs("Bearer t0k"));
    const int dup = e.indexOf(qs("X-Dup"), qs("one"));
    // All three positions must be found and rising. For example, 4, 5 and 6 pass; a -1 anywhere
    // fails.
    EXPECT_TRUE(soap >= 0 && soap < auth && auth < dup) << soap << ' ' << auth << ' ' << dup;
    EXPECT_EQ(e.values(qs("X-Dup")), (QStringList{qs("one"), qs("one")}));
    // An empty QString matches the empty value of "X-Empty:", and its position must come after the
    // first X-Dup line.
    EXPECT_GT(e.indexOf(qs("X-Empty"), QString()), dup) << "an empty value still sends the line";
    EXPECT_EQ(e.values(qs("Expect")), QStringList());
    EXPECT_EQ(e.values(qs("Transfer-Encoding")), QStringList());
    EXPECT_EQ(e.values(qs("Content-Length")), QStringList{qs("3000")});
    // Content-Type always names ISO-8859-1, even for the UTF-8 text overload in the next test.
    EXPECT_EQ(e.values(qs("Content-Type")), QStringList{qs("text/xml;charset=ISO-8859-1")});
    EXPECT_EQ(e.values(qs("Connection")), QStringList{qs("Keep-Alive")});
    EXPECT_EQ(e.body.size(), 3000);
}

TEST_F(HttpsClientOnline, SendsEachBodyAsItsOverloadEncodesIt)
{
    REQUIRE_ECHO_SERVER();
    const QStringList ab{qs("a"), qs("b")};
    const QStringList enye{qs("\u00f1")};
    QBuffer device;
    // "skipped|" is 8 bytes, so seek(8) leaves "sent from here" as the part the device overload
    // sends.
    device.setData("skipped|sent from here");
    struct Case {
        const char* name;
        std::function<QString(THttpsClient&, const QString&)> send;
        const char* method;
        QByteArray body;
    };
    // The list overload ends every line with CR LF and encodes in Windows-1252, so ñ becomes 0xF1
    // followed by CR LF. The text overload encodes in UTF-8, so ñ becomes C3 B1.
    const Case cases[] = {
        {"Post list: every line ends with CR LF", [&](THttpsClient& c, const QString& u) { return c.Post(u, ab); },
         "POST", "a\r\nb\r\n"},
        {"Post list: Windows-1252", [&](THttpsClient& c, const QString& u) { return c.Post(u, enye); }, "POST",
         "\xF1\r\n"},
        {"Post text: UTF-8", [&](THttpsClient& c, const QString& u) { return c.Post(u, qs("\u00f1")); }, "POST",
         "\xC3\xB1"},
        {"Post empty text", [&](THttpsClient& c, const QString& u) { return c.Post(u, QString()); }, "POST", ""},
        {"Post device: from its position on",
         [&](THttpsClient& c, const QString& u) {
             // Reopening a QBuffer puts it at position 0. The Post case seeks to 8, while the Put
             // device case sends the whole content.
             device.open(QIODevice::ReadOnly);
             device.seek(8);
             const QString answer = c.Post(u, device);
             EXPECT_TRUE(device.isOpen()) << "the device stays the caller's";
             device.close();
             return answer;
         },
         "POST", "sent from here"},
        {"Put list", [&](THttpsClient& c, const QString& u) { return c.Put(u, enye); }, "PUT", "\xF1\r\n"},
        {"Put text", [&](THttpsClient& c, const QString& u) { return c.Put(u, qs("\u00f1")); }, "PUT", "\xC3\xB1"},
        {"Put device",
         [&](THttpsClient& c, const QString& u) {
             device.open(QIODevice::ReadOnly);
             const QString answer = c.Put(u, device);
             device.close();
             return answer;
         },
         "PUT", "skipped|sent from here"},
    };
    // One client serves every case, so each request also runs on a client that already made
    // earlier ones.
    THttpsClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Echo e(c.send(client, url("/body")));
        ASSERT_EQ(client.httpRes, 200) << client.lastError.toStdString();
        EXPECT_EQ(e.method, qs(c.method));
        EXPECT_EQ(e.body, c.body);
        // Content-Length is the byte count: 2 for C3 B1, 3 for F1 CR LF, 0 for the empty text.
        EXPECT_EQ(e.values(qs("Content-Length")), QStringList{QString::number(c.body.size())});
        EXPECT_EQ(e.values(qs("Content-Type")), QStringList{qs("text/xml;charset=ISO-8859-1")});
        EXPECT_EQ(e.values(qs("Expect")), QStringList());
    }
}

TEST_F(HttpsClientOnline, AnswersAreReadAsWindows1252AndReplaceTheLastOne)
{
    REQUIRE_ECHO_SERVER();
    THttpsClient client;
    // A 500-character answer, longer than the next one, so any leftover bytes from it would show
    // up.
    const QString longer = client.Post(url("/echo"), QString(500, u'x'));
    ASSERT_EQ(client.httpRes, 200) << client.lastError.toStdString();
    // The bytes F1, 80 and 81 read as Windows-1252 give ñ, the euro sign and U+0081.
    EXPECT_EQ(client.Get(url("/raw/a%F1%80%81z")), qs("a\u00f1\u20ac\u0081z")) << "the second, shorter answer only";
    // The returned QString does not share the client's buffer, so later requests leave it intact.
    EXPECT_EQ(Echo(longer).body.size(), 500) << "an earlier answer stays valid";

    QBuffer ms;
    ms.open(QIODevice::ReadWrite);
    // The buffer starts with longer content. Get into a stream replaces that content with the
    // 2-byte answer and rewinds both the stream and Ss() to 0.
    ms.write("older and longer content");
    EXPECT_EQ(client.Get(url("/raw/%00%FF"), ms), QString(QChar(u'\0')) + QChar(u'\u00ff'));
    EXPECT_EQ(ms.data(), QByteArray("\x00\xFF", 2));
    EXPECT_EQ(ms.pos(), 0);
    EXPECT_EQ(client.Ss().pos(), 0);

    QBuffer closed;
    // The client opens a buffer it was given closed and leaves it open for the caller to read.
    client.Get(url("/raw/abc"), closed);
    EXPECT_TRUE(closed.isOpen());
    EXPECT_EQ(closed.readAll(), QByteArray("abc"));

    // GetStream hands back the client's own stream. Each request rewinds and refills it, and the
    // caller does not own it.
    QIODevice* first = client.GetStream(url("/raw/one"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->readAll(), QByteArray("one"));
    QIODevice* second = client.GetStream(url("/raw/two"));
    EXPECT_EQ(second->pos(), 0);
    EXPECT_EQ(second->readAll(), QByteArray("two"));
    EXPECT_EQ(client.Post(url("/raw/3"), QString()), qs("3"));
    second->seek(0);
    EXPECT_EQ(second->readAll(), QByteArray("3")) << "a later request writes into the stream GetStream gave";
}

TEST_F(HttpsClientOnline, StatusCodesAreReportedNotRaised)
{
    REQUIRE_ECHO_SERVER();
    THttpsClient client;
    // Answers with status 201, 404 or 500 are results and not failures. httpRes holds the code and
    // lastError stays empty, unlike a transport failure, which gives 0.
    for (int status : {201, 404, 500}) {
        SCOPED_TRACE(status);
        const Echo e(client.Post(url("/status/") + QString::number(status), qs("x")));
        EXPECT_EQ(client.httpRes, status);
        EXPECT_EQ(client.lastError, QString());
        EXPECT_EQ(e.body, QByteArray("x")) << "the body is returned as for any answer";
    }
}

TEST_F(HttpsClientOnline, VerifiesCertificatesUnlessToldNotTo)
{
    REQUIRE_ECHO_SERVER();
    CUSCAR_REQUIRE_SERVICE(otherCa, "CUSCAR_HTTPS_OTHER_CA");
    CUSCAR_REQUIRE_SERVICE(caDir, "CUSCAR_HTTPS_CA_DIR");
    CUSCAR_REQUIRE_SERVICE(port, "CUSCAR_HTTPS_PORT");
    const QString byAddress = qs("https://127.0.0.1:") + port + qs("/echo"); // the certificate names localhost
    struct Case {
        const char* name;
        std::optional<QString> caFile;
        std::optional<RegistryValue> verify;
        QString caDir;
        QString url;
        bool accepted;
    };
    // A nullopt caFile leaves CAFILE unset. VERIFY as the integer 0 turns off both the CA check
    // and the host-name check, while the text "0" turns off nothing. The caDir case passes only
    // because SSL_CERT_DIR is read besides CAFILE.
    const Case cases[] = {
        {"the run's CA file", m_ca, std::nullopt, {}, url("/echo"), true},
        {"an unknown CA", std::nullopt, std::nullopt, {}, url("/echo"), false},
        {"another CA", otherCa, std::nullopt, {}, url("/echo"), false},
        {"a host name the certificate lacks", m_ca, RegistryValue(1), {}, byAddress, false},
        {"VERIFY 0 accepts an unknown CA", std::nullopt, RegistryValue(0), {}, url("/echo"), true},
        {"VERIFY 0 accepts a wrong host name", std::nullopt, RegistryValue(0), {}, byAddress, true},
        {"the system folder is consulted besides the CA file", otherCa, std::nullopt, caDir, url("/echo"), true},
        {"a text VERIFY is no switch", std::nullopt, RegistryValue(qs("0")), {}, url("/echo"), false},
    };
    // qgetenv gives a null array for an unset variable and an empty one for a set but empty one,
    // so the restore below can tell the two apart.
    const QByteArray oldCertDir = qgetenv("SSL_CERT_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Registry::currentUser().path());
        if (c.caFile)
            setRegistry(kHttpsKey, qs("CAFILE"), *c.caFile);
        if (c.verify)
            setRegistry(kHttpsKey, qs("VERIFY"), *c.verify);
        // An empty caDir unsets the variable, so the host's own setting cannot make an unknown-CA
        // case pass.
        if (c.caDir.isEmpty())
            qunsetenv("SSL_CERT_DIR");
        else
            qputenv("SSL_CERT_DIR", QFile::encodeName(c.caDir));
        THttpsClient client;
        client.httpRes = 200;
        const QString answer = client.Post(c.url, qs("x"));
        // A rejected certificate ends as a transport failure: httpRes 0, an error text and an
        // empty answer.
        EXPECT_EQ(client.httpRes, c.accepted ? 200 : 0) << client.lastError.toStdString();
        EXPECT_EQ(client.lastError.isEmpty(), c.accepted);
        EXPECT_EQ(answer.isEmpty(), !c.accepted);
    }
    if (oldCertDir.isNull())
        qunsetenv("SSL_CERT_DIR");
    else
        qputenv("SSL_CERT_DIR", oldCertDir);
}

TEST_F(HttpsClientOnline, ReachesTheServerThroughEachProxyAndAuthentication)
{
    REQUIRE_ECHO_SERVER();
    CUSCAR_REQUIRE_SERVICE(tinyproxy, "CUSCAR_TINYPROXY_PORT");
    CUSCAR_REQUIRE_SERVICE(squid, "CUSCAR_SQUID_PORT");
    CUSCAR_REQUIRE_SERVICE(user, "CUSCAR_PROXY_USER");
    CUSCAR_REQUIRE_SERVICE(password, "CUSCAR_PROXY_PASS");
    struct Case {
        const char* name;
        QString port;
        std::int32_t code;
        QString password;
        const char* refusal; // in the error text; nullptr when the request goes through
    };
    const QString wrong = qs("wrong");
    // tinyproxy takes Basic only, and with a wrong password it answers 401. squid takes codes 1 to
    // 3 and answers 407 to a bad or missing credential. Each refusal is matched as a substring of
    // lastError.
    const Case cases[] = {
        {"tinyproxy, Basic", tinyproxy, 1, password, nullptr},
        {"tinyproxy, wrong password", tinyproxy, 1, wrong, "401"},
        {"tinyproxy, no authentication", tinyproxy, 0, password, "407"},
        {"squid, Basic", squid, 1, password, nullptr},
        {"squid, Digest", squid, 2, password, nullptr},
        {"squid, NTLM", squid, 3, password, nullptr},
        {"squid, Basic, wrong password", squid, 1, wrong, "407"},
        {"squid, Digest, wrong password", squid, 2, wrong, "407"},
        {"squid, no authentication", squid, 0, password, "407"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The registry's values, as an administrator leaves them.
        setRegistry(kProxyKey, qs("HOST"), qs("127.0.0.1"));
        // PORT and AUTENTICATION are stored as integers and HOST as text. A HOST of another type
        // means no proxy, as an earlier test shows.
        setRegistry(kProxyKey, qs("PORT"), c.port.toInt());
        setRegistry(kProxyKey, qs("AUTENTICATION"), c.code);
        setRegistry(kProxyKey, qs("USER"), user);
        setRegistry(kProxyKey, qs("PASS"), c.password);
        THttpsClient client;
        // The registry proxy is picked up at construction, with no seteo_proxy call.
        ASSERT_TRUE(client.UseHTTPProxy);
        const QString answer = client.Post(url("/proxied"), qs("through"));
        if (!c.refusal) {
            ASSERT_EQ(client.httpRes, 200) << client.lastError.toStdString();
            const Echo e(answer);
            EXPECT_EQ(e.body, QByteArray("through"));
            EXPECT_EQ(e.values(qs("Proxy-Authorization")), QStringList()) << "proxy credentials stay with the proxy";
        } else {
            EXPECT_EQ(client.httpRes, 0);
            EXPECT_TRUE(client.lastError.contains(qs(c.refusal))) << client.lastError.toStdString();
        }
    }

    // The process-wide record takes the proxy's place in the registry.
    setRegistry(kProxyKey, qs("HOST"), QString());
    // Code 2 is Digest to squid, set through the record while the registry HOST is empty.
    HttpsClientProxy = {qs("127.0.0.1"), user, password, 2, squid.toInt()};
    THttpsClient client;
    client.Get(url("/record"));
    EXPECT_EQ(client.httpRes, 200) << client.lastError.toStdString();
    // Changing the record does nothing until seteo_proxy rereads it. Then the one-argument Get
    // reports squid's refusal as 404.
    HttpsClientProxy.password = wrong;
    client.seteo_proxy();
    client.Get(url("/record"));
    EXPECT_EQ(client.httpRes, 404) << "the wrong password now reaches squid";
}

TEST_F(HttpsClientOnline, IgnoresProxiesNamedInTheEnvironment)
{
    REQUIRE_ECHO_SERVER();
    // The variable names through which libcurl would pick up a proxy or an exception list. Each is
    // saved, null when unset, and restored at the end.
    const char* const names[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY",
                                 "no_proxy"};
    std::vector<std::pair<const char*, QByteArray>> saved;
    for (const char* name : names) {
        saved.emplace_back(name, qgetenv(name));
        qunsetenv(name);
    }
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"})
        qputenv(name, "http://127.0.0.1:9");
    THttpsClient direct;
    direct.Get(url("/direct"));
    EXPECT_EQ(direct.httpRes, 200) << "the dead proxy of the environment is not used: "
                                   << direct.lastError.toStdString();

    // Nor does the environment's exception list exempt the server from the registry's proxy.
    qputenv("NO_PROXY", "*");
    // "*" in NO_PROXY would exempt every host, yet the registry proxy on port 9 must still be
    // used, and fail.
    qputenv("no_proxy", "*");
    setRegistry(kProxyKey, qs("HOST"), qs("127.0.0.1"));
    setRegistry(kProxyKey, qs("PORT"), 9);
    THttpsClient proxied;
    proxied.Get(url("/proxied"));
    // The request fails through the dead proxy, and the one-argument Get reports that as 404 with
    // an error text.
    EXPECT_EQ(proxied.httpRes, 404);
    EXPECT_FALSE(proxied.lastError.isEmpty());
    for (const auto& [name, value] : saved) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
}

TEST_F(HttpsClientOnline, StalledServerIsGivenUpByTheLowSpeedAbort)
{
    REQUIRE_ECHO_SERVER();
    THttpsClient client;
    client.lowSpeedTimeout = 2; // the server answers after 15 s
    client.httpRes = 200;
    // A low-speed abort counts as a transport failure: empty answer, httpRes 0 and an error text.
    EXPECT_EQ(client.Post(url("/slow"), qs("x")), QString());
    EXPECT_EQ(client.httpRes, 0);
    EXPECT_FALSE(client.lastError.isEmpty());

    // The same client must work again after the abort.
    EXPECT_EQ(Echo(client.Get(url("/after"))).path, qs("/after")) << "the client serves the next request";
    EXPECT_EQ(client.lastError, QString()) << "a success clears the last error";
}

TEST_F(HttpsClientOnline, KeepsCookiesPerClient)
{
    REQUIRE_ECHO_SERVER();
    THttpsClient first;
    // The first client keeps the cookie the server set and sends it on its next request, even with
    // a different method.
    first.Get(url("/setcookie"));
    ASSERT_EQ(first.httpRes, 200) << first.lastError.toStdString();
    EXPECT_EQ(Echo(first.Post(url("/again"), qs("x"))).values(qs("Cookie")), QStringList{qs("sid=abc123")});
    THttpsClient second;
    // A second client starts with no cookies, so cookies are kept per client and not per process.
    EXPECT_EQ(Echo(second.Get(url("/again"))).values(qs("Cookie")), QStringList());
}

TEST_F(HttpsClientOnline, PostFileSendsTheUploadForm)
{
    REQUIRE_ECHO_SERVER();
    // Ownership passes to PostFile. The destroyed signal records that the client deleted the
    // buffer once it was done with it.
    auto file = std::make_unique<QBuffer>();
    // 17 bytes: "head|" (5), "<xml>" (5), NUL, 0xF1 and "</xml>" (6). seek(5) leaves the 12 bytes
    // from "<xml>" on, which is what the part must carry.
    file->setData(QByteArray("head|<xml>\x00\xF1</xml>", 17));
    file->open(QIODevice::ReadOnly);
    file->seek(5);
    bool released = false;
    QObject::connect(file.get(), &QObject::destroyed, [&released] { released = true; });
    THttpsClient client;
    client.Headers = QStringList{qs("X-Extra: 1")};
    const Echo e(client.PostFile(url("/upload"), std::move(file), qs("factura 1.xml")));
    ASSERT_EQ(client.httpRes, 200) << client.lastError.toStdString();
    EXPECT_TRUE(released) << "the client releases the source";
    EXPECT_EQ(e.method, qs("POST"));
    ASSERT_EQ(e.values(qs("Content-Type")).size(), 1);
    EXPECT_TRUE(e.values(qs("Content-Type"))[0].startsWith(qs("multipart/form-data; boundary=")));
    EXPECT_EQ(e.values(qs("Content-Length")), QStringList{QString::number(e.body.size())});
    EXPECT_EQ(e.values(qs("Expect")), QStringList());
    EXPECT_EQ(e.values(qs("X-Extra")), QStringList{qs("1")});
    // Two parts are expected. First a plain field named upload with the value Upload and no file
    // name, then the file part userfile with the given name and type application/octet-stream.
    ASSERT_EQ(e.form.size(), 2);
    const QJsonObject field = e.form[0].toObject();
    const QJsonObject part = e.form[1].toObject();
    EXPECT_EQ(field[qs("name")].toString(), qs("upload"));
    EXPECT_TRUE(field[qs("filename")].isNull());
    EXPECT_EQ(field[qs("data")].toString(), qs("Upload"));
    EXPECT_EQ(part[qs("name")].toString(), qs("userfile"));
    EXPECT_EQ(part[qs("filename")].toString(), qs("factura 1.xml"));
    EXPECT_EQ(part[qs("content_type")].toString(), qs("application/octet-stream"));
    // toLatin1 restores the raw bytes, so the NUL and 0xF1 must arrive unchanged.
    EXPECT_EQ(part[qs("data")].toString().toLatin1(), QByteArray("<xml>\x00\xF1</xml>", 12));
}

TEST_F(HttpsClientOnline, UnreadableSourceFailsTheRequest)
{
    REQUIRE_ECHO_SERVER();
    THttpsClient client;
    client.httpRes = 200;
    QBuffer notOpen;
    // A buffer never opened cannot be read, so the request fails with 0 instead of sending an
    // empty body.
    client.Post(url("/echo"), notOpen);
    EXPECT_EQ(client.httpRes, 0);
    EXPECT_FALSE(client.lastError.isEmpty());
    client.httpRes = 200;
    client.PostFile(url("/echo"), nullptr, qs("f"));
    EXPECT_EQ(client.httpRes, 0);
    EXPECT_FALSE(client.lastError.isEmpty());
}

TEST_F(HttpsClientOnline, SetDnaPassSendsTheCustomsCredentials)
{
    REQUIRE_ECHO_SERVER();
    // The INI file is written into the test's folder with CR LF line ends and a password
    // containing a colon.
    writeFile(QStringLiteral("FENDRO.INI"), "[CONFIG]\r\nUSER=aduana\r\nPASS=s3cr:t\r\n");
    THttpsClient client;
    EXPECT_EQ(Echo(client.Get(url("/anon"))).values(qs("Authorization")), QStringList()) << "none on a new client";
    client.SetDnaPass();
    EXPECT_EQ(client.RequestParameters.Username, qs("aduana"));
    EXPECT_EQ(client.RequestParameters.Password, qs("s3cr:t"));
    const Echo e(client.Get(url("/auth")));
    // Basic is the base64 of "user:password" with the password as it is, so the text encoded is
    // "aduana:s3cr:t".
    EXPECT_EQ(e.values(qs("Authorization")),
              QStringList{qs("Basic ") + QString::fromLatin1(QByteArray("aduana:s3cr:t").toBase64())});
}

class TokenServer : public net::TOAuth2AuthorizationServer {
public:
    TokenServer(QString uri, bool fails) : m_uri(std::move(uri)), m_fails(fails) {}
    QByteArray toStream() override
    {
        if (m_fails)
            throw std::runtime_error("no token body");
        return "grant_type=client_credentials";
    }
    QString getTokenUri() override { return m_uri; }

private:
    QString m_uri;
    bool m_fails;
};

TEST_F(HttpsClientOnline, PostsTheTokenRequestOfAnAuthorizationServer)
{
    REQUIRE_ECHO_SERVER();
    THttpsClient client;
    TokenServer server(url("/token"), false);
    // Post with a server sends that server's toStream bytes to its getTokenUri as a POST.
    const Echo e(client.Post(&server));
    ASSERT_EQ(client.httpRes, 200) << client.lastError.toStdString();
    EXPECT_EQ(e.method, qs("POST"));
    EXPECT_EQ(e.path, qs("/token"));
    EXPECT_EQ(e.body, QByteArray("grant_type=client_credentials"));

    TokenServer failing(url("/token"), true);
    EXPECT_EQ(client.Post(&failing), QString());
    EXPECT_EQ(client.httpRes, 0);
    // The exception from toStream does not escape. Its text becomes lastError and httpRes goes to
    // 0, unlike the null server, which raises.
    EXPECT_EQ(client.lastError, qs("no token body"));
}

// ---------------------------------------------------------------------------------------------
// A body reaches the server at most once

// The ways a body goes out, each against a path.
struct BodySender {
    const char* name;
    std::function<QString(THttpsClient&, const QString&)> send;
};

std::vector<BodySender> bodySenders()
{
    // The std::function copies share this one buffer through the shared_ptr, which also keeps it
    // alive after bodySenders returns. Each call opens and closes it, so each send starts at
    // position 0.
    auto device = std::make_shared<QBuffer>();
    device->setData("from a device");
    // One entry for each body overload, including the upload, so the tests below cover them all.
    return {
        {"Post text", [](THttpsClient& c, const QString& u) { return c.Post(u, qs("insert into g values (1)")); }},
        {"Post lines", [](THttpsClient& c, const QString& u) { return c.Post(u, QStringList{qs("a")}); }},
        {"Post device",
         [device](THttpsClient& c, const QString& u) {
             device->open(QIODevice::ReadOnly);
             const QString answer = c.Post(u, *device);
             device->close();
             return answer;
         }},
        {"Put text", [](THttpsClient& c, const QString& u) { return c.Put(u, qs("x")); }},
        {"PostFile",
         [](THttpsClient& c, const QString& u) {
             auto file = std::make_unique<QBuffer>();
             file->setData("content");
             file->open(QIODevice::ReadOnly);
             return c.PostFile(u, std::move(file), qs("f.xml"));
         }},
    };
}

TEST_F(HttpsClientOnline, ABodyWhoseConnectionDiesIsNotSentAgain)
{
    REQUIRE_ECHO_SERVER();
    for (const BodySender& sender : bodySenders()) {
        SCOPED_TRACE(sender.name);
        THttpsClient client;
        client.Get(url("/first")); // leaves a kept-alive connection that the body's request reuses
        ASSERT_EQ(client.httpRes, 200) << client.lastError.toStdString();
        // The server reads the whole body, then closes the connection without an answer.
        const QString path = freshPath("/dropfirst/");
        // Preset to 200 so the failure must set httpRes to 0 itself.
        client.httpRes = 200;
        EXPECT_EQ(sender.send(client, url(path)), QString());
        EXPECT_EQ(client.httpRes, 0);
        EXPECT_TRUE(client.lastError.startsWith(qs("the connection was lost after the request went out")))
            << client.lastError.toStdString();
        // One arrival shows that the body was not sent again on a new connection after the drop.
        EXPECT_EQ(arrivals(path), qs("1"));
        EXPECT_EQ(Echo(client.Get(url("/next"))).path, qs("/next")) << "the client serves the next request";
    }
}

TEST_F(HttpsClientOnline, AConnectionIdleSinceLongIsNotTrustedWithABody)
{
    REQUIRE_ECHO_SERVER();
    struct Case {
        const char* name;
        const char* first;
        unsigned long idleMs;
    };
    // /idleclose has the server close the idle connection within the 1000 ms wait. /lazyidle waits
    // 4300 ms, timed so that the server's keep-alive time-out strikes as the request comes.
    const Case cases[] = {
        {"the server closed the idle connection", "/idleclose", 1000},
        {"the server's keep-alive time-out strikes as the request comes", "/lazyidle", 4300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        THttpsClient client;
        client.Get(url(c.first));
        ASSERT_EQ(client.httpRes, 200) << client.lastError.toStdString();
        // The wait leaves the kept-alive connection idle before a request with a body.
        QThread::msleep(c.idleMs);
        const QString path = freshPath("/body/");
        EXPECT_EQ(Echo(client.Post(url(path), qs("once"))).body, QByteArray("once"));
        EXPECT_EQ(client.httpRes, 200) << client.lastError.toStdString();
        // The request succeeds with exactly one arrival, so the body went out once on a connection
        // that was still good.
        EXPECT_EQ(arrivals(path), qs("1"));
    }
}


// A plain-HTTP address (the web data service's kind) goes through the proxy without a tunnel, so a
// Digest or NTLM proxy answers the request itself with 407 and the body must go out once more, now
// with credentials: the proxy forwarded nothing the first time.
TEST_F(HttpsClient, ABodyGoesOutAgainToAnswerAProxysRequestForCredentials)
{
    // On the plain fixture: the web data service is a plain-HTTP address, so no CA is written.
    CUSCAR_REQUIRE_SERVICE(squid, "CUSCAR_SQUID_PORT");
    CUSCAR_REQUIRE_SERVICE(user, "CUSCAR_PROXY_USER");
    CUSCAR_REQUIRE_SERVICE(password, "CUSCAR_PROXY_PASS");
    CUSCAR_REQUIRE_SERVICE(service, "CUSCAR_WEBDATA_URL");
    for (const std::int32_t code : {2, 3}) {
        for (const BodySender& sender : bodySenders()) {
            SCOPED_TRACE(std::string(sender.name) + (code == 2 ? ", Digest" : ", NTLM"));
            // The record is set anew in each pass, and each client reads it at construction. Code
            // 2 is Digest and 3 is NTLM.
            HttpsClientProxy = {qs("127.0.0.1"), user, password, code, squid.toInt()};
            THttpsClient client;
            const QString answer = sender.send(client, service);
            // Both outcomes show the service received the body. It answers 400 with an error
            // document to a bad body, or 501 to a PUT it does not take.
            EXPECT_EQ(client.lastError, QString());
            // The service read the body and answered: a bad request, or no PUT at all.
            if (client.httpRes == 400)
                EXPECT_TRUE(answer.startsWith(qs("<xml><Error>Bad request"))) << answer.toStdString();
            else
                EXPECT_EQ(client.httpRes, 501) << answer.toStdString();
        }
    }
}
// ---------------------------------------------------------------------------------------------
// An answer is held up to a bound

TEST_F(HttpsClientOnline, AnAnswerPastTheBoundFailsTheRequestAndIsDropped)
{
    REQUIRE_ECHO_SERVER();
    struct Case {
        const char* name;
        // nullopt leaves MAXANSWERMB unset.
        std::optional<std::int32_t> maxAnswerMB;
        const char* path;
        qint64 size; // the answer's, or -1 when the request fails
    };
    const Case cases[] = {
        {"exactly the bound", 1, "/size/1048576", 1048576},
        {"one byte past it, announced", 1, "/size/1048577", -1},
        {"an answer without a length that runs far past it", 1, "/endless/67108864", -1},
        {"0 keeps the default bound", 0, "/size/1048577", 1048577},
        {"a bound set higher", 2, "/size/2000000", 2000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Registry::currentUser().path());
        // Removing the registry file also removed CAFILE, so it is written again.
        setRegistry(kHttpsKey, qs("CAFILE"), m_ca);
        if (c.maxAnswerMB)
            setRegistry(kHttpsKey, qs("MAXANSWERMB"), *c.maxAnswerMB);
        THttpsClient client;
        client.httpRes = 200;
        QIODevice* answer = client.GetStream(url(c.path));
        ASSERT_NE(answer, nullptr);
        if (c.size >= 0) {
            EXPECT_EQ(client.httpRes, 200) << client.lastError.toStdString();
            EXPECT_EQ(answer->size(), c.size);
            continue;
        }
        EXPECT_EQ(client.httpRes, 0);
        // The text names the bound in force and the registry value that sets it.
        EXPECT_EQ(client.lastError, qs("the answer is larger than 1 MiB, the most the client holds (MAXANSWERMB of "
                                       "Software\\Veltrano\\Https)"));
        EXPECT_EQ(answer->size(), 0) << "what was received is dropped";
        QBuffer ms;
        // Get into a caller's buffer fails the same way and leaves the buffer empty.
        EXPECT_EQ(client.Get(url(c.path), ms), QString());
        EXPECT_EQ(client.httpRes, 0);
        EXPECT_EQ(ms.size(), 0);
        EXPECT_EQ(Echo(client.Get(url("/next"))).path, qs("/next")) << "the client serves the next request";
    }
}

// Run in a child process of its own (below) whose memory runs out early: under AddressSanitizer
// an allocation past 17 MiB fails, elsewhere the address space ends 28 MiB on.
TEST_F(HttpsClientOnline, AnAnswerThatCannotBeHeldFailsTheRequestNotTheProcess)
{
    REQUIRE_ECHO_SERVER();
    // Set only in the child this test starts, which tells the run which branch it is in.
    const char* const childMark = "CUSCAR_HTTPS_ALLOCATIONS_FAIL";
    if (qEnvironmentVariableIsSet(childMark)) {
#if !defined(__SANITIZE_ADDRESS__)
        // The first field of statm is the program's size in pages, read here as 4096 bytes each.
        // For 10000 pages the limit is 40960000 + 29360128 bytes.
        std::ifstream statm("/proc/self/statm");
        rlim_t pages = 0;
        statm >> pages;
        const rlimit limit{pages * 4096 + (28 << 20), RLIM_INFINITY};
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
#endif
        // A bound of 2047 MB lets the allocation failure, not the bound, end the request.
        setRegistry(kHttpsKey, qs("MAXANSWERMB"), 2047); // the bound does not stop it first
        THttpsClient client;
        client.httpRes = 200;
        // 256 MiB with no length runs past either limit, so the growing buffer fails to allocate.
        QIODevice* answer = client.GetStream(url("/endless/268435456"));
        EXPECT_EQ(client.httpRes, 0);
        EXPECT_EQ(client.lastError, qs("out of memory for the answer"));
        EXPECT_EQ(answer->size(), 0) << "what was received is dropped";
        // An answer that fits, but not its text (twice its bytes).
        QBuffer ms;
        // 9 MiB fits, but its text takes twice that, 18 MiB, which exceeds the 17 MiB allocation
        // limit.
        client.Get(url("/size/9437184"), ms);
        EXPECT_EQ(client.httpRes, 0);
        EXPECT_EQ(client.lastError, qs("out of memory for the answer's text"));
        EXPECT_EQ(ms.size(), 0);
        EXPECT_EQ(Echo(client.Get(url("/next"))).path, qs("/next")) << "the client serves the next request";
        return;
    }
    // In the parent, the child gets the mark and allocator options, and runs only this test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childMark), qs("1"));
    // allocator_may_return_null lets a failed allocation return null instead of ending the process
    // under AddressSanitizer; the other option caps each allocation at 17 MiB.
    environment.insert(qs("ASAN_OPTIONS"), environment.value(qs("ASAN_OPTIONS")) +
                                               qs(":allocator_may_return_null=1:max_allocation_size_mb=17"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const testing::TestInfo* self = testing::UnitTest::GetInstance()->current_test_info();
    // The filter is suite.name of the running test, so the child runs this test alone.
    child.start(qs("/proc/self/exe"), {qs("--gtest_filter=") + QString::fromLatin1(self->test_suite_name()) + u'.' +
                                       QString::fromLatin1(self->name())});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped or filtered-out child would pass no test, so this shows the child actually ran the
    // checks and passed.
    EXPECT_TRUE(output.contains(qs("[  PASSED  ] 1 test"))) << output.toStdString();
}

// ---------------------------------------------------------------------------------------------
// What Windows-1252 cannot carry is refused

TEST_F(HttpsClientOnline, TextWindows1252CannotCarryIsRefusedNotSentAsQuestionMarks)
{
    REQUIRE_ECHO_SERVER();
    // Ł and ź are the characters Windows-1252 lacks; the rest of the string fits.
    const QString city = qs("\u0141\u00f3d\u017a a\u00f1o \u20ac"); // Łódź año €
    const QString carried = qs("a\u00f1o \u20ac");                   // año €, all in Windows-1252
    // The Windows-1252 bytes of carried: ñ is 0xF1 and the euro sign is 0x80.
    const QByteArray carriedBytes("a\xF1o \x80");
    const QString emoji = qs("\U0001F600");
    struct Case {
        const char* name;
        std::function<void(THttpsClient&)> set;
        QString refusal; // lastError, or empty when the request goes out
        std::function<void(const Echo&)> check;
    };
    // Gives a function that reads every value of the named header from an Echo, for use in the
    // checks.
    const auto header = [](const char* name) {
        return [name](const Echo& e) { return e.values(qs(name)); };
    };
    // Password refusals leave the value out of the text, while the other refusals quote the whole
    // line. The upload case has no setter, which sends it down the PostFile branch.
    const Case cases[] = {
        {"a header line", [&](THttpsClient& c) { c.Headers = QStringList{qs("X-Ciudad: ") + city}; },
         qs("header line refused, it holds a character Windows-1252 cannot carry: X-Ciudad: ") + city, {}},
        {"the SOAP action", [&](THttpsClient& c) { c.SoapAction = emoji; },
         qs("header line refused, it holds a character Windows-1252 cannot carry: SOAPAction: \"") + emoji + u'"',
         {}},
        {"the user name", [&](THttpsClient& c) { c.RequestParameters.Username = city; },
         qs("user name refused, it holds a character Windows-1252 cannot carry: ") + city, {}},
        {"the password, not shown",
         [&](THttpsClient& c) {
             c.RequestParameters.Username = qs("u");
             c.RequestParameters.Password = city;
         },
         qs("password refused, it holds a character Windows-1252 cannot carry"), {}},
        {"the proxy's user name",
         [&](THttpsClient& c) {
             // Port 9 is never contacted, because the proxy user name is refused before any
             // connection is made.
             HttpsClientProxy = {qs("127.0.0.1"), city, qs("p"), 1, 9};
             c.seteo_proxy();
         },
         qs("proxy user name refused, it holds a character Windows-1252 cannot carry: ") + city, {}},
        {"the proxy's password, not shown",
         [&](THttpsClient& c) {
             HttpsClientProxy = {qs("127.0.0.1"), qs("u"), emoji, 3, 9};
             c.seteo_proxy();
         },
         qs("proxy password refused, it holds a character Windows-1252 cannot carry"), {}},
        {"a NUL in the password, which would cut it short",
         [&](THttpsClient& c) {
             c.RequestParameters.Username = qs("u");
             c.RequestParameters.Password = qs("se") + QChar(u'\0') + qs("cret");
         },
         qs("password refused, it holds a NUL character"), {}},
        {"the upload's name", {}, qs("upload's file name refused, it holds a character Windows-1252 cannot carry: ") +
                                      city + qs(".txt"),
         {}},
        {"a header line in Windows-1252", [&](THttpsClient& c) { c.Headers = QStringList{qs("X-Ciudad: ") + carried}; },
         {}, [&](const Echo& e) { EXPECT_EQ(header("X-Ciudad")(e), QStringList{QString::fromLatin1(carriedBytes)}); }},
        {"credentials in Windows-1252",
         [&](THttpsClient& c) {
             c.RequestParameters.Username = carried;
             c.RequestParameters.Password = carried;
         },
         {},
         [&](const Echo& e) {
             EXPECT_EQ(header("Authorization")(e),
                       QStringList{qs("Basic ") + QString::fromLatin1((carriedBytes + ':' + carriedBytes).toBase64())});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each client, since proxy cases leave a record behind.
        HttpsClientProxy = THttpsClientProxy{};
        THttpsClient client;
        if (c.set)
            c.set(client);
        const QString path = freshPath("/text/");
        client.httpRes = 200;
        QString answer;
        // A setter means a plain Post; no setter means the upload, whose file name is the input
        // under test.
        if (c.set) {
            answer = client.Post(url(path), qs("x"));
        } else {
            auto file = std::make_unique<QBuffer>();
            file->open(QIODevice::ReadOnly);
            answer = client.PostFile(url(path), std::move(file), city + qs(".txt"));
        }
        // An empty refusal means the request must go out, and the case's check then examines the
        // echo.
        if (c.refusal.isEmpty()) {
            ASSERT_EQ(client.httpRes, 200) << client.lastError.toStdString();
            c.check(Echo(answer));
            continue;
        }
        EXPECT_EQ(client.httpRes, 0);
        EXPECT_EQ(client.lastError, c.refusal);
        // Reset again before arrivals(), whose own client reads the record and would otherwise go
        // to the dead proxy.
        HttpsClientProxy = THttpsClientProxy{};
        // No arrival on the fresh path shows the refusal came before anything was sent.
        EXPECT_EQ(arrivals(path), qs("0")) << "nothing is sent";
    }

    // An upload named in Windows-1252 arrives under its name, in that code page.
    auto file = std::make_unique<QBuffer>();
    file->open(QIODevice::ReadOnly);
    THttpsClient client;
    const Echo e(client.PostFile(url("/upload"), std::move(file), carried + qs(".txt")));
    ASSERT_EQ(client.httpRes, 200) << client.lastError.toStdString();
    // The raw body must hold the file name in Windows-1252 bytes, e.g. 0xF1 for ñ, inside the
    // filename parameter.
    EXPECT_TRUE(e.body.contains("filename=\"" + carriedBytes + ".txt\"")) << e.body.toStdString();
}

} // namespace
