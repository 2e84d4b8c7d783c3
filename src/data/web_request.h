#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace net {
class THttpsClient;
}

// The requests of the web data service: a small XML text posted once per database operation.
namespace data {

// The operation a request asks for.
enum TDBAction : std::uint8_t {
    DbConnect,
    DbActive,
    DbExecSql,
};

// The word a request carries for action: "CONNECT", "ACTIVE" or "EXECSQL".
[[nodiscard]] QString actionWord(TDBAction action);

// The SQL lines as the request carries them: each line followed by CR LF, "$" and the Latin-1
// upper half as numeric character references, passed through Windows-1252, then URL-encoded
// (ASCII only, so never "<" or "&").
[[nodiscard]] QString encodeQueryText(const QStringList& lines);

// text URL-encoded one UTF-16 code unit at a time: letters, digits and "!$'()*-.@_" kept, the
// blank as "+", other ASCII as "%XX", anything above as the "%XX" of its UTF-8 bytes.
[[nodiscard]] QString urlEncode(const QString& text);

// The request object of a web connection: what it sends and the client it sends it with.
class TDBRequest {
public:
    // Empty strings and Query, and a client of its own.
    TDBRequest();
    ~TDBRequest();
    TDBRequest(const TDBRequest&) = delete;
    TDBRequest& operator=(const TDBRequest&) = delete;

    std::unique_ptr<net::THttpsClient> Pag;
    QString Alias;
    QString UserName;
    QString Password;
    QString Host;      // the address requests are posted to
    QStringList Query; // the SQL lines of the next request

    // Replaces Ms with the request for Operacion: seven lines, each followed by CR LF, in
    // Windows-1252. Alias, user name and password are written as XML text ("&", "<" and ">" as
    // entities), so no value can add elements.
    void CreateRequest(TDBAction Operacion, QByteArray& Ms) const;
    // Posts Ms to Host and gives the answer's text. A transport failure or a status other than
    // 2xx raises support::Error with the client's error (or the status).
    [[nodiscard]] QString Execute(const QByteArray& Ms);
};

} // namespace data
