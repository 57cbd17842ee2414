/*
 * Performs one blocking HTTP GET per call and reports the outcome in the response it returns, with
 * a text in `error` when it fails. Get refuses a bad scheme or an already cancelled request before
 * it creates a curl handle. During curl_easy_perform, libcurl calls OnBody, OnHeader and
 * OnProgress on the calling thread, and all three work on one Transfer on Get's stack. A callback
 * that stops the download sets a flag there first, which Get reads afterwards to choose the error
 * text. Each call has its own handle, so calls share no transfer state.
 */
#include "platform/desktop/curl_web_client.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "ports/retry_after.h"

namespace platform::desktop {
namespace {

using KorvanMobileAds::WebRequest;
using KorvanMobileAds::WebResponse;

// Borrows the response body and the request from Get, so both must outlive curl_easy_perform.
struct Transfer {
    std::string* body = nullptr;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    std::string headers;  // the header lines of the last response (redirects are followed)
    const WebRequest* request = nullptr;
    bool cancelled = false;
};

// Headers of one response past this are not kept (a Retry-After comes early); the transfer
// goes on.
constexpr std::size_t kMaxHeaderBytes = 64u << 10;

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // A body of exactly maxBytes passes. With a limit of 1000 and 900 bytes held, a chunk of 100
    // is appended, while one of 101 stops the transfer and none of it is kept.
    if (t->body->size() + n > t->maxBytes) {
        t->tooLarge = true;
        return 0;  // aborts the transfer
    }
    t->body->append(data, n);
    return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // A status line starts the next response: what the one before it said no longer counts.
    if (n >= 5 && std::string_view(data, 5) == "HTTP/") t->headers.clear();
    // A line that would pass the limit is dropped whole. The full count is returned even then,
    // because libcurl takes any other value as an error and aborts.
    if (t->headers.size() + n <= kMaxHeaderBytes) t->headers.append(data, n);
    return n;
}

// libcurl calls this often while data flows and about once a second while none does (also
// while connecting): a cancelled download stops there.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (!KorvanMobileAds::Cancelled(*t->request)) return 0;
    t->cancelled = true;
    return 1;  // aborts the transfer
}

// rfind from position 0 can match only at the start, which makes it a prefix test; it is
// case-sensitive.
bool AllowedScheme(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

CurlWebClient::CurlWebClient() {
    static std::once_flag once;
    // Clients constructed at the same time on other threads wait here until the one initialisation
    // has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlWebClient::~CurlWebClient() = default;

WebResponse CurlWebClient::Get(const WebRequest& request) {
    WebResponse response;
    if (!AllowedScheme(request.url)) {
        response.error = "only http and https addresses can be downloaded";
        return response;
    }
    if (KorvanMobileAds::Cancelled(request)) {
        response.error = "the download was cancelled";
        return response;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = "the download could not be set up";
        return response;
    }
    Transfer transfer;
    transfer.body = &response.body;
    transfer.maxBytes = request.maxBytes;
    transfer.request = &request;
    char errorText[CURL_ERROR_SIZE] = {0};
    // 2.5 seconds becomes 2500 ms; zero or a negative value gives 10 seconds.
    const long timeoutMs = request.timeoutSeconds > 0 ? static_cast<long>(request.timeoutSeconds * 1000.0) : 10000L;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // AllowedScheme sees only the first address, so redirect targets are limited here.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // safe on worker threads
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // libcurl leaves the progress callback uncalled unless this is 0, and cancelling would then
    // have no effect mid-transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Heptad/0.1");
    const CURLcode code = curl_easy_perform(curl);
    // CURLE_OK means only that a response arrived: a 404 also lands here, with transportOk set and
    // its body kept.
    if (code == CURLE_OK) {
        response.transportOk = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        response.retryAfterSeconds =
            KorvanMobileAds::RetryAfterFromHeaders(transfer.headers, std::chrono::system_clock::now());
        if (!response.ok()) response.error = "HTTP status " + std::to_string(response.status);
    } else if (transfer.cancelled) {
        // The flags are tested before the curl code, since an abort by a callback comes back only
        // as a general write or callback error. Every failed transfer drops its partial body.
        response.body.clear();
        response.error = "the download was cancelled";
    } else if (transfer.tooLarge) {
        response.body.clear();
        response.error = "the download is larger than " + std::to_string(request.maxBytes) + " bytes";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        response.body.clear();
        response.error = "the download timed out after " + std::to_string(timeoutMs) + " ms";
    } else {
        response.body.clear();
        // libcurl may leave the buffer empty, in which case the code's general text is used.
        response.error = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
    }
    curl_easy_cleanup(curl);
    return response;
}

}  // namespace platform::desktop
