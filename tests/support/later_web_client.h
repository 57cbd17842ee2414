#pragma once
// A downloader that never blocks, as the browser's fetch: Start only records the request, and
// the test answers it later (on the test's thread, as the page's event loop would).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ports/web_client.h"

namespace heptad::testing {

class LaterWebClient final : public KorvanMobileAds::WebClient {
public:
    struct Pending {
        KorvanMobileAds::WebRequest request;
        std::function<void(KorvanMobileAds::WebResponse)> done;
    };

    KorvanMobileAds::WebResponse Get(const KorvanMobileAds::WebRequest& request) override {
        ADD_FAILURE() << "a blocking download was asked of a client that must not block: " << request.url;
        return {};
    }
    bool Blocks() const override { return false; }
    void Start(const KorvanMobileAds::WebRequest& request,
               std::function<void(KorvanMobileAds::WebResponse)> done) override {
        pending.push_back({request, std::move(done)});
    }

    // Answers the oldest request; false when none is out.
    bool Answer(long status, std::string body, std::optional<long> retryAfter = std::nullopt) {
        KorvanMobileAds::WebResponse r;
        r.transportOk = status > 0;
        r.status = status;
        r.body = std::move(body);
        r.retryAfterSeconds = retryAfter;
        if (!r.ok()) r.error = status > 0 ? "HTTP " + std::to_string(status) : "no response";
        return AnswerWith(std::move(r));
    }
    bool AnswerWith(KorvanMobileAds::WebResponse response) {
        if (pending.empty()) return false;
        Pending p = std::move(pending.front());
        pending.pop_front();
        if (p.done) p.done(std::move(response));
        return true;
    }

    std::deque<Pending> pending;
};

}  // namespace heptad::testing
