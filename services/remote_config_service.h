#pragma once
// The remote-configuration side of the remote-configuration and analytics service: a
// dependency check, fetching the current values from the server, activating them, and
// reading a value by key. Every operation completes on the service's worker thread (in the
// browser, which has no threads, on the page's event loop: services/background_work.h); a
// completion only stores results and raises flags for the frame loop (see ServiceController).
// The analytics side is AnalyticsService, which the same service implements.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/analytics_service.h"

namespace KorvanMobileAds {

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdaterequired,
    UnavailableUpdating,
    UnavailableOther,
};
const char* DependencyStatusName(DependencyStatus status);

enum class LastFetchStatus { Success, Failure, Pending };
enum class FetchFailureReason { Invalid, Throttled, Error };

// What the service knows about its latest fetch.
struct ConfigInfo {
    LastFetchStatus lastFetchStatus = LastFetchStatus::Pending;
    FetchFailureReason lastFetchFailureReason = FetchFailureReason::Invalid;
    // End of the throttling period of a throttled fetch.
    std::chrono::system_clock::time_point throttledEndTime{};
    // What went wrong, for the log, when the latest fetch failed.
    std::string lastFetchError;
};

// The pending fetch. `State` is written once, with release ordering, before the completion
// runs; `error` is written before that.
class FetchTask {
public:
    enum class State { Running, Canceled, Faulted, Completed };

    State GetState() const { return state_.load(std::memory_order_acquire); }
    bool IsCanceled() const { return GetState() == State::Canceled; }
    bool IsFaulted() const { return GetState() == State::Faulted; }
    // Ended in any way (as a task reports it).
    bool IsCompleted() const { return GetState() != State::Running; }
    const std::string& Error() const { return error_; }

    void Finish(State state, std::string error = {}) {
        error_ = std::move(error);
        state_.store(state, std::memory_order_release);
    }

private:
    std::atomic<State> state_{State::Running};
    std::string error_;
};

class RemoteConfigService : public AnalyticsService {
public:
    // Whether the service can be used at all; `done` runs on the worker thread.
    virtual void CheckDependencies(std::function<void(DependencyStatus)> done) = 0;
    // Asks the server for the current values unless values younger than `cacheExpiration`
    // are already there (0 always asks; the server may still throttle). `done` runs on the
    // worker thread with the returned task once it has ended.
    virtual std::shared_ptr<FetchTask> Fetch(std::chrono::seconds cacheExpiration,
                                             std::function<void(const FetchTask&)> done) = 0;
    virtual ConfigInfo Info() const = 0;
    // Makes the fetched values the ones GetValue reads; `done` runs on the worker thread.
    virtual void Activate(std::function<void(bool activated)> done) = 0;
    // The active value under `key` as text; none when nothing is stored there.
    virtual std::optional<std::string> GetValue(const std::string& key) const = 0;
};

}  // namespace KorvanMobileAds
