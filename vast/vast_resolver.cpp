/*
 * Follows an ad tag, or an answer in hand, through its wrappers to one playable ad. Document
 * parses an answer and pushes a frame of its ads; Run takes ads from the top frame and hands them
 * to Try, which fills the result through Inline or requests a wrapper's tag through Ask. A request
 * halts the walk until Answer feeds the reply to Document and Run again. Failures are noted and
 * the walk goes on, so ads in frames further down serve as fallbacks. ResolveTag and
 * ResolveDocument loop over these same steps with a blocking fetch.
 */
#include "vast/vast_resolver.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>

#include "engine/log.h"

namespace vast {
namespace {

// Changes ASCII letters only, whatever the locale; other bytes, UTF-8 included, pass through
// unchanged.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Executable media: never played, whatever the platform says it plays. A plain video may name
// a harmless framework (the IAB's own 3.0 sample says apiFramework="VAST"); VPAID is code.
bool IsExecutable(const MediaFile& file) {
    // Found anywhere in the name and in any case, so "VPAID 2.0" counts too.
    if (Lower(file.apiFramework).find("vpaid") != std::string::npos) return true;
    const std::string type = Lower(file.type);
    return type == "application/javascript" || type == "application/x-javascript" || type == "text/javascript" ||
           type == "application/x-shockwave-flash";
}

bool IsImageType(std::string_view type) {
    const std::string lower = Lower(type);
    return lower == "image/png" || lower == "image/jpeg" || lower == "image/jpg" || lower == "image/gif" ||
           lower == "image/webp";
}

// `to` and `from` must be different vectors: insert may not take its range from the vector it
// grows.
template <typename T>
void Append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// What the wrappers above an ad add to it.
struct Chain {
    std::vector<std::string> impressions;
    std::vector<std::string> errors;
    std::vector<TrackingEvent> tracking;
    std::vector<std::string> clickTracking;
    // Tag addresses on this path as written, before prepareTagUrl fills them: a fresh random
    // number in the request cannot hide a loop. Two sibling wrappers may still name the same tag,
    // as each has its own copy.
    std::set<std::string> seenTags;
    int depth = 0;
};

// One answer read and its ads in the order they are tried; `next` is the ad to try next.
struct Frame {
    ParseResult parsed;  // owns the ads `order` points at
    // Points into `parsed`, so that document's ads must not be added to, removed or moved once
    // this is filled.
    std::vector<const Ad*> order;
    std::size_t next = 0;
    Chain chain;
};

// A request asked for and not yet answered: where its answer goes.
struct Waiting {
    std::string url;
    Chain chain;
    bool onlyFirstAd = false;   // the wrapper above says allowMultipleAds="false"
    bool dropWrappers = false;  // the wrapper above says followAdditionalWrappers="false"
};

}  // namespace

// The chain is walked depth first with an explicit stack (one frame per answer being tried)
// instead of by recursion, so that it can stop at any request and go on when the answer comes.
struct Resolution::State {
    // `start` reads the member `clock`, which works because `clock` is declared before it and
    // members are initialised in that order.
    State(SteadyClock c, ResolveOptions o) : clock(std::move(c)), options(std::move(o)), start(clock()) {}

    SteadyClock clock;
    ResolveOptions options;
    std::chrono::steady_clock::time_point start;
    ResolveResult result;
    std::vector<std::unique_ptr<Frame>> stack;
    // Set and cleared together with `pending`. This one keeps the address as written and the chain
    // for the answer; `pending` is what the caller sees, with the prepared address.
    std::optional<Waiting> waiting;
    std::optional<Request> pending;
    bool started = false;
    bool done = false;

    void Fail(ErrorCode code, std::string message, std::vector<std::string> urls) {
        engine::LogLine("VAST: error " + std::to_string(static_cast<int>(code)) + ": " + message);
        result.failures.push_back(ErrorReport{code, std::move(message), std::move(urls)});
    }

