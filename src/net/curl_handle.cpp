#include "net/curl_handle.h"

#include <mutex>

namespace net {

namespace {

std::once_flag g_globalInit;

} // namespace

CurlHandle::CurlHandle()
{
    // curl_global_init is not safe to race and must precede the first handle. It is never undone:
    // a handle may outlive any object that could own the clean-up, and the process end frees it.
    std::call_once(g_globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_handle = curl_easy_init();
    m_cookies = curl_share_init();
    if (m_cookies)
        curl_share_setopt(m_cookies, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CurlHandle::~CurlHandle()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
    if (m_cookies)
        curl_share_cleanup(m_cookies);
}

bool CurlHandle::reset()
{
    // The cookies live in a share of their own: curl_easy_reset switches the cookie engine off and
    // drops, without freeing, the list the engine was switched on with. Emptying that list first,
    // which keeps a shared store's cookies, and switching the engine on again after each reset
    // keeps both the cookies and the memory.
    curl_easy_setopt(m_handle, CURLOPT_COOKIEFILE, nullptr);
    curl_easy_reset(m_handle);
    return m_cookies && curl_easy_setopt(m_handle, CURLOPT_SHARE, m_cookies) == CURLE_OK &&
           curl_easy_setopt(m_handle, CURLOPT_COOKIEFILE, "") == CURLE_OK;
}

bool CurlHeaderList::append(const char* line)
{
    curl_slist* longer = curl_slist_append(m_list, line);
    if (!longer)
        return false;
    m_list = longer;
    return true;
}

} // namespace net
