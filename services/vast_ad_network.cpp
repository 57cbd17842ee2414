/*
 * Serves full-screen and banner ads from VAST ad servers, and passes any ad kind without a
 * configured tag on to a demo network. Loading resolves the tag through its chain of documents,
 * then stores the video in a cache folder or the banner image in memory. While an ad is on screen,
 * the player reports time, end, failure, skip and clicks to the core, which turns them into
 * tracking pings and handler calls. Downloads run on work queues, or answer by answer on the event
 * loop where no thread may wait. One mutex guards the shared state, so URLs and ads are gathered
 * under it and sent or raised after it is released.
 */
#include "services/vast_ad_network.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "platform/files/atomic_file.h"
#include "ports/image_decoder.h"
#include "ports/web_client.h"
#include "services/demo_ad_network.h"
#include "vast/vast_macros.h"
#include "vast/vast_resolver.h"

namespace KorvanMobileAds {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAdapterName = "HeptadVast";
// The standard's codes for the media file's own failures.
constexpr int kMediaNotFound = 401;         // an HTTP error
// Also returned when no cache folder is set or when the downloaded video cannot be written to it.
constexpr int kMediaTimeout = 402;          // no answer in time (or too large to keep)
// Used both for a downloaded body that fails LooksLikeVideo and for a failure the player reports
// during a show.
constexpr int kMediaDisplay = 405;          // not a video we can play
constexpr int kNonLinearFetch = 502;        // the banner's image could not be fetched
constexpr int kNonLinearUnsupported = 503;  // the banner's image is not a PNG or JPEG
// 1u << 20 is 1,048,576 bytes, so an image may take 1 MiB.
constexpr std::size_t kMaxBannerImageBytes = 1u << 20;

// Goes through unsigned char because std::tolower is undefined for negative values, which a plain
// char above 127 may have.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "video/mp4; codecs=..." -> "video/mp4".
std::string BareType(std::string_view type) {
    // Lower-casing comes first, so callers can compare with plain lower-case names: "Video/MP4 ;
    // codecs=x" becomes "video/mp4 " at the semicolon and "video/mp4" once the trailing space is
    // dropped.
    std::string t = Lower(type);
    if (const std::size_t semi = t.find(';'); semi != std::string::npos) t.resize(semi);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// The fallback for when the settings bring no canPlay of their own. Parameters after the semicolon
// are ignored, so the codecs are not looked at.
bool DefaultCanPlay(std::string_view type) {
    const std::string t = BareType(type);
    return t == "video/mp4" || t == "video/webm";
}

// Fills the macros of one address just before it is requested, so the timestamp and the
// cache-busting number belong to that request. Tag requests pass no error code; error pings pass
// the code being reported.
std::string MacroFilled(const std::string& url, std::optional<int> errorCode) {
    // The generator is shared by the load thread and the ping thread, and std::mt19937_64 may not
    // be advanced from two threads at once, hence the lock around random().
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    vast::MacroValues values;
    {
        std::lock_guard lock(mutex);
        values.cacheBusting = vast::CacheBusting(random());
    }
    values.timestamp = vast::Timestamp(std::chrono::system_clock::now());
    values.errorCode = errorCode;
    return vast::FillMacros(url, values);
}

// A download from a worker thread of the network: the platform's client on a thread of the
// download's own (or its event loop), waited for here.
WebResponse Download(WebClient* client, WebRequest request) {
    // Blocks the calling thread, looking every 2 ms for the answer, so it belongs in jobs of the
    // work queues. The step-wise paths use the client's Start instead, since the page's thread may
    // not wait.
    BackgroundDownload download(client, std::move(request));
    while (!download.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return download.Response();
}

// The file's first bytes. C stdio rather than a file stream: the streams bring the locale
// machinery into the browser build, well over 100 KB of it.
std::string HeadOf(const fs::path& path) {
    // Asks for 16 bytes and shrinks the string to what was really read. A missing file gives an
    // empty string, which LooksLikeVideo refuses, so the caller downloads the video again.
    std::string head(16, '\0');
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return {};
    head.resize(std::fread(head.data(), 1, head.size(), in));
    std::fclose(in);
    return head;
}

// Keeps the folder at `keep` files at most, the most recently written ones.
void PruneCache(const fs::path& folder, std::size_t keep) {
    // Errors go into ec rather than being thrown: a folder that cannot be read leaves the list
    // empty and nothing is removed.
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Subfolders are passed over, but every regular file counts towards the limit, whatever
        // its name, so the cache folder should hold nothing else of value.
        if (!it->is_regular_file(ec)) continue;
        files.emplace_back(it->last_write_time(ec), it->path());
    }
    if (files.size() <= keep) return;
    // Pairs sort by write time first, so the oldest files come first. A cache hit does not rewrite
    // its file, so the age counts from the download, not from the last show.
    std::sort(files.begin(), files.end());
    // Removes from the old end until `keep` are left: with 10 files and keep 8, i + 8 < 10 holds
    // for i = 0 and 1, so the two oldest go.
    for (std::size_t i = 0; i + keep < files.size(); ++i) fs::remove(files[i].second, ec);
}

}  // namespace

// Judges by content rather than by the declared type or the file name. It serves both the fresh
// download and the head of a cached file. The sizes are tested before any byte is read, so short
// or empty input is simply not a video.
bool LooksLikeVideo(std::string_view head) {
    // MP4 / QuickTime: a box size, then "ftyp". WebM / Matroska: the EBML magic.
    if (head.size() >= 8 && head.substr(4, 4) == "ftyp") return true;
    return head.size() >= 4 && static_cast<unsigned char>(head[0]) == 0x1a &&
           static_cast<unsigned char>(head[1]) == 0x45 && static_cast<unsigned char>(head[2]) == 0xdf &&
           static_cast<unsigned char>(head[3]) == 0xa3;
}

// The name depends on the address and on whether the type is WebM, which makes it the cache key: a
// later load of the same media finds the file again. Changing the hash or the suffix rule makes
// files already in the cache unreachable under their old names.
std::string VastCachedFileName(std::string_view url, std::string_view type) {
    // FNV-1a: the same address always gives the same name, and no part of it reaches the disk.
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : url) {
        // The byte is widened as unsigned, so the name does not depend on whether char is signed
        // on the platform.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char name[32];
    // 16 hex digits with leading zeros and the terminator need 17 of the 32 bytes, so nothing is
    // cut off.
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    // Any type other than WebM gets ".mp4", also one that a canPlay from the settings let through.
    return std::string(name) + (BareType(type) == "video/webm" ? ".webm" : ".mp4");
}

// ---------------------------------------------------------------- the ad objects

// An ad loaded and ready to show.
struct LoadedVast {
    // The resolved ad: its media file, its tracking entries, and the addresses for clicks and
    // errors. Session::fired is indexed by the position of entries in playable.tracking, so that
    // list must not change during a show.
    vast::PlayableAd playable;
    // Where the video lies in the cache folder. Pruning after a later load can remove it, so Show
    // checks for it again.
    fs::path file;
    // Stays 0 when the ad states no duration, and Advance then skips the quartile events.
    double durationSeconds = 0.0;
};

// What the network calls back on every full-screen kind; the kinds raise their own handlers.
class VastFullScreenAd {
public:
    // The unit decides the rules of the show: an interstitial may be skipped and earns nothing,
    // the two rewarded kinds cannot be skipped and earn a reward at the end.
    VastFullScreenAd(VastUnit unit, std::string tag) : unit_(unit), tag_(std::move(tag)) {}
    virtual ~VastFullScreenAd() = default;
    VastFullScreenAd(const VastFullScreenAd&) = delete;
    VastFullScreenAd& operator=(const VastFullScreenAd&) = delete;

    VastUnit Unit() const { return unit_; }
    const std::string& Tag() const { return tag_; }
    // Atomic because the game destroys the ad on its own thread while load and event jobs test the
    // flag before they call a handler.
    bool Destroyed() const { return destroyed_.load(std::memory_order_acquire); }
    void MarkDestroyed() { destroyed_.store(true, std::memory_order_release); }
    bool Loaded() const { return loaded_.load(std::memory_order_acquire); }
    // On the load thread, before the ad reports loaded.
    void SetLoaded(LoadedVast ad) {
        // The ad is written before the release store below. A thread that sees Loaded() return
        // true through its acquire load therefore sees the whole ad as well, with no lock.
        ad_ = std::move(ad);
        loaded_.store(true, std::memory_order_release);
    }
    const LoadedVast& Ad() const { return ad_; }  // once Loaded()
    // True once: a loaded ad is shown at most once.
    bool TakeShow() { return !shown_.exchange(true, std::memory_order_acq_rel); }

    // Empty by default because the kinds differ in what they report: a rewarded interstitial gives
    // its load result to a callback, and an interstitial earns nothing. Show failure and closing
    // are pure, so every kind has to handle them.
    virtual void RaiseLoaded() {}
    virtual void RaiseLoadFailed(const AdError&) {}
    virtual void RaiseShowFailed(const AdError&) = 0;
    virtual void RaiseOpened() {}
    virtual void RaiseEarned(const Reward&) {}
    virtual void RaiseClosed() = 0;

