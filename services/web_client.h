#pragma once
// Downloads by address: what the remote configuration and cross promotion fetch. A request
// blocks until done, so callers run it on a worker thread. Every download has a time limit
// and a size limit; going past either is a failure, never a truncated success.
#include <cstddef>
#include <optional>
#include <string>

#include "services/service_locator.h"

namespace KorvanMobileAds {

struct WebRequest {
    std::string url;
    double timeoutSeconds = 10.0;
    std::size_t maxBytes = 4u << 20;
};

struct WebResponse {
    bool transportOk = false;  // a response arrived (any status)
    long status = 0;           // HTTP status when transportOk
    std::string body;
    std::string error;         // what went wrong, for the log, when !ok()
    // Retry-After of a 429 (or 503), in seconds from now, when the server sent a readable
    // one; never more than a day (services/retry_after.h reads it).
    std::optional<long> retryAfterSeconds;

    bool ok() const { return transportOk && status >= 200 && status < 300; }
};

class WebClient {
public:
    virtual ~WebClient() = default;
    virtual WebResponse Get(const WebRequest& request) = 0;
};

using WebClients = Locator<WebClient>;

}  // namespace KorvanMobileAds