    // The elapsed time is cut to whole milliseconds: with a budget of 8000 and 2500.7 ms gone,
    // 5500 are left. The result turns negative once the budget is overrun.
    std::chrono::milliseconds TimeLeft() const {
        return options.budget - std::chrono::duration_cast<std::chrono::milliseconds>(clock() - start);
    }

    // Asks for one tag; false (with the failure noted against `chain`'s Error addresses) when
    // it cannot be asked for within the budget.
    bool Ask(const std::string& url, Chain chain, bool onlyFirstAd, bool dropWrappers) {
        if (!IsFetchableUrl(url)) {
            Fail(ErrorCode::kWrapperTimeout, "tag address '" + url.substr(0, 80) + "' is not http(s); not requested",
                 chain.errors);
            return false;
        }
        // A request needs more than 0 ms left, while Answered still accepts an answer that comes
        // in with exactly 0 left.
        const auto left = TimeLeft();
        if (left <= std::chrono::milliseconds(0)) {
            Fail(ErrorCode::kWrapperTimeout, "time budget spent before " + url.substr(0, 80), chain.errors);
            return false;
        }
        pending = Request{options.prepareTagUrl ? options.prepareTagUrl(url) : url, left};
        waiting = Waiting{url, std::move(chain), onlyFirstAd, dropWrappers};
        return true;
    }

    void Answered(FetchResult fetched) {
        // Taken out and cleared before anything else, because Run below may ask for the next tag
        // and set both fields anew. There must be a request waiting; Answer checks that.
        Waiting w = std::move(*waiting);
        waiting.reset();
        pending.reset();
        if (!fetched.ok) {
            Fail(ErrorCode::kWrapperTimeout, "request failed: " + fetched.error.substr(0, 120), w.chain.errors);
        } else if (TimeLeft() < std::chrono::milliseconds(0)) {
            Fail(ErrorCode::kWrapperTimeout, "time budget spent waiting for " + w.url.substr(0, 80), w.chain.errors);
        } else {
            Document(fetched.body, std::move(w.chain), w.onlyFirstAd, w.dropWrappers);
        }
        // Run after a failure too: the ads still on the stack get their turn, and with an empty
        // stack it marks the resolution done.
        Run();
    }

    // Reads one answer; its ads go on the stack to be tried.
    void Document(std::string_view bytes, Chain chain, bool onlyFirstAd, bool dropWrappers) {
        auto frame = std::make_unique<Frame>();
        frame->parsed = ParseDocument(bytes);
        if (!frame->parsed.ok()) {
            Fail(frame->parsed.code, frame->parsed.message, chain.errors);
            return;
        }
        std::vector<Ad>& ads = frame->parsed.document.ads;
        std::vector<const Ad*>& order = frame->order;
        for (const Ad& ad : ads) {
            if (ad.sequence) order.push_back(&ad);
        }
        // Must come before the ads without a sequence are added, since the comparison reads both
        // sequence numbers. Being stable, it keeps document order for equal numbers. Ads with
        // sequence none, 2, 1 are tried as 1, 2, none.
        std::stable_sort(order.begin(), order.end(),
                         [](const Ad* a, const Ad* b) { return *a->sequence < *b->sequence; });
        for (const Ad& ad : ads) {
            if (!ad.sequence) order.push_back(&ad);
        }
        // Cut to one ad before wrappers are dropped: if the first is a wrapper and both flags are
        // set, nothing is left, even when an InLine ad came second.
        if (onlyFirstAd && order.size() > 1) order.erase(order.begin() + 1, order.end());
        if (dropWrappers) std::erase_if(order, [](const Ad* ad) { return ad->wrapper; });
        // Also reached for a top answer without ads. The document's own Error addresses are
        // reported here together with those of the wrappers above.
        if (order.empty()) {
            std::vector<std::string> urls = chain.errors;
            Append(urls, frame->parsed.document.errors);
            Fail(ErrorCode::kNoAdsAfterWrapper, ads.empty() ? "answer holds no ad" : "answer holds no ad to follow",
                 std::move(urls));
            return;
        }
        frame->chain = std::move(chain);
        // The newest frame is tried first, which makes the walk depth first: a wrapper's answer is
        // used up before the wrapper's next sibling gets a turn.
        stack.push_back(std::move(frame));
    }

