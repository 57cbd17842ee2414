#pragma once
// The browser's side of the platform services: localStorage for the preferences, fetch for
// downloads, navigator.onLine for reachability, window.open for links, navigator.vibrate for
// the vibrator, the console for analytics events. Each is what platform/desktop/ is for the
// desktop; none of them blocks the frame loop.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/web/shared/storage_prefs.h"
#include "ports/link_opener.h"
#include "ports/reachability.h"
#include "ports/screen_awake.h"
#include "ports/vibrator.h"
#include "ports/web_client.h"

namespace platform::web {

// window.localStorage; a browser with storage switched off reads as empty and refuses writes.
class LocalStorage final : public KeyValueStorage {
public:
    std::optional<std::string> Get(const std::string& key) override;
    bool Set(const std::string& key, const std::string& value) override;
};

// Downloads through the browser's fetch (asynchronous): Start returns at once and the answer
// arrives on the page's event loop, between frames. The body is counted while it streams in
// (decoded, as the game would keep it) and the download is cancelled as soon as it passes the
// request's maxBytes, so the limit bounds memory, not only the answer. The page has no
// threads, so it never blocks: Get refuses.
class FetchWebClient final : public KorvanMobileAds::WebClient {
public:
    KorvanMobileAds::WebResponse Get(const KorvanMobileAds::WebRequest& request) override;
    bool Blocks() const override { return false; }
    void Start(const KorvanMobileAds::WebRequest& request,
               std::function<void(KorvanMobileAds::WebResponse)> done) override;
};

// navigator.onLine, kept current by the window's online/offline events; `--offline` forces
// it off.
class BrowserReachability final : public KorvanMobileAds::Reachability {
public:
    BrowserReachability();
    bool IsReachable() override;
    void SetForceOffline(bool offline) { forceOffline_.store(offline, std::memory_order_relaxed); }

private:
    alignas(4) std::atomic<int> online_{1};  // written by the page's event listeners
    std::atomic<bool> forceOffline_{false};
};

// window.open in a new tab, http and https only; in the Android package the activity's opener,
// which also takes the store's market:// links.
class BrowserLinkOpener final : public KorvanMobileAds::LinkOpener {
public:
    bool Open(const std::string& address) override;
};

// navigator.vibrate where the browser has it (phones); elsewhere the call is logged.
class BrowserVibrator final : public KorvanMobileAds::Vibrator {
public:
    void Vibrate(std::int64_t milliseconds) override;
    void Vibrate(const std::vector<std::int64_t>& pattern, int repeat) override;
    void Cancel() override;
    bool HasVibrator() const override;
};

// The screen kept on through the Android package's activity (window.HeptadAndroid); in a
// browser tab the request is logged. Only changes are passed on.
class BrowserScreenAwake final : public KorvanMobileAds::ScreenAwake {
public:
    void KeepScreenOn(bool on) override;

private:
    bool asked_ = false;
};

// The log's terminal becomes the browser console, each line at its level's method (the
// chatter as console.debug, which the console hides unless asked for its verbose lines).
void LogToConsole();

// Makes `file` (the analytics events file inside the data folder) a device whose every line
// goes to the browser console (console.log), so events show where a web developer looks.
// False (logged) when the file system refuses.
bool RouteLinesToConsole(const std::filesystem::path& file);

}  // namespace platform::web
