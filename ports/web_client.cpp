#include "ports/web_client.h"
#include "engine/engine.h"

#include <system_error>
#include <utility>

namespace KorvanMobileAds {

void WebClient::Start(const WebRequest&, std::function<void(WebResponse)> done) {
    WebResponse response;
    response.error = "this downloader only blocks; it cannot start a download in the background";
    if (done) done(std::move(response));
}

BackgroundDownload::BackgroundDownload(WebClient* client, WebRequest request) {
    if (!request.cancel) request.cancel = std::make_shared<std::atomic<bool>>(false);
    cancel_ = request.cancel;
    if (!client) {
        state_->response.error = "no downloader";
        state_->done.store(true, std::memory_order_release);
        return;
    }
    if (!client->Blocks()) {
        // The state outlives this object: a fetch that answers after it has gone writes into
        // the shared state, which nobody reads any more.
        client->Start(request, [state = state_](WebResponse response) {
            state->response = std::move(response);
            state->done.store(true, std::memory_order_release);
            engine::RequestWake();
        });
        return;
    }
    try {
        // The worker touches only the request, the state and the client.
        worker_ = std::thread([state = state_, client, request = std::move(request)] {
            state->response = client->Get(request);
            state->done.store(true, std::memory_order_release);
            engine::RequestWake();  // a sleeping frame loop picks the answer up now
        });
    } catch (const std::system_error& e) {
        state_->response.error = std::string("no thread for the download (") + e.what() + ")";
        state_->done.store(true, std::memory_order_release);
    }
}

BackgroundDownload::~BackgroundDownload() {
    // Nobody waits for the answer any more: a download still running is of no use.
    if (!Done()) Cancel();
    if (worker_.joinable()) worker_.join();
}

}  // namespace KorvanMobileAds
