#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// The HTTPS client of the web services: one blocking request per call, the status code left in
// httpRes and the answer's body returned as text (read as Windows-1252, whatever charset the
// answer declares). Failures never leave a request method: httpRes becomes 0 and lastError says
// why. Server certificates are verified (TLS 1.2 or later) against the system's authorities, whose
// folder $SSL_CERT_DIR replaces when set; in the current user's registry, Software\Veltrano\Https
// may add a CA file ("CAFILE") or switch verification off ("VERIFY" = integer 0) for a self-signed
// peer. An answer is held in memory up to a bound, 256 MiB unless "MAXANSWERMB" (integer, MiB)
// there says otherwise; a longer one fails its request. Header lines, credentials and the upload's
// file name are sent in Windows-1252; one holding a character it cannot carry is refused. A body
// goes out at most once: libcurl may send a request again on a new connection when the old one
// died without an answer, which only a request without a body is allowed; one with a body fails.
namespace net {

class CurlHandle;

// Proxy settings a program may fill for every client created afterwards.
struct THttpsClientProxy {
    QString Host; // used only when not blank
    QString user;
    QString password;
    std::int32_t Autentication = 0; // 0 none, 1 Basic, 2 Digest, 3 NTLM
    std::int32_t Port = 0;
};

// The process-wide proxy record; empty until a program fills it. The system never writes it.
extern THttpsClientProxy HttpsClientProxy;

// How the client answers a proxy's request for credentials.
enum class ProxyAuthentication { wtaNoAuthentication, wtaBasic, wtaDigest, wtaNTLM };

// Source of an OAuth2 token request; a program that posts one supplies the descendant.
class TOAuth2AuthorizationServer {
public:
    virtual ~TOAuth2AuthorizationServer() = default;
    // The body of the token request.
    [[nodiscard]] virtual QByteArray toStream() = 0;
    // The URL the token request is posted to.
    [[nodiscard]] virtual QString getTokenUri() = 0;
};

class THttpsClient {
public:
    // Ready for requests: no credentials, no extra headers, proxy read by seteo_proxy, the
    // certificate settings read from Software\Veltrano\Https.
    THttpsClient();
    ~THttpsClient();
    THttpsClient(const THttpsClient&) = delete;
    THttpsClient& operator=(const THttpsClient&) = delete;

    // GET; a failed request leaves 404 in httpRes and gives an empty text.
    QString Get(const QString& AUrl);
    // GET; Ms is emptied, receives the answer's bytes and is left open at position 0.
    QString Get(const QString& AUrl, QBuffer& Ms);
    // GET into a new buffer owned by the client, positioned at 0. It stays valid until the next
    // GetStream (which releases it) or the client's end; any other request overwrites its content.
    QIODevice* GetStream(const QString& AUrl);

    // POST of ASource from its current position to its end; the device stays open and the caller's.
    QString Post(const QString& AUrl, QIODevice& ASource);
    // POST of the lines in Windows-1252, each followed by CR LF.
    QString Post(const QString& AUrl, const QStringList& ASource);
    // POST of the text in UTF-8.
    QString Post(const QString& AUrl, const QString& Source);
    // POST of oauth2's body to its token URL (asked first). A null oauth2 raises support::Error
    // "OAuth2 no puede ser null" before anything changes; its own exceptions fail the request.
    QString Post(TOAuth2AuthorizationServer* oauth2);
    // Multipart form POST: field "upload" = "Upload" and the file part "userfile" named FileName
    // with ASource's content from its position on. ASource is released when the call returns.
    QString PostFile(const QString& AUrl, std::unique_ptr<QIODevice> ASource, const QString& FileName);

    // PUT, bodies as for the Post overloads.
    QString Put(const QString& AUrl, const QStringList& ASource);
    QString Put(const QString& AUrl, QIODevice& ASource);
    QString Put(const QString& AUrl, const QString& ASource);

    // Request credentials from "USER" and "PASS" of section "CONFIG" of FENDRO.INI (through
    // leo_ini); sent as Basic authorization while either is set. Raises what leo_ini raises.
    void SetDnaPass();
    // (Re)reads the proxy: HttpsClientProxy when its Host is not blank, else the registry key
    // Software\Veltrano\Proxy, created with empty values when missing; an empty HOST there, or a
    // store that cannot be read or written, means no proxy.
    void seteo_proxy();
    // Appends this client's extra header lines to lines: the SOAPAction line, the Authorization
    // line (each only when set), then Headers as they stand.
    void agrego_headers(QStringList& lines) const;

    // The response buffer: the last answer's bytes (also the stream GetStream gave).
    [[nodiscard]] QBuffer& Ss() { return *m_buffer; }

    // Status code of the last request; 0 on a new client and after a request that failed.
    int httpRes = 0;
    // Why the last request failed; empty after one that got an answer.
    QString lastError;
    // When set, sent as SOAPAction: "<value>".
    QString SoapAction;
    // When set, sent as Authorization: <value>.
    QString Authorization;
    // Complete header lines ("Name: value") sent after the two above, in order, duplicates kept.
    QStringList Headers;

    // Credentials for the server, empty on a new client (see SetDnaPass).
    struct {
        QString Username;
        QString Password;
    } RequestParameters;

    // The proxy in use, as seteo_proxy set it.
    bool UseHTTPProxy = false;
    QString HTTPProxyHost;
    std::int32_t HTTPProxyPort = 0;
    QString HTTPProxyUsername;
    QString HTTPProxyPassword;
    ProxyAuthentication HTTPProxyAuthentication = ProxyAuthentication::wtaNoAuthentication;

    // Seconds allowed to connect (proxy and TLS handshake included), and seconds a transfer may go
    // without a byte before it is given up. No cap on a request's whole length.
    long connectTimeout = 30;
    long lowSpeedTimeout = 120;

private:
    struct Body;
    QString perform(const char* method, const QString& url, Body& body, int statusOnFailure);

    std::unique_ptr<CurlHandle> m_curl;
    std::unique_ptr<QBuffer> m_buffer;
    QString m_caFile;     // "CAFILE" of the Https key; empty for the system's authorities only
    bool m_verify = true; // "VERIFY" of the Https key; 0 accepts any certificate
    // "MAXANSWERMB" of the Https key, when above 0: far above any web data answer, far below what
    // would bring the machine to its knees.
    qint64 m_maxAnswerMiB = 256;
};

} // namespace net
