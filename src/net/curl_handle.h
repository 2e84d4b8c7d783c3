#pragma once

#include <curl/curl.h>

// Owners of libcurl's objects. This header is private to the net library: nothing outside
// src/net sees a curl type.
namespace net {

// One easy handle: its connections, TLS sessions and in-memory cookies live as long as it does.
// libcurl's process-wide set-up runs once, on the first handle made.
class CurlHandle {
public:
    CurlHandle();
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    // The handle; null when libcurl could not make one (out of memory).
    [[nodiscard]] CURL* get() const { return m_handle; }

    // Back to libcurl's defaults for the next request, with the cookie engine on; connections,
    // TLS sessions and cookies stay. False when the cookie store could not be attached.
    [[nodiscard]] bool reset();

private:
    CURL* m_handle = nullptr;
    CURLSH* m_cookies = nullptr;
};

// A header list for one request.
class CurlHeaderList {
public:
    CurlHeaderList() = default;
    ~CurlHeaderList() { curl_slist_free_all(m_list); }
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    // Appends a copy of line; false when libcurl could not take it.
    [[nodiscard]] bool append(const char* line);
    [[nodiscard]] curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

// A multipart form for one request.
class CurlMime {
public:
    explicit CurlMime(CURL* handle) : m_mime(curl_mime_init(handle)) {}
    ~CurlMime() { curl_mime_free(m_mime); }
    CurlMime(const CurlMime&) = delete;
    CurlMime& operator=(const CurlMime&) = delete;

    // The form; null when libcurl could not make one.
    [[nodiscard]] curl_mime* get() const { return m_mime; }

private:
    curl_mime* m_mime;
};

} // namespace net
