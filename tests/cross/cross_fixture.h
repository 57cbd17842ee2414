#pragma once
// Shared pieces of the cross-promotion tests: a controller on its own object with a clock the
// test sets, a temporary data folder, and local times to put on that clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/object.h"
#include "platform/desktop/curl_web_client.h"
#include "platform/desktop/threaded_image_decoder.h"
#include "platform/headless/harness.h"
#include "ports/link_opener.h"
#include "ports/web_client.h"
#include "services/cross_promotion_controller.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/temp_folder.h"

namespace heptad::testing {

// A moment of local time, as the player's phone shows it.
inline std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour = 12, int minute = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;  // let the zone say
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Every regular file under `root`, as paths relative to it.
inline std::vector<std::string> FilesUnder(const std::filesystem::path& root) {
    std::vector<std::string> files;
    std::error_code ec;
    if (!std::filesystem::exists(root, ec)) return files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.push_back(std::filesystem::relative(e.path(), root).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

// PNG bytes of a w x h picture whose pixel (x, y) is (x*40, y*40, 200, 255 - x - y).
std::string MakePng(int w, int h);

// Steps `h` frame by frame until `done` holds or `seconds` of real time have gone by (worker
// threads answer in real time).
template <class Pred>
bool StepUntilReal(engine::headless::Harness& h, Pred done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        h.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A link opener that only records the addresses it was given.
class RecordingLinks final : public KorvanMobileAds::LinkOpener {
public:
    std::vector<std::string> opened;
    bool Open(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
};

// Hands every request to `target` (real downloads by default); a test switches it before it
// starts any download.
class ForwardingWebClient final : public KorvanMobileAds::WebClient {
public:
    KorvanMobileAds::WebClient* target = nullptr;
    KorvanMobileAds::WebResponse Get(const KorvanMobileAds::WebRequest& request) override {
        return target->Get(request);
    }
    bool Blocks() const override { return target->Blocks(); }
    void Start(const KorvanMobileAds::WebRequest& request,
               std::function<void(KorvanMobileAds::WebResponse)> done) override {
        target->Start(request, std::move(done));
    }
};

// Answers every address with the same body, without a network.
class AnyAddressWebClient final : public KorvanMobileAds::WebClient {
public:
    std::string body = "VIDEO-BYTES";
    KorvanMobileAds::WebResponse Get(const KorvanMobileAds::WebRequest&) override {
        KorvanMobileAds::WebResponse r;
        r.transportOk = true;
        r.status = 200;
        r.body = body;
        return r;
    }
};

// The controller as scene 0 creates it, with the day read from `now` and its files kept in a
// temporary data folder; downloads go to a loopback server. What the controller's worker
// threads use is declared before the harness, so it outlives the controller.
class CrossControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        web.target = &curl;
        engine::Object& o = h.GetEngine().CreateObject("CrossPromotion");
        controller = &o.AddComponent<Korvan::CrossPromotion::CrossPromotionController>();
        controller->SetClock([this] { return now; });
        controller->dataFolder = data.path() / "data";
    }

    // Steps frames until `done` holds or a few real seconds have gone by.
    template <class Pred>
    bool StepUntil(Pred done, double seconds = 5.0) {
        return StepUntilReal(h, done, seconds);
    }
    // Waits for every download to come back and its result to reach the frame loop.
    bool Settle() {
        const bool ok = StepUntil([this] { return controller->PendingDownloads() == 0; });
        h.Step(3);
        return ok;
    }
    void SetDay(int year, int month, int day) { now = LocalTime(year, month, day); }

    LoopbackHttpServer server;
    platform::desktop::CurlWebClient curl;
    AnyAddressWebClient anyAddress;
    ForwardingWebClient web;
    KorvanMobileAds::ScopedService<KorvanMobileAds::WebClient> useWeb{&web};
    platform::desktop::ThreadedImageDecoder decoder;
    KorvanMobileAds::ScopedService<KorvanMobileAds::ImageDecoder> useDecoder{&decoder};
    TempFolder data{"heptad-cross-data"};
    std::chrono::system_clock::time_point now = LocalTime(2023, 5, 10);
    engine::headless::Harness h;
    Korvan::CrossPromotion::CrossPromotionController* controller = nullptr;
};

}  // namespace heptad::testing
