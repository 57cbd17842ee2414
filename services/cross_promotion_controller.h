#pragma once
// Cross promotion, service side: the placement switches from the remote configuration (kept in
// the preference store so the next launch starts with them), the promotional video list with
// the store links that go with it, the video of the day, and the icon and banner images.
// It lives for the whole run on an object that survives scene loads; a second copy brought by a
// later scene destroys itself when it is created.
//
// Each download is a BackgroundDownload (ports/web_client.h): on the desktop a worker
// thread of its own, in the browser a fetch on the page's event loop; either only fills in the
// response and raises an atomic flag, and a routine on the frame loop picks the result up and
// runs the callback there. Downloaded images are decoded off the frame loop too, by the image
// decoding service, and given up on after a time limit.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/object.h"
#include "ports/image_decoder.h"
#include "ports/web_client.h"
#include "shell/singleton.h"

namespace Korvan::CrossPromotion {

// Whole days of local wall-clock time from 1 August 2021, 00:00, to `now`, truncated toward
// zero (so the day before the epoch is still day 0). Wall clock, not elapsed seconds: a
// daylight-saving shift in between does not move the day boundary by an hour.
std::int64_t DayNumberAt(std::chrono::system_clock::time_point now);

// The file name a downloaded video is cached under: 16 hex digits of a hash of the whole
// address, "-", and the last "/"-separated piece of the address reduced to a plain name
// ("0123456789abcdef-promo.mp4"). Query and fragment are dropped from the piece (they are in
// the hash), characters other than letters, digits, '.', '-' and '_' become '_', leading dots
// are dropped, and an empty, "." or ".." piece becomes "video". So distinct addresses get
// distinct files, and no address can name a folder part or a file outside the cache folder,
// nor one of the hidden temporary files of a download. A file cached under the plain piece
// alone (as earlier versions did) is never taken for a video; it is downloaded again.
std::string CachedVideoFileName(std::string_view url);

class CrossPromotionController final : public engine::Component {
public:
    static CrossPromotionController* instance();

    // --- what the remote configuration and the rotation set
    std::string iconURL;
    std::string bannerURL;
    std::string videoURL;
    std::vector<std::string> videoURLList;
    std::vector<std::string> AndroidAppPackageList;
    std::vector<std::string> IOSAppIdList;  // never filled on this platform
    std::string AndroidAppPackage;
    std::string IOSAppID;
    std::shared_ptr<engine::Texture> appIcon;
    std::shared_ptr<engine::Texture> appBanner;
    bool EnableCrossPromotion = false;  // memory only: every launch starts switched off
    int isReadyVideo = 0;

    // --- placement switches and rotation state in the preference store (absent reads 0)
    int EnableVideoOnStart() const;
    void SetEnableVideoOnStart(int value);
    int EnableVideoOnEndgame() const;
    void SetEnableVideoOnEndgame(int value);
    int EnableIconOnMenu() const;
    void SetEnableIconOnMenu(int value);
    int EnableIconOnEndgame() const;
    void SetEnableIconOnEndgame(int value);
    int EnableBannerOnSetting() const;
    void SetEnableBannerOnSetting(int value);
    int EnableBannerOnEndGame() const;
    void SetEnableBannerOnEndGame(int value);
    int indexVideoOnList() const;
    void SetindexVideoOnList(int value);
    // Day number of the last rotation, kept as decimal text; absent or unreadable reads 0.
    std::int64_t lastCheck() const;
    void SetlastCheck(std::int64_t value);

    // --- operations
    // Applies the cross-promotion part of the remote configuration; the lists are appended
    // to, never cleared. A "-" in a list separates two entries only where the next entry
    // starts (an address with its scheme, "https://", "market://", or an empty entry), so
    // addresses keep their hyphens. `iosList` is not used on this platform.
    void SetUrl(const std::string& icon, const std::string& banner, const std::string& videoList,
                const std::string& androidList, const std::string& iosList, int startVideo, int endVideo, int menuIcon,
                int endIcon, int settingBanner, int endgameBanner, int enable);
    // The video of the day: rotates once on the first call of a new day. "" with no list.
    std::string GetVideoURL();
    // One step further in the list, without wrapping (a tap on a video).
    void SetIndexVideoOnList();
    // Android only; the desktop has no package manager to ask, so always false here.
    bool CheckAppInstallation(const std::string& bundleId);

    // Downloads. Each calls back on a later frame, and only with a complete, successful result:
    // a failed, refused, oversized, timed-out or undecodable download is logged and calls
    // nothing back. An empty address starts nothing. A missing callback is skipped.
    void GetText(const std::string& url, std::function<void(const std::string&)> callback);
    void GetImage(const std::string& url, std::function<void(std::shared_ptr<engine::Texture>)> callback);
    // Calls back with the cached file's path: at once when the file is already there, else
    // after the download has been written to a temporary file and renamed into place.
    void GetVideo(const std::string& url, std::function<void(const std::string&)> callback);
    // The shared download routine: calls back with the finished response, whatever its status.
    void loadFileFromURL(const std::string& url, const KorvanMobileAds::WebRequest& limits,
                         std::function<void(const KorvanMobileAds::WebResponse&)> callback);

    // --- settings (desktop defaults; tests shrink them)
    KorvanMobileAds::WebRequest textLimits{"", 10.0, 1u << 20};
    KorvanMobileAds::WebRequest imageLimits{"", 15.0, 4u << 20};
    KorvanMobileAds::WebRequest videoLimits{"", 60.0, 64u << 20};
    // Largest decoded image side; a small file can claim a huge picture.
    int maxImageSide = 4096;
    // Real seconds a downloaded image may take to decode before it is given up on.
    double imageDecodeSeconds = 5.0;
    // Where GetVideo keeps its files: the "cross_promotion" folder of this data folder (kept
    // apart so a video address can never replace the game's own files).
    std::filesystem::path dataFolder;
    std::filesystem::path VideoCacheFolder() const;

    // The clock the day number is read from; tests set their own.
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    std::int64_t Today() const;

    // Downloads whose result has not reached the frame loop yet, and images still being decoded.
    std::size_t PendingDownloads() const;

    CrossPromotionController();
    ~CrossPromotionController() override;
    CrossPromotionController(const CrossPromotionController&) = delete;
    CrossPromotionController& operator=(const CrossPromotionController&) = delete;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct PendingDecode;
    void JoinAll();
    void ReapFinished();
    void DecodeDownloadedImage(const std::string& url, std::string bytes,
                               std::function<void(std::shared_ptr<engine::Texture>)> callback);
    void CollectDecodes();

    static inline FirstOneWins<CrossPromotionController> instance_;
    std::vector<std::unique_ptr<KorvanMobileAds::BackgroundDownload>> downloads_;
    std::vector<PendingDecode> decodes_;
    Clock clock_;
};

}  // namespace Korvan::CrossPromotion
