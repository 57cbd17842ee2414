/*
 * Downloads a JSON object of settings, holds it until it is activated, and records analytics
 * events as JSON lines. Fetch queues DoFetch, which settles the request from the cache or throttle
 * state or passes the downloader's answer to TakeResponse; an answered request ends in Fail or
 * Succeed, which update Info and the task. Values move from the response into fetched_, and
 * Activate copies them to active_, which is what GetValue reads. mutex_ guards that state and the
 * clock, and completions run with it released. Events skip the queue: they are written on the
 * calling thread under fileMutex_.
 */
#include "services/remote_config_client.h"

#include <cstdlib>
#include <ctime>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/data_folder.h"
#include "engine/log.h"
#include "platform/files/regular_file.h"
#include "ports/retry_after.h"

namespace KorvanMobileAds {
namespace {

using nlohmann::json;
using std::chrono::system_clock;

// A stored value as GetValue hands it out: text as it is, anything else as its JSON text,
// so a document may be served either as a string holding JSON or as an object.
std::string AsText(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

json Stamp(system_clock::time_point now) { return DateTimeText(now); }

}  // namespace

// gmtime_r fills the caller's own tm instead of a shared one, so the worker and the frame loop can
// format times at once. A time 90 s past the epoch reads "1970-01-01 00:01:30 UTC".
std::string DateTimeText(system_clock::time_point when) {
    const std::time_t t = system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[40];
    // strftime returns 0 and leaves the buffer unspecified when the text does not fit; a
    // four-digit year needs 23 characters plus the terminator.
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) return "(unknown time)";
    return text;
}

RemoteConfigSettings RemoteConfigSettings::FromEnvironment() {
    RemoteConfigSettings s;
    // getenv gives null for an unset variable, which must not reach a std::string; url then stays
    // empty and CheckDependencies answers UnavailableMissing.
    if (const char* url = std::getenv(kConfigUrlVariable)) s.url = url;
    s.dataFolder = engine::DefaultDataFolder();
    return s;
}

RemoteConfigClient::RemoteConfigClient(RemoteConfigSettings settings, WebClient* web, WorkMode mode)
    : settings_(std::move(settings)), web_(web), work_(mode) {}

RemoteConfigClient::~RemoteConfigClient() { Shutdown(); }

void RemoteConfigClient::Shutdown() {
    // The queue stops first because DoFetch reads alive_ on it. Once alive_ is gone, a browser
    // fetch that answers late finds its weak pointer expired.
    work_.Stop();
    alive_.reset();
}

void RemoteConfigClient::SetClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

// The clock runs with mutex_ held, and that mutex is not recursive: a custom clock must not call
// back into this client, and no caller may hold mutex_ here.
system_clock::time_point RemoteConfigClient::Now() const {
    std::lock_guard lock(mutex_);
    return clock_ ? clock_() : system_clock::now();
}

void RemoteConfigClient::Post(std::function<void()> task) { work_.Post(std::move(task)); }

// The queue is asked first: a task raises fetchesOut_ before it leaves the queue, so an empty
// queue means its download is already counted.
bool RemoteConfigClient::Idle() const { return work_.Idle() && fetchesOut_.load(std::memory_order_acquire) == 0; }

// ---------------------------------------------------------------- remote configuration

void RemoteConfigClient::CheckDependencies(std::function<void(DependencyStatus)> done) {
    // Judged from the settings alone, without a request, so Available does not mean that the
    // server answers.
    Post([this, done = std::move(done)] {
        // No address means there is no service to talk to; no downloader, that it cannot work.
        DependencyStatus status = DependencyStatus::Available;
        if (settings_.url.empty())
            status = DependencyStatus::UnavailableMissing;
        else if (!web_)
            status = DependencyStatus::UnavailableOther;
        if (done) done(status);
    });
}

std::shared_ptr<FetchTask> RemoteConfigClient::Fetch(std::chrono::seconds cacheExpiration,
                                                     std::function<void(const FetchTask&)> done) {
    auto task = std::make_shared<FetchTask>();
    {
        // Set on the calling thread, so Info reads Pending as soon as Fetch returns, even while
        // the task still waits in the queue.
        std::lock_guard lock(mutex_);
        info_.lastFetchStatus = LastFetchStatus::Pending;
    }
    Post([this, cacheExpiration, task, done = std::move(done)] {
        DoFetch(cacheExpiration, task, [task, done] {
            if (done) done(*task);
        });
    });
    return task;
}

// Each path ends the task before it calls `finish`, so the caller's completion sees an ended task.
// `fail` and `succeed` use `finish` by reference and must not be called once it has moved into the
// download's callback.
void RemoteConfigClient::DoFetch(std::chrono::seconds cacheExpiration, const std::shared_ptr<FetchTask>& task,
                                 std::function<void()> finish) {
    const system_clock::time_point now = Now();
    auto fail = [&](FetchFailureReason reason, std::string error, system_clock::time_point throttledEnd = {}) {
        Fail(*task, reason, std::move(error), throttledEnd);
        finish();
    };
    auto succeed = [&] {
        Succeed(*task);
        finish();
    };

    // Left at the clock's epoch when the last failure was no throttle, so the comparison with the
    // present lets the request through.
    system_clock::time_point throttledUntil{};
    bool cacheFresh = false;
    {
        std::lock_guard lock(mutex_);
        if (info_.lastFetchFailureReason == FetchFailureReason::Throttled) throttledUntil = info_.throttledEndTime;
        // With an expiration of 3600 s and values asked for at 12:00:00, a fetch at 12:59:59 is
        // served from the cache and one at 13:00:00 downloads. Zero never counts as fresh.
        cacheFresh = haveFetched_ && cacheExpiration.count() > 0 && now - fetchedAt_ < cacheExpiration;
    }
    // The cache goes before the throttle: fresh values need no request, so a running throttle does
    // not turn them into a failure.
    if (cacheFresh) return succeed();
    if (now < throttledUntil) return fail(FetchFailureReason::Throttled, "still throttled", throttledUntil);
    if (settings_.url.empty()) return fail(FetchFailureReason::Invalid, "no configuration address is set");
    if (!web_) return fail(FetchFailureReason::Error, "no downloader to fetch the configuration with");

    const WebRequest request{settings_.url, settings_.timeoutSeconds, settings_.maxBytes};
    if (web_->Blocks()) {
        // `now` was read before the download, so cache age and throttle end both count from the
        // moment of asking, not from the answer.
        TakeResponse(web_->Get(request), now, task);
        return finish();
    }
    // The browser's fetch answers on the page's event loop, after this task is over.
    fetchesOut_.fetch_add(1, std::memory_order_acq_rel);
    web_->Start(request, [this, alive = std::weak_ptr<RemoteConfigClient*>(alive_), now, task,
                          finish = std::move(finish)](WebResponse response) {
        // Has to come before any use of a member: the client may be destroyed by now, and only the
        // lambda's own captures are still valid.
        if (alive.expired()) return;  // shut down meanwhile: nobody waits for this any more
        TakeResponse(response, now, task);
        finish();
        // Lowered after `finish`, so Idle stays false until the completion has returned.
        fetchesOut_.fetch_sub(1, std::memory_order_acq_rel);
    });
}

// Ends the task but leaves `finish` to the caller. A bad answer returns before fetched_ is
// touched, so earlier values survive it.
void RemoteConfigClient::TakeResponse(const WebResponse& response, system_clock::time_point now,
                                      const std::shared_ptr<FetchTask>& task) {
    auto fail = [&](FetchFailureReason reason, std::string error, system_clock::time_point throttledEnd = {}) {
        Fail(*task, reason, std::move(error), throttledEnd);
    };

    // Without a Retry-After, a 429 to a request made at 12:00:00 throttles until 12:01:00 under
    // the default 60 s: a fetch at 12:00:30 fails without a request, one at 12:01:00 asks again.
    if (response.transportOk && response.status == 429) {
        // Bounded whatever the downloader or the settings hand over: a wait past the clock's
        // range would wrap the throttle end into the past and ask again at once.
        const long wait = ClampRetryAfter(response.retryAfterSeconds.value_or(settings_.defaultThrottleSeconds));
        return fail(FetchFailureReason::Throttled, "the server asked to wait " + std::to_string(wait) + " s",
                    now + std::chrono::seconds(wait));
    }
    if (!response.ok()) {
        const std::string why =
            response.error.empty() ? "HTTP status " + std::to_string(response.status) : response.error;
        return fail(FetchFailureReason::Error, "configuration fetch from " + settings_.url + " failed: " + why);
    }

    json values;
    try {
        values = json::parse(response.body);
    } catch (const json::exception& e) {
        return fail(FetchFailureReason::Error, std::string("the configuration response is not JSON: ") + e.what());
    }
    if (!values.is_object())
        return fail(FetchFailureReason::Error,
                    std::string("the configuration response must be a JSON object, not ") + values.type_name());
    // Built outside the lock, then swapped in whole: a key the new answer lacks disappears instead
    // of keeping its old value. The number 5 is stored as "5", an object as its JSON text.
    std::map<std::string, std::string> fetched;
    for (const auto& [key, value] : values.items())
        if (!value.is_null()) fetched[key] = AsText(value);  // null: nothing stored under the key
    {
        std::lock_guard lock(mutex_);
        fetched_ = std::move(fetched);
        haveFetched_ = true;
        fetchedAt_ = now;
    }
    Succeed(*task);
}

// Info is updated before the task ends, so whoever sees the task faulted also finds the matching
// reason and error. `error` is copied first because the task takes it by move.
void RemoteConfigClient::Fail(FetchTask& task, FetchFailureReason reason, std::string error,
                              system_clock::time_point throttledEnd) {
    {
        std::lock_guard lock(mutex_);
        info_.lastFetchStatus = LastFetchStatus::Failure;
        info_.lastFetchFailureReason = reason;
        info_.lastFetchError = error;
        if (reason == FetchFailureReason::Throttled) info_.throttledEndTime = throttledEnd;
    }
    task.Finish(FetchTask::State::Faulted, std::move(error));
}

// The failure reason and throttle end stay as they were, so a success served from the cache does
// not lift a throttle that is still running.
void RemoteConfigClient::Succeed(FetchTask& task) {
    {
        std::lock_guard lock(mutex_);
        info_.lastFetchStatus = LastFetchStatus::Success;
        info_.lastFetchError.clear();
    }
    task.Finish(FetchTask::State::Completed);
}

ConfigInfo RemoteConfigClient::Info() const {
    std::lock_guard lock(mutex_);
    return info_;
}

// Reports whether the active values changed, not whether the call worked: after one fetch with new
// values the first call gives true and a second gives false. Before any successful fetch it gives
// false and leaves active_ alone.
void RemoteConfigClient::Activate(std::function<void(bool)> done) {
    Post([this, done = std::move(done)] {
        bool changed = false;
        {
            std::lock_guard lock(mutex_);
            changed = haveFetched_ && active_ != fetched_;
            if (haveFetched_) active_ = fetched_;
        }
        // Called after the lock is released, so the completion can read the new values through
        // GetValue.
        if (done) done(changed);
    });
}

// Returns a copy, since an Activate on the worker may replace the map right after the lock is
// released.
std::optional<std::string> RemoteConfigClient::GetValue(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = active_.find(key);
    if (it == active_.end()) return std::nullopt;
    return it->second;
}

// ---------------------------------------------------------------- analytics

std::filesystem::path RemoteConfigClient::EventsFile() const {
    return settings_.dataFolder.empty() ? std::filesystem::path{} : settings_.dataFolder / kAnalyticsEventsFileName;
}

// The lock spans opening, writing and closing, so lines from different threads do not mix. The
// file is tried again for each line, even after a failure.
void RemoteConfigClient::AppendLine(const std::string& line) {
    std::lock_guard lock(fileMutex_);
    const std::filesystem::path file = EventsFile();
    bool written = false;
    if (!file.empty() && engine::EnsureFolder(settings_.dataFolder)) {
        // Only into a regular file of that name: a link is not followed, a FIFO does not hang
        // the game; either is moved aside and a new file started.
        const platform::files::OpenedFile out = platform::files::OpenForAppend(file);
        if (!out.movedAside.empty())
            engine::LogWarning("Analytics: " + file.string() + " was not a regular file; moved it to " +
                               out.movedAside.string());
        if (out.ok()) {
            // The newline joins the same write, keeping one record to a line.
            std::string bytes = line;
            bytes += '\n';
            written = platform::files::WriteAllBytes(out.fd, bytes.data(), bytes.size());
            platform::files::CloseFile(out.fd);
        }
    }
    if (!written) {
        // The game goes on without its analytics; say so once, then keep them in the log.
        if (!fileFailureLogged_) {
            fileFailureLogged_ = true;
            engine::LogLine(file.empty() ? "Analytics: no data folder, events go to the log only"
                                         : "Analytics: cannot write " + file.string() + ", events go to the log only");
        }
        engine::LogLine("Analytics: " + line);
    }
}

void RemoteConfigClient::LogEvent(const std::string& name) { LogEvent(name, {}); }

void RemoteConfigClient::LogEvent(const std::string& name, const std::vector<AnalyticsParameter>& parameters) {
    nlohmann::ordered_json line;
    line["time"] = Stamp(Now());
    line["event"] = name;
    // An event without parameters omits the key. Add nothing to `line` while `list` is in use:
    // ordered_json keeps its members in a vector, and growth would leave the reference dangling.
    if (!parameters.empty()) {
        // A list keeps the caller's order and any repeated name.
        auto& list = line["parameters"] = nlohmann::ordered_json::array();
        for (const AnalyticsParameter& p : parameters) {
            nlohmann::ordered_json entry;
            entry["name"] = p.name;
            // Assigning the held alternative keeps its JSON type, so a number is written as a
            // number, not as text.
            std::visit([&entry](const auto& v) { entry["value"] = v; }, p.value);
            list.push_back(std::move(entry));
        }
    }
    // Indent -1 keeps the record on one line, and line breaks inside strings are escaped.
    // `replace` turns invalid UTF-8 into U+FFFD, where the default handler would throw out of the
    // logging call.
    AppendLine(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void RemoteConfigClient::SetUserProperty(const std::string& name, const std::string& value) {
    nlohmann::ordered_json line;
    line["time"] = Stamp(Now());
    line["userProperty"] = name;
    line["value"] = value;
    AppendLine(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void RemoteConfigClient::LogAppOpen() { LogEvent(kAppOpenEventName); }

}  // namespace KorvanMobileAds