    // Set by MakeAd once a shared_ptr exists. The kinds hand self.lock() to the core, whose jobs
    // then share ownership and keep the ad alive until they have run. Weak, because an ad owning
    // itself would never be freed.
    std::weak_ptr<VastFullScreenAd> self;

private:
    VastUnit unit_;
    std::string tag_;
    LoadedVast ad_;
    std::atomic<bool> loaded_{false};
    std::atomic<bool> shown_{false};
    std::atomic<bool> destroyed_{false};
};

// A banner: the NonLinear ad and its image, kept in memory (a banner's picture is small).
class VastBannerAd {
public:
    explicit VastBannerAd(std::string tag) : tag_(std::move(tag)) {}
    virtual ~VastBannerAd() = default;
    VastBannerAd(const VastBannerAd&) = delete;
    VastBannerAd& operator=(const VastBannerAd&) = delete;
    const std::string& Tag() const { return tag_; }
    bool Destroyed() const { return destroyed_.load(std::memory_order_acquire); }
    void MarkDestroyed() { destroyed_.store(true, std::memory_order_release); }
    virtual void RaiseLoaded() = 0;
    virtual void RaiseLoadFailed(const AdError& error) = 0;

    // Written on the load thread before RaiseLoaded, read under the core's lock after.
    vast::PlayableAd playable;
    // Null until a load succeeds, and ShowBanner takes it as the sign that there is something to
    // show. Shared, so a view still drawing the old picture keeps it when a later load replaces
    // it.
    std::shared_ptr<const std::string> image;
    // Taken from the same counter as the shows and renewed by each successful load, so a view can
    // tell a new picture from the one it already has.
    std::uint64_t serial = 0;
    // Set at the first show and kept when the banner is hidden, so showing it again sends no
    // second impression.
    bool tracked = false;  // impressions sent
    // Only the first click sends the click tracking; the landing page is returned for later clicks
    // too.
    bool clicked = false;
    std::weak_ptr<VastBannerAd> self;

private:
    std::string tag_;
    std::atomic<bool> destroyed_{false};
};

// ---------------------------------------------------------------- the core

// The ad on screen. Kept outside the core so it is a complete type where the core makes one
// (clang refuses an optional's emplace of a nested class with member initialisers before the
// enclosing class is complete).
struct VastSession {
    // Shared ownership keeps the ad and its tracking list alive for as long as it is on screen,
    // even if the game lets go of it.
    std::shared_ptr<VastFullScreenAd> ad;
    std::uint64_t serial = 0;
    // Runs parallel to playable.tracking: fired[i] is set when entry i has been handed out for
    // sending, so no entry is sent twice in one show.
    std::vector<bool> fired;  // per tracking entry
    // The furthest second reported so far. Advance does not let it go back.
    double position = 0.0;
    // Set by the first time report, which also sends the impressions. PlayerFailed uses it to tell
    // a video that did not start from one that broke off.
    bool started = false;
    // Once set, time reports and Skip have no effect, and Close becomes possible.
    bool complete = false;
    bool muted = false;
    bool paused = false;
    bool clicked = false;
};

// Holds the state behind the network and does its work. mutex_ guards the settings, the counts,
// the session, the banner and the serial. It is not recursive, and Ping and Settings() take it
// themselves, so the methods collect addresses inside the lock and call those after it.
class VastAdNetwork::Core {
public:
    using Session = VastSession;

    Core(VastSettings settings, WebClient* client, WorkMode mode)
        : settings_(std::move(settings)), client_(client), loads_(mode), events_(mode), pings_(mode) {}
    ~Core() {
        // The flag has to be set before the queues are stopped, or a job in the middle of a
        // download could hold up the stop until its time limit. The loads stop first because a
        // load job still posts pings.
        CancelDownloads();
        loads_.Stop();
        pings_.Stop();
        events_.Stop();
    }

    // Returns a copy, so a load or ping works with one consistent set of values while the cache
    // folder may be changed from another thread.
    VastSettings Settings() const {
        std::lock_guard lock(mutex_);
        return settings_;
    }
    // Loads already running keep the folder they copied at their start; the next load sees the new
    // one.
    void SetCacheFolder(const fs::path& folder) {
        std::lock_guard lock(mutex_);
        settings_.cacheFolder = folder;
    }
    VastCounts Counts() const {
        std::lock_guard lock(mutex_);
        return counts_;
    }
    // Settled() looks at the events alone, so it can be true while loads or pings are still under
    // way.
    bool Idle() const { return loads_.Idle() && events_.Idle() && pings_.Idle(); }
    bool Settled() const { return events_.Idle(); }
    // The network is going: a tag, video or ping still downloading stops now instead of at
    // its time limit, so closing the game never waits for the ad server.
    void CancelDownloads() { downloads_.cancel->store(true, std::memory_order_release); }

    // --- loading (the load thread)
    void Load(const std::shared_ptr<VastFullScreenAd>& ad, std::function<void(std::optional<AdError>)> done) {
        {
            // Counted before the two modes part, so both count a request the same way; the outcome
            // is counted when it is known.
            std::lock_guard lock(mutex_);
            ++counts_.loadRequests;
        }
        if (Stepwise()) {
            LoadStepwise(ad, std::move(done));
            return;
        }
        // The job shares ownership of the ad, so the ad outlives its load even if the game drops
        // it meanwhile. Here the outcome is reported on the load thread, not through the event
        // queue.
        loads_.Post([this, ad, done = std::move(done)] {
            std::optional<AdError> error = LoadNow(*ad);
            {
                std::lock_guard lock(mutex_);
                // The count is updated before the callback, so a handler that reads Counts() finds
                // its own load in it. The lock is released before that, because a handler may call
                // back into the core.
                ++(error ? counts_.loadFailures : counts_.loadsFilled);
            }
            // A load that finishes after Destroy is still counted, but the game hears nothing more
            // of it.
            if (!ad->Destroyed()) done(std::move(error));
        });
    }

    // --- showing (frame loop)
    void Show(const std::shared_ptr<VastFullScreenAd>& ad) {
        // Refusals are not returned but raised as events, so the game hears of them the same way
        // as of other show results. Only one session exists at a time, and a refused call leaves a
        // session already on screen as it is.
        std::optional<AdError> refused;
        {
            std::lock_guard lock(mutex_);
            // An ad destroyed while on screen raises nothing more: it no longer holds the screen.
            if (session_ && session_->ad->Destroyed()) session_.reset();
            // The order of the tests matters. Asking too early fails here, before TakeShow, and
            // does not use up the ad's one show. The tests for another ad on screen and for the
            // missing file come after TakeShow, so an ad refused there counts as shown.
            if (!ad->Loaded())
                refused = AdError{1, "The ad is not ready."};
            else if (!ad->TakeShow())
                refused = AdError{2, "The ad has already been shown."};
            else if (session_)
                refused = AdError{3, "Another ad is on screen."};
            else {
                std::error_code ec;
                // The file existed when the ad loaded, but pruning after another load may have
                // removed it since.
                if (!fs::is_regular_file(ad->Ad().file, ec)) refused = AdError{4, "The ad's video is gone."};
            }
            if (!refused) {
                session_.emplace();
                session_->ad = ad;
                // A new number for each show lets the player tell this show from the last one,
                // even when both play the same file.
                session_->serial = ++serial_;
                // One flag for each tracking entry, all unset. FireAll and Advance index this list
                // by the entry's position, so the sizes must match.
                session_->fired.assign(ad->Ad().playable.tracking.size(), false);
                ++counts_.shows;
            }
        }
        if (refused) {
            engine::LogLine("VAST: show refused: " + refused->message);
            Raise(ad, [error = *refused](VastFullScreenAd& a) { a.RaiseShowFailed(error); });
            return;
        }
        // Opened means that the ad holds the screen. The impressions wait for the first PlayerTime
        // call, when the video is really running.
        Raise(ad, [](VastFullScreenAd& a) { a.RaiseOpened(); });
    }

    // Gives the player a full copy of the show's state, so it needs no lock while drawing. With
    // nothing on screen only onScreen is written, and the other fields keep what they held before.
    bool Playback(VastPlayback& into) const {
        std::lock_guard lock(mutex_);
        // Destroying an ad only sets its flag, so the session may still exist here; the test takes
        // the ad off the screen at once.
        if (!session_ || session_->ad->Destroyed()) {
            into.onScreen = false;
            return false;
        }
        const LoadedVast& ad = session_->ad->Ad();
        into.onScreen = true;
        into.serial = session_->serial;
        into.unit = session_->ad->Unit();
        // True for both rewarded kinds, which have no skip.
        into.rewarded = into.unit != VastUnit::Interstitial;
        into.mediaPath = ad.file.string();
        into.durationSeconds = ad.durationSeconds;
        into.skipAfterSeconds = SkipAfter(*session_);
        into.position = session_->position;
        into.started = session_->started;
        into.complete = session_->complete;
        into.muted = session_->muted;
        into.paused = session_->paused;
        into.clickThrough = ad.playable.clickThrough;
        into.title = ad.playable.ad.adTitle;
        return true;
    }

