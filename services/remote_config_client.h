#pragma once
// The remote-configuration and analytics service over plain HTTP(S): the configuration is a
// JSON object of key -> value served at an address from the settings; analytics events are
// appended as JSON lines to a file in the data folder. Portable: downloads go through the
// WebClient it is given, and all network work runs on the client's own work queue (a worker
// thread on the desktop; in the browser the frame pump, with the download itself an
// asynchronous fetch whose answer arrives on the page's event loop).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "services/background_work.h"

#include "ports/web_client.h"
#include "services/remote_config_service.h"

namespace KorvanMobileAds {

// The file of recorded analytics events inside the data folder, one JSON object a line.
inline constexpr const char* kAnalyticsEventsFileName = "analytics_events.jsonl";
// Environment variable holding the configuration address (unset or empty: no service).
inline constexpr const char* kConfigUrlVariable = "HEPTAD_CONFIG_URL";
// The name the app-open event is recorded under.
inline constexpr const char* kAppOpenEventName = "app_open";

struct RemoteConfigSettings {
    std::string url;                   // where the configuration object is served; empty: none
    std::filesystem::path dataFolder;  // where the events file goes; empty: events are only logged
    double timeoutSeconds = 10.0;
    std::size_t maxBytes = 256u << 10;  // a configuration is a few hundred bytes
    // How long a 429 without a usable Retry-After keeps the client from asking again.
    long defaultThrottleSeconds = 60;

    // The address from HEPTAD_CONFIG_URL and the engine's default data folder.
    static RemoteConfigSettings FromEnvironment();
};

class RemoteConfigClient final : public RemoteConfigService {
public:
    // `web` must outlive the client (or be none: every fetch then fails).
    RemoteConfigClient(RemoteConfigSettings settings, WebClient* web, WorkMode mode = kDefaultWorkMode);
    ~RemoteConfigClient() override;
    RemoteConfigClient(const RemoteConfigClient&) = delete;
    RemoteConfigClient& operator=(const RemoteConfigClient&) = delete;

    // Waits for the task in hand (a download ends within its time limit) and drops the rest;
    // no completion runs after it returns (a fetch still out in the browser is ignored when
    // it answers).
    void Shutdown();

    // --- remote configuration
    void CheckDependencies(std::function<void(DependencyStatus)> done) override;
    std::shared_ptr<FetchTask> Fetch(std::chrono::seconds cacheExpiration,
                                     std::function<void(const FetchTask&)> done) override;
    ConfigInfo Info() const override;
    void Activate(std::function<void(bool activated)> done) override;
    std::optional<std::string> GetValue(const std::string& key) const override;

    // --- analytics (any thread)
    void LogEvent(const std::string& name) override;
    void LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) override;
    void SetUserProperty(const std::string& name, const std::string& value) override;
    void LogAppOpen() override;

    // Nothing queued and nothing running: every completion asked for so far has returned.
    bool Idle() const;

    const RemoteConfigSettings& Settings() const { return settings_; }
    std::filesystem::path EventsFile() const;

    // The wall clock the throttling period is measured on; tests set their own.
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    void SetClock(Clock clock);

private:
    void Post(std::function<void()> task);
    // Checks the cache and the throttle, then downloads: at once on a worker (a client that
    // blocks), or by starting the fetch (one that does not); `finish` runs when it is over.
    void DoFetch(std::chrono::seconds cacheExpiration, const std::shared_ptr<FetchTask>& task,
                 std::function<void()> finish);
    void TakeResponse(const WebResponse& response, std::chrono::system_clock::time_point askedAt,
                      const std::shared_ptr<FetchTask>& task);
    // Records how the fetch ended (Info) and ends the task.
    void Fail(FetchTask& task, FetchFailureReason reason, std::string error,
              std::chrono::system_clock::time_point throttledEnd = {});
    void Succeed(FetchTask& task);
    void AppendLine(const std::string& line);
    std::chrono::system_clock::time_point Now() const;

    const RemoteConfigSettings settings_;
    WebClient* const web_;

    mutable std::mutex mutex_;  // the state below
    Clock clock_;
    std::map<std::string, std::string> fetched_;
    std::map<std::string, std::string> active_;
    bool haveFetched_ = false;
    std::chrono::system_clock::time_point fetchedAt_{};
    ConfigInfo info_;

    std::mutex fileMutex_;  // events come from the frame loop and the worker
    bool fileFailureLogged_ = false;

    // Fetches started and not answered yet (a client that does not block).
    std::atomic<int> fetchesOut_{0};
    // Held by every started fetch's answer, which does nothing once this is gone.
    std::shared_ptr<RemoteConfigClient*> alive_ = std::make_shared<RemoteConfigClient*>(this);

    WorkQueue work_;  // last: its worker starts once everything above exists
};

// "2024-05-01 12:00:30 UTC": how a throttling end reads in the log.
std::string DateTimeText(std::chrono::system_clock::time_point when);

}  // namespace KorvanMobileAds
