#include "net/https_client.h"

#include "net/curl_handle.h"
#include "support/code_page.h"
#include "support/error.h"
#include "support/ini_values.h"
#include "support/registry.h"
#include "support/text.h"
#include "support/text_file.h"

#include <QFile>

#include <algorithm>
#include <exception>
#include <new>

namespace net {

THttpsClientProxy HttpsClientProxy;

// What a request sends: nothing, one body read from a device, or the upload form (a field and
// one file part whose content is read from a device).
struct THttpsClient::Body {
    enum class Kind { None, Content, Form };
    Kind kind = Kind::None;
    QIODevice* device = nullptr;
    qint64 start = 0; // the device's position when the request began
    qint64 size = 0;  // bytes to send from start
    qint64 sent = 0;
    QBuffer owned;    // the body when the caller gave bytes, or a device that cannot tell its size
    QString fileName; // the form's file part
    QString error;    // why the body could not be read; the request then fails with it

    void setBytes(const QByteArray& bytes, Kind as = Kind::Content)
    {
        kind = as;
        owned.setData(bytes);
        owned.open(QIODevice::ReadOnly);
        device = &owned;
        start = 0;
        size = bytes.size();
    }

    // The body is read from the device's position to its end, as it is sent. A device that cannot
    // tell its size is read whole first, so the request still carries a Content-Length.
    void setDevice(QIODevice* source, Kind as = Kind::Content)
    {
        kind = as;
        if (!source || !source->isOpen() || !source->isReadable()) {
            error = QStringLiteral("the body's device is not open for reading");
            return;
        }
        if (source->isSequential()) {
            setBytes(source->readAll(), as);
            return;
        }
        device = source;
        start = source->pos();
        size = std::max<qint64>(0, source->size() - start);
    }
};

namespace {

const QString proxyKey = QStringLiteral("Software\\Veltrano\\Proxy");
const QString httpsKey = QStringLiteral("Software\\Veltrano\\Https");

// Connections idle longer than this are not reused: many servers close theirs after 5 s, and a
// request sent on a connection the server is closing is lost, its body perhaps acted upon.
constexpr long maxIdleReuseSeconds = 3;

// What the callbacks of one request share with perform. An exception must not cross libcurl's C
// frames, so each callback catches what it could meet, leaves here why it stopped (no allocation
// on that way), and tells libcurl to stop.
struct Exchange {
    enum class Stop { None, TooLarge, OutOfMemory, Failed, Resend };
    QBuffer* answer = nullptr;
    qint64 maxAnswer = 0;
    // Only a request without a body may go out again after its connection died: a body that went
    // out may have been acted upon by the server, the answer merely lost.
    bool mayResend = true;
    int attempts = 0;
    int status = 0; // final status of the attempt under way; 0 until one arrives
    Stop stop = Stop::None;
};

size_t writeAnswer(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const qint64 length = static_cast<qint64>(size * count);
    try {
        if (exchange->answer->size() + length > exchange->maxAnswer) {
            exchange->stop = Exchange::Stop::TooLarge;
            return 0;
        }
        const qint64 written = exchange->answer->write(data, length);
        return written < 0 ? 0 : static_cast<size_t>(written);
    } catch (const std::bad_alloc&) {
        exchange->stop = Exchange::Stop::OutOfMemory;
    } catch (...) {
        exchange->stop = Exchange::Stop::Failed;
    }
    return 0;
}

// Notes the status of every final answer, a proxy's answer to CONNECT included.
size_t readHeader(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const size_t length = size * count;
    const QByteArrayView line(data, static_cast<qsizetype>(length));
    // "HTTP/1.1 407 Proxy Authentication Required"
    const qsizetype blank = line.indexOf(' ');
    if (line.startsWith("HTTP/") && blank > 0 && line.size() >= blank + 4) {
        const QByteArrayView code = line.sliced(blank + 1, 3);
        if (std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const int status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
            if (status >= 200)
                exchange->status = status;
        }
    }
    return length;
}

// libcurl calls this before each request it sends on a connection: the first, one that answers a
// 401 or 407 with credentials, and one it repeats on a new connection because the old one died
// without an answer. The last is refused for a request with a body.
int beforeRequest(void* user, char*, char*, int, int)
{
    auto* exchange = static_cast<Exchange*>(user);
    const int previous = exchange->status;
    exchange->status = 0;
    if (exchange->attempts++ > 0 && !exchange->mayResend && previous != 401 && previous != 407) {
        exchange->stop = Exchange::Stop::Resend;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

template <typename Body>
size_t readBody(char* out, size_t size, size_t count, void* data)
{
    auto* body = static_cast<Body*>(data);
    try {
        const qint64 want = std::min<qint64>(static_cast<qint64>(size * count), body->size - body->sent);
        if (want <= 0)
            return 0;
        const qint64 got = body->device->read(out, want);
        if (got <= 0) {
            // A device that fails or ends before its announced size would leave the server waiting
            // for bytes that never come.
            body->error = got < 0 ? body->device->errorString() : QStringLiteral("the body ended before its size");
            return CURL_READFUNC_ABORT;
        }
        body->sent += got;
        return static_cast<size_t>(got);
    } catch (...) {
        body->error = QStringLiteral("the body could not be read");
        return CURL_READFUNC_ABORT;
    }
}

// libcurl rewinds a body when it must send it again (a proxy or server asking for credentials).
template <typename Body>
int seekBody(void* data, curl_off_t offset, int origin)
{
    auto* body = static_cast<Body*>(data);
    try {
        if (origin != SEEK_SET || body->device->isSequential())
            return CURL_SEEKFUNC_CANTSEEK;
        if (!body->device->seek(body->start + offset))
            return CURL_SEEKFUNC_FAIL;
        body->sent = offset;
        return CURL_SEEKFUNC_OK;
    } catch (...) {
        body->error = QStringLiteral("the body could not be read again");
        return CURL_SEEKFUNC_FAIL;
    }
}

// True when Windows-1252 holds every character of text: what it cannot hold would go out as "?".
bool carriedByWindows1252(QStringView text)
{
    return support::decodeWindows1252(support::encodeWindows1252(text)) == text;
}

bool isHttpUrl(const QString& url)
{
    const QString start = support::upperAscii(QStringView(url).left(8));
    return start.startsWith(QStringLiteral("HTTP://")) || start.startsWith(QStringLiteral("HTTPS://"));
}

// Why a header line cannot be sent as it stands, or an empty text. A line break inside a line
// would make libcurl send two headers; a line without a colon, or with nothing before it, it drops
// without a word; a line starting with a blank the server reads as more of the line before it.
QString refusedHeaderLine(const QString& line)
{
    if (line.contains(u'\r') || line.contains(u'\n') || line.contains(QChar(u'\0')))
        return QStringLiteral("header line refused, it holds a line break or NUL: ");
    if (!line.contains(u':'))
        return QStringLiteral("header line refused, it has no colon: ");
    if (line.startsWith(u':') || line.startsWith(u' ') || line.startsWith(u'\t'))
        return QStringLiteral("header line refused, its name is empty or starts with a blank: ");
    if (!carriedByWindows1252(line))
        return QStringLiteral("header line refused, it holds a character Windows-1252 cannot carry: ");
    return {};
}

// libcurl reads "Name:" with nothing after it as "do not send Name"; "Name;" sends it empty.
QByteArray headerBytes(const QString& line)
{
    QByteArray bytes = support::encodeWindows1252(line);
    const qsizetype colon = bytes.indexOf(':');
    if (support::trimmedView(line.mid(colon + 1)).isEmpty()) {
        bytes.truncate(colon);
        bytes.append(';');
    }
    return bytes;
}

QString readString(const support::Registry& registry, const QString& key, const QString& name)
{
    const std::optional<support::RegistryValue> value = registry.value(key, name);
    const QString* text = value ? std::get_if<QString>(&*value) : nullptr;
    return text ? *text : QString();
}

std::int32_t readInt(const support::Registry& registry, const QString& key, const QString& name)
{
    const std::optional<support::RegistryValue> value = registry.value(key, name);
    const std::int32_t* number = value ? std::get_if<std::int32_t>(&*value) : nullptr;
    return number ? *number : 0;
}

void setAuthentication(ProxyAuthentication& setting, std::int32_t code)
{
    switch (code) {
    case 0:
        setting = ProxyAuthentication::wtaNoAuthentication;
        break;
    case 1:
        setting = ProxyAuthentication::wtaBasic;
        break;
    case 2:
        setting = ProxyAuthentication::wtaDigest;
        break;
    case 3:
        setting = ProxyAuthentication::wtaNTLM;
        break;
    default:
        break; // an unknown code leaves the setting as it was
    }
}

long curlAuth(ProxyAuthentication setting)
{
    switch (setting) {
    case ProxyAuthentication::wtaBasic:
        return CURLAUTH_BASIC;
    case ProxyAuthentication::wtaDigest:
        return CURLAUTH_DIGEST;
    case ProxyAuthentication::wtaNTLM:
        return CURLAUTH_NTLM;
    case ProxyAuthentication::wtaNoAuthentication:
        break;
    }
    return CURLAUTH_NONE;
}

} // namespace

THttpsClient::THttpsClient() : m_curl(std::make_unique<CurlHandle>()), m_buffer(std::make_unique<QBuffer>())
{
    m_buffer->open(QIODevice::ReadWrite);
    // Certificate settings: an unreadable store keeps full verification with the system's
    // authorities, the safe side.
    try {
        const support::Registry registry = support::Registry::currentUser();
        m_caFile = readString(registry, httpsKey, QStringLiteral("CAFILE"));
        const std::optional<support::RegistryValue> verify = registry.value(httpsKey, QStringLiteral("VERIFY"));
        m_verify = !(verify && std::holds_alternative<std::int32_t>(*verify) && std::get<std::int32_t>(*verify) == 0);
        const std::int32_t maxAnswerMiB = readInt(registry, httpsKey, QStringLiteral("MAXANSWERMB"));
        if (maxAnswerMiB > 0)
            m_maxAnswerMiB = maxAnswerMiB;
    } catch (const support::Error&) {
        m_caFile.clear();
        m_verify = true;
    }
    seteo_proxy();
}

THttpsClient::~THttpsClient() = default;

void THttpsClient::seteo_proxy()
{
    UseHTTPProxy = false;
    const THttpsClientProxy& record = HttpsClientProxy;
    if (!support::trimmedView(record.Host).isEmpty()) {
        HTTPProxyHost = record.Host;
        HTTPProxyUsername = record.user;
        HTTPProxyPassword = record.password;
        HTTPProxyPort = record.Port;
        setAuthentication(HTTPProxyAuthentication, record.Autentication);
        UseHTTPProxy = true;
        return;
    }
    try {
        support::Registry registry = support::Registry::currentUser();
        // A first run leaves the key with every value for an administrator to fill in.
        const std::pair<QString, support::RegistryValue> defaults[] = {
            {QStringLiteral("HOST"), QString()},
            {QStringLiteral("PORT"), std::int32_t{0}},
            {QStringLiteral("AUTENTICATION"), std::int32_t{0}},
            {QStringLiteral("USER"), QString()},
            {QStringLiteral("PASS"), QString()},
        };
        for (const auto& [name, value] : defaults) {
            if (!registry.value(proxyKey, name))
                registry.setValue(proxyKey, name, value);
        }
        // Not trimmed: a host of blanks counts as set.
        const QString host = readString(registry, proxyKey, QStringLiteral("HOST"));
        if (host.isEmpty())
            return;
        HTTPProxyHost = host;
        HTTPProxyUsername = readString(registry, proxyKey, QStringLiteral("USER"));
        HTTPProxyPassword = readString(registry, proxyKey, QStringLiteral("PASS"));
        HTTPProxyPort = readInt(registry, proxyKey, QStringLiteral("PORT"));
        setAuthentication(HTTPProxyAuthentication, readInt(registry, proxyKey, QStringLiteral("AUTENTICATION")));
        UseHTTPProxy = true;
    } catch (const support::Error&) {
        // A store that cannot be read or written leaves the client without a proxy.
        UseHTTPProxy = false;
    }
}

void THttpsClient::SetDnaPass()
{
    RequestParameters.Username =
        leo_ini(QStringLiteral("FENDRO.INI"), QStringLiteral("CONFIG"), QStringLiteral("USER"));
    RequestParameters.Password =
        leo_ini(QStringLiteral("FENDRO.INI"), QStringLiteral("CONFIG"), QStringLiteral("PASS"));
}

void THttpsClient::agrego_headers(QStringList& lines) const
{
    if (!SoapAction.isEmpty())
        lines.append(QStringLiteral("SOAPAction: \"") + SoapAction + u'"');
    if (!Authorization.isEmpty())
        lines.append(QStringLiteral("Authorization: ") + Authorization);
    lines.append(Headers);
}

QString THttpsClient::perform(const char* method, const QString& url, Body& body, int statusOnFailure)
{
    m_buffer->buffer().clear();
    m_buffer->seek(0);
    const auto fail = [&](const QString& error) {
        httpRes = statusOnFailure;
        lastError = error;
    };
    const auto finish = [&](const QString& error) {
        if (error.isEmpty())
            lastError.clear();
        else
            fail(error);
        m_buffer->seek(0);
        try {
            return support::decodeWindows1252(m_buffer->data());
        } catch (const std::bad_alloc&) {
            m_buffer->buffer().clear();
            fail(QStringLiteral("out of memory for the answer's text"));
            return QString();
        }
    };

    if (!body.error.isEmpty())
        return finish(body.error);
    QStringList extra;
    agrego_headers(extra);
    for (const QString& line : std::as_const(extra)) {
        const QString refused = refusedHeaderLine(line);
        if (!refused.isEmpty())
            return finish(refused + line);
    }
    if (!isHttpUrl(url))
        return finish(QStringLiteral("only http and https addresses are requested: ") + url);
    // libcurl reads the address up to a NUL: the rest would be dropped without a word.
    if (url.contains(QChar(u'\0')))
        return finish(QStringLiteral("address refused, it holds a NUL: ") + url);
    // libcurl refuses such a port without a word and goes to the proxy's host on port 1080.
    if (UseHTTPProxy && (HTTPProxyPort < 0 || HTTPProxyPort > 65535))
        return finish(QStringLiteral("proxy port refused, out of range: ") + QString::number(HTTPProxyPort));
    // What Windows-1252 cannot carry would go out as "?", a credential that fails or a file
    // stored under another name.
    const bool proxyCredentials = UseHTTPProxy && curlAuth(HTTPProxyAuthentication) != CURLAUTH_NONE;
    const struct {
        bool sent;
        const char* name;
        const QString& text;
        bool shown; // a secret is named, never shown
    } fields[] = {
        {true, "user name", RequestParameters.Username, true},
        {true, "password", RequestParameters.Password, false},
        {proxyCredentials, "proxy user name", HTTPProxyUsername, true},
        {proxyCredentials, "proxy password", HTTPProxyPassword, false},
        {body.kind == Body::Kind::Form, "upload's file name", body.fileName, true},
    };
    for (const auto& field : fields) {
        if (!field.sent)
            continue;
        // libcurl takes these as C strings: a NUL would cut the field short without a word.
        const QString why = field.text.contains(QChar(u'\0')) ? QStringLiteral(" refused, it holds a NUL character")
                            : !carriedByWindows1252(field.text)
                                ? QStringLiteral(" refused, it holds a character Windows-1252 cannot carry")
                                : QString();
        if (!why.isEmpty())
            return finish(QString::fromLatin1(field.name) + why +
                          (field.shown ? QStringLiteral(": ") + field.text : QString()));
    }
    CURL* h = m_curl->get();
    // Every request starts from libcurl's defaults; connections, TLS sessions and cookies stay.
    if (!h || !m_curl->reset())
        return finish(QStringLiteral("libcurl could not prepare the request"));

    // What the handle is given by address lives in this call; the guard takes it back from the
    // handle on every way out, before it goes.
    char errorText[CURL_ERROR_SIZE] = {};
    CurlHeaderList headers;
    CurlMime form(h);
    const struct Detach {
        CURL* handle;
        ~Detach()
        {
            curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
            curl_easy_setopt(handle, CURLOPT_MIMEPOST, nullptr);
            curl_easy_setopt(handle, CURLOPT_READDATA, nullptr);
            curl_easy_setopt(handle, CURLOPT_SEEKDATA, nullptr);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
            curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
            curl_easy_setopt(handle, CURLOPT_PREREQDATA, nullptr);
        }
    } detach{h};
    Exchange exchange;
    exchange.answer = m_buffer.get();
    exchange.maxAnswer = m_maxAnswerMiB * 1024 * 1024;
    exchange.mayResend = body.kind == Body::Kind::None;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeAnswer);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, beforeRequest);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &exchange);
    // An answer that announces more than the bound is refused before its first byte.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(exchange.maxAnswer));
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, maxIdleReuseSeconds);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    if (lowSpeedTimeout > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, lowSpeedTimeout);
    }

    // TLS: the system's authorities, plus the CA file of the Https key; SSL_CERT_DIR, when set,
    // names the system's folder of hashed certificates in place of the built-in one.
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, m_verify ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, m_verify ? 2L : 0L);
    const QByteArray caFile = QFile::encodeName(m_caFile);
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    const QByteArray caDir = qgetenv("SSL_CERT_DIR");
    if (!caDir.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAPATH, caDir.constData());

    // An empty proxy, and an empty exception list, keep the environment's proxy variables out.
    const QByteArray proxyHost = HTTPProxyHost.toUtf8();
    const QByteArray proxyUser = support::encodeWindows1252(HTTPProxyUsername);
    const QByteArray proxyPass = support::encodeWindows1252(HTTPProxyPassword);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    if (UseHTTPProxy) {
        curl_easy_setopt(h, CURLOPT_PROXY, proxyHost.constData());
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(HTTPProxyPort));
        const long auth = curlAuth(HTTPProxyAuthentication);
        if (auth != CURLAUTH_NONE) {
            curl_easy_setopt(h, CURLOPT_PROXYAUTH, auth);
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPass.constData());
        }
    } else {
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    }

    const QByteArray user = support::encodeWindows1252(RequestParameters.Username);
    const QByteArray password = support::encodeWindows1252(RequestParameters.Password);
    if (!user.isEmpty() || !password.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    }

    // Header lines: the body's type, the connection, no Expect (the body follows at once, so no
    // server waits on a 100-continue), then the caller's lines in order, duplicates kept.
    bool listed = true;
    if (body.kind == Body::Kind::Content)
        listed = headers.append("Content-Type: text/xml;charset=ISO-8859-1");
    listed = listed && headers.append("Connection: Keep-Alive") && headers.append("Expect:");
    for (const QString& line : std::as_const(extra))
        listed = listed && headers.append(headerBytes(line).constData());
    if (!listed)
        return finish(QStringLiteral("out of memory for the header lines"));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    const QByteArray fileName = support::encodeWindows1252(body.fileName);
    if (body.kind == Body::Kind::Content) {
        curl_easy_setopt(h, CURLOPT_READFUNCTION, readBody<Body>);
        curl_easy_setopt(h, CURLOPT_READDATA, &body);
        curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, seekBody<Body>);
        curl_easy_setopt(h, CURLOPT_SEEKDATA, &body);
        if (qstrcmp(method, "PUT") == 0) {
            curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size));
        } else {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size));
        }
    } else if (body.kind == Body::Kind::Form) {
        // The file part is typed by nothing but its bytes: libcurl would guess from the name's
        // extension, or send no type for a name it does not know.
        curl_mimepart* field = form.get() ? curl_mime_addpart(form.get()) : nullptr;
        curl_mimepart* file = field ? curl_mime_addpart(form.get()) : nullptr;
        if (!file || curl_mime_name(field, "upload") != CURLE_OK ||
            curl_mime_data(field, "Upload", CURL_ZERO_TERMINATED) != CURLE_OK ||
            curl_mime_name(file, "userfile") != CURLE_OK ||
            curl_mime_filename(file, fileName.constData()) != CURLE_OK ||
            curl_mime_type(file, "application/octet-stream") != CURLE_OK ||
            curl_mime_data_cb(file, static_cast<curl_off_t>(body.size), readBody<Body>, seekBody<Body>, nullptr,
                              &body) != CURLE_OK)
            return finish(QStringLiteral("out of memory for the form"));
        curl_easy_setopt(h, CURLOPT_MIMEPOST, form.get());
    }

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        if (rc == CURLE_FILESIZE_EXCEEDED)
            exchange.stop = Exchange::Stop::TooLarge;
        switch (exchange.stop) {
        case Exchange::Stop::TooLarge:
        case Exchange::Stop::OutOfMemory:
            // Part of an answer is no answer, and the memory it holds is wanted back.
            m_buffer->buffer().clear();
            m_buffer->seek(0);
            return finish(exchange.stop == Exchange::Stop::TooLarge
                              ? QStringLiteral("the answer is larger than ") + QString::number(m_maxAnswerMiB) +
                                    QStringLiteral(" MiB, the most the client holds (MAXANSWERMB of ") + httpsKey + u')'
                              : QStringLiteral("out of memory for the answer"));
        case Exchange::Stop::Resend:
            return finish(QStringLiteral("the connection was lost after the request went out, without an answer; "
                                         "it is not sent again, as the server may have acted on it"));
        case Exchange::Stop::Failed:
            return finish(QStringLiteral("the answer could not be stored"));
        case Exchange::Stop::None:
            break;
        }
        if (!body.error.isEmpty())
            return finish(body.error);
        return finish(QString::fromLocal8Bit(errorText[0] ? errorText : curl_easy_strerror(rc)));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    httpRes = static_cast<int>(status);
    return finish({});
}