    // To be called with the video's position as it plays. The first call starts the show for the
    // ad server, even at second 0, and later calls send whatever has become due since. Without a
    // session, or after the end, it does nothing.
    void PlayerTime(double seconds) {
        std::vector<std::string> urls;
        {
            std::lock_guard lock(mutex_);
            if (!session_ || session_->complete) return;
            Advance(*session_, seconds, urls);
        }
        Ping(urls);
    }

    // Does the work of the end once: a second call finds the session complete and returns, so the
    // reward cannot be earned twice in one show. The session stays on screen until Close.
    void PlayerEnded() {
        std::vector<std::string> urls;
        std::shared_ptr<VastFullScreenAd> ad;
        {
            std::lock_guard lock(mutex_);
            if (!session_ || session_->complete) return;
            // Catches up on events the last time report did not reach. With a 30 s video last
            // reported at 21 s, the third quartile at 22.5 s is sent now, ahead of "complete".
            Advance(*session_, std::max(session_->position, session_->ad->Ad().durationSeconds), urls);
            FireAll(*session_, "complete", urls);
            session_->complete = true;
            ++counts_.completes;
            if (session_->ad->Unit() != VastUnit::Interstitial) {
                // Set only for the rewarded kinds; a null pointer below means that there is no
                // reward to raise.
                ad = session_->ad;
                ++counts_.rewards;
            }
        }
        Ping(urls);
        if (ad) {
            // Settings() locks the mutex itself, so the reward is read after the block above has
            // released it.
            const Reward reward{Settings().rewardType, Settings().rewardAmount};
            Raise(ad, [reward](VastFullScreenAd& a) { a.RaiseEarned(reward); });
        }
    }

    // Ends the show at once and frees the screen for another ad. The ad is copied out of the
    // session first, because its error addresses and handlers are needed after the reset.
    void PlayerFailed(const std::string& why) {
        std::shared_ptr<VastFullScreenAd> ad;
        bool started = false;
        {
            std::lock_guard lock(mutex_);
            if (!session_) return;
            ad = session_->ad;
            started = session_->started;
            session_.reset();
        }
        engine::LogLine("VAST: the video could not be played (" + why + ")");
        ErrorPings(ad->Ad().playable.errors, kMediaDisplay);
        // After a first time report the game is told that the ad closed, before one that the show
        // failed. In neither case does this call raise a reward.
        if (started)
            Raise(ad, [](VastFullScreenAd& a) { a.RaiseClosed(); });
        else
            Raise(ad, [why](VastFullScreenAd& a) { a.RaiseShowFailed(AdError{kMediaDisplay, why}); });
    }

    // Returns true only when the ad really left the screen. A show without a session, a finished
    // one, a rewarded one, or one whose skip time has not come stays as it is.
    bool Skip() {
        std::vector<std::string> urls;
        std::shared_ptr<VastFullScreenAd> ad;
        {
            std::lock_guard lock(mutex_);
            if (!session_ || session_->complete) return false;
            const std::optional<double> after = SkipAfter(*session_);
            // Measured against the last time the player reported. With a skip offset of 5 s, a
            // position of 4.9 is refused and 5.0 is accepted.
            if (!after || session_->position < *after) return false;
            FireAll(*session_, "skip", urls);
            ad = session_->ad;
            // The screen is freed inside the same lock as the test, so two calls cannot both close
            // the show; `ad` keeps the object alive for the event.
            session_.reset();
            ++counts_.skips;
        }
        Ping(urls);
        Raise(ad, [](VastFullScreenAd& a) { a.RaiseClosed(); });
        return true;
    }

    // Works only after PlayerEnded has completed the show; before that, an interstitial leaves
    // through Skip. A second call finds no session and returns false.
    bool Close() {
        std::vector<std::string> urls;
        std::shared_ptr<VastFullScreenAd> ad;
        {
            std::lock_guard lock(mutex_);
            if (!session_ || !session_->complete) return false;
            FireAll(*session_, "closeLinear", urls);
            ad = session_->ad;
            session_.reset();
        }
        Ping(urls);
        Raise(ad, [](VastFullScreenAd& a) { a.RaiseClosed(); });
        return true;
    }

    // Returns the page to open and leaves the show as it is; pausing the video is up to the
    // caller. Empty when nothing is on screen.
    std::string Click() {
        std::vector<std::string> urls;
        std::string page;
        {
            std::lock_guard lock(mutex_);
            if (!session_) return {};
            const vast::PlayableAd& playable = session_->ad->Ad().playable;
            page = playable.clickThrough;
            // The page is given for every click, but the tracking addresses are sent for the first
            // one only.
            if (!session_->clicked) {
                session_->clicked = true;
                urls = playable.clickTracking;
            }
        }
        Ping(urls);
        return page;
    }

    // One method for mute and pause: `flag` picks the session's member, and the two names are the
    // events for switching on and off. Setting a value that is already set changes nothing and
    // sends nothing.
    void SetFlag(bool on, bool Session::*flag, const char* onEvent, const char* offEvent) {
        std::vector<std::string> urls;
        {
            std::lock_guard lock(mutex_);
            if (!session_ || session_.value().*flag == on) return;
            session_.value().*flag = on;
            // FireAll marks the entries as fired, so muting a second time in the same show changes
            // the flag but sends no second "mute".
            FireAll(*session_, on ? onEvent : offEvent, urls);
        }
        Ping(urls);
    }

    // --- the banner
    void LoadBanner(const std::shared_ptr<VastBannerAd>& ad) {
        {
            std::lock_guard lock(mutex_);
            ++counts_.loadRequests;
        }
        if (Stepwise()) {
            LoadBannerStepwise(ad);
            return;
        }
        // BannerOutcome runs on the load thread here; the step-wise load raises it from the event
        // queue instead.
        loads_.Post([this, ad] { BannerOutcome(*ad, LoadBannerNow(*ad)); });
    }
    void ShowBanner(const std::shared_ptr<VastBannerAd>& ad) {
        std::vector<std::string> urls;
        {
            std::lock_guard lock(mutex_);
            // Without an image the banner has not loaded, or its load failed; the call is then
            // ignored without an event.
            if (!ad->image || ad->Destroyed()) return;
            // Replaces whatever banner was on screen. The shared pointer keeps it alive until it
            // is hidden or replaced.
            banner_ = ad;
            if (!ad->tracked) {
                ad->tracked = true;
                // The impressions go out at the first show rather than at the load, because only
                // then has anyone seen the banner.
                urls = ad->playable.impressions;
                for (const vast::TrackingEvent& t : ad->playable.tracking)
                    if (t.event == "creativeView") urls.push_back(t.url);
            }
        }
        Ping(urls);
    }
    // Compares addresses so that hiding an old banner leaves a newer one on screen alone. The
    // pointer is compared and not followed.
    void HideBanner(const VastBannerAd* ad) {
        std::lock_guard lock(mutex_);
        if (banner_.get() == ad) banner_.reset();
    }
    // The image is handed over as a shared pointer, so polling this every frame copies no picture.
    // As in Playback, only onScreen is written when there is nothing to show.
    bool Banner(VastBannerPlayback& into) const {
        std::lock_guard lock(mutex_);
        if (!banner_) {
            into.onScreen = false;
            return false;
        }
        into.onScreen = true;
        into.serial = banner_->serial;
        into.image = banner_->image;
        into.clickThrough = banner_->playable.clickThrough;
        return true;
    }
    // The same rule as Click: the page comes back for every click, the tracking goes out with the
    // first.
    std::string BannerClick() {
        std::vector<std::string> urls;
        std::string page;
        {
            std::lock_guard lock(mutex_);
            if (!banner_) return {};
            page = banner_->playable.clickThrough;
            if (!banner_->clicked) {
                banner_->clicked = true;
                urls = banner_->playable.clickTracking;  // the wrappers' and the NonLinear's
            }
        }
        Ping(urls);
        return page;
    }

    // --- pings (any thread): each sent once, in the background, in the order given.
    void Ping(const std::vector<std::string>& urls, std::optional<int> errorCode = std::nullopt) {
        for (const std::string& url : urls) PingOne(url, errorCode);
    }
    void ErrorPings(const std::vector<std::string>& urls, int code) {
        // An error address can occur more than once in one list. The first occurrence is kept and
        // the order stays: a, b, a is sent as a, b.
        std::vector<std::string> once;
        for (const std::string& url : urls)
            if (std::find(once.begin(), once.end(), url) == once.end()) once.push_back(url);
        Ping(once, code);
    }

private:
    // Raises on the event thread unless the ad has been destroyed.
    void Raise(const std::shared_ptr<VastFullScreenAd>& ad, std::function<void(VastFullScreenAd&)> call) {
        // Destroyed() is tested when the event runs, not when it is posted, so an ad destroyed in
        // between stays silent. The captured pointer keeps the object alive until then.
        events_.Post([ad, call = std::move(call)] {
            if (!ad->Destroyed()) call(*ad);
        });
    }

