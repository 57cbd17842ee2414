#include "services/cross_promotion_controller.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/data_folder.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "platform/files/atomic_file.h"
#include "shell/day_number.h"

namespace Korvan::CrossPromotion {

namespace fs = std::filesystem;
using KorvanMobileAds::BackgroundDownload;
using KorvanMobileAds::DecodedImage;
using KorvanMobileAds::ImageDecodeJob;
using KorvanMobileAds::ImageDecoders;
using KorvanMobileAds::ImageLimits;
using KorvanMobileAds::WebClient;
using KorvanMobileAds::WebClients;
using KorvanMobileAds::WebRequest;
using KorvanMobileAds::WebResponse;

namespace {
constexpr const char* kVideoOnStartKey = "EnableVideoOnStart";
constexpr const char* kVideoOnEndgameKey = "EnableVideoOnEndgame";
constexpr const char* kIconOnMenuKey = "EnableIconOnMenu";
constexpr const char* kIconOnEndgameKey = "EnableIconOnEndgame";
constexpr const char* kBannerOnSettingKey = "EnableBannerOnSetting";
constexpr const char* kBannerOnEndGameKey = "EnableBannerOnEndGame";
constexpr const char* kIndexVideoKey = "indexVideoOnList";
constexpr const char* kLastCheckKey = "last_check_cross";
constexpr const char* kVideoCacheFolderName = "cross_promotion";

// Whether `text` starts with an address: a scheme (a letter, then letters, digits, "+" or ".")
// followed by "://", as "https://" and "market://" do. A host with a port ("cdn:8080") is no
// scheme, and neither is a word joined to the next one by "-" ("clip-https://...").
bool StartsAddress(std::string_view text) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || !letter(text.front())) return false;
    std::size_t i = 1;
    while (i < text.size() && (letter(text[i]) || digit(text[i]) || text[i] == '+' || text[i] == '.')) ++i;
    return text.substr(i).starts_with("://");
}

// The remote configuration joins its lists with "-", and addresses have hyphens of their own
// ("my-cdn.example.com"). A "-" separates two entries only where the next entry starts: an
// address, or an empty entry (the end of the text, or another separating "-"). Empty entries
// are kept, so the link list stays aligned with the video list when an entry is missing; any
// other "-" belongs to the address it is in. A list of plain addresses reads as a split at
// every "-" would read it.
void AppendPieces(const std::string& joined, std::vector<std::string>& into) {
    if (joined.empty()) return;
    const std::string_view text = joined;
    // From the right, since whether a "-" separates can hang on the "-" after it.
    std::vector<std::size_t> cuts;
    bool nextSeparates = false;  // the character after the one looked at is a separating "-"
    for (std::size_t i = text.size(); i-- > 0;) {
        bool separates = false;
        if (text[i] == '-') {
            const std::size_t next = i + 1;
            separates = next == text.size() || StartsAddress(text.substr(next)) || (text[next] == '-' && nextSeparates);
            if (separates) cuts.push_back(i);
        }
        nextSeparates = separates;
    }
    std::size_t from = 0;
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
        into.emplace_back(text.substr(from, *it - from));
        from = *it + 1;
    }
    into.emplace_back(text.substr(from));
}

// An index that has run past the end (a tap on the last video, a shorter list from a newer
// configuration, a link list shorter than the video list) reads the first entry.
const std::string& EntryOrFirst(const std::vector<std::string>& list, int index) {
    // The list must not be empty, since the fallback reads front(); GetVideoURL checks that before
    // each call. With three entries, index 3 or -1 reads entry 0.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return list.front();
    return list[static_cast<std::size_t>(index)];
}

std::string Describe(const WebResponse& r) {
    if (!r.transportOk) return r.error.empty() ? std::string("no response") : r.error;
    return "HTTP " + std::to_string(r.status);
}

