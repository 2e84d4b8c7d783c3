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
}

CurlHandle::~CurlHandle()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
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