    // The second from which the show may be skipped, or nothing when it may not be skipped at all.
    // Playback tells the player this value and Skip enforces it, so both follow one rule.
    static std::optional<double> SkipAfter(const Session& s) {
        if (s.ad->Unit() != VastUnit::Interstitial) return std::nullopt;  // a rewarded ad is watched to its end
        const std::optional<vast::Offset>& offset = s.ad->Ad().playable.skipOffset;
        if (!offset) return std::nullopt;
        if (offset->kind == vast::Offset::Kind::kTime) return static_cast<double>(offset->milliseconds) / 1000.0;
        // A percentage of the whole length: 50 % of a 30 s video allows the skip from 15 s.
        return s.ad->Ad().durationSeconds * offset->percent / 100.0;
    }

    // Every not yet fired tracking address of `event`.
    static void FireAll(Session& s, std::string_view event, std::vector<std::string>& urls) {
        // Marks the entries as fired and only collects their addresses, since the caller holds the
        // mutex that sending needs. Several entries of the same name are all taken, in the order
        // of the list.
        const std::vector<vast::TrackingEvent>& tracking = s.ad->Ad().playable.tracking;
        for (std::size_t i = 0; i < tracking.size(); ++i) {
            // Progress entries are left to Advance, because each has its own offset and the name
            // alone does not say whether it is due.
            if (s.fired[i] || tracking[i].event != event || event == "progress") continue;
            s.fired[i] = true;
            urls.push_back(tracking[i].url);
        }
    }

    // The events due up to `seconds` into the video, in the order they happen.
    static void Advance(Session& s, double seconds, std::vector<std::string>& urls) {
        // Called with the mutex held. It updates the session and appends the addresses to `urls`;
        // the caller sends them after unlocking.
        const LoadedVast& ad = s.ad->Ad();
        // On the first report the impressions go first, then "creativeView" and "start", ahead of
        // any event with a time.
        if (!s.started) {
            s.started = true;
            urls.insert(urls.end(), ad.playable.impressions.begin(), ad.playable.impressions.end());
            FireAll(s, "creativeView", urls);
            FireAll(s, "start", urls);
        }
        // A report earlier than the last one, after a jump back for example, does not move the
        // position back.
        s.position = std::max(s.position, seconds);
        const double d = ad.durationSeconds;
        // Quartiles and progress offsets by their time, earliest first.
        struct Due {
            double at;
            std::size_t index;
        };
        // Collected first and sorted after, because the list order in the ad need not be the order
        // in time. In a 40 s video that jumps from 9 s to 31 s, the quartiles at 10, 20 and 30 s
        // are all due and go out in that order.
        std::vector<Due> due;
        const std::vector<vast::TrackingEvent>& tracking = ad.playable.tracking;
        for (std::size_t i = 0; i < tracking.size(); ++i) {
            if (s.fired[i]) continue;
            const vast::TrackingEvent& t = tracking[i];
            std::optional<double> at;
            if (t.event == "firstQuartile" && d > 0)
                at = d * 0.25;
            else if (t.event == "midpoint" && d > 0)
                at = d * 0.5;
            else if (t.event == "thirdQuartile" && d > 0)
                at = d * 0.75;
            else if (t.event == "progress" && t.offset)
                at = t.offset->kind == vast::Offset::Kind::kTime ? static_cast<double>(t.offset->milliseconds) / 1000.0
                                                                 : d * t.offset->percent / 100.0;
            if (at && s.position >= *at) due.push_back({*at, i});
        }
        // The stable sort keeps the ad's own order for events at the same second, such as a
        // progress entry at 10 s and the first quartile of a 40 s video.
        std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
        for (const Due& d2 : due) {
            // Marked here so that the next report, which walks the whole list again, passes over
            // it.
            s.fired[d2.index] = true;
            urls.push_back(tracking[d2.index].url);
        }
    }

    void PingOne(const std::string& url, std::optional<int> errorCode) {
        // Takes a copy of the limits, because the mutex may not be held across the calls below.
        // The address is judged as it stands in the ad, before its macros are filled.
        const VastSettings settings = Settings();
        const char* refused = nullptr;
        if (url.size() > settings.maxPingUrlBytes)
            refused = "address too long";
        else if (!vast::IsFetchableUrl(url))
            refused = "not an http(s) address";
        else if (waitingPings_.load() >= settings.maxWaitingPings)
            refused = "too many waiting";
        if (refused) {
            // A dropped ping is counted and logged but is no error for the caller: tracking must
            // not stop an ad from loading or playing.
            std::lock_guard lock(mutex_);
            ++counts_.pingsDropped;
            engine::LogLine(std::string("VAST: tracking ping dropped (") + refused + ")");
            return;
        }
        // Counts the ping as waiting until its answer is in, in both modes; the matching
        // subtraction stands in the job below and in SendStepPing.
        waitingPings_.fetch_add(1);
        {
            std::lock_guard lock(mutex_);
            ++counts_.pingsQueued;
        }
        if (Stepwise()) {
            // No lock is needed for this list, because in this mode the pings are queued and
            // answered on one thread. SendStepPing returns at once if another ping is still out.
            stepPings_.push_back({url, errorCode});
            SendStepPing();
            return;
        }
        pings_.Post([this, url, errorCode, timeout = settings.pingTimeoutSeconds] {
            WebRequest request;
            // Filled in the job rather than when queued, so a ping that had to wait carries the
            // time at which it is sent.
            request.url = MacroFilled(url, errorCode);
            request.timeoutSeconds = timeout;
            // 64u << 10 is 65,536 bytes. The body of a ping's answer is not used, so a small limit
            // is enough.
            request.maxBytes = 64u << 10;
            const WebResponse response = Download(Client(), request);
            {
                std::lock_guard lock(mutex_);
                ++(response.ok() ? counts_.pingsSent : counts_.pingsFailed);
            }
            if (!response.ok())
                engine::LogLine("VAST: tracking ping failed: " + url + " (" +
                                (response.transportOk ? "HTTP " + std::to_string(response.status) : response.error) +
                                ")");
            waitingPings_.fetch_sub(1);
        });
    }

    // The requests go through the wrapper, not through client_ directly, or CancelDownloads would
    // not reach them.
    WebClient* Client() { return &downloads_; }

    // The whole blocking load, run on the load thread: resolve the tag, report refusals, find the
    // video in the cache or download it, then publish the ad. Nothing is returned on success.
    // StepLoadNext follows the same rules for the page, so a change to one belongs in the other.
    std::optional<AdError> LoadNow(VastFullScreenAd& ad) {
        const VastSettings settings = Settings();
        WebClient* client = Client();
        vast::ResolveOptions options;
        options.kind = vast::AdKind::kLinear;
        options.media.width = settings.screenWidth;
        options.media.height = settings.screenHeight;
        options.media.canPlay = settings.canPlay ? settings.canPlay : DefaultCanPlay;
        options.budget = settings.tagBudget;
        options.prepareTagUrl = [](const std::string& url) { return MacroFilled(url, std::nullopt); };
        // The resolver passes the time left of its budget, and this becomes the request's limit:
        // 2500 ms gives 2.5 s. The floor of 0.05 s keeps the limit above zero when the budget is
        // almost spent.
        const vast::FetchFunction fetch = [client](const std::string& url, std::chrono::milliseconds timeLeft) {
            WebRequest request;
            request.url = url;
            request.timeoutSeconds = std::max(0.05, static_cast<double>(timeLeft.count()) / 1000.0);
            request.maxBytes = vast::kMaxDocumentBytes;
            const WebResponse response = Download(client, request);
            vast::FetchResult result;
            result.ok = response.ok();
            if (result.ok)
                result.body = response.body;
            else
                result.error = response.transportOk ? "HTTP " + std::to_string(response.status) : response.error;
            return result;
        };
        const vast::ResolveResult resolved = vast::ResolveTag(
            ad.Tag(), fetch, [] { return std::chrono::steady_clock::now(); }, options);
        // Runs even when an ad was found, since single ads may have been refused on the way to it,
        // and their servers still expect the report.
        for (const vast::ErrorReport& failure : resolved.failures) {
            engine::LogLine("VAST: ad refused (" + std::to_string(static_cast<int>(failure.code)) +
                            "): " + failure.message);
            ErrorPings(failure.errorUrls, static_cast<int>(failure.code));
        }
        if (!resolved.ok()) {
            const int code = static_cast<int>(resolved.code());
            // The code is that of the whole resolution, the text that of the first failure, if
            // there was one.
            const std::string message = resolved.failures.empty() ? "no ad" : resolved.failures[0].message;
            engine::LogLine("VAST: no ad from " + ad.Tag() + " (" + std::to_string(code) + ")");
            return AdError{code, message};
        }

        LoadedVast loaded;
        loaded.playable = *resolved.ad;
        // Milliseconds to seconds: 15,000 becomes 15.0. Without a stated duration the value is 0,
        // which switches the quartile events off.
        loaded.durationSeconds =
            loaded.playable.durationMs ? static_cast<double>(*loaded.playable.durationMs) / 1000.0 : 0.0;
        const vast::MediaFile& media = loaded.playable.media;
        if (settings.cacheFolder.empty()) {
            engine::LogLine("VAST: no cache folder for the ad's video");
            return AdError{kMediaTimeout, "no cache folder"};
        }
        std::error_code ec;
        fs::create_directories(settings.cacheFolder, ec);
        loaded.file = settings.cacheFolder / VastCachedFileName(media.url, media.type);
        // A cached file counts only if its first bytes still look like a video. Anything else
        // under that name is downloaded again and written over.
        if (!(fs::is_regular_file(loaded.file, ec) && LooksLikeVideo(HeadOf(loaded.file)))) {
            WebRequest request;
            request.url = media.url;
            request.timeoutSeconds = settings.mediaTimeoutSeconds;
            request.maxBytes = settings.maxMediaBytes;
            const WebResponse response = Download(client, request);
            // The tests run from the outside in: no answer, an HTTP error, wrong content, a failed
            // write. The write stands in the last condition, so a body that failed an earlier test
            // does not reach the cache.
            std::optional<AdError> failed;
            if (!response.transportOk)
                failed = AdError{kMediaTimeout, "the video did not arrive: " + response.error};
            else if (!response.ok())
                failed = AdError{kMediaNotFound, "the video answered HTTP " + std::to_string(response.status)};
            else if (!LooksLikeVideo(response.body))
                failed = AdError{kMediaDisplay, "the media file is not a video"};
            else if (const platform::files::AtomicWrite written =
                         platform::files::WriteFileAtomically(loaded.file, response.body);
                     !written.ok())
                failed = AdError{kMediaTimeout, "the video could not be kept: " + written.ErrorText()};
            if (failed) {
                engine::LogLine("VAST: " + failed->message + " (" + media.url + ")");
                // The ad was accepted but its video was not usable, so the ad's own error
                // addresses are told, with the code of the failed step.
                ErrorPings(loaded.playable.errors, failed->code);
                return failed;
            }
            // At least one file is kept, or a limit of 0 would delete the video that was just
            // written.
            PruneCache(settings.cacheFolder, std::max<std::size_t>(1, settings.maxCachedFiles));
        }
        // Logged before SetLoaded, because that call moves `loaded` away and `media` refers into
        // it.
        engine::LogDebug("VAST: loaded ad " + loaded.playable.ad.id + " (" + media.url + ")");
        ad.SetLoaded(std::move(loaded));
        return std::nullopt;
    }