QString THttpsClient::Get(const QString& AUrl)
{
    Body none;
    return perform("GET", AUrl, none, 404);
}

QString THttpsClient::Get(const QString& AUrl, QBuffer& Ms)
{
    Body none;
    const QString text = perform("GET", AUrl, none, 0);
    if (Ms.isOpen()) {
        Ms.buffer() = m_buffer->data();
        Ms.seek(0);
    } else {
        Ms.setData(m_buffer->data());
        Ms.open(QIODevice::ReadWrite);
    }
    return text;
}

QIODevice* THttpsClient::GetStream(const QString& AUrl)
{
    m_buffer = std::make_unique<QBuffer>();
    m_buffer->open(QIODevice::ReadWrite);
    Body none;
    perform("GET", AUrl, none, 0);
    return m_buffer.get();
}

QString THttpsClient::Post(const QString& AUrl, QIODevice& ASource)
{
    Body body;
    body.setDevice(&ASource);
    return perform("POST", AUrl, body, 0);
}

QString THttpsClient::Post(const QString& AUrl, const QStringList& ASource)
{
    Body body;
    body.setBytes(support::renderTextLines(ASource));
    return perform("POST", AUrl, body, 0);
}

QString THttpsClient::Post(const QString& AUrl, const QString& Source)
{
    Body body;
    body.setBytes(Source.toUtf8());
    return perform("POST", AUrl, body, 0);
}

