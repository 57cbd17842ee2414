#pragma once
// The VAST ad network: interstitial, rewarded and rewarded interstitial ads from an ad
// server's VAST tag, beside the demo network. Each kind of unit may name a tag; a unit
// without one goes to the demo network, so a build without any tag plays
// exactly as before. The ad controller drives this network like any other (services/ad_sdk.h).
//
// The banner unit, when the configuration names a banner tag, shows a NonLinear ad's
// StaticResource picture (PNG or JPEG, fetched before the banner counts as loaded) in the
// banner strip, with its impression at the first show and its click tracking on a tap.
//
// Loading happens on a worker thread of the network's own: the tag is fetched with its macros
// filled in, wrappers are followed with one time budget for the chain (vast/vast_resolver.h),
// one media file is chosen and downloaded into the "vast" cache folder, and only a file that
// starts like a video (an MP4 'ftyp' box or a WebM EBML header) makes the ad "loaded": a show
// never waits on the network and works offline. A load that fails sends the standard's
// error code to every Error address collected on the way.
//
// Showing is done by a front end (services/vast_ad_overlay.h) that plays the cached file and
// reports the player's position; the network turns that into the tracking pings (impression
// at the first frame, creativeView, start, quartiles, progress offsets, complete, skip,
// closeLinear, pause/resume, mute/unmute, click tracking), each address once, sent one after
// another on a thread of their own with a short time limit; a ping that fails is dropped with a
// log line and at most a bounded number wait. Events reach the ad controller on the network's
// event thread, never on the frame loop.
//
// Without worker threads (the browser build) nothing may wait: the chain is resolved one answer
// at a time through the client's Start, the media file is fetched whole into the (in-memory)
// cache folder, and pings go out one after another as their answers come. The banner stays the
// demo network's there.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "services/ad_sdk.h"
#include "services/background_work.h"

namespace KorvanMobileAds {

class DemoAdNetwork;
class WebClient;

// The tag address of each kind of unit; empty: the demo network serves that kind.
struct VastTags {
    std::string interstitial;
    std::string rewarded;
    std::string rewardedInterstitial;
    std::string banner;  // a NonLinear image ad in the banner strip
};

struct VastSettings {
    std::filesystem::path cacheFolder;          // where media files are kept (the data folder's "vast")
    std::chrono::milliseconds tagBudget{8000};  // the whole wrapper chain
    double mediaTimeoutSeconds = 30.0;
    std::size_t maxMediaBytes = 48u << 20;
    std::size_t maxCachedFiles = 8;  // the oldest go first
    // Media types this platform plays; empty: video/mp4 and video/webm.
    std::function<bool(std::string_view type)> canPlay;
    int screenWidth = 1080;
    int screenHeight = 1920;
    // What a watched rewarded ad pays (VAST names no reward; the unit does).
    std::string rewardType = "Reward";
    double rewardAmount = 1.0;
    double pingTimeoutSeconds = 5.0;
    std::size_t maxWaitingPings = 64;
    std::size_t maxPingUrlBytes = 4096;
};

enum class VastUnit { Interstitial, Rewarded, RewardedInterstitial };

// The ad on screen, for the front end to play.
struct VastPlayback {
    bool onScreen = false;
    std::uint64_t serial = 0;  // changes with every ad shown
    VastUnit unit = VastUnit::Interstitial;
    bool rewarded = false;
    std::string mediaPath;  // the cached file
    double durationSeconds = 0.0;
    std::optional<double> skipAfterSeconds;  // none: not skippable
    double position = 0.0;                   // the last position the player reported
    bool started = false;                    // the first frame has been shown
    bool complete = false;
    bool muted = false;
    bool paused = false;
    std::string clickThrough;
    std::string title;
};

// The banner on screen: a NonLinear ad's image (PNG or JPEG bytes, decoded by the front end).
struct VastBannerPlayback {
    bool onScreen = false;
    std::uint64_t serial = 0;  // changes with every banner loaded
    std::shared_ptr<const std::string> image;
    std::string clickThrough;
};

// What the network has done, for the simulator's report and the tests.
struct VastCounts {
    int loadRequests = 0;
    int loadsFilled = 0;
    int loadFailures = 0;
    int shows = 0;
    int completes = 0;
    int skips = 0;
    int rewards = 0;
    int pingsQueued = 0;
    int pingsSent = 0;     // answered 2xx
    int pingsFailed = 0;   // sent, but no 2xx answer (or none in time)
    int pingsDropped = 0;  // refused before sending: too long, too many waiting, not http(s)
};

// True for the first bytes of a file this client accepts as a video.
bool LooksLikeVideo(std::string_view head);
// The cache's file name for a media address: a hash of it, with the type's extension.
std::string VastCachedFileName(std::string_view url, std::string_view type);

class VastAdNetwork final : public AdSdk {
public:
    // `client` null: the game's web client (ports/web_client.h) at each request.
    VastAdNetwork(std::shared_ptr<DemoAdNetwork> demo, VastSettings settings, WebClient* client = nullptr,
                  WorkMode mode = kDefaultWorkMode);
    ~VastAdNetwork() override;
    VastAdNetwork(const VastAdNetwork&) = delete;
    VastAdNetwork& operator=(const VastAdNetwork&) = delete;