    // The blocking banner load on the load thread. The rules sit in the small helpers below, which
    // the step-wise load calls as well, so the two differ only in how they wait.
    std::optional<AdError> LoadBannerNow(VastBannerAd& ad) {
        const VastSettings settings = Settings();
        WebClient* client = Client();
        const vast::FetchFunction fetch = [client](const std::string& url, std::chrono::milliseconds timeLeft) {
            return FetchResultOf(Download(client, DocumentRequest(url, timeLeft)));
        };
        const vast::ResolveResult resolved = vast::ResolveTag(
            ad.Tag(), fetch, [] { return std::chrono::steady_clock::now(); }, BannerOptions(settings));
        if (std::optional<AdError> refused = BannerRefusals(ad, resolved)) return refused;
        const vast::PlayableAd& playable = *resolved.ad;
        const std::string& url = playable.nonLinear.resourceUrl;
        // Tested before any request is made. The failure still goes through BannerImageDone, so it
        // is logged and reported like a failed download.
        if (std::optional<AdError> unfetchable = UnfetchableBannerImage(url))
            return BannerImageDone(ad, playable, std::move(unfetchable), {});
        WebResponse response = Download(client, BannerImageRequest(url, settings));
        std::optional<AdError> problem = BannerImageProblem(response);  // before the body moves
        return BannerImageDone(ad, playable, std::move(problem), std::move(response.body));
    }

    // --- the banner's rules, shared by the blocking load and the browser's step-wise one
    static vast::ResolveOptions BannerOptions(const VastSettings& settings) {
        // No media limits are set here: a banner has an image rather than a video to choose.
        vast::ResolveOptions options;
        options.kind = vast::AdKind::kNonLinear;
        options.budget = settings.tagBudget;
        options.prepareTagUrl = [](const std::string& url) { return MacroFilled(url, std::nullopt); };
        return options;
    }
    // The same floor of 0.05 s as in LoadNow. StepResolve uses this for the documents of
    // full-screen ads as well as banners.
    static WebRequest DocumentRequest(const std::string& url, std::chrono::milliseconds timeLeft) {
        WebRequest request;
        request.url = url;
        request.timeoutSeconds = std::max(0.05, static_cast<double>(timeLeft.count()) / 1000.0);
        request.maxBytes = vast::kMaxDocumentBytes;
        return request;
    }
    // The chain's refusals, logged and reported to their error addresses; the load's error
    // when the chain gave no banner.
    std::optional<AdError> BannerRefusals(const VastBannerAd& ad, const vast::ResolveResult& resolved) {
        // As with full-screen ads, refusals are reported even when the chain gave a banner in the
        // end.
        for (const vast::ErrorReport& failure : resolved.failures) {
            engine::LogLine("VAST: banner refused (" + std::to_string(static_cast<int>(failure.code)) +
                            "): " + failure.message);
            ErrorPings(failure.errorUrls, static_cast<int>(failure.code));
        }
        if (resolved.ok()) return std::nullopt;
        const int code = static_cast<int>(resolved.code());
        engine::LogLine("VAST: no banner from " + ad.Tag() + " (" + std::to_string(code) + ")");
        return AdError{code, resolved.failures.empty() ? "no ad" : resolved.failures[0].message};
    }
    // Returns the error, or nothing when the address is http(s) and may be requested.
    static std::optional<AdError> UnfetchableBannerImage(const std::string& url) {
        if (vast::IsFetchableUrl(url)) return std::nullopt;
        return AdError{kNonLinearFetch, "the banner's image is not an http(s) address"};
    }
    // The banner's image shares the time limit of the videos but has its own, fixed size limit.
    static WebRequest BannerImageRequest(const std::string& url, const VastSettings& settings) {
        WebRequest request;
        request.url = url;
        request.timeoutSeconds = settings.mediaTimeoutSeconds;
        request.maxBytes = kMaxBannerImageBytes;
        return request;
    }
    // Only a PNG or JPEG is shown: the strip decodes nothing else, and nothing else is run.
    static std::optional<AdError> BannerImageProblem(const WebResponse& response) {
        if (!response.ok())
            return AdError{kNonLinearFetch,
                           "the banner's image did not arrive: " +
                               (response.transportOk ? "HTTP " + std::to_string(response.status) : response.error)};
        if (SniffImageFormat(response.body) == ImageFormat::Unknown)
            return AdError{kNonLinearUnsupported, "the banner's image is not a PNG or JPEG"};
        return std::nullopt;
    }
    // A failure is logged and reported to the ad's error addresses; else the image is kept.
    std::optional<AdError> BannerImageDone(VastBannerAd& ad, const vast::PlayableAd& playable,
                                           std::optional<AdError> failed, std::string image) {
        // A failed load returns before the banner is touched, so a picture from an earlier load
        // stays in place.
        if (failed) {
            engine::LogLine("VAST: " + failed->message + " (" + playable.nonLinear.resourceUrl + ")");
            ErrorPings(playable.errors, failed->code);
            return failed;
        }
        // The ad, its image and its serial change together under the lock, so Banner() and
        // ShowBanner cannot see the new picture with the old addresses. ErrorPings above needs the
        // mutex itself, so the lock comes only after it.
        std::lock_guard lock(mutex_);
        ad.playable = playable;
        ad.image = std::make_shared<const std::string>(std::move(image));
        ad.serial = ++serial_;
        return std::nullopt;
    }
    // The end of both banner loads: it counts first, releases the lock, then raises the handler,
    // which may call back into the core.
    void BannerOutcome(VastBannerAd& ad, const std::optional<AdError>& error) {
        {
            std::lock_guard lock(mutex_);
            ++(error ? counts_.loadFailures : counts_.loadsFilled);
        }
        if (ad.Destroyed()) return;
        if (error)
            ad.RaiseLoadFailed(*error);
        else
            ad.RaiseLoaded();
    }

    // Every download of the network goes through here: the platform's client with the
    // network's cancel flag on each request.
    struct CancellableClient final : WebClient {
        explicit CancellableClient(WebClient* client) : given(client) {}
        WebClient* given;
        // Shared with every request that goes out, so the flag still exists for a download that
        // outlives the core.
        std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
        // Looked up for each call rather than once, so a platform client that is registered later
        // is still found.
        WebClient* Target() const { return given ? given : WebClients::Get(); }
        WebRequest Marked(WebRequest request) const {
            request.cancel = cancel;
            return request;
        }
        // With no client at all the caller gets an ordinary response with an error text, so the
        // load fails by its normal path instead of following a null pointer.
        WebResponse Get(const WebRequest& request) override {
            WebClient* target = Target();
            if (target) return target->Get(Marked(request));
            WebResponse none;
            none.error = "no downloader";
            return none;
        }
        // Without a target it claims to block, and Start then falls back to the base class.
        bool Blocks() const override {
            WebClient* target = Target();
            return !target || target->Blocks();
        }
        void Start(const WebRequest& request, std::function<void(WebResponse)> done) override {
            if (WebClient* target = Target())
                target->Start(Marked(request), std::move(done));
            else
                WebClient::Start(request, std::move(done));
        }
    };