QString THttpsClient::Post(TOAuth2AuthorizationServer* oauth2)
{
    if (!oauth2)
        support::raiseError(QStringLiteral("OAuth2 no puede ser null"));
    QString uri;
    Body body;
    try {
        uri = oauth2->getTokenUri();
        body.setBytes(oauth2->toStream());
    } catch (const std::exception& e) {
        body.error = QString::fromUtf8(e.what());
    } catch (...) {
        body.error = QStringLiteral("the authorization server failed");
    }
    return perform("POST", uri, body, 0);
}

QString THttpsClient::PostFile(const QString& AUrl, std::unique_ptr<QIODevice> ASource, const QString& FileName)
{
    Body body;
    body.fileName = FileName;
    body.setDevice(ASource.get(), Body::Kind::Form);
    return perform("POST", AUrl, body, 0);
}

QString THttpsClient::Put(const QString& AUrl, const QStringList& ASource)
{
    Body body;
    body.setBytes(support::renderTextLines(ASource));
    return perform("PUT", AUrl, body, 0);
}

QString THttpsClient::Put(const QString& AUrl, QIODevice& ASource)
{
    Body body;
    body.setDevice(&ASource);
    return perform("PUT", AUrl, body, 0);
}

QString THttpsClient::Put(const QString& AUrl, const QString& ASource)
{
    Body body;
    body.setBytes(ASource.toUtf8());
    return perform("PUT", AUrl, body, 0);
}

} // namespace net
