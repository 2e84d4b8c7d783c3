#include "net/https_client.h"

#include "support/error.h"

namespace net {

THttpsClientProxy HttpsClientProxy;

class CurlHandle {};
struct THttpsClient::Body {};

THttpsClient::THttpsClient() : m_buffer(std::make_unique<QBuffer>())
{
    m_buffer->open(QIODevice::ReadWrite);
}

THttpsClient::~THttpsClient() = default;

QString THttpsClient::Get(const QString&) { httpRes = 404; return {}; }
QString THttpsClient::Get(const QString&, QBuffer&) { return {}; }
QIODevice* THttpsClient::GetStream(const QString&) { return m_buffer.get(); }
QString THttpsClient::Post(const QString&, QIODevice&) { return {}; }
QString THttpsClient::Post(const QString&, const QStringList&) { return {}; }
QString THttpsClient::Post(const QString&, const QString&) { return {}; }
QString THttpsClient::Post(TOAuth2AuthorizationServer* oauth2)
{
    if (!oauth2)
        support::raiseError(QStringLiteral("OAuth2 no puede ser null"));
    return {};
}
QString THttpsClient::PostFile(const QString&, std::unique_ptr<QIODevice>, const QString&) { return {}; }
QString THttpsClient::Put(const QString&, const QStringList&) { return {}; }
QString THttpsClient::Put(const QString&, QIODevice&) { return {}; }
QString THttpsClient::Put(const QString&, const QString&) { return {}; }
void THttpsClient::SetDnaPass() {}
void THttpsClient::seteo_proxy() {}
void THttpsClient::agrego_headers(QStringList&) const {}

} // namespace net