// Both parameters are taken by value because the coroutine outlives the call that starts it. The
// shared state keeps the response alive even when ReapFinished has already dropped the download it
// belongs to.
engine::Routine AwaitDownload(std::shared_ptr<const BackgroundDownload::State> state,
                              std::function<void(const WebResponse&)> callback) {
    // A named awaitable, not a temporary: g++ 12 destroys a temporary in a co_await
    // expression twice, which releases the captured state once too often.
    auto finished = engine::WaitUntil([state] { return state->done.load(std::memory_order_acquire); });
    co_await finished;
    // The response is read only after the acquire load has seen done, so what was written to it
    // before a release store of done is visible here.
    if (callback) callback(state->response);
}
}  // namespace

// ---------------------------------------------------------------- day number and file names

std::int64_t DayNumberAt(std::chrono::system_clock::time_point now) { return DayNumber(ToLocal(now)); }

std::string CachedVideoFileName(std::string_view url) {
    std::string_view name = url;
    // The query or fragment goes first, or a slash inside it would be taken for the last folder:
    // "a/clip.mp4?x=1/2" must give "clip.mp4", not "2".
    if (const std::size_t cut = name.find_first_of("?#"); cut != std::string_view::npos) name = name.substr(0, cut);
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name = name.substr(slash + 1);
    std::string plain;
    plain.reserve(name.size());
    for (const char c : name) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == '_';
        // Judged byte by byte, so a space or each byte of a non-ASCII character becomes an
        // underscore: "my clip.mp4" turns into "my_clip.mp4".
        plain.push_back(safe ? c : '_');
    }
    // No leading dots: no "." or "..", and nothing that could be taken for a hidden
    // temporary file of a download in progress.
    const std::size_t firstKept = plain.find_first_not_of('.');
    plain = firstKept == std::string::npos ? std::string() : plain.substr(firstKept);
    // With the 17 characters of hash and dash in front, a name is at most 217 bytes long, below
    // the 255 that common file systems allow.
    if (plain.size() > 200) plain.resize(200);
    if (plain.empty()) plain = "video";
    // Two addresses can end in the same piece (another host or folder, another query): the
    // hash of the whole address keeps their files apart.
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : url) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would change the hash between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char prefix[17];
    std::snprintf(prefix, sizeof prefix, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(prefix) + "-" + plain;
}

// ---------------------------------------------------------------- life

struct CrossPromotionController::PendingDecode {
    std::string url;
    std::shared_ptr<ImageDecodeJob> job;
    double giveUpAt = 0.0;  // engine real time
    std::function<void(std::shared_ptr<engine::Texture>)> callback;
};

CrossPromotionController* CrossPromotionController::instance() { return instance_.get(); }

// Constructor and destructor are defined below PendingDecode because decodes_ holds that type and
// needs it complete there.
CrossPromotionController::CrossPromotionController() = default;

CrossPromotionController::~CrossPromotionController() { JoinAll(); }

void CrossPromotionController::Awake() {
    if (!instance_.Claim(*this, SurvivesLoads::kYes)) return;
}

void CrossPromotionController::Update() {
    ReapFinished();
    CollectDecodes();
}

void CrossPromotionController::OnDestroy() {
    JoinAll();
    decodes_.clear();  // a decode still running finishes into a job nobody reads
}

void CrossPromotionController::ReapFinished() {
    for (auto it = downloads_.begin(); it != downloads_.end();) {
        if ((*it)->Done()) {
            it = downloads_.erase(it);  // joins its worker, which has finished
        } else {
            ++it;
        }
    }
}

void CrossPromotionController::JoinAll() {
    // Every download has a time limit, so this wait is bounded.
    downloads_.clear();
}

std::size_t CrossPromotionController::PendingDownloads() const {
    // A finished download counts until the frame loop has taken it (and, for an image,
    // started its decode), so there is no moment between the two where nothing is pending.
    return downloads_.size() + decodes_.size();
}

// ---------------------------------------------------------------- stored switches