    // Tags apply to the ads made from then on (any thread). A unit takes the configured tag
    // (the remote configuration's) when there is one, else the one set here (the command line's).
    void SetTags(const VastTags& tags);
    void SetConfiguredTags(const VastTags& tags);
    VastTags Tags() const;  // what each unit uses now
    void SetCacheFolder(const std::filesystem::path& folder);
    DemoAdNetwork* Demo() const { return demo_.get(); }

    // --- the front end (frame loop)
    bool Playback(VastPlayback& into) const;  // false (and onScreen false) when nothing shows
    // The player's position in seconds; the first call is the first frame shown.
    void PlayerTime(double seconds);
    // The video reached its end.
    void PlayerEnded();
    // The video could not be played: the ad fails to show (or closes, once started).
    void PlayerFailed(const std::string& why);
    // Skips an interstitial from its skip offset on; false (and nothing) before or when not skippable.
    bool Skip();
    // Closes the ad once it is complete; false (and nothing) before.
    bool Close();
    // The player asked for the advertiser's page: sends the click tracking, returns the page
    // (empty when there is none).
    std::string Click();
    void SetMuted(bool muted);
    void SetPaused(bool paused);
    // The banner strip: what it shows, and the player's tap on it (sends the click tracking
    // once, returns the advertiser's page, empty when there is none).
    bool Banner(VastBannerPlayback& into) const;
    std::string BannerClick();

    VastCounts Counts() const;
    // No load, ping or event is waiting or running (tests wait for this).
    bool Idle() const;
    // No event is waiting to be raised: what the player did has reached the ad controller's
    // handlers (a tool that waits for this before each frame sees it on the same frame).
    bool Settled() const;

    // --- AdSdk
    void SetiOSAppPauseOnBackground(bool pause) override;
    void SetRequestConfiguration(const RequestConfiguration& configuration) override;
    void Initialize(std::function<void(const InitializationStatus&)> onComplete) override;
    void ExecuteInUpdate(std::function<void()> action) override;
    void RunPendingActions() override;
    std::shared_ptr<BannerView> CreateBannerView(const std::string& adUnitId, AdSize size,
                                                 AdPosition position) override;
    std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string& adUnitId) override;
    std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& adUnitId) override;
    void LoadRewardedInterstitialAd(const std::string& adUnitId, const AdRequest& request,
                                    RewardedInterstitialLoadCallback callback) override;

    class Core;

private:
    std::string TagFor(VastUnit unit) const;

    std::shared_ptr<DemoAdNetwork> demo_;
    std::shared_ptr<Core> core_;
    mutable std::mutex tagsMutex_;
    VastTags tags_;
    VastTags configured_;
};

}  // namespace KorvanMobileAds