    // Tries ads until one plays, a request is asked for, or none is left.
    void Run() {
        while (!stack.empty()) {
            Frame& top = *stack.back();
            if (top.next >= top.order.size()) {
                // This answer has no ad left, so the walk falls back to the answer whose wrapper
                // led here.
                stack.pop_back();
                continue;
            }
            // Moved on before the ad is tried, so when the walk resumes after a request it does
            // not take the same wrapper again.
            const Ad& ad = *top.order[top.next++];
            if (Try(ad, top.chain)) {
                // The frames can go now, because Inline has copied the ad and its addresses into
                // the result.
                if (result.ad) stack.clear();
                if (result.ad || pending) break;
            }
        }
        // The loop ends with an ad, a request or an empty stack; only the request leaves more to
        // do.
        done = !pending;
    }

    // True when the ad plays or its wrapper's request has been asked for.
    bool Try(const Ad& ad, const Chain& chain) {
        // The Error addresses of the whole path, outermost first and this ad's last. They go with
        // a failure, into the next chain or into the playable ad.
        std::vector<std::string> errors = chain.errors;
        Append(errors, ad.errors);
        if (!ad.wrapper) return Inline(ad, chain, std::move(errors));

        // `depth` counts the wrappers already followed: with a limit of 5, a wrapper found at
        // depth 5 would be the sixth and is refused.
        if (chain.depth + 1 > options.maxWrapperDepth) {
            Fail(ErrorCode::kWrapperLimit, "more than " + std::to_string(options.maxWrapperDepth) + " wrappers",
                 std::move(errors));
            return false;
        }
        if (ad.adTagUri.empty()) {
            Fail(ErrorCode::kSchema, "wrapper ad '" + ad.id.substr(0, 40) + "' has no VASTAdTagURI", std::move(errors));
            return false;
        }
        if (chain.seenTags.count(ad.adTagUri)) {
            Fail(ErrorCode::kWrapperLimit, "wrapper loop at " + ad.adTagUri.substr(0, 80), std::move(errors));
            return false;
        }
        // A copy, because the frame's own chain is still needed for the ads after this one.
        Chain next = chain;
        next.depth += 1;
        next.seenTags.insert(ad.adTagUri);
        next.errors = std::move(errors);
        Append(next.impressions, ad.impressions);
        // All the wrapper's creatives add their addresses, but only those of the kind asked for: a
        // Linear request takes nothing from NonLinear parts.
        for (const Creative& creative : ad.creatives) {
            if (options.kind == AdKind::kLinear) {
                if (creative.linear) {
                    Append(next.tracking, creative.linear->tracking);
                    Append(next.clickTracking, creative.linear->clickTracking);
                }
            } else {
                Append(next.tracking, creative.nonLinearTracking);
                for (const NonLinear& nonLinear : creative.nonLinears)
                    Append(next.clickTracking, nonLinear.clickTracking);
            }
        }
        return Ask(ad.adTagUri, std::move(next), !ad.allowMultipleAds, !ad.followAdditionalWrappers);
    }

