#pragma once
// The VAST reader: an ad server's answer (VAST 2.0, 3.0 and 4.x) read into plain structs, with
// nothing run, fetched or opened. The resolver (vast_resolver.h) follows Wrapper ads through an
// injected fetch; the game layer will later turn the chosen ad into a shown video or banner.
//
// Design notes:
// - The bytes go through pugixml, a real XML parser: it builds its tree without recursion (a
//   document nested 10,000 deep is read, not a stack overflow), never reads external
//   entities and, without parse_doctype, skips the DOCTYPE, so an entity bomb's references
//   stay as literal text. A document above kMaxDocumentBytes is refused before parsing.
// - Only the elements a client-side player uses are kept; names are matched without their
//   namespace prefix, since servers write both <VAST xmlns="..."> and prefixed forms.
// - Every failure carries the standard's error code, so the caller can ping the Error
//   addresses with [ERRORCODE] filled in.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vast {

// The standard's error codes that this client reports.
enum class ErrorCode : int {
    kNone = 0,
    kXmlParse = 100,            // not XML, empty, or too large to read
    kSchema = 101,              // XML, but not a VAST document (wrong root, Ad without InLine/Wrapper)
    kVersionUnsupported = 102,  // a VAST version this client does not read
    kTrafficking = 200,         // an ad of a kind the slot does not show (a banner in a video slot)
    kWrapperGeneral = 300,
    kWrapperTimeout = 301,     // the wrapper chain's time ran out, or its address could not be requested
    kWrapperLimit = 302,       // more wrappers than allowed, or a loop
    kNoAdsAfterWrapper = 303,  // an answer with no ad in it
    kLinearGeneral = 400,
    kFileNotFound = 401,
    kNoSupportedMedia = 403,  // no media file this platform plays (VPAID-only, streaming-only, ...)
    kMediaDisplay = 405,
    kNoSupportedNonLinear = 503,  // no NonLinear image this client shows
    kUndefined = 900,
};

// The largest answer read; anything bigger is refused unparsed.
inline constexpr std::size_t kMaxDocumentBytes = 1024 * 1024;

// A time in the document: HH:MM:SS or HH:MM:SS.mmm, or (offsets only) a percentage "25%".
struct Offset {
    enum class Kind { kTime, kPercent };
    Kind kind = Kind::kTime;
    std::int64_t milliseconds = 0;  // kTime
    double percent = 0;             // kPercent, 0..100
    bool operator==(const Offset&) const = default;
};

// "HH:MM:SS(.mmm)" in milliseconds; none when it is not that form (surrounding spaces allowed).
std::optional<std::int64_t> ParseClockTime(std::string_view text);
// A clock time or "n%" (0..100).
std::optional<Offset> ParseOffset(std::string_view text);

struct MediaFile {
    std::string id;
    std::string url;
    std::string delivery;  // "progressive" or "streaming"
    std::string type;      // MIME type
    std::string apiFramework;
    std::string codec;
    int width = 0;
    int height = 0;
    int bitrate = 0;  // kbit/s; 0 when not given
    int minBitrate = 0;
    int maxBitrate = 0;
};

struct TrackingEvent {
    std::string event;             // creativeView, start, firstQuartile, ..., progress
    std::optional<Offset> offset;  // progress events only
    std::string url;
    bool operator==(const TrackingEvent&) const = default;
};

struct Linear {
    std::optional<std::int64_t> durationMs;  // none in a Wrapper's Linear, or unreadable
    std::optional<Offset> skipOffset;        // none: not skippable
    std::vector<MediaFile> mediaFiles;
    bool hasInteractiveFile = false;  // an InteractiveCreativeFile (never run)
    std::vector<TrackingEvent> tracking;
    std::string clickThrough;
    std::vector<std::string> clickTracking;
};

struct NonLinear {
    int width = 0;
    int height = 0;
    std::string resourceUrl;  // StaticResource
    std::string creativeType;
    std::string clickThrough;
    std::vector<std::string> clickTracking;
};

struct Creative {
    std::string id;
    std::optional<int> sequence;
    std::optional<Linear> linear;
    std::vector<NonLinear> nonLinears;
    std::vector<TrackingEvent> nonLinearTracking;  // NonLinearAds' TrackingEvents
};

struct Ad {
    std::string id;
    std::optional<int> sequence;  // set: the ad belongs to a pod
    bool wrapper = false;
    std::string adSystem;
    std::string adTitle;
    std::vector<std::string> impressions;
    std::vector<std::string> errors;
    std::vector<Creative> creatives;
    // Wrapper only.
    std::string adTagUri;
    bool followAdditionalWrappers = true;
    bool allowMultipleAds = false;
};

struct Document {
    std::string version;
    std::vector<Ad> ads;
    std::vector<std::string> errors;  // the root's Error: where a "no ad" answer is reported
};

struct ParseResult {
    ErrorCode code = ErrorCode::kNone;  // kNone: `document` holds the answer (possibly without ads)
    std::string message;
    Document document;
    bool ok() const { return code == ErrorCode::kNone; }
};

// Reads one answer. Never throws; a refusal has its code and a message for the log.
ParseResult ParseDocument(std::string_view bytes);

// The text of an element with surrounding white space (and the CDATA's line breaks) removed.
std::string TrimText(std::string_view text);

}  // namespace vast
