#pragma once
// Downloads by address: what the remote configuration and cross promotion fetch. On the
// desktop a request blocks until done, so callers run it on a worker thread; the browser's
// client does not block (Start) and answers on the page's event loop. Every download has a
// time limit and a size limit; going past either is a failure, never a truncated success.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ports/service_locator.h"

namespace KorvanMobileAds {

struct WebRequest {
    std::string url;
    double timeoutSeconds = 10.0;
    std::size_t maxBytes = 4u << 20;
    // Set from any thread, the download stops soon (within about a second) as a failure, so
    // a game that quits never waits out a time limit. Several downloads may share one flag.
    // A client that cannot stop early ignores it and keeps to the time limit.
    std::shared_ptr<std::atomic<bool>> cancel = nullptr;
    // A tracking ping: only its arrival matters. The browser sends it without CORS (a tracking
    // server need not allow the page's origin; its answer cannot be read then, and any answer
    // counts as delivered) and lets it outlive the page. Other clients ignore it.
    bool ping = false;
};

// True once the request's cancel flag is set.
inline bool Cancelled(const WebRequest& request) {
    return request.cancel && request.cancel->load(std::memory_order_acquire);
}

struct WebResponse {
    bool transportOk = false;  // a response arrived (any status)
    long status = 0;           // HTTP status when transportOk
    std::string body;
    std::string error;  // what went wrong, for the log, when !ok()
    // Retry-After of a 429 (or 503), in seconds from now, when the server sent a readable
    // one; never more than a day (ports/retry_after.h reads it).
    std::optional<long> retryAfterSeconds;

    bool ok() const { return transportOk && status >= 200 && status < 300; }
};

class WebClient {
public:
    virtual ~WebClient() = default;
    // Blocks until the response (or the failure) is in; worker threads only.
    virtual WebResponse Get(const WebRequest& request) = 0;
    // False for a client that must not block (the browser's): use Start instead of Get.
    virtual bool Blocks() const { return true; }
    // Starts a download and returns at once; `done` gets the response later, on the page's
    // event loop. A blocking client answers at once with an error: use Get on a worker.
    virtual void Start(const WebRequest& request, std::function<void(WebResponse)> done);
};

using WebClients = Locator<WebClient>;

// One download started from the frame loop, and its hand-over: a blocking client runs on a
// worker thread of the download's own, a client that does not block (the browser's fetch)
// answers on the page's event loop. Either way Done() turns true (release) once Response()
// holds the answer, and stays true; until then Response() must not be read.
class BackgroundDownload {
public:
    // `client` must outlive the download's worker (the destructor waits for it). No client:
    // done at once with an error.
    BackgroundDownload(WebClient* client, WebRequest request);
    // Cancels a download still running and waits for its worker (a download has a time
    // limit, and a client that honours the cancel flag stops within about a second).
    ~BackgroundDownload();
    BackgroundDownload(const BackgroundDownload&) = delete;
    BackgroundDownload& operator=(const BackgroundDownload&) = delete;

    bool Done() const { return state_->done.load(std::memory_order_acquire); }
    // Stops the download early (any thread): it finishes as a failure. Sets the request's
    // cancel flag, so downloads sharing that flag stop too.
    void Cancel() { cancel_->store(true, std::memory_order_release); }
    const WebResponse& Response() const { return state_->response; }
    // The flag and the response, for a waiter that may outlive this object.
    struct State {
        WebResponse response;
        std::atomic<bool> done{false};
    };
    std::shared_ptr<const State> Shared() const { return state_; }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::thread worker_;
};

}  // namespace KorvanMobileAds