    // Takes the first creative that has something playable and copies it with the chain's
    // addresses in front of its own. `sawKind` remembers whether the kind asked for was there at
    // all, which decides the error code.
    bool Inline(const Ad& ad, const Chain& chain, std::vector<std::string> errors) {
        PlayableAd playable;
        bool found = false;
        bool sawKind = false;
        for (std::size_t i = 0; i < ad.creatives.size() && !found; ++i) {
            const Creative& creative = ad.creatives[i];
            if (options.kind == AdKind::kLinear) {
                if (!creative.linear) continue;
                sawKind = true;
                const auto choice = ChooseMediaFile(creative.linear->mediaFiles, options.media);
                // Nothing playable in this creative; a later one of the same ad may still do.
                if (!choice) continue;
                found = true;
                playable.creativeIndex = i;
                playable.media = creative.linear->mediaFiles[*choice];
                playable.durationMs = creative.linear->durationMs;
                playable.skipOffset = creative.linear->skipOffset;
                playable.tracking = chain.tracking;
                Append(playable.tracking, creative.linear->tracking);
                playable.clickTracking = chain.clickTracking;
                Append(playable.clickTracking, creative.linear->clickTracking);
                playable.clickThrough = creative.linear->clickThrough;
            } else {
                for (const NonLinear& nonLinear : creative.nonLinears) {
                    sawKind = true;
                    // Only images at an http(s) address are shown; other NonLinear resources are
                    // passed over.
                    if (!IsImageType(nonLinear.creativeType) || !IsFetchableUrl(nonLinear.resourceUrl)) continue;
                    found = true;
                    playable.creativeIndex = i;
                    playable.nonLinear = nonLinear;
                    playable.tracking = chain.tracking;
                    Append(playable.tracking, creative.nonLinearTracking);
                    playable.clickTracking = chain.clickTracking;
                    Append(playable.clickTracking, nonLinear.clickTracking);
                    playable.clickThrough = nonLinear.clickThrough;
                    break;
                }
            }
        }
        if (!found) {
            const bool linear = options.kind == AdKind::kLinear;
            // An ad with only NonLinear creatives, asked for as Linear, gives kTrafficking; one
            // whose Linear creative has just unplayable files gives kNoSupportedMedia.
            const ErrorCode code = !sawKind ? ErrorCode::kTrafficking
                                   : linear ? ErrorCode::kNoSupportedMedia
                                            : ErrorCode::kNoSupportedNonLinear;
            Fail(code,
                 "ad '" + ad.id.substr(0, 40) + "': " +
                     (!sawKind ? std::string(linear ? "no Linear creative" : "no NonLinear creative")
                               : std::string(linear ? "no media file this platform plays" : "no NonLinear image")),
                 std::move(errors));
            return false;
        }
        // Copied rather than pointed to, since the frame owning the ad is dropped as soon as Run
        // sees the result.
        playable.ad = ad;
        playable.impressions = chain.impressions;
        Append(playable.impressions, ad.impressions);
        playable.errors = std::move(errors);
        playable.wrapperDepth = chain.depth;
        result.ad = std::move(playable);
        return true;
    }
};

Resolution::Resolution(SteadyClock clock, ResolveOptions options)
    : state_(std::make_unique<State>(std::move(clock), std::move(options))) {}

// Defined here because deleting the State needs its full type, which the header only declares.
Resolution::~Resolution() = default;

void Resolution::StartTag(const std::string& tagUrl) {
    if (state_->started) return;
    state_->started = true;
    Chain chain;
    // The first tag counts as seen, so a wrapper pointing back to it is refused as a loop.
    chain.seenTags.insert(tagUrl);
    if (!state_->Ask(tagUrl, std::move(chain), false, false)) state_->done = true;
}

void Resolution::StartDocument(std::string_view document) {
    if (state_->started) return;
    state_->started = true;
    state_->Document(document, Chain{}, false, false);
    // Needed even if the document failed to parse: with an empty stack it sets `done`.
    state_->Run();
}

const std::optional<Resolution::Request>& Resolution::Pending() const { return state_->pending; }

void Resolution::Answer(FetchResult answer) {
    // An answer nobody asked for is ignored, so a second answer to the same request does no harm
    // unless a new one is pending by then.
    if (state_->pending) state_->Answered(std::move(answer));
}

bool Resolution::Done() const { return state_->done; }

ResolveResult Resolution::Finish() {
    ResolveResult& result = state_->result;
    // Makes sure there is a failure to report, as front() below needs one, for instance when no
    // start was made.
    if (!result.ad && result.failures.empty()) state_->Fail(ErrorCode::kUndefined, "no ad", {});
    if (!result.ad) {
        const ErrorReport& first = result.failures.front();
        engine::LogWarning("VAST: no ad (error " + std::to_string(static_cast<int>(first.code)) +
                           "): " + first.message);
    }
    // Moves the result out of the state, which is why a second call would not give it again.
    return std::move(result);
}

namespace {

ResolveResult Drive(Resolution& resolution, const FetchFunction& fetch) {
    while (const std::optional<Resolution::Request>& request = resolution.Pending()) {
        // `request` refers to the state's own field, which Answer clears or replaces, so the loop
        // works on a copy.
        const Resolution::Request asked = *request;
        resolution.Answer(fetch(asked.url, asked.timeLeft));
    }
    return resolution.Finish();
}

}  // namespace

bool IsFetchableUrl(std::string_view url) {
    const std::string lower = Lower(url.substr(0, 8));
    std::size_t skip = 0;
    if (lower.rfind("https://", 0) == 0) {
        skip = 8;
    } else if (lower.rfind("http://", 0) == 0) {
        skip = 7;
    } else {
        return false;
    }
    if (url.size() <= skip) return false;
    const char host = url[skip];
    return host != '/' && host != '?' && host != '#';
}

std::optional<std::size_t> ChooseMediaFile(const std::vector<MediaFile>& files, const MediaNeeds& needs) {
    // Compared member by member in this order, lowest first, so reordering the members changes the
    // choice. `index` differs for each file and settles ties in document order.
    struct Rank {
        int overLimit;
        std::int64_t distance;
        int bitrate;
        std::size_t index;
        auto operator<=>(const Rank&) const = default;
    };
    std::optional<Rank> best;
    // Widened before multiplying, so large sizes do not overflow int. With a box left at 0 by 0
    // the distance is the file's own area, and the smallest sized file comes first.
    const std::int64_t box = static_cast<std::int64_t>(needs.width) * needs.height;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const MediaFile& file = files[i];
        if (Lower(file.delivery) != "progressive" || IsExecutable(file) || !IsFetchableUrl(file.url)) continue;
        // canPlay gets the type as the document writes it; only the default comparison ignores
        // case.
        const bool plays = needs.canPlay ? needs.canPlay(file.type) : Lower(file.type) == "video/mp4";
        if (!plays) continue;
        // Without a plain bitrate the maximum stands in, then the minimum. If that is 0 as well,
        // the file counts as within the limit.
        const int bitrate = file.bitrate > 0 ? file.bitrate : file.maxBitrate > 0 ? file.maxBitrate : file.minBitrate;
        const std::int64_t area = static_cast<std::int64_t>(file.width) * file.height;
        // A file without a size ranks after every sized one.
        const std::int64_t distance = area > 0 ? std::llabs(area - box) : std::numeric_limits<std::int64_t>::max();
        // For a 640x360 box (230400) and a limit of 5000: 640x360 at 6000 ranks {1, 0}, 1280x720
        // at 2500 {0, 691200} and 480x270 at 800 {0, 100800}, so the last is chosen although the
        // first fits exactly.
        const Rank rank{bitrate > needs.maxBitrateKbps ? 1 : 0, distance, bitrate, i};
        if (!best || rank < *best) best = rank;
    }
    if (!best) return std::nullopt;
    return best->index;
}

ResolveResult ResolveTag(const std::string& tagUrl, const FetchFunction& fetch, const SteadyClock& clock,
                         const ResolveOptions& options) {
    Resolution resolution(clock, options);
    resolution.StartTag(tagUrl);
    return Drive(resolution, fetch);
}

ResolveResult ResolveDocument(std::string_view document, const FetchFunction& fetch, const SteadyClock& clock,
                              const ResolveOptions& options) {
    // The budget starts here, so reading the document in hand counts against it as well.
    Resolution resolution(clock, options);
    resolution.StartDocument(document);
    return Drive(resolution, fetch);
}

}  // namespace vast
