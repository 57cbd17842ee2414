// The VAST reader against the IAB's own sample answers, wrapper chains served by a fake fetch,
// hostile documents, media file choice and macros.
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/log.h"
#include "vast/vast_document.h"
#include "vast/vast_macros.h"
#include "vast/vast_resolver.h"

#ifndef HEPTAD_SOURCE_DIR
#error "HEPTAD_SOURCE_DIR names the source tree holding tests/fixtures"
#endif

namespace {

using vast::ErrorCode;

// Drives the VAST reader from document text to the chosen ad, with answers held in memory and a
// clock that moves only when a request is made. The sample, chain and pod tests give a
// FakeServer's Fetch and Clock to the resolver together with the Portrait options, then check the
// ad, the failures and, for chains, the requests made. Both closures work on the server object
// itself, so it must stay alive and in place while a resolve runs. The remaining tests mostly call
// the parser, the time and offset readers, the media chooser and the macro filler directly,
// largely from tables of rows.
std::string Sample(const std::string& name) {
    std::ifstream in(std::string(HEPTAD_SOURCE_DIR) + "/tests/fixtures/vast/" + name, std::ios::binary);
    // EXPECT records the unreadable file by name but does not stop, so the caller goes on with an
    // empty string and will usually fail again further on.
    EXPECT_TRUE(in) << name;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Answers by address; every request is recorded, a missing address is a failed request.
struct FakeServer {
    std::map<std::string, std::string> answers;
    std::vector<std::string> requested;
    // How far the fake clock jumps for each request. A test raises it to use up the resolver's
    // time budget without waiting.
    std::chrono::milliseconds perRequest{10};
    std::chrono::steady_clock::time_point now{};

    // The closure holds a pointer to this server, so a copy made afterwards is not the one it
    // serves or records into.
    vast::FetchFunction Fetch() {
        return [this](const std::string& url, std::chrono::milliseconds) {
            // Recorded before the lookup, so a request that fails still counts; the tables'
            // request counts rely on this.
            requested.push_back(url);
            // Time moves before the answer is returned, for failures too, so a resolver that reads
            // the clock after the fetch sees what the request cost.
            now += perRequest;
            const auto found = answers.find(url);
            if (found == answers.end()) return vast::FetchResult{false, {}, "404 for " + url};
            return vast::FetchResult{true, found->second, {}};
        };
    }
    vast::SteadyClock Clock() {
        // Reads the current value at each call instead of a copy, which is how the time added by
        // Fetch becomes visible.
        return [this] { return now; };
    }
};

vast::ResolveOptions Portrait(vast::AdKind kind = vast::AdKind::kLinear) {
    vast::ResolveOptions options;
    options.kind = kind;
    options.media.width = 1080;
    options.media.height = 1920;
    return options;
}

vast::ResolveResult ResolveSample(const std::string& name, vast::AdKind kind) {
    FakeServer server;  // offline: a wrapper's tag cannot be had
    return vast::ResolveDocument(Sample(name), server.Fetch(), server.Clock(), Portrait(kind));
}

// What every sample gives for a video slot (and the NonLinear ones for the banner): the ad, the
// media file chosen for a portrait phone (the 1280x720 file is the nearest by area to the box),
// the duration, the counts of merged addresses; or the code it is refused with. The wrappers
// are answered in WrappersLeadToTheirInlineSample; offline they fail with 301.
TEST(VastSamples, EverySampleReadsOrIsRefusedWithItsCode) {
    struct Row {
        const char* file;
        vast::AdKind kind;
        ErrorCode code;
        // The defaults let a row for a refused sample end after its code, since the fields from
        // here on are compared only for accepted ads.
        const char* adId = "";
        const char* mediaId = "";
        int width = 0, height = 0;
        int impressions = 0, tracking = 0, clickTracking = 0, errors = 0;
        const char* clickThrough = "";
    };
    const auto L = vast::AdKind::kLinear;
    const auto N = vast::AdKind::kNonLinear;
    const ErrorCode ok = ErrorCode::kNone;
    // The Non-Linear samples appear twice: asked for as a video they are refused with
    // kTrafficking, asked for as a banner they are accepted. Their banner rows leave the media id
    // and size empty because the banner branch does not look at them.
    const std::vector<Row> rows = {
        // 3.0: one 400x300 file each; the Event_Tracking one names apiFramework="VAST", which is no code.
        {"iab-3.0/Event_Tracking-test.xml", L, ok, "20001", "5241", 400, 300, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-3.0/Inline_Companion_Tag-test.xml", L, ok, "20004", "5241", 400, 300, 1, 6, 1, 1, ""},
        {"iab-3.0/Inline_Linear_Tag-test.xml", L, ok, "20001", "5241", 400, 300, 1, 6, 1, 1, ""},
        {"iab-3.0/Inline_Non-Linear_Tag-test.xml", L, ErrorCode::kTrafficking},
        {"iab-3.0/Inline_Non-Linear_Tag-test.xml", N, ok, "20005", "", 0, 0, 1, 0, 1, 1, "http://iabtechlab.com"},
        {"iab-3.0/No_Wrapper_Tag-test.xml", L, ok, "20001", "5241", 400, 300, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-3.0/Video_Clicks_and_click_tracking-Inline-test.xml", L, ok, "20009", "5241", 400, 300, 1, 6, 1, 1,
         "https://iabtechlab.com"},
        {"iab-3.0/Wrapper_Tag-test.xml", L, ErrorCode::kWrapperTimeout},
        {"iab-4.0/Ad_Verification-test.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.0/Category-test.xml", L, ok, "20008", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.0/Conditional_Ad-test.xml", L, ok, "20002", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.0/Event_Tracking-test.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.0/Inline_Companion_Tag-test.xml", L, ok, "20004", "5241", 1280, 720, 1, 6, 0, 1,
         "https://iabtechlab.com"},
        {"iab-4.0/Inline_Linear_Tag-test.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.0/Inline_Non-Linear_Tag-test.xml", L, ErrorCode::kTrafficking},
        {"iab-4.0/Inline_Non-Linear_Tag-test.xml", N, ok, "20005", "", 0, 0, 1, 0, 1, 1, "http://iabtechlab.com"},
        {"iab-4.0/Inline_Simple.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.0/No_Wrapper_Tag-test.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.0/Ready_to_serve_Media_Files_check-test.xml", L, ok, "20007", "5241", 1280, 720, 1, 6, 0, 1,
         "https://iabtechlab.com"},
        // The interactive file beside the video is never run; the video plays.
        {"iab-4.0/SSAI_stitching__VPAID_separation-test.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1,
         "https://iabtechlab.com"},
        {"iab-4.0/SSAI_stitching_mezzanine_file_support-test.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1,
         "https://iabtechlab.com"},
        {"iab-4.0/Universal_Ad_ID-test.xml", L, ok, "20008", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.0/Video_Clicks_and_click_tracking-Inline-test.xml", L, ok, "20009", "5241", 1280, 720, 1, 6, 1, 1,
         "https://iabtechlab.com"},
        {"iab-4.0/Viewable_Impression-test.xml", L, ErrorCode::kWrapperTimeout},
        {"iab-4.0/Wrapper_Tag-test.xml", L, ErrorCode::kWrapperTimeout},
        {"iab-4.2/Ad_Verification-test.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.2/Category-test.xml", L, ok, "20008", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.2/Closed_Caption_Test.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.2/Event_Tracking-test.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.2/IconClickFallbacks.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.2/Inline_Companion_Tag-test.xml", L, ok, "20004", "5241", 1280, 720, 1, 6, 0, 1,
         "https://iabtechlab.com"},
        {"iab-4.2/Inline_Linear_Tag-test.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.2/Inline_Non-Linear_Tag-test.xml", L, ErrorCode::kTrafficking},
        {"iab-4.2/Inline_Non-Linear_Tag-test.xml", N, ok, "20005", "", 0, 0, 1, 0, 1, 1, "https://iabtechlab.com"},
        {"iab-4.2/Inline_Simple.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.2/No_Wrapper_Tag-test.xml", L, ok, "20001", "5241", 1280, 720, 1, 6, 0, 1, "https://iabtechlab.com"},
        {"iab-4.2/Ready_to_serve_Media_Files_check-test.xml", L, ok, "20007", "5241", 1280, 720, 1, 6, 0, 1,
         "https://iabtechlab.com"},
        {"iab-4.2/Universal_Ad_ID-multi-test.xml", L, ok, "20011", "5241", 1280, 720, 1, 6, 0, 1,
         "https://iabtechlab.com"},
        {"iab-4.2/Video_Clicks_and_click_tracking-Inline-test.xml", L, ok, "20009", "5241", 1280, 720, 1, 6, 1, 1,
         "https://iabtechlab.com"},
        {"iab-4.2/Viewable_Impression-test.xml", L, ErrorCode::kWrapperTimeout},
        {"iab-4.2/Wrapper_Tag-test.xml", L, ErrorCode::kWrapperTimeout},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const vast::ResolveResult result = ResolveSample(row.file, row.kind);
        // ASSERT rather than EXPECT, because the ad is dereferenced below and there is none after
        // a refusal. It ends the whole test, so later rows do not run.
        ASSERT_EQ(result.code(), row.code);
        if (row.code != ok) {
            // The ad's own Error address is handed back for the [ERRORCODE] ping.
            ASSERT_EQ(result.failures.size(), 1u);
            EXPECT_EQ(result.failures[0].errorUrls.size(), 1u);
            continue;
        }
        const vast::PlayableAd& ad = *result.ad;
        EXPECT_EQ(ad.ad.id, row.adId);
        EXPECT_EQ(ad.impressions.size(), static_cast<std::size_t>(row.impressions));
        EXPECT_EQ(ad.tracking.size(), static_cast<std::size_t>(row.tracking));
        EXPECT_EQ(ad.clickTracking.size(), static_cast<std::size_t>(row.clickTracking));
        EXPECT_EQ(ad.errors.size(), static_cast<std::size_t>(row.errors));
        EXPECT_EQ(ad.clickThrough, row.clickThrough);
        EXPECT_FALSE(ad.skipOffset);  // no sample is skippable
        if (row.kind == L) {
            EXPECT_EQ(ad.media.id, row.mediaId);
            EXPECT_EQ(ad.media.type, "video/mp4");
            EXPECT_EQ(ad.media.width, row.width);
            EXPECT_EQ(ad.media.height, row.height);
            EXPECT_EQ(ad.durationMs, 16000);
        } else {
            // The declared type is image/png although the address ends in .jpg: the type comes
            // from the document and is not guessed from the file name.
            EXPECT_EQ(ad.nonLinear.creativeType, "image/png");
            EXPECT_NE(ad.nonLinear.resourceUrl.find("iab_tech_lab.jpg"), std::string::npos);
        }
    }
}

// The samples' wrappers, answered with the inline samples they name: the wrapper's impression
// and error addresses come first, then the inline ad's own.
TEST(VastSamples, WrappersLeadToTheirInlineSample) {
    struct Row {
        const char* wrapper;
        const char* tagUri;
        const char* inlineSample;
        // An empty string means that the first impression is not compared; the count of two is
        // still checked.
        const char* wrapperImpression;
        int tracking;  // the Viewable_Impression wrapper adds two Linear tracking events
    };
    const std::string base = "https://raw.githubusercontent.com/InteractiveAdvertisingBureau/VAST_Samples/master/";
    // The tag addresses keep their %20 because the fake server matches the exact text the reader
    // asks for. The last row crosses versions, a 4.2 wrapper leading to a 4.0 inline ad, and its 8
    // events are the inline ad's 6 plus the wrapper's 2.
    const std::vector<Row> rows = {
        {"iab-3.0/Wrapper_Tag-test.xml", "VAST%203.0%20Samples/Inline_Companion_Tag-test.xml",
         "iab-3.0/Inline_Companion_Tag-test.xml", "http://example.com/track/impression", 6},
        {"iab-4.0/Wrapper_Tag-test.xml", "VAST%204.0%20Samples/Inline_Companion_Tag-test.xml",
         "iab-4.0/Inline_Companion_Tag-test.xml", "http://example.com/track/impression", 6},
        {"iab-4.2/Wrapper_Tag-test.xml", "VAST%204.2%20Samples/Inline_Companion_Tag-test.xml",
         "iab-4.2/Inline_Companion_Tag-test.xml", "https://example.com/track/impression", 6},
        {"iab-4.2/Viewable_Impression-test.xml", "VAST%204.0%20Samples/Inline_Companion_Tag-test.xml",
         "iab-4.0/Inline_Companion_Tag-test.xml", "", 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wrapper);
        FakeServer server;
        const std::string tag = "https://ads.test/tag";
        // The wrapper is served under an invented top address; the second key must equal the
        // address written inside the wrapper sample, or the chain ends with a failed request.
        server.answers[tag] = Sample(row.wrapper);
        server.answers[base + row.tagUri] = Sample(row.inlineSample);
        const vast::ResolveResult result = vast::ResolveTag(tag, server.Fetch(), server.Clock(), Portrait());
        ASSERT_TRUE(result.ok()) << static_cast<int>(result.code());
        const vast::PlayableAd& ad = *result.ad;
        EXPECT_EQ(ad.wrapperDepth, 1);
        EXPECT_EQ(ad.ad.id, "20004");
        ASSERT_EQ(ad.impressions.size(), 2u);
        if (*row.wrapperImpression) {
            EXPECT_EQ(ad.impressions[0], row.wrapperImpression);
        }
        EXPECT_EQ(ad.errors.size(), 2u);
        EXPECT_EQ(ad.tracking.size(), static_cast<std::size_t>(row.tracking));
        // Comparing the whole list proves that each address was asked for once, in chain order,
        // and that nothing else was fetched.
        EXPECT_EQ(server.requested, (std::vector<std::string>{tag, base + row.tagUri}));
    }
}

// A hand-made chain: every list is merged exactly, outermost wrapper first.
std::string Wrapper(const std::string& next, const std::string& name, const std::string& extra = "") {
    // The name goes into the ad id and into each reporting address, so a merged list shows which
    // wrapper an entry came from and in what order. Every wrapper adds one impression, one error,
    // two tracking events and one click address, and the tests count on these numbers. The next
    // address sits in CDATA, so an ampersand in it would need no escaping.
    return "<VAST version=\"4.2\"><Ad id=\"" + name + "\"><Wrapper" + extra + "><AdSystem>s</AdSystem>" +
           "<Impression><![CDATA[https://t.test/" + name + "/imp]]></Impression>" + "<Error>https://t.test/" + name +
           "/err?c=[ERRORCODE]</Error>" + "<Creatives><Creative><Linear><TrackingEvents>" +
           "<Tracking event=\"start\">https://t.test/" + name + "/start</Tracking>" +
           "<Tracking event=\"progress\" offset=\"25%\">https://t.test/" + name + "/p25</Tracking>" +
           "</TrackingEvents><VideoClicks><ClickTracking>https://t.test/" + name +
           "/click</ClickTracking></VideoClicks></Linear></Creative></Creatives>" + "<VASTAdTagURI><![CDATA[" + next +
           "]]></VASTAdTagURI></Wrapper></Ad></VAST>";
}

// An empty first argument means the default 640x360 MP4, so it cannot be used to ask for an ad
// without media. The skip text is pasted directly after the Linear tag name and therefore has to
// begin with a space.
std::string Inline(const std::string& mediaFiles = "", const std::string& skip = " skipoffset=\"00:00:05.500\"") {
    const std::string files =
        mediaFiles.empty() ? "<MediaFile delivery=\"progressive\" type=\"video/mp4\" width=\"640\" height=\"360\" "
                             "bitrate=\"600\">https://cdn.test/v.mp4</MediaFile>"
                           : mediaFiles;
    return "<VAST version=\"3.0\"><Ad id=\"in\"><InLine><AdSystem>s</AdSystem><AdTitle>t</AdTitle>"
           "<Impression>https://t.test/in/imp</Impression><Error>https://t.test/in/err</Error>"
           "<Creatives><Creative><Linear" +
           skip +
           "><Duration>00:00:30</Duration><TrackingEvents>"
           "<Tracking event=\"complete\">https://t.test/in/complete</Tracking>"
           "</TrackingEvents><VideoClicks><ClickThrough>https://brand.test/</ClickThrough>"
           "<ClickTracking>https://t.test/in/click</ClickTracking></VideoClicks><MediaFiles>" +
           files + "</MediaFiles></Linear></Creative></Creatives></InLine></Ad></VAST>";
}

// n wrappers https://w.test/1 .. /n, then the inline ad.
FakeServer Chain(int wrappers) {
    FakeServer server;
    for (int i = 1; i <= wrappers; ++i) {
        // Chain(2) gives /1 leading to /2 and /2 leading to /inline; the last wrapper is the one
        // that points at the ad.
        const std::string next = i == wrappers ? "https://w.test/inline" : "https://w.test/" + std::to_string(i + 1);
        server.answers["https://w.test/" + std::to_string(i)] = Wrapper(next, "w" + std::to_string(i));
    }
    server.answers["https://w.test/inline"] = Inline();
    return server;
}

TEST(VastChain, TwoWrappersMergeEveryListInOrder) {
    FakeServer server = Chain(2);
    const auto result = vast::ResolveTag("https://w.test/1", server.Fetch(), server.Clock(), Portrait());
    ASSERT_TRUE(result.ok());
    const vast::PlayableAd& ad = *result.ad;
    EXPECT_EQ(ad.wrapperDepth, 2);
    EXPECT_EQ(ad.impressions,
              (std::vector<std::string>{"https://t.test/w1/imp", "https://t.test/w2/imp", "https://t.test/in/imp"}));
    EXPECT_EQ(ad.errors, (std::vector<std::string>{"https://t.test/w1/err?c=[ERRORCODE]",
                                                   "https://t.test/w2/err?c=[ERRORCODE]", "https://t.test/in/err"}));
    EXPECT_EQ(ad.clickTracking, (std::vector<std::string>{"https://t.test/w1/click", "https://t.test/w2/click",
                                                          "https://t.test/in/click"}));
    // Event and address are joined into one string so that a single comparison covers names,
    // addresses and order, and a mismatch prints readably.
    std::vector<std::string> tracking;
    for (const auto& event : ad.tracking) tracking.push_back(event.event + " " + event.url);
    EXPECT_EQ(tracking, (std::vector<std::string>{"start https://t.test/w1/start", "progress https://t.test/w1/p25",
                                                  "start https://t.test/w2/start", "progress https://t.test/w2/p25",
                                                  "complete https://t.test/in/complete"}));
    // Entry 1 is the first wrapper's progress event. An Offset holds its kind, then milliseconds,
    // then percent, and the part that does not apply stays 0.
    EXPECT_EQ(ad.tracking[1].offset, (vast::Offset{vast::Offset::Kind::kPercent, 0, 25}));
    EXPECT_EQ(ad.clickThrough, "https://brand.test/");
    EXPECT_EQ(ad.durationMs, 30000);
    // The skip offset 00:00:05.500 becomes 5500 ms.
    EXPECT_EQ(ad.skipOffset, (vast::Offset{vast::Offset::Kind::kTime, 5500, 0}));
    EXPECT_EQ(ad.media.url, "https://cdn.test/v.mp4");
}

// Each broken chain fails with the standard's code and hands back every Error address met so far.
TEST(VastChain, BrokenChainsFailWithTheirCodeAndTheErrorsSoFar) {
    // Each row owns its server. The closures are taken only in the loop below, when the vector has
    // stopped growing; taken earlier, they would point at the local object that was copied into
    // the row.
    struct Row {
        const char* name;
        FakeServer server;
        ErrorCode code;
        std::size_t errorUrls;
        std::size_t requests;
    };
    std::vector<Row> rows;
    // Five wrappers plus the inline ad make six requests. The 0 for error addresses is not
    // compared, because the loop leaves a successful row before that check.
    rows.push_back({"five wrappers are followed", Chain(5), ErrorCode::kNone, 0, 6});
    // Six requests fetch the six wrappers and collect their six Error addresses; the inline ad
    // would be the seventh request and is not asked for.
    rows.push_back({"six wrappers are too deep", Chain(6), ErrorCode::kWrapperLimit, 6, 6});
    {
        FakeServer loop;
        loop.answers["https://w.test/1"] = Wrapper("https://w.test/2", "w1");
        loop.answers["https://w.test/2"] = Wrapper("https://w.test/1", "w2");
        // Two requests, not three: when w2 points back to /1 the chain ends without asking for
        // that address again.
        rows.push_back({"a loop", loop, ErrorCode::kWrapperLimit, 2, 2});
    }
    {
        FakeServer noAd;
        noAd.answers["https://w.test/1"] = Wrapper("https://w.test/2", "w1");
        noAd.answers["https://w.test/2"] = "<VAST version=\"4.0\"><Error>https://t.test/none</Error></VAST>";
        // The two addresses are w1's own Error and the one standing directly under VAST in the
        // empty answer.
        rows.push_back({"a wrapper whose answer has no ad", noAd, ErrorCode::kNoAdsAfterWrapper, 2, 2});
    }
    {
        FakeServer empty;
        empty.answers["https://w.test/1"] = Wrapper("https://w.test/2", "w1");
        empty.answers["https://w.test/2"] = "";
        // The request itself succeeds, so the code tells of unreadable XML and not of a timeout.
        // An empty body has no Error address, which leaves w1's alone.
        rows.push_back({"an empty document", empty, ErrorCode::kXmlParse, 1, 2});
    }
    for (const char* address :
         {"file:///etc/passwd", "ftp://w.test/x", "javascript:alert(1)", "//w.test/x", "http://"}) {
        FakeServer local;
        local.answers["https://w.test/1"] = Wrapper(address, "w1");
        // The fake server would answer the odd address with a playable ad. A count of one request
        // therefore shows that the reader refused the address before fetching, not that the fetch
        // failed.
        local.answers[address] = Inline();
        rows.push_back({address, local, ErrorCode::kWrapperTimeout, 1, 1});
    }
    {
        FakeServer slow = Chain(3);
        // The third answer (the second wrapper's) comes after 9 s of an 8 s budget.
        slow.perRequest = std::chrono::milliseconds(3000);
        // The answers arrive at 3, 6 and 9 seconds. The third has been requested and counts as
        // such, but it comes too late for w3's Error address to be collected, so two remain.
        rows.push_back({"the time budget runs out", slow, ErrorCode::kWrapperTimeout, 2, 3});
    }
    {
        FakeServer missing;
        missing.answers["https://w.test/1"] = Wrapper("https://w.test/gone", "w1");
        // The same code as for a refused address, but with two requests, since this address is
        // well formed and really is asked for.
        rows.push_back({"a wrapper's tag cannot be had", missing, ErrorCode::kWrapperTimeout, 1, 2});
    }
    {
        FakeServer vpaid;
        vpaid.answers["https://w.test/1"] = Wrapper("https://w.test/2", "w1");
        // Each file is ruled out for its own reason: a script type, a playable type that names the
        // VPAID framework, and a Flash type. The second shows that the type alone does not decide.
        vpaid.answers["https://w.test/2"] = Inline(
            "<MediaFile delivery=\"progressive\" type=\"application/javascript\" apiFramework=\"VPAID\" width=\"640\" "
            "height=\"360\">https://cdn.test/vpaid.js</MediaFile>"
            "<MediaFile delivery=\"progressive\" type=\"video/mp4\" apiFramework=\"VPAID\" width=\"640\" "
            "height=\"360\">https://cdn.test/vpaid.mp4</MediaFile>"
            "<MediaFile delivery=\"progressive\" type=\"application/x-shockwave-flash\" width=\"640\" "
            "height=\"360\">https://cdn.test/a.swf</MediaFile>");
        rows.push_back({"VPAID-only media", vpaid, ErrorCode::kNoSupportedMedia, 2, 2});
    }
    // A non-const reference, because Fetch changes the server and the recorded requests are read
    // back from the same object afterwards.
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = vast::ResolveTag("https://w.test/1", row.server.Fetch(), row.server.Clock(), Portrait());
        EXPECT_EQ(result.code(), row.code);
        EXPECT_EQ(row.server.requested.size(), row.requests);
        // rfind with position 0 can match only at the start, so it equals 0 exactly when the
        // address begins with the prefix. No request may leave the fake host, not even in the rows
        // with odd addresses.
        for (const auto& url : row.server.requested) EXPECT_EQ(url.rfind("https://w.test/", 0), 0u) << url;
        if (row.code == ErrorCode::kNone) continue;
        ASSERT_FALSE(result.failures.empty());
        EXPECT_EQ(result.failures[0].errorUrls.size(), row.errorUrls);
        // Addresses are collected from the outermost wrapper inward, so w1's comes first in every
        // failing row.
        EXPECT_EQ(result.failures[0].errorUrls[0].rfind("https://t.test/w1/err", 0), 0u);
    }
}

TEST(VastChain, TopTagMustBeHttpAndItsMacrosAreFilled) {
    FakeServer server = Chain(1);
    // The wrapper is also stored under the filled address. Nothing is stored under the address
    // with the raw macro, so the chain resolves only if the macro is replaced before the request.
    server.answers["https://w.test/1?cb=12345678"] = server.answers["https://w.test/1"];
    auto options = Portrait();
    options.prepareTagUrl = [](const std::string& url) {
        // The last value, the error code, is left empty because none exists yet when a tag is
        // requested.
        return vast::FillMacros(url, {"12345678", "2027-01-01T00:00:00.000+00:00", {}});
    };
    const auto result = vast::ResolveTag("https://w.test/1?cb=[CACHEBUSTING]", server.Fetch(), server.Clock(), options);
    EXPECT_TRUE(result.ok());
    ASSERT_FALSE(server.requested.empty());
    EXPECT_EQ(server.requested[0], "https://w.test/1?cb=12345678");

    FakeServer none;
    const auto refused = vast::ResolveTag("file:///tmp/ad.xml", none.Fetch(), none.Clock(), Portrait());
    EXPECT_EQ(refused.code(), ErrorCode::kWrapperTimeout);
    // The code alone could also come from a failed fetch; the empty request list shows that a top
    // address that is not HTTP is turned down without asking.
    EXPECT_TRUE(none.requested.empty());
}

// A pod and stand-alone ads: the pod's ads by sequence come first; an ad that fails is
// reported and the next one is tried.
TEST(VastChain, PodAdsBySequenceThenStandAloneAds) {
    const std::string video =
        "<MediaFile delivery=\"progressive\" type=\"video/mp4\" width=\"640\" height=\"360\">https://cdn.test/"
        "v.mp4</MediaFile>";
    // The sequence text is pasted after the id attribute, so it carries its own leading space. An
    // unplayable ad has an empty MediaFiles element, which gives the kNoSupportedMedia expected
    // below.
    const auto ad = [&](const std::string& id, const std::string& sequence, bool playable) {
        return "<Ad id=\"" + id + "\"" + sequence + "><InLine><Error>https://t.test/" + id +
               "</Error><Creatives><Creative><Linear><Duration>00:00:10</Duration><MediaFiles>" +
               (playable ? video : "") + "</MediaFiles></Linear></Creative></Creatives></InLine></Ad>";
    };
    struct Row {
        std::string ads;
        const char* chosen;
        std::size_t failures;
    };
    // In the first row the order is alone, second, first, yet sequence 1 wins and no failure is
    // reported. In the second the pod's only ad fails and the stand-alone one takes over, although
    // it stands earlier in the document. The third has no pod, so document order decides.
    const std::vector<Row> rows = {
        {ad("alone", "", true) + ad("second", " sequence=\"2\"", true) + ad("first", " sequence=\"1\"", true), "first",
         0},
        {ad("alone", "", true) + ad("first", " sequence=\"1\"", false), "alone", 1},
        {ad("a", "", false) + ad("b", "", true), "b", 1},
    };
    for (const Row& row : rows) {
        FakeServer server;
        const auto result = vast::ResolveDocument("<VAST version=\"4.0\">" + row.ads + "</VAST>", server.Fetch(),
                                                  server.Clock(), Portrait());
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.ad->ad.id, row.chosen);
        EXPECT_EQ(result.failures.size(), row.failures);
        for (const auto& failure : result.failures) EXPECT_EQ(failure.code, ErrorCode::kNoSupportedMedia);
    }
}

// Hostile answers are refused (or read) quickly, with bounded memory and their code.
TEST(VastHostile, BombsHugeAndDeepDocumentsAreHarmless) {
    engine::LogCapture log;
    std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE VAST [<!ENTITY lol \"lol\">"
        "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
    // Each level repeats the one below ten times. With lol1 already ten times "lol", lol9 would
    // expand to a thousand million copies, about 3 GB of text.
    for (int i = 2; i <= 9; ++i) {
        bomb += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) bomb += "&lol" + std::to_string(i - 1) + ";";
        bomb += "\">";
    }
    bomb +=
        "<!ENTITY ext SYSTEM \"file:///etc/passwd\">]><VAST version=\"3.0\"><Ad><InLine><AdTitle>&lol9;&ext;"
        "</AdTitle></InLine></Ad></VAST>";
    // The document type declaration does not make the parse fail; the ad is read, and only the
    // entities stay unexpanded.
    const vast::ParseResult parsedBomb = vast::ParseDocument(bomb);
    ASSERT_TRUE(parsedBomb.ok()) << parsedBomb.message;
    ASSERT_EQ(parsedBomb.document.ads.size(), 1u);
    // The references stay as written: nothing expanded, nothing read from the disk.
    EXPECT_EQ(parsedBomb.document.ads[0].adTitle, "&lol9;&ext;");

    // 20 MiB of blanks is well-formed content, so only the size can be the cause. The check for
    // the word limit tells this refusal from other parse errors with the same code.
    const std::string huge(20 * 1024 * 1024, ' ');
    const vast::ParseResult parsedHuge = vast::ParseDocument("<VAST version=\"4.0\">" + huge + "</VAST>");
    EXPECT_EQ(parsedHuge.code, ErrorCode::kXmlParse);
    EXPECT_NE(parsedHuge.message.find("limit"), std::string::npos);

    std::string deep = "<VAST version=\"4.0\">";
    for (int i = 0; i < 10000; ++i) deep += "<Ad>";
    for (int i = 0; i < 10000; ++i) deep += "</Ad>";
    deep += "</VAST>";
    FakeServer server;
    const auto deepResult = vast::ResolveDocument(deep, server.Fetch(), server.Clock(), Portrait());
    EXPECT_EQ(deepResult.code(), ErrorCode::kSchema);  // the outer Ad holds neither InLine nor Wrapper
    // The depth now lies inside the title of an ad that does have an InLine, so the structure is
    // accepted and the refusal comes later: there is no creative to play, hence kTrafficking
    // instead of kSchema.
    std::string deepInline = "<VAST version=\"4.0\"><Ad><InLine><AdTitle>";
    for (int i = 0; i < 10000; ++i) deepInline += "<b>";
    for (int i = 0; i < 10000; ++i) deepInline += "</b>";
    deepInline += "</AdTitle></InLine></Ad></VAST>";
    EXPECT_EQ(vast::ResolveDocument(deepInline, server.Fetch(), server.Clock(), Portrait()).code(),
              ErrorCode::kTrafficking);
    EXPECT_TRUE(log.Contains("VAST: no ad"));
}

TEST(VastHostile, DocumentErrorsTable) {
    struct Row {
        std::string bytes;
        ErrorCode code;
    };
    // Three kinds of refusal are kept apart: text that is not complete XML, XML with the wrong
    // root or an Ad without content, and a version outside the supported range. The two kNone rows
    // hold no ad at all, because at this level that is not an error; the resolver reports it. The
    // last row shows that a namespace prefix on the root is accepted.
    const std::vector<Row> rows = {
        {"", ErrorCode::kXmlParse},
        {"  \n ", ErrorCode::kXmlParse},
        {"<VAST version=\"4.0\"><Ad>", ErrorCode::kXmlParse},
        {"not xml at all", ErrorCode::kXmlParse},
        {"<html><body>404</body></html>", ErrorCode::kSchema},
        {"<VAST version=\"1.0\"/>", ErrorCode::kVersionUnsupported},
        {"<VAST version=\"5.1\"/>", ErrorCode::kVersionUnsupported},
        {"<VAST version=\"4.3\"/>", ErrorCode::kNone},
        {"<VAST version=\"2.0\"><Ad id=\"x\"/></VAST>", ErrorCode::kSchema},
        {"<v:VAST xmlns:v=\"http://www.iab.com/VAST\" version=\"4.1\"/>", ErrorCode::kNone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(vast::ParseDocument(row.bytes).code, row.code);
    }
}

TEST(VastTimes, ClockTimesAndOffsets) {
    EXPECT_EQ(vast::ParseClockTime("00:00:16"), 16000);
    // Blanks around the value are ignored, and a single fraction digit counts tenths: 3600000 +
    // 120000 + 3000 + 500 = 3723500.
    EXPECT_EQ(vast::ParseClockTime(" 01:02:03.5 "), 3723500);
    EXPECT_EQ(vast::ParseClockTime("00:00:05.125"), 5125);
    // Digits past the millisecond are cut off, not rounded, so .1239 gives 123 and not 124.
    EXPECT_EQ(vast::ParseClockTime("00:00:05.1239"), 5123);
    for (const char* bad :
         {"", "16", "00:16", "00:60:00", "00:00:61", "aa:00:00", "00:00:05.", "-1:00:00", "00:00:1x"}) {
        EXPECT_FALSE(vast::ParseClockTime(bad)) << bad;
    }
    EXPECT_EQ(vast::ParseOffset("25%"), (vast::Offset{vast::Offset::Kind::kPercent, 0, 25}));
    EXPECT_EQ(vast::ParseOffset("12.5 %"), (vast::Offset{vast::Offset::Kind::kPercent, 0, 12.5}));
    EXPECT_EQ(vast::ParseOffset("00:00:05"), (vast::Offset{vast::Offset::Kind::kTime, 5000, 0}));
    // The nan row matters because NaN compares false with both bounds, so a plain test for below 0
    // or above 100 would let it through. The bare 5 is neither a percentage nor a clock time.
    for (const char* bad : {"%", "150%", "-5%", "abc%", "nan%", "5"}) EXPECT_FALSE(vast::ParseOffset(bad)) << bad;
}

TEST(VastMedia, ChoiceTable) {
    const auto file = [](const char* id, const char* delivery, const char* type, int w, int h, int bitrate,
                         const char* api = "", const char* url = "https://cdn.test/f") {
        vast::MediaFile media;
        media.id = id;
        media.delivery = delivery;
        media.type = type;
        media.width = w;
        media.height = h;
        media.bitrate = bitrate;
        media.apiFramework = api;
        media.url = url;
        return media;
    };
    // Stands for a platform that also plays WebM. The same two files are used with and without it,
    // so the predicate alone changes the outcome.
    const auto webmToo = [](std::string_view type) { return type == "video/mp4" || type == "video/webm"; };
    struct Row {
        const char* name;
        std::vector<vast::MediaFile> files;
        int boxW, boxH;
        // nullptr makes an empty function, which leaves the chooser to its default: MP4 is
        // accepted and WebM is not.
        std::function<bool(std::string_view)> canPlay;
        const char* chosen;  // "" for none
    };
    // Distance is measured in pixels of area. The 854x480 box has 409920, so mid is an exact
    // match, while small has 230400 and big 2073600. The rows also fix the order of the rules:
    // unplayable files drop out first, a sized file beats an unsized one however far off it is,
    // then distance counts, then the lower bitrate, then the document order. An extreme bitrate
    // only puts a file behind the others; it is still taken when it is the only one.
    const std::vector<Row> rows = {
        {"nearest area wins",
         {file("big", "progressive", "video/mp4", 1920, 1080, 3000),
          file("mid", "progressive", "video/mp4", 854, 480, 1000),
          file("small", "progressive", "video/mp4", 640, 360, 600)},
         854,
         480,
         nullptr,
         "mid"},
        {"streaming is never chosen",
         {file("hls", "streaming", "video/mp4", 854, 480, 1000),
          file("far", "progressive", "video/mp4", 320, 180, 300)},
         854,
         480,
         nullptr,
         "far"},
        {"a type the platform does not play",
         {file("webm", "progressive", "video/webm", 854, 480, 1000),
          file("mp4", "progressive", "video/mp4", 320, 180, 300)},
         854,
         480,
         nullptr,
         "mp4"},
        {"the platform's predicate decides",
         {file("webm", "progressive", "video/webm", 854, 480, 1000),
          file("mp4", "progressive", "video/mp4", 320, 180, 300)},
         854,
         480,
         webmToo,
         "webm"},
        {"VPAID and scripts never",
         {file("vpaid", "progressive", "video/mp4", 854, 480, 1000, "VPAID"),
          file("js", "progressive", "application/javascript", 854, 480, 1000)},
         854,
         480,
         [](std::string_view) { return true; },
         ""},
        {"a harmless framework name is still a video",
         {file("vast", "progressive", "video/mp4", 854, 480, 1000, "VAST")},
         854,
         480,
         nullptr,
         "vast"},
        {"an insane bitrate only when nothing else",
         {file("huge", "progressive", "video/mp4", 854, 480, 50000),
          file("ok", "progressive", "video/mp4", 320, 180, 300)},
         854,
         480,
         nullptr,
         "ok"},
        {"only an insane bitrate",
         {file("huge", "progressive", "video/mp4", 854, 480, 50000)},
         854,
         480,
         nullptr,
         "huge"},
        {"equal distance: the lower bitrate",
         {file("a", "progressive", "video/mp4", 854, 480, 2000), file("b", "progressive", "video/mp4", 854, 480, 1000)},
         854,
         480,
         nullptr,
         "b"},
        {"full tie: the first in the document",
         {file("a", "progressive", "video/mp4", 854, 480, 1000), file("b", "progressive", "video/mp4", 854, 480, 1000)},
         854,
         480,
         nullptr,
         "a"},
        {"an unsized file after every sized one",
         {file("nosize", "progressive", "video/mp4", 0, 0, 500),
          file("sized", "progressive", "video/mp4", 4000, 3000, 900)},
         854,
         480,
         nullptr,
         "sized"},
        {"a file address that is not http(s)",
         {file("local", "progressive", "video/mp4", 854, 480, 1000, "", "file:///sdcard/x.mp4")},
         854,
         480,
         nullptr,
         ""},
        {"delivery and type in any case",
         {file("upper", "Progressive", "VIDEO/MP4", 854, 480, 1000)},
         854,
         480,
         nullptr,
         "upper"},
        {"no files", {}, 854, 480, nullptr, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vast::MediaNeeds needs;
        needs.width = row.boxW;
        needs.height = row.boxH;
        needs.canPlay = row.canPlay;
        const auto chosen = vast::ChooseMediaFile(row.files, needs);
        // Looks at the first character, so the empty string stands for the case where no file may
        // be chosen.
        if (!*row.chosen) {
            EXPECT_FALSE(chosen);
        } else {
            ASSERT_TRUE(chosen);
            // The chooser returns an index into the list it was given, not a file, so the list
            // must be unchanged when the index is used.
            EXPECT_EQ(row.files[*chosen].id, row.chosen);
        }
    }
}

TEST(VastMacros, FillTable) {
    // The cache-busting value is text, which keeps its leading zeros; as a number it would shrink
    // to 12345.
    const vast::MacroValues values{"00012345", "2027-01-03T16:49:14.123+00:00", 303};
    struct Row {
        const char* url;
        const char* filled;
    };
    // Values are percent-encoded as they go in: the colons of the timestamp become %3A and its
    // plus sign %2B, which a query string could otherwise read as a space. Names match only in
    // capitals and with a closing bracket, and in the doubled brackets only the inner pair is
    // replaced.
    const std::vector<Row> rows = {
        {"https://t.test/e?code=[ERRORCODE]&cb=[CACHEBUSTING]", "https://t.test/e?code=303&cb=00012345"},
        {"https://t.test/i?ts=[TIMESTAMP]", "https://t.test/i?ts=2027-01-03T16%3A49%3A14.123%2B00%3A00"},
        // Unknown macros are left exactly as written.
        {"https://t.test/i?x=[DOMAIN]&y=[UNKNOWN_THING]", "https://t.test/i?x=[DOMAIN]&y=[UNKNOWN_THING]"},
        {"https://t.test/[[CACHEBUSTING]]", "https://t.test/[00012345]"},
        {"https://t.test/[CACHEBUSTING", "https://t.test/[CACHEBUSTING"},
        {"[CACHEBUSTING][CACHEBUSTING]", "0001234500012345"},
        {"https://t.test/cachebusting=[cachebusting]", "https://t.test/cachebusting=[cachebusting]"},
    };
    for (const Row& row : rows) EXPECT_EQ(vast::FillMacros(row.url, values), row.filled) << row.url;
    // Without an error code, [ERRORCODE] stays for a later fill.
    EXPECT_EQ(vast::FillMacros("e=[ERRORCODE]", {"1", "t", {}}), "e=[ERRORCODE]");

    // The result always has eight digits in these cases: small numbers are padded with zeros, and
    // of larger ones the last eight digits are kept.
    EXPECT_EQ(vast::CacheBusting(7), "00000007");
    EXPECT_EQ(vast::CacheBusting(1234567890123ull), "67890123");
    const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798994954123LL));
    EXPECT_EQ(vast::Timestamp(at), "2027-01-03T16:49:14.123+00:00");
    // The second argument is the zone offset in minutes. It shifts the printed clock as well as
    // the suffix, so -300 turns 16:49 into 11:49 with -05:00, and all three strings name the same
    // instant.
    EXPECT_EQ(vast::Timestamp(at, -300), "2027-01-03T11:49:14.123-05:00");
    EXPECT_EQ(vast::Timestamp(at, 330), "2027-01-03T22:19:14.123+05:30");
    // Encoding works on UTF-8 bytes, so the one character é becomes two escapes, %C3%A9.
    EXPECT_EQ(vast::EncodeUriComponent("abc/def y=z,é"), "abc%2Fdef%20y%3Dz%2C%C3%A9");
    EXPECT_EQ(vast::EncodeUriComponent("A-z_0.9!~*'()"), "A-z_0.9!~*'()");
}

}  // namespace