    // ------------------------------------------------------------ the browser (no worker thread)
    // The page has no thread that may wait: the chain is resolved one answer at a time
    // (vast::Resolution, the same rules as the blocking resolver), each request through the
    // client's Start, which answers on the page's event loop. The media file is fetched whole
    // into memory (within the size limit) and kept in the cache folder, which in the page is the
    // in-memory file system; the <video> gets it from there as a Blob (platform/web/
    // video_overlay.cpp), so a show needs no network. Pings go one after another, as on the
    // desktop, each answer starting the next.
    // Always, in a build without threads: the blocking paths are then left out of it.
    bool Stepwise() const { return !kBackgroundThreads || loads_.Mode() == WorkMode::FrameLoop; }

    // What one page load needs between its answers. Each callback holds it by shared_ptr, so it
    // lives until the last step has run. The settings are copied once, so the whole load works
    // with the same folder and limits.
    struct StepLoad {
        std::shared_ptr<VastFullScreenAd> ad;
        std::function<void(std::optional<AdError>)> done;
        VastSettings settings;
        std::shared_ptr<vast::Resolution> resolution;
        LoadedVast loaded;
    };

    // The body is passed on only for a good answer. Otherwise the text tells the two failures
    // apart: "HTTP 404" when the server answered, the transport's own error when it did not.
    static vast::FetchResult FetchResultOf(const WebResponse& response) {
        vast::FetchResult result;
        result.ok = response.ok();
        if (result.ok)
            result.body = response.body;
        else
            result.error = response.transportOk ? "HTTP " + std::to_string(response.status) : response.error;
        return result;
    }

    // Returns as soon as the first request is out; the rest happens in the callbacks. The outcome
    // reaches `done` through StepLoadDone on every path.
    void LoadStepwise(const std::shared_ptr<VastFullScreenAd>& ad, std::function<void(std::optional<AdError>)> done) {
        auto load = std::make_shared<StepLoad>();
        load->ad = ad;
        load->done = std::move(done);
        load->settings = Settings();
        vast::ResolveOptions options;
        options.kind = vast::AdKind::kLinear;
        options.media.width = load->settings.screenWidth;
        options.media.height = load->settings.screenHeight;
        options.media.canPlay = load->settings.canPlay ? load->settings.canPlay : DefaultCanPlay;
        options.budget = load->settings.tagBudget;
        options.prepareTagUrl = [](const std::string& url) { return MacroFilled(url, std::nullopt); };
        load->resolution =
            std::make_shared<vast::Resolution>([] { return std::chrono::steady_clock::now(); }, std::move(options));
        // Must come before StepResolve, which asks the resolution at once for its next request and
        // takes "none" to mean that it is finished.
        load->resolution->StartTag(ad->Tag());
        StepResolve(load->resolution, [this, load] { StepLoadNext(load); });
    }

    // Feeds the resolution its answers, one request at a time; `resolved` runs once it asks
    // for no more (never if the network went meanwhile).
    void StepResolve(const std::shared_ptr<vast::Resolution>& resolution, std::function<void()> resolved) {
        // Each answer calls this method again, so there is one request out at a time and the chain
        // needs no waiting thread.
        const std::optional<vast::Resolution::Request>& asked = resolution->Pending();
        if (!asked) {
            resolved();
            return;
        }
        Client()->Start(DocumentRequest(asked->url, asked->timeLeft),
                        [this, alive = std::weak_ptr<char>(alive_), resolution,
                         resolved = std::move(resolved)](WebResponse response) mutable {
                            // Tested before `this` is used: once the core is gone the weak pointer
                            // no longer locks, and the answer is dropped.
                            if (!alive.lock()) return;
                            resolution->Answer(FetchResultOf(response));
                            StepResolve(resolution, std::move(resolved));
                        });
    }

    // Takes over when the chain is resolved and does what LoadNow does after its resolver returns,
    // with the download as a callback instead of a wait.
    void StepLoadNext(const std::shared_ptr<StepLoad>& load) {
        const vast::ResolveResult resolved = load->resolution->Finish();
        for (const vast::ErrorReport& failure : resolved.failures) {
            engine::LogLine("VAST: ad refused (" + std::to_string(static_cast<int>(failure.code)) +
                            "): " + failure.message);
            ErrorPings(failure.errorUrls, static_cast<int>(failure.code));
        }
        if (!resolved.ok()) {
            const int code = static_cast<int>(resolved.code());
            engine::LogLine("VAST: no ad from " + load->ad->Tag() + " (" + std::to_string(code) + ")");
            StepLoadDone(load, AdError{code, resolved.failures.empty() ? "no ad" : resolved.failures[0].message});
            return;
        }
        LoadedVast& loaded = load->loaded;
        loaded.playable = *resolved.ad;
        loaded.durationSeconds =
            loaded.playable.durationMs ? static_cast<double>(*loaded.playable.durationMs) / 1000.0 : 0.0;
        const vast::MediaFile& media = loaded.playable.media;
        const VastSettings& settings = load->settings;
        if (settings.cacheFolder.empty()) {
            engine::LogLine("VAST: no cache folder for the ad's video");
            StepLoadDone(load, AdError{kMediaTimeout, "no cache folder"});
            return;
        }
        std::error_code ec;
        fs::create_directories(settings.cacheFolder, ec);
        loaded.file = settings.cacheFolder / VastCachedFileName(media.url, media.type);
        // The video is already there, so the load ends without a media request. The result is
        // still posted as an event and does not reach the game inside its own LoadAd call.
        if (fs::is_regular_file(loaded.file, ec) && LooksLikeVideo(HeadOf(loaded.file))) {
            StepLoadDone(load, std::nullopt);
            return;
        }
        WebRequest request;
        request.url = media.url;
        request.timeoutSeconds = settings.mediaTimeoutSeconds;
        request.maxBytes = settings.maxMediaBytes;
        Client()->Start(request, [this, alive = std::weak_ptr<char>(alive_), load](WebResponse response) {
            // As in StepResolve, this comes first, because the callback may run after the core is
            // gone.
            if (!alive.lock()) return;
            const vast::MediaFile& file = load->loaded.playable.media;
            std::optional<AdError> failed;
            if (!response.transportOk)
                failed = AdError{kMediaTimeout, "the video did not arrive: " + response.error};
            else if (!response.ok())
                failed = AdError{kMediaNotFound, "the video answered HTTP " + std::to_string(response.status)};
            else if (!LooksLikeVideo(response.body))
                failed = AdError{kMediaDisplay, "the media file is not a video"};
            else if (const platform::files::AtomicWrite written =
                         platform::files::WriteFileAtomically(load->loaded.file, response.body);
                     !written.ok())
                failed = AdError{kMediaTimeout, "the video could not be kept: " + written.ErrorText()};
            if (failed) {
                engine::LogLine("VAST: " + failed->message + " (" + file.url + ")");
                ErrorPings(load->loaded.playable.errors, failed->code);
            } else {
                PruneCache(load->settings.cacheFolder, std::max<std::size_t>(1, load->settings.maxCachedFiles));
            }
            // Called for success and failure alike; an empty `failed` means that the video is in
            // the cache.
            StepLoadDone(load, std::move(failed));
        });
    }

    // The load's outcome, raised from the frame pump like every other event.
    void StepLoadDone(const std::shared_ptr<StepLoad>& load, std::optional<AdError> error) {
        // The ad is published before the event is posted, so IsLoaded() is already true when the
        // game's handler runs. The log line comes before the move that empties load->loaded.
        if (!error) {
            engine::LogDebug("VAST: loaded ad " + load->loaded.playable.ad.id + " (" + load->loaded.playable.media.url +
                             ")");
            load->ad->SetLoaded(std::move(load->loaded));
        }
        {
            std::lock_guard lock(mutex_);
            ++(error ? counts_.loadFailures : counts_.loadsFilled);
        }
        events_.Post([load, error = std::move(error)] {
            if (!load->ad->Destroyed()) load->done(error);
        });
    }

