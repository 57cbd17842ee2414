#pragma once
// From a tag address to one playable ad: the answer is fetched (through a function the caller
// passes, so this runs synchronously in tests and over any platform's client later), Wrapper
// ads are followed to their InLine ad, and one media file is chosen.
//
// Design notes:
// - At most kMaxWrapperDepth wrappers are followed, and the whole chain shares one time
//   budget measured on the caller's clock: a slow server cannot stack up five timeouts.
// - Only http and https addresses are requested; anything else (file:, data:, javascript:)
//   is refused as a request error (301) and never handed to the fetch function.
// - A loop (the same tag address, as written, asked for twice) is refused with 302.
// - Ads are tried in this order: the pod's ads by their sequence number, then the stand-alone
//   ads as they stand in the document; the first that gives a playable ad wins. A player that
//   shows one ad at a time plays the pod's first ad, and stand-alone ads are the standard's
//   fallbacks. A wrapper with allowMultipleAds false lets only the first of its answer's ads
//   be tried; followAdditionalWrappers false ignores wrappers in its answer.
// - Each ad that fails is reported with its code and every Error address collected on its
//   path (its own and its wrappers'), for the caller to ping with [ERRORCODE] filled in.
// - An InLine ad whose media files are all VPAID / interactive (apiFramework VPAID, JavaScript,
//   Flash) has no playable file: 403. Nothing is ever run.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vast/vast_document.h"

namespace vast {

inline constexpr int kMaxWrapperDepth = 5;

// What the platform plays and where the video is shown.
struct MediaNeeds {
    int width = 0;  // the box the video fills, in pixels
    int height = 0;
    std::function<bool(std::string_view type)> canPlay;  // empty: only video/mp4
    int maxBitrateKbps = 5000;                           // files above it only when there is nothing else
};

// The index of the media file to play, or none when no file is playable: progressive
// delivery, an http(s) address, no VPAID framework nor script or Flash type, a type the platform plays. Among
// those: bitrates within the limit first, then the size nearest the box (by area), then the
// lower bitrate, then the document's order.
std::optional<std::size_t> ChooseMediaFile(const std::vector<MediaFile>& files, const MediaNeeds& needs);

// True for an address this client may request: http:// or https:// with a host.
bool IsFetchableUrl(std::string_view url);

// One request's outcome from the caller's fetch function.
struct FetchResult {
    bool ok = false;
    std::string body;
    std::string error;  // for the log
};
// Requests `url`, giving up after `timeLeft`.
using FetchFunction = std::function<FetchResult(const std::string& url, std::chrono::milliseconds timeLeft)>;
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

enum class AdKind { kLinear, kNonLinear };

struct ResolveOptions {
    AdKind kind = AdKind::kLinear;
    MediaNeeds media;
    std::chrono::milliseconds budget{8000};
    int maxWrapperDepth = kMaxWrapperDepth;
    // Fills the macros of a tag address before it is requested ([CACHEBUSTING], [TIMESTAMP]);
    // empty: the address is requested as written.
    std::function<std::string(const std::string&)> prepareTagUrl;
};

// The ad to show, with the wrappers' addresses merged in (the wrappers' first, outermost
// first, then the InLine ad's own).
struct PlayableAd {
    Ad ad;  // the InLine ad as read
    std::size_t creativeIndex = 0;
    std::vector<std::string> impressions;
    std::vector<std::string> errors;
    std::vector<TrackingEvent> tracking;
    std::vector<std::string> clickTracking;
    std::string clickThrough;
    int wrapperDepth = 0;
    // Linear.
    std::optional<std::int64_t> durationMs;
    std::optional<Offset> skipOffset;
    MediaFile media;
    // NonLinear.
    NonLinear nonLinear;
};

struct ErrorReport {
    ErrorCode code = ErrorCode::kNone;
    std::string message;
    std::vector<std::string> errorUrls;
};

struct ResolveResult {
    std::optional<PlayableAd> ad;
    // Every ad that failed on the way, in the order tried; without an ad, the first is the load's failure.
    std::vector<ErrorReport> failures;
    bool ok() const { return ad.has_value(); }
    ErrorCode code() const {
        return ad ? ErrorCode::kNone : failures.empty() ? ErrorCode::kUndefined : failures[0].code;
    }
};

// The same resolution one answer at a time, for a client that answers later (the browser's
// fetch answers on the page's event loop, so nothing there may wait for it). ResolveTag and
// ResolveDocument drive this object with a blocking fetch, so both follow the same rules.
class Resolution {
public:
    struct Request {
        std::string url;  // macros filled in
        std::chrono::milliseconds timeLeft{0};
    };
    // `clock` measures the budget from now.
    Resolution(SteadyClock clock, ResolveOptions options);
    ~Resolution();
    Resolution(const Resolution&) = delete;
    Resolution& operator=(const Resolution&) = delete;

    // Starts from a tag address, or from an answer already in hand; call one, once.
    void StartTag(const std::string& tagUrl);
    void StartDocument(std::string_view document);
    // The request waiting for its answer; none once the resolution is over.
    const std::optional<Request>& Pending() const;
    // The answer to Pending().
    void Answer(FetchResult answer);
    bool Done() const;
    // Once Done(): the outcome (logged as ResolveTag logs it). Call once.
    ResolveResult Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Resolves the tag at `tagUrl`; `clock` measures the budget.
ResolveResult ResolveTag(const std::string& tagUrl, const FetchFunction& fetch, const SteadyClock& clock,
                         const ResolveOptions& options);

// The same from an answer already in hand (the top document), following its wrappers.
ResolveResult ResolveDocument(std::string_view document, const FetchFunction& fetch, const SteadyClock& clock,
                              const ResolveOptions& options);

}  // namespace vast