int CrossPromotionController::EnableVideoOnStart() const { return GetEngine().Prefs().GetInt(kVideoOnStartKey, 0); }
// These switches live only in the preferences: a getter reads the stored value on each call, 0
// when absent, and a setter stores the number as given, without a range check.
void CrossPromotionController::SetEnableVideoOnStart(int value) { GetEngine().Prefs().SetInt(kVideoOnStartKey, value); }
int CrossPromotionController::EnableVideoOnEndgame() const { return GetEngine().Prefs().GetInt(kVideoOnEndgameKey, 0); }
void CrossPromotionController::SetEnableVideoOnEndgame(int value) {
    GetEngine().Prefs().SetInt(kVideoOnEndgameKey, value);
}
int CrossPromotionController::EnableIconOnMenu() const { return GetEngine().Prefs().GetInt(kIconOnMenuKey, 0); }
void CrossPromotionController::SetEnableIconOnMenu(int value) { GetEngine().Prefs().SetInt(kIconOnMenuKey, value); }
int CrossPromotionController::EnableIconOnEndgame() const { return GetEngine().Prefs().GetInt(kIconOnEndgameKey, 0); }
void CrossPromotionController::SetEnableIconOnEndgame(int value) {
    GetEngine().Prefs().SetInt(kIconOnEndgameKey, value);
}
int CrossPromotionController::EnableBannerOnSetting() const {
    return GetEngine().Prefs().GetInt(kBannerOnSettingKey, 0);
}
void CrossPromotionController::SetEnableBannerOnSetting(int value) {
    GetEngine().Prefs().SetInt(kBannerOnSettingKey, value);
}
int CrossPromotionController::EnableBannerOnEndGame() const {
    return GetEngine().Prefs().GetInt(kBannerOnEndGameKey, 0);
}
void CrossPromotionController::SetEnableBannerOnEndGame(int value) {
    GetEngine().Prefs().SetInt(kBannerOnEndGameKey, value);
}
int CrossPromotionController::indexVideoOnList() const { return GetEngine().Prefs().GetInt(kIndexVideoKey, 0); }
void CrossPromotionController::SetindexVideoOnList(int value) { GetEngine().Prefs().SetInt(kIndexVideoKey, value); }

std::int64_t CrossPromotionController::lastCheck() const {
    const std::string text = GetEngine().Prefs().GetString(kLastCheckKey, "");
    if (text.empty()) return 0;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "12x", " 12" or a value too large for 64 bits is logged and
    // read as 0, the same result as for a preference never written.
    if (ec != std::errc() || end != text.data() + text.size()) {
        engine::LogLine("Cross promotion: unreadable last_check_cross \"" + text + "\", read as 0");
        return 0;
    }
    return value;
}

void CrossPromotionController::SetlastCheck(std::int64_t value) {
    GetEngine().Prefs().SetString(kLastCheckKey, std::to_string(value));
}

std::int64_t CrossPromotionController::Today() const {
    return DayNumberAt(clock_ ? clock_() : std::chrono::system_clock::now());
}

// ---------------------------------------------------------------- remote values and the video of the day

void CrossPromotionController::SetUrl(const std::string& icon, const std::string& banner, const std::string& videoList,
                                      const std::string& androidList, const std::string& /*iosList*/, int startVideo,
                                      int endVideo, int menuIcon, int endIcon, int settingBanner, int endgameBanner,
                                      int enable) {
    // The switches go to the preferences, while the addresses and lists below are kept only in
    // this object and have to be set again after a restart.
    SetEnableVideoOnStart(startVideo);
    SetEnableVideoOnEndgame(endVideo);
    SetEnableIconOnMenu(menuIcon);
    SetEnableIconOnEndgame(endIcon);
    SetEnableBannerOnSetting(settingBanner);
    SetEnableBannerOnEndGame(endgameBanner);
    EnableCrossPromotion = enable == 1;
    iconURL = icon;
    bannerURL = banner;
    // The pieces are added behind what the lists already hold, so a second call lengthens them and
    // leaves earlier indexes valid.
    AppendPieces(videoList, videoURLList);
    AppendPieces(androidList, AndroidAppPackageList);
    // Both downloads run at once; whichever finishes first is stored first.
    GetImage(iconURL, [this](std::shared_ptr<engine::Texture> texture) { appIcon = std::move(texture); });
    // A download or decode that fails never reaches these callbacks, so appIcon and appBanner keep
    // what they held.
    GetImage(bannerURL, [this](std::shared_ptr<engine::Texture> texture) { appBanner = std::move(texture); });
}