    // The banner: its chain answer by answer, then its image, with the blocking load's rules.
    void LoadBannerStepwise(const std::shared_ptr<VastBannerAd>& ad) {
        // Ends in StepBannerDone whatever the result. The callback holds both the ad and the
        // resolution until the chain is finished.
        auto resolution = std::make_shared<vast::Resolution>([] { return std::chrono::steady_clock::now(); },
                                                             BannerOptions(Settings()));
        resolution->StartTag(ad->Tag());
        StepResolve(resolution, [this, ad, resolution] { StepBannerResolved(ad, resolution->Finish()); });
    }
    void StepBannerResolved(const std::shared_ptr<VastBannerAd>& ad, const vast::ResolveResult& resolved) {
        if (std::optional<AdError> refused = BannerRefusals(*ad, resolved)) {
            StepBannerDone(ad, std::move(refused));
            return;
        }
        // Copied to the heap because `resolved` is a temporary of the caller, while the image's
        // answer arrives after this method has returned. `url` then refers into the copy.
        auto playable = std::make_shared<const vast::PlayableAd>(*resolved.ad);
        const std::string& url = playable->nonLinear.resourceUrl;
        if (std::optional<AdError> unfetchable = UnfetchableBannerImage(url)) {
            StepBannerDone(ad, BannerImageDone(*ad, *playable, std::move(unfetchable), {}));
            return;
        }
        Client()->Start(BannerImageRequest(url, Settings()), [this, alive = std::weak_ptr<char>(alive_), ad,
                                                              playable](WebResponse response) {
            if (!alive.lock()) return;
            // Judged before the body is moved out in the next statement.
            std::optional<AdError> problem = BannerImageProblem(response);
            StepBannerDone(ad, BannerImageDone(*ad, *playable, std::move(problem), std::move(response.body)));
        });
    }
    // Raised from the frame pump like every other event.
    void StepBannerDone(const std::shared_ptr<VastBannerAd>& ad, std::optional<AdError> error) {
        events_.Post([this, ad, error = std::move(error)] { BannerOutcome(*ad, error); });
    }

    // Sends the oldest waiting ping once the one before it has its answer.
    void SendStepPing() {
        // Called when a ping is queued and when an answer arrives; the busy flag lets only one of
        // them be out at a time.
        if (stepPingBusy_ || stepPings_.empty()) return;
        stepPingBusy_ = true;
        // The entry is moved out before pop_front destroys it.
        auto [url, errorCode] = std::move(stepPings_.front());
        stepPings_.pop_front();
        WebRequest request;
        request.url = MacroFilled(url, errorCode);
        request.timeoutSeconds = Settings().pingTimeoutSeconds;
        request.maxBytes = 64u << 10;
        request.ping = true;
        Client()->Start(request, [this, alive = std::weak_ptr<char>(alive_), url = url](WebResponse response) {
            if (!alive.lock()) return;
            {
                std::lock_guard lock(mutex_);
                ++(response.ok() ? counts_.pingsSent : counts_.pingsFailed);
            }
            if (!response.ok())
                engine::LogLine("VAST: tracking ping failed: " + url + " (" +
                                (response.transportOk ? "HTTP " + std::to_string(response.status) : response.error) +
                                ")");
            // The flag is cleared before the next call, which would otherwise return at once and
            // leave the queue standing. A failed ping is not repeated; the next one goes out all
            // the same.
            waitingPings_.fetch_sub(1);
            stepPingBusy_ = false;
            SendStepPing();
        });
    }

    std::shared_ptr<char> alive_ = std::make_shared<char>(0);  // answers after the core went are dropped
    // Waiting pings with their error codes, oldest first. Used in the step-wise mode only and
    // without a lock; the threaded mode uses pings_.
    std::deque<std::pair<std::string, std::optional<int>>> stepPings_;
    bool stepPingBusy_ = false;

    mutable std::mutex mutex_;
    // The banner on screen, or null. It is independent of session_, so a banner and a full-screen
    // ad can be present together.
    std::shared_ptr<VastBannerAd> banner_;
    VastSettings settings_;
    WebClient* client_;
    // Built from client_, which therefore has to be declared above it: members are initialised in
    // the order of their declaration.
    CancellableClient downloads_{client_};
    VastCounts counts_;
    // Empty when no full-screen ad is on screen. Skip, Close and PlayerFailed empty it;
    // PlayerEnded does not.
    std::optional<Session> session_;
    // Counted up before use, so the first number given out is 1. Shows and banner images draw from
    // the same counter.
    std::uint64_t serial_ = 0;
    // Atomic, because it is read and changed outside the mutex by the threads that queue pings and
    // by the one that sends them.
    std::atomic<std::size_t> waitingPings_{0};
    // Three queues, so a long video download holds up neither the game's events nor the tracking
    // pings.
    WorkQueue loads_;
    WorkQueue events_;
    WorkQueue pings_;
};

namespace {

// Joins the game's interface with the core's ad object: calls from the game go down to the core,
// and the core's Raise calls come back up to the handlers the game has set.
class VastInterstitial final : public InterstitialAd, public VastFullScreenAd {
public:
    VastInterstitial(std::shared_ptr<VastAdNetwork::Core> core, std::string tag)
        : VastFullScreenAd(VastUnit::Interstitial, std::move(tag)), core_(std::move(core)) {}
    void LoadAd(const AdRequest&) override {
        // If the network is already gone the call does nothing, and no handler is raised. The
        // callback may capture `this`, because the core's job holds the pointer from self.lock()
        // until it has run.
        if (const auto core = core_.lock())
            core->Load(self.lock(), [this](std::optional<AdError> error) {
                if (error)
                    RaiseLoadFailed(*error);
                else
                    RaiseLoaded();
            });
    }
    bool IsLoaded() const override { return Loaded(); }
    void Show() override {
        if (const auto core = core_.lock()) core->Show(self.lock());
    }
    // Only sets the flag. The core tests it before raising events and in Playback, and the next
    // Show clears the session away.
    void Destroy() override { MarkDestroyed(); }

    void RaiseLoaded() override {
        // Handlers are optional: an event with none set is dropped.
        if (OnAdLoaded) OnAdLoaded();
    }
    void RaiseLoadFailed(const AdError& e) override {
        if (OnAdFailedToLoad) OnAdFailedToLoad(e);
    }
    void RaiseShowFailed(const AdError& e) override {
        if (OnAdFailedToShow) OnAdFailedToShow(e);
    }
    void RaiseClosed() override {
        if (OnAdClosed) OnAdClosed();
    }

private:
    // Weak: the network owns its core, so the core goes (and joins its threads) when the
    // network goes, on the caller's thread, never on a thread of its own that let go of an ad.
    std::weak_ptr<VastAdNetwork::Core> core_;
};

// Like the interstitial, with the reward added. The core raises RaiseEarned when the video has
// played to its end, so closing comes after the reward.
class VastRewarded final : public RewardedAd, public VastFullScreenAd {
public:
    VastRewarded(std::shared_ptr<VastAdNetwork::Core> core, std::string tag)
        : VastFullScreenAd(VastUnit::Rewarded, std::move(tag)), core_(std::move(core)) {}
    void LoadAd(const AdRequest&) override {
        if (const auto core = core_.lock())
            core->Load(self.lock(), [this](std::optional<AdError> error) {
                if (error)
                    RaiseLoadFailed(*error);
                else
                    RaiseLoaded();
            });
    }
    bool IsLoaded() const override { return Loaded(); }
    void Show() override {
        if (const auto core = core_.lock()) core->Show(self.lock());
    }
    void Destroy() override { MarkDestroyed(); }

    void RaiseLoaded() override {
        if (OnAdLoaded) OnAdLoaded();
    }
    void RaiseLoadFailed(const AdError& e) override {
        if (OnAdFailedToLoad) OnAdFailedToLoad(e);
    }
    void RaiseShowFailed(const AdError& e) override {
        if (OnAdFailedToShow) OnAdFailedToShow(e);
    }
    void RaiseEarned(const Reward& r) override {
        if (OnUserEarnedReward) OnUserEarnedReward(r);
    }
    void RaiseClosed() override {
        if (OnAdClosed) OnAdClosed();
    }

private:
    // Weak: the network owns its core, so the core goes (and joins its threads) when the
    // network goes, on the caller's thread, never on a thread of its own that let go of an ad.
    std::weak_ptr<VastAdNetwork::Core> core_;
};

// Has no LoadAd: the network loads it first and hands it to the game only when it is ready, which
// is why the load events keep their empty defaults.
class VastRewardedInterstitial final : public RewardedInterstitialAd, public VastFullScreenAd {
public:
    VastRewardedInterstitial(std::shared_ptr<VastAdNetwork::Core> core, std::string tag)
        : VastFullScreenAd(VastUnit::RewardedInterstitial, std::move(tag)), core_(std::move(core)) {}
    void Show(std::function<void(const Reward&)> onUserEarnedReward) override {
        // Stored before the core is asked to show, so the reward handler is in place whenever the
        // event arrives.
        earned_ = std::move(onUserEarnedReward);
        if (const auto core = core_.lock()) core->Show(self.lock());
    }
    void Destroy() override { MarkDestroyed(); }

