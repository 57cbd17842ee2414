// The reader's JSON report: what the dump tool and the browser build's hook print, read back
// by the comparison with other clients. Whatever the document holds, the report stays JSON.
#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "vast/vast_report.h"
#include "vast/vast_resolver.h"

namespace {

// Feeds short VAST documents through the resolver and the JSON writer, then parses the text back
// so that the checks look at values and not at spelling. Each test goes through this one helper,
// which works offline with a clock that never moves, so the document text is the only thing that
// varies. The tests cover escaping and units, the replacement of ill-formed UTF-8, and the shape
// of a refusal.
nlohmann::json Report(const std::string& xml) {
    engine::LogCapture quiet;
    const vast::FetchFunction noFetch = [](const std::string&, std::chrono::milliseconds) {
        return vast::FetchResult{false, {}, "offline"};
    };
    const vast::SteadyClock clock = [] { return std::chrono::steady_clock::time_point{}; };
    vast::ResolveOptions options;
    options.media.width = 1080;
    options.media.height = 1920;
    const std::string text = vast::ReportJson(vast::ResolveDocument(xml, noFetch, clock, options));
    return nlohmann::json::parse(text);  // throws (and fails the test) when it is not JSON
}

TEST(VastReport, HostileTextStaysJsonAndOffsetsReadAsWritten) {
    const nlohmann::json r = Report(
        "<VAST version=\"4.2\"><Ad id=\"a&quot;&#1;b\\\"><InLine><AdTitle>\xff\xfe ok \xc3\xa9</AdTitle>"
        "<Impression>https://t.test/i</Impression><Creatives><Creative id=\"c\"><Linear skipoffset=\"12.5%\">"
        "<Duration>00:00:10</Duration><TrackingEvents><Tracking event=\"progress\" offset=\"00:00:02.500\">"
        "https://t.test/p</Tracking></TrackingEvents><MediaFiles><MediaFile id=\"m\" delivery=\"progressive\" "
        "type=\"video/mp4\" width=\"640\" height=\"360\">https://m.test/a</MediaFile></MediaFiles></Linear>"
        "</Creative></Creatives></InLine></Ad></VAST>");
    ASSERT_TRUE(r["ok"].get<bool>());
    const auto& ad = r["ad"];
    // The literal is split because a hex escape takes in every hex digit after it: written in one
    // piece, \x01b would be a single escape.
    EXPECT_EQ(ad["id"],
              "a\"\x01"
              "b\\");
    // Bytes that are not UTF-8 become U+FFFD; a well-formed sequence is kept.
    EXPECT_EQ(ad["adTitle"], "\xEF\xBF\xBD\xEF\xBF\xBD ok \xC3\xA9");
    // A percentage stays text and is not worked out against the duration, while the clock offset
    // 00:00:02.500 becomes the number 2500, in milliseconds.
    EXPECT_EQ(ad["skipOffset"], "12.5%");
    EXPECT_EQ(ad["durationMs"], 10000);
    EXPECT_EQ(ad["tracking"][0]["offset"], 2500);
    EXPECT_EQ(ad["media"]["id"], "m");
    EXPECT_EQ(ad["mediaFiles"].size(), 1u);
    EXPECT_EQ(ad["impressions"], nlohmann::json::array({"https://t.test/i"}));
    EXPECT_TRUE(r["failures"].empty());
}

TEST(VastReport, OnlyWellFormedUtf8IsKept) {
    struct Row {
        const char* what;
        std::string bytes;
        std::string written;
    };
    const std::string bad = "\xEF\xBF\xBD";
    // Each rejected byte gives its own U+FFFD, so the cut-off pair E2 82 gives two marks, not one.
    // ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000, one past the last code point.
    const Row rows[] = {
        {"two bytes", "\xC3\xA9", "\xC3\xA9"},
        {"three bytes", "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"overlong two", "\xC0\xAF", bad + bad},
        {"overlong three", "\xE0\x80\xAF", bad + bad + bad},
        {"surrogate", "\xED\xA0\x80", bad + bad + bad},
        {"past U+10FFFF", "\xF4\x90\x80\x80", bad + bad + bad + bad},
        {"cut short at the end", "x\xE2\x82", "x" + bad + bad},
        {"lone continuation", "\x80", bad},
    };
    for (const Row& row : rows) {
        const nlohmann::json r = Report("<VAST version=\"4.2\"><Ad><InLine><AdTitle>" + row.bytes +
                                        "</AdTitle><Creatives><Creative><Linear><MediaFiles><MediaFile "
                                        "delivery=\"progressive\" type=\"video/mp4\">https://m.test/a</MediaFile>"
                                        "</MediaFiles></Linear></Creative></Creatives></InLine></Ad></VAST>");
        EXPECT_EQ(r["ad"]["adTitle"], row.written) << row.what;
    }
}

TEST(VastReport, RefusalsCarryTheirCodeAndErrorAddresses) {
    // With no Ad at all, the document's own Error addresses make up the single failure, in
    // document order and with the macro still unfilled.
    const nlohmann::json r = Report(
        "<VAST version=\"4.2\"><Error>https://t.test/e?c=[ERRORCODE]</Error><Error>https://t.test/f</Error></VAST>");
    EXPECT_FALSE(r["ok"].get<bool>());
    EXPECT_EQ(r["code"], 303);
    EXPECT_TRUE(r["ad"].is_null());
    ASSERT_EQ(r["failures"].size(), 1u);
    EXPECT_EQ(r["failures"][0]["errors"],
              nlohmann::json::array({"https://t.test/e?c=[ERRORCODE]", "https://t.test/f"}));
}

}  // namespace