std::string CrossPromotionController::GetVideoURL() {
    // Without a list the address already in videoURL is returned, and neither the stored day nor
    // the index is touched.
    if (videoURLList.empty()) return videoURL;
    const std::int64_t today = Today();
    // Moves on at most once a day; the strict comparison also leaves the index alone when the
    // clock has gone back to an earlier day.
    if (lastCheck() < today) {
        SetlastCheck(today);
        const int index = indexVideoOnList();
        const int last = static_cast<int>(videoURLList.size()) - 1;
        // Three videos give last = 2: index 0 becomes 1, 1 becomes 2, and 2, like a negative or
        // too large index, goes back to 0. With no index stored yet, the first step on a list of
        // several therefore picks entry 1.
        SetindexVideoOnList(index >= 0 && index < last ? index + 1 : 0);
    }
    const int index = indexVideoOnList();
    videoURL = EntryOrFirst(videoURLList, index);
    // The same index picks the package, so that it goes with the video returned; an empty list
    // leaves the earlier value in place.
    if (!AndroidAppPackageList.empty()) AndroidAppPackage = EntryOrFirst(AndroidAppPackageList, index);
    if (!IOSAppIdList.empty()) IOSAppID = EntryOrFirst(IOSAppIdList, index);
    return videoURL;
}

// No wrap here: with three videos, index 2 becomes 3, which GetVideoURL reads as entry 0 and its
// next daily step turns into 0.
void CrossPromotionController::SetIndexVideoOnList() { SetindexVideoOnList(indexVideoOnList() + 1); }

bool CrossPromotionController::CheckAppInstallation(const std::string& bundleId) {
    engine::LogLine("Cross promotion: no package manager here, " + bundleId + " reads as not installed");
    return false;
}

// ---------------------------------------------------------------- downloads

void CrossPromotionController::loadFileFromURL(const std::string& url, const WebRequest& limits,
                                               std::function<void(const WebResponse&)> callback) {
    // An empty address, like a missing client, ends here and the callback is never called.
    if (url.empty()) return;
    WebClient* client = WebClients::Get();
    if (!client) {
        engine::LogLine("Cross promotion: no web client, not downloading " + url);
        return;
    }
    WebRequest request = limits;
    request.url = url;
    // The controller keeps the download (and so its worker) until it is done.
    auto download = std::make_unique<BackgroundDownload>(client, std::move(request));
    // Taken before the download is moved into the list, because the unique_ptr is null after the
    // move.
    std::shared_ptr<const BackgroundDownload::State> state = download->Shared();
    downloads_.push_back(std::move(download));
    StartRoutine(AwaitDownload(std::move(state), std::move(callback)));
}

void CrossPromotionController::GetText(const std::string& url, std::function<void(const std::string&)> callback) {
    loadFileFromURL(url, textLimits, [url, callback = std::move(callback)](const WebResponse& r) {
        if (!r.ok()) {
            engine::LogLine("Cross promotion: text download failed: " + url + " (" + Describe(r) + ")");
            return;
        }
        if (callback) callback(r.body);
    });
}

void CrossPromotionController::GetImage(const std::string& url,
                                        std::function<void(std::shared_ptr<engine::Texture>)> callback) {
    // Works in two stages: the callback passed here only starts the decode, and the caller's own
    // callback waits in decodes_ until a texture exists.
    loadFileFromURL(url, imageLimits, [this, url, callback = std::move(callback)](const WebResponse& r) {
        if (!r.ok()) {
            engine::LogLine("Cross promotion: image download failed: " + url + " (" + Describe(r) + ")");
            return;
        }
        DecodeDownloadedImage(url, r.body, callback);
    });
}