    void RaiseShowFailed(const AdError& e) override {
        if (OnAdFullScreenContentFailed) OnAdFullScreenContentFailed(e);
    }
    void RaiseOpened() override {
        if (OnAdFullScreenContentOpened) OnAdFullScreenContentOpened();
    }
    void RaiseEarned(const Reward& r) override {
        if (earned_) earned_(r);
    }
    void RaiseClosed() override {
        if (OnAdFullScreenContentClosed) OnAdFullScreenContentClosed();
    }

private:
    // Weak: the network owns its core, so the core goes (and joins its threads) when the
    // network goes, on the caller's thread, never on a thread of its own that let go of an ad.
    std::weak_ptr<VastAdNetwork::Core> core_;
    std::function<void(const Reward&)> earned_;
};

// The banner's counterpart to the classes above. It does not go through the session, so it has no
// time reports, skip or reward.
class VastBanner final : public BannerView, public VastBannerAd {
public:
    VastBanner(std::shared_ptr<VastAdNetwork::Core> core, std::string tag)
        : VastBannerAd(std::move(tag)), core_(std::move(core)) {}
    void LoadAd(const AdRequest&) override {
        if (const auto core = core_.lock()) core->LoadBanner(self.lock());
    }
    void Show() override {
        if (const auto core = core_.lock()) core->ShowBanner(self.lock());
    }
    void Hide() override {
        if (const auto core = core_.lock()) core->HideBanner(this);
    }
    // Unlike the full-screen kinds, this also takes the banner off the screen at once. After it
    // the core refuses to show the banner and drops the outcome of a load still running.
    void Destroy() override {
        MarkDestroyed();
        if (const auto core = core_.lock()) core->HideBanner(this);
    }
    void RaiseLoaded() override {
        if (OnBannerAdLoaded) OnBannerAdLoaded();
    }
    void RaiseLoadFailed(const AdError& e) override {
        if (OnBannerAdLoadFailed) OnBannerAdLoadFailed(e);
    }

private:
    // Weak: the network owns its core, so the core goes (and joins its threads) when the
    // network goes, on the caller's thread, never on a thread of its own that let go of an ad.
    std::weak_ptr<VastAdNetwork::Core> core_;
};

template <class T>
std::shared_ptr<T> MakeAd(const std::shared_ptr<VastAdNetwork::Core>& core, const std::string& tag) {
    // `self` cannot be set in the constructor, since no shared_ptr owns the object yet. An ad made
    // without this step would pass a null pointer to the core. The cast shares the same ownership
    // count.
    auto ad = std::make_shared<T>(core, tag);
    ad->self = std::static_pointer_cast<VastFullScreenAd>(ad);
    return ad;
}

}  // namespace

// ---------------------------------------------------------------- the network

VastAdNetwork::VastAdNetwork(std::shared_ptr<DemoAdNetwork> demo, VastSettings settings, WebClient* client,
                             WorkMode mode)
    : demo_(demo ? std::move(demo) : std::make_shared<DemoAdNetwork>()),
      core_(std::make_shared<Core>(std::move(settings), client, mode)) {}

VastAdNetwork::~VastAdNetwork() {
    // An ad being loaded may hold the core a moment longer; its downloads stop now anyway.
    core_->CancelDownloads();
}

void VastAdNetwork::SetTags(const VastTags& tags) {
    std::lock_guard lock(tagsMutex_);
    tags_ = tags;
}

void VastAdNetwork::SetConfiguredTags(const VastTags& tags) {
    std::lock_guard lock(tagsMutex_);
    configured_ = tags;
}

// Chosen for each kind on its own: a configured tag wins, an empty one falls back to the tag from
// SetTags. With only a configured banner, the other three kinds still come from tags_.
VastTags VastAdNetwork::Tags() const {
    std::lock_guard lock(tagsMutex_);
    const auto pick = [](const std::string& a, const std::string& b) { return a.empty() ? b : a; };
    return {pick(configured_.interstitial, tags_.interstitial), pick(configured_.rewarded, tags_.rewarded),
            pick(configured_.rewardedInterstitial, tags_.rewardedInterstitial), pick(configured_.banner, tags_.banner)};
}

void VastAdNetwork::SetCacheFolder(const fs::path& folder) { core_->SetCacheFolder(folder); }

std::string VastAdNetwork::TagFor(VastUnit unit) const {
    // Tags() takes tagsMutex_ itself, so it has to return before the lock below is taken.
    const VastTags tags = Tags();
    std::lock_guard lock(tagsMutex_);
    // Covers the three full-screen kinds; the banner's tag is read directly in CreateBannerView.
    const std::string& tag = unit == VastUnit::Interstitial ? tags.interstitial
                             : unit == VastUnit::Rewarded   ? tags.rewarded
                                                            : tags.rewardedInterstitial;
    return tag;
}

bool VastAdNetwork::Playback(VastPlayback& into) const { return core_->Playback(into); }
void VastAdNetwork::PlayerTime(double seconds) { core_->PlayerTime(seconds); }
void VastAdNetwork::PlayerEnded() { core_->PlayerEnded(); }
void VastAdNetwork::PlayerFailed(const std::string& why) { core_->PlayerFailed(why); }
bool VastAdNetwork::Skip() { return core_->Skip(); }
bool VastAdNetwork::Close() { return core_->Close(); }
std::string VastAdNetwork::Click() { return core_->Click(); }
// The member pointer tells SetFlag which of the session's flags to change; the names are the
// tracking events for on and off.
void VastAdNetwork::SetMuted(bool muted) { core_->SetFlag(muted, &Core::Session::muted, "mute", "unmute"); }
void VastAdNetwork::SetPaused(bool paused) { core_->SetFlag(paused, &Core::Session::paused, "pause", "resume"); }
VastCounts VastAdNetwork::Counts() const { return core_->Counts(); }
bool VastAdNetwork::Idle() const { return core_->Idle(); }
bool VastAdNetwork::Settled() const { return core_->Settled(); }

void VastAdNetwork::SetiOSAppPauseOnBackground(bool pause) { demo_->SetiOSAppPauseOnBackground(pause); }

void VastAdNetwork::SetRequestConfiguration(const RequestConfiguration& configuration) {
    demo_->SetRequestConfiguration(configuration);
}

// The game gets a single answer, raised when the demo network has finished: the demo's adapters
// with the VAST one added at the end. The status arrives as const, so it is copied before the
// entry is added.
void VastAdNetwork::Initialize(std::function<void(const InitializationStatus&)> onComplete) {
    // The demo network answers on its thread; the VAST adapter needs no start-up of its own.
    demo_->Initialize([onComplete = std::move(onComplete)](const InitializationStatus& status) {
        InitializationStatus all = status;
        all.adapters.push_back({kAdapterName, AdapterState::Ready, "VAST ad server"});
        if (onComplete) onComplete(all);
    });
}

// The queue of the game's own actions belongs to the demo network, so both this and
// RunPendingActions go to it and an action is run by the same queue that took it.
void VastAdNetwork::ExecuteInUpdate(std::function<void()> action) { demo_->ExecuteInUpdate(std::move(action)); }

void VastAdNetwork::RunPendingActions() { demo_->RunPendingActions(); }

std::shared_ptr<BannerView> VastAdNetwork::CreateBannerView(const std::string& adUnitId, AdSize size,
                                                            AdPosition position) {
    // Read when the ad is created and kept in it, so a later SetTags affects new ads and leaves
    // existing ones as they are.
    const std::string tag = Tags().banner;
    if (tag.empty()) return demo_->CreateBannerView(adUnitId, size, position);
    // The ad unit id, size and position matter only to the demo network; the VAST banner takes its
    // content from the tag alone.
    auto banner = std::make_shared<VastBanner>(core_, tag);
    banner->self = std::static_pointer_cast<VastBannerAd>(banner);
    return banner;
}

bool VastAdNetwork::Banner(VastBannerPlayback& into) const { return core_->Banner(into); }
std::string VastAdNetwork::BannerClick() { return core_->BannerClick(); }

std::shared_ptr<InterstitialAd> VastAdNetwork::CreateInterstitialAd(const std::string& adUnitId) {
    // The choice between VAST and demo is made here, once for each ad, and the game uses the same
    // interface for both.
    const std::string tag = TagFor(VastUnit::Interstitial);
    if (tag.empty()) return demo_->CreateInterstitialAd(adUnitId);
    return MakeAd<VastInterstitial>(core_, tag);
}

std::shared_ptr<RewardedAd> VastAdNetwork::CreateRewardedAd(const std::string& adUnitId) {
    const std::string tag = TagFor(VastUnit::Rewarded);
    if (tag.empty()) return demo_->CreateRewardedAd(adUnitId);
    return MakeAd<VastRewarded>(core_, tag);
}

void VastAdNetwork::LoadRewardedInterstitialAd(const std::string& adUnitId, const AdRequest& request,
                                               RewardedInterstitialLoadCallback callback) {
    const std::string tag = TagFor(VastUnit::RewardedInterstitial);
    // With no tag the demo network takes over the whole request, including the callback.
    if (tag.empty()) {
        demo_->LoadRewardedInterstitialAd(adUnitId, request, std::move(callback));
        return;
    }
    std::shared_ptr<VastRewardedInterstitial> ad = MakeAd<VastRewardedInterstitial>(core_, tag);
    // The callback gets either a null ad with the error or the loaded ad without one. Capturing
    // `ad` keeps it alive through the load, since the game has no pointer to it before this call.
    core_->Load(ad, [ad, callback = std::move(callback)](std::optional<AdError> error) {
        if (!callback) return;
        if (error)
            callback(nullptr, *error);
        else
            callback(ad, std::nullopt);
    });
}

}  // namespace KorvanMobileAds