void CrossPromotionController::DecodeDownloadedImage(const std::string& url, std::string bytes,
                                                     std::function<void(std::shared_ptr<engine::Texture>)> callback) {
    KorvanMobileAds::ImageDecoder* decoder = ImageDecoders::Get();
    if (!decoder) {
        engine::LogLine("Cross promotion: no image decoder, not an image we can show: " + url);
        return;
    }
    const ImageLimits limits{imageLimits.maxBytes, maxImageSide};
    std::shared_ptr<ImageDecodeJob> job = decoder->Decode(std::move(bytes), limits);
    if (!job) {
        engine::LogLine("Cross promotion: the image decoder refused " + url);
        return;
    }
    // The deadline uses unscaled time, so slowing or pausing the game's time does not put it off.
    decodes_.push_back(
        {url, std::move(job), GetEngine().Time().unscaledTime + imageDecodeSeconds, std::move(callback)});
    CollectDecodes();  // a refusal is known at once
}

void CrossPromotionController::CollectDecodes() {
    if (decodes_.empty()) return;
    const double now = GetEngine().Time().unscaledTime;
    std::vector<PendingDecode> finished;
    for (auto it = decodes_.begin(); it != decodes_.end();) {
        // Done is tested before the deadline, so a decode that finished late but before this pass
        // is still delivered.
        if (it->job->Done()) {
            finished.push_back(std::move(*it));
            it = decodes_.erase(it);
        } else if (now >= it->giveUpAt) {
            // The worker may still finish; its job is dropped here and nobody reads it.
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f", imageDecodeSeconds);
            engine::LogLine("Cross promotion: gave up decoding " + it->url + " after " + seconds +
                            " s, not an image we can show");
            it = decodes_.erase(it);
        } else {
            ++it;
        }
    }
    // Callbacks run after the list is settled: one may start another download.
    for (PendingDecode& d : finished) {
        DecodedImage result = d.job->Take();
        if (!result.texture) {
            engine::LogLine("Cross promotion: not an image we can show: " + d.url + " (" + result.reason + ")");
            continue;
        }
        if (d.callback) d.callback(std::move(result.texture));
    }
}

fs::path CrossPromotionController::VideoCacheFolder() const {
    return (dataFolder.empty() ? engine::DefaultDataFolder() : dataFolder) / kVideoCacheFolderName;
}

void CrossPromotionController::GetVideo(const std::string& url, std::function<void(const std::string&)> callback) {
    if (url.empty()) return;
    const fs::path folder = VideoCacheFolder();
    const std::string name = CachedVideoFileName(url);
    const fs::path path = folder / name;
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined reads as not cached
    // and is downloaded. A cached file is used as it is, with no check against the server.
    if (fs::is_regular_file(path, ec)) {
        // On a cache hit the callback runs inside this call; otherwise the download's routine runs
        // it.
        if (callback) callback(path.string());
        return;
    }
    // Captures copies and not the controller, so a dataFolder changed during the download does not
    // move the file's target.
    loadFileFromURL(url, videoLimits, [url, folder, path, callback = std::move(callback)](const WebResponse& r) {
        if (!r.ok()) {
            engine::LogLine("Cross promotion: video download failed: " + url + " (" + Describe(r) + ")");
            return;
        }
        // The folder is made only once there is a body to store; if that fails, the callback is
        // not called.
        if (!engine::EnsureFolder(folder)) return;
        // Written atomically, so an interrupted write (or a power cut) never passes for a video.
        const platform::files::AtomicWrite written = platform::files::WriteFileAtomically(path, r.body);
        if (!written.ok()) {
            engine::LogLine("Cross promotion: could not store video " + path.string() + " (" + written.ErrorText() +
                            ")");
            return;
        }
        if (callback) callback(path.string());
    });
}

}  // namespace Korvan::CrossPromotion
