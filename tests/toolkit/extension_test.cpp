/*
 * Checks the Extension helpers from outside, by calling them with small hand-made inputs and
 * comparing results, log lines and side effects. The arithmetic, parsing and list tests need no
 * engine; the scene, pointer and screen tests build a Harness first and create their objects
 * through its engine. Marker is the component that the tree walks look for, while Node and Graph
 * are the records that the copy tests clone. Each test builds its own state, so the tests do not
 * depend on their order. Where a refusal should be logged, a LogCapture is created before the call
 * that is refused.
 */
#include "shell/extension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cereal/types/memory.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/headless/harness.h"
#include "shell/e_setting.h"
#include "shell/pair.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using engine::headless::Harness;

// The interval is (min, max]: with bounds 1 and 2, the value 1 is out and 2 is in. Adjoining
// ranges such as (1, 2] and (2, 3] therefore never both claim a shared bound.
TEST(Extension, InsideIsOpenBelowAndClosedAbove) {
    EXPECT_FALSE(Extension::Inside(1, 1, 2));
    EXPECT_TRUE(Extension::Inside(2, 1, 2));
    EXPECT_TRUE(Extension::Inside(1.5f, 1.f, 2.f));
    EXPECT_FALSE(Extension::Inside(2.01f, 1.f, 2.f));
}

// The size is a full width and height around the centre, so a point must lie less than half of it
// away on both axes. With size (2, 1) the limits are 1 and 0.5, which is why (0.9, 0.4) passes and
// (0, 0.5) does not.
TEST(Extension, IsInsideAreaIsStrictAndIgnoresTheSignOfTheSize) {
    struct Case {
        Vec2 target;
        Vec2 size;
        bool inside;
    };
    const Case cases[] = {
        {{0.9f, 0.4f}, {2.f, 1.f}, true},
        {{1.f, 0.f}, {2.f, 1.f}, false},  // on the edge
        {{0.f, 0.5f}, {2.f, 1.f}, false},
        {{-0.9f, -0.4f}, {-2.f, -1.f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target.x) + "," + std::to_string(c.target.y));
        // The centre is moved off the origin so that a helper ignoring it would fail: the first
        // case tests the point (3.9, 3.4) against x from 2 to 4 and y from 2.5 to 3.5.
        EXPECT_EQ(Extension::IsInsideArea(Vec2{3.f, 3.f} + c.target, {3.f, 3.f}, c.size), c.inside);
    }
}

// The points pair up as segments p1-p2 and p3-p4, and only a crossing within both counts. In the
// last case the lines y = x and x + y = 3 meet at (1.5, 1.5), but the segments stop at x = 1 and x
// = 1.4. Parallel and overlapping collinear segments have no single crossing point and give false.
TEST(Extension, LineIntersection) {
    struct Case {
        const char* name;
        Vec2 p1, p2, p3, p4;
        bool crosses;
        Vec2 at;
    };
    const Case cases[] = {
        {"diagonals of the unit square", {0, 0}, {1, 1}, {0, 1}, {1, 0}, true, {0.5f, 0.5f}},
        {"diagonals drawn the other way", {1, 1}, {0, 0}, {1, 0}, {0, 1}, true, {0.5f, 0.5f}},
        {"a cross off the origin", {2, 0}, {2, 4}, {0, 1}, {4, 1}, true, {2.f, 1.f}},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, {}},
        {"collinear overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, {}},
        {"boxes apart", {0, 0}, {1, 1}, {2, 0}, {3, 1}, false, {}},
        {"lines cross beyond a segment's end", {0, 0}, {1, 1}, {0, 3}, {1.4f, 1.6f}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case crosses at (-7, -7), so this start value reveals any write to the output when
        // the answer is false.
        Vec2 at{-7.f, -7.f};
        EXPECT_EQ(Extension::LineIntersection(c.p1, c.p2, c.p3, c.p4, at), c.crosses);
        if (c.crosses) {
            EXPECT_NEAR(at.x, c.at.x, 1e-6f);
            EXPECT_NEAR(at.y, c.at.y, 1e-6f);
        } else {
            EXPECT_EQ(at, (Vec2{-7.f, -7.f}));  // untouched
        }
    }
}

// Quotes around a number, blanks beside it and a leading plus are accepted. One bad entry refuses
// the whole list with nullopt; no partial list comes back.
TEST(Extension, NumberListsParseStrictly) {
    engine::LogCapture log;
    EXPECT_EQ(Extension::ToIntegerArray("1,\"2\",3"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Extension::ToIntegerArray(" -4 , +5"), (std::vector<int>{-4, 5}));
    EXPECT_EQ(Extension::ToFloatArray("1.5,\"-2\",3e2"), (std::vector<float>{1.5f, -2.f, 300.f}));
    // 2147483648 is one more than a 32-bit int can hold, so it must be refused and not wrapped.
    // The empty text is refused too, although an empty list is written as empty text.
    for (const char* bad : {"", "1,,3", "1,2,", "1,x", "1.5", "2147483648", "1 2"}) {
        SCOPED_TRACE(bad);
        // Without clearing, the line logged for an earlier bad text would satisfy the check for
        // this one.
        log.Clear();
        EXPECT_EQ(Extension::ToIntegerArray(bad), std::nullopt);
        EXPECT_TRUE(log.Contains("ToIntegerArray"));
    }
    for (const char* bad : {"", ",", "1,abc", "1.2.3", "nan-ish"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Extension::ToFloatArray(bad), std::nullopt);
    }
}

TEST(Extension, NumbersToStringJoinsWithCommas) {
    EXPECT_EQ(Extension::NumbersToString(std::vector<int>{1, 2, 3}), "1,2,3");
    EXPECT_EQ(Extension::NumbersToString(std::vector<int>{}), "");
    EXPECT_EQ(Extension::NumbersToString(static_cast<const std::vector<int>*>(nullptr)), "");
    EXPECT_EQ(Extension::NumbersToString(std::vector<float>{1.5f, 0.1f, -2.f}), "1.5,0.1,-2");
    // An empty optional leaves an empty field, so later entries keep their position. Such text
    // does not read back: ToIntegerArray refuses "1,,3".
    EXPECT_EQ(Extension::NumbersToString(std::vector<std::optional<int>>{1, std::nullopt, 3}), "1,,3");
    // Text written by one is read back by the other.
    const std::vector<float> values{0.1f, 1e-7f, 123456.78f};
    // Exact equality is intended: the text must carry enough digits for each float to come back as
    // the same value, from 1e-7 up to 123456.78.
    EXPECT_EQ(Extension::ToFloatArray(Extension::NumbersToString(values)), values);
}

TEST(Extension, ListHelpers) {
    std::vector<int> list{1, 2, 3, 4};
    Extension::Swap(list, 0, 3);
    EXPECT_EQ(list, (std::vector<int>{4, 2, 3, 1}));
    engine::LogCapture log;
    // Index 4 is one past the last of four entries, and -1 lies before the first. Each bad call
    // leaves the list as it was and logs once, hence the count of 2.
    Extension::Swap(list, 1, 4);
    Extension::Swap(list, -1, 0);
    EXPECT_EQ(list, (std::vector<int>{4, 2, 3, 1}));
    EXPECT_EQ(log.Count("Extension::Swap"), 2);
    EXPECT_EQ(Extension::ToReverseArray(list), (std::vector<int>{1, 3, 2, 4}));
    EXPECT_EQ(list, (std::vector<int>{4, 2, 3, 1}));  // a new array

    std::vector<Pair<std::string, int>> pairs{{"a", 1}, {"b", 2}, {"a", 3}};
    ASSERT_NE(Extension::Get(pairs, "a"), nullptr);
    EXPECT_EQ(Extension::Get(pairs, "a")->t2, 1);  // the first match
    EXPECT_EQ(Extension::Get(pairs, "c"), nullptr);
    // Get answers a pointer to the entry inside the vector, not to a copy, so this write shows up
    // in pairs[1]. As with any pointer into a vector, growing the vector can invalidate it.
    Extension::Get(pairs, "b")->t2 = 20;
    EXPECT_EQ(pairs[1].t2, 20);
    // A default Pair must zero its members; plain int and float members without initializers would
    // hold indeterminate values here.
    const Pair<int, float> blank;
    EXPECT_EQ(blank.t1, 0);
    EXPECT_EQ(blank.t2, 0.f);
}

TEST(Extension, ParseEnumIgnoresCaseAndRefusesUnknownNames) {
    EXPECT_EQ(Extension::ParseEnum<ESetting>("MUSIC"), ESetting::MUSIC);
    EXPECT_EQ(Extension::ParseEnum<ESetting>("haptic"), ESetting::HAPTIC);
    EXPECT_EQ(Extension::ParseEnum<ESetting>("NotiFi"), ESetting::NOTIFI);
    engine::LogCapture log;
    EXPECT_EQ(Extension::ParseEnum<ESetting>("loud"), std::nullopt);
    // The trailing blank makes this name unknown: case is ignored but blanks are not trimmed,
    // unlike in the number lists.
    EXPECT_EQ(Extension::ParseEnum<ESetting>("SOUND "), std::nullopt);
    EXPECT_EQ(log.Count("names no value"), 2);
}

// ---------------------------------------------------------------- scene trees

class Marker final : public engine::Component {
public:
    int id = 0;
};

TEST(Extension, SceneTreeWalks) {
    Harness h;
    engine::Engine& e = h.GetEngine();
    engine::Object& root = e.CreateObject("root");
    engine::Object& a = e.CreateObject("a", &root);
    engine::Object& a1 = e.CreateObject("a1", &a);
    engine::Object& b = e.CreateObject("b", &root);
    engine::Object& b1 = e.CreateObject("b1", &b);
    a.AddComponent<Marker>().id = 1;
    a1.AddComponent<Marker>().id = 2;
    a1.AddComponent<Marker>().id = 99;  // not the object's first
    b1.AddComponent<Marker>().id = 3;
    // Switching b off also hides b1 beneath it, so finding marker 3 below proves that the walks do
    // not skip inactive branches.
    b.SetActive(false);

    // The search starts at the object itself before going up, so a1 answers with its own marker,
    // and with the first of its two.
    EXPECT_EQ(Extension::GetTInParent<Marker>(&a1)->id, 2);
    EXPECT_EQ(Extension::GetTInParent<Marker>(&a)->id, 1);
    EXPECT_EQ(Extension::GetTInParent<Marker>(&root), nullptr);
    EXPECT_EQ(Extension::GetTInParent<Marker>(nullptr), nullptr);
    engine::Object& a2 = e.CreateObject("a2", &a1);
    EXPECT_EQ(Extension::GetTInParent<Marker>(&a2)->id, 2);  // nearest ancestor

    std::vector<int> ids;
    // The walk takes one marker per object, the first, so 99 is missing from the result.
    for (Marker* m : Extension::GetComponentsInAllChildren<Marker>(root)) ids.push_back(m->id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));

    EXPECT_EQ(Extension::GetComponentEvenInHiddenChildren<Marker>(b)->id, 3);
    EXPECT_EQ(Extension::GetComponentEvenInHiddenChildren<Marker>(root)->id, 1);
    EXPECT_EQ(Extension::GetComponentEvenInHiddenChildren<engine::Camera>(root), nullptr);

    // The layer reaches the object and its descendants at any depth, here a, a1 and a2. The parent
    // and the sibling branch keep layer 0.
    Extension::SetLayerToEntireObject(a, 5);
    EXPECT_EQ(a.layer, 5);
    EXPECT_EQ(a1.layer, 5);
    EXPECT_EQ(a2.layer, 5);
    EXPECT_EQ(root.layer, 0);
    EXPECT_EQ(b1.layer, 0);
}

// ---------------------------------------------------------------- screen and pointer

TEST(Extension, IsOutsideScreenFlagsTheEdgeMargins) {
    Harness h;  // 1080 x 1920
    engine::Engine& e = h.GetEngine();
    auto& camera = e.CreateObject("Main Camera").AddComponent<engine::Camera>();  // 9.6 half-height
    engine::Object& target = e.CreateObject("target");
    // The flags are separate for x and y, 1 meaning outside. The cases bracket the limits: x =
    // -1.45 is pixel 395 and flagged, while -1.35 is pixel 405 and not; y = -7.65 is pixel 195 and
    // flagged, while -7.55 is pixel 205 and not. The margins are uneven: pixel 585 is already too
    // far right.
    struct Case {
        Vec2 world;
        Vec2 flags;
    };
    // 100 pixels per world unit; the centre is pixel (540, 960) from the bottom left.
    const Case cases[] = {
        {{0.f, 0.f}, {0.f, 0.f}},    {{-1.45f, 0.f}, {1.f, 0.f}}, {{-1.35f, 0.f}, {0.f, 0.f}},
        {{0.45f, 0.f}, {1.f, 0.f}},  {{0.f, 4.25f}, {0.f, 1.f}},  {{0.f, -7.65f}, {0.f, 1.f}},
        {{0.f, -7.55f}, {0.f, 0.f}}, {{5.f, 9.f}, {1.f, 1.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.world.x) + "," + std::to_string(c.world.y));
        target.SetPosition({c.world.x, c.world.y, 0.f});
        EXPECT_EQ(Extension::IsOutsideScreen(target, camera), c.flags);
    }
}

TEST(Extension, PointerHelpers) {
    Harness h;  // 1080 x 1920: one canvas unit per pixel
    engine::Engine& e = h.GetEngine();
    e.CreateObject("Main Camera").AddComponent<engine::Camera>();
    engine::Object& canvas = e.CreateObject("Canvas");
    canvas.AddComponent<engine::Canvas>();
    engine::Object& box = e.CreateObject("box", &canvas);
    box.SetLocalPosition({100.f, -200.f, 0.f});
    auto& rect = box.AddComponent<engine::UiControl>();
    // Around the centre (640, 760) this size spans x from 540 to 740 and y from 710 to 810, edges
    // included.
    rect.size = {200.f, 100.f};

    // Bottom-left pixels: the box centre is at (640, 760).
    EXPECT_TRUE(Extension::Contains(rect, {640.f, 760.f}));
    EXPECT_EQ(Extension::LocalPoint(rect, {640.f, 760.f}), (Vec2{0.f, 0.f}));
    EXPECT_TRUE(Extension::Contains(rect, {740.f, 810.f}));  // the corner counts
    EXPECT_FALSE(Extension::Contains(rect, {741.f, 760.f}));
    // LocalPoint does not clamp: one pixel beyond the right edge still gives an offset, 101
    // against a half-width of 100.
    EXPECT_EQ(Extension::LocalPoint(rect, {741.f, 760.f}), (Vec2{101.f, 0.f}));

    // The platform reports the pointer from the top left.
    e.Input().Pointer(engine::PointerPhase::Move, {700.f, 1920.f - 780.f});
    EXPECT_TRUE(Extension::isMouseInside(rect));
    EXPECT_EQ(Extension::LocalPoint(rect, {700.f, 780.f}), (Vec2{60.f, 20.f}));
    // A height of 700 from the bottom is 10 pixels under the lower edge at 710, so the pointer is
    // now outside.
    e.Input().Pointer(engine::PointerPhase::Move, {700.f, 1920.f - 700.f});
    EXPECT_FALSE(Extension::isMouseInside(rect));

    e.Input().Pointer(engine::PointerPhase::Move, {640.f, 860.f});  // 1 unit right, 1 up of the centre
    engine::Object& target = e.CreateObject("target");
    target.SetPosition({3.f, 4.f, -2.f});
    // Only z comes from the target; its x and y of 3 and 4 are ignored in favour of the pointer's.
    // A depth passed as second argument replaces the target's z.
    EXPECT_EQ(Extension::GetMouseWorldPos(target), (Vec3{1.f, 1.f, -2.f}));
    EXPECT_EQ(Extension::GetMouseWorldPos(target, 5.f), (Vec3{1.f, 1.f, 5.f}));
    EXPECT_EQ(Extension::GetMouseWorldPos(Vec3{9.f, 9.f, 0.5f}), (Vec3{1.f, 1.f, 0.5f}));
}

TEST(Extension, LoadSceneLoadsByBuildIndex) {
    Harness h;
    h.GetEngine().RegisterScene(4, "four", [](engine::Engine&) {});
    Extension::LoadScene(4);
    // No frame is stepped in between, so the active index has to change within the LoadScene call
    // itself.
    EXPECT_EQ(h.GetEngine().ActiveSceneIndex(), 4);
}

// ---------------------------------------------------------------- waveform

TEST(Extension, PaintWaveformSpectrumDrawsTheMeanLoudnessPerColumn) {
    // The samples alternate in sign so that a plain mean would be 0. Only averaging magnitudes
    // gives 16384 / 32768 = 0.5.
    engine::AudioClip clip;
    // 2160 samples over 1080 columns: two per column. Left half at 0.5 (either sign), right
    // half silent.
    for (int i = 0; i < 2160; ++i)
        clip.samples.push_back(static_cast<std::int16_t>(i < 1080 ? (i % 2 ? -16384 : 16384) : 0));
    const engine::Color red{1.f, 0.f, 0.f, 1.f};
    auto tex = Extension::PaintWaveformSpectrum(&clip, 1080, 10, red, 0.f, 1.f);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width, 1080);
    EXPECT_EQ(tex->height, 10);
    // Pixels are stored top row first with four bytes each, alpha last, so the row is flipped. For
    // x = 100 and y = 0 the row is 9 and the index (9 * 1080 + 100) * 4 + 3 = 39283.
    auto alphaAt = [&](int x, int yFromBottom) {
        const std::size_t row = static_cast<std::size_t>(tex->height - 1 - yFromBottom);
        return tex->rgba[(row * static_cast<std::size_t>(tex->width) + static_cast<std::size_t>(x)) * 4 + 3];
    };
    // Loud columns: rows 0 to 5 (0.5 x 10, included) coloured, the rest clear.
    for (int y = 0; y < 10; ++y) EXPECT_EQ(alphaAt(100, y), y <= 5 ? 255 : 0) << y;
    EXPECT_EQ(tex->rgba[((9u * 1080u) + 100u) * 4], 255);  // red at the bottom row
    // Silent columns still colour their bottom row.
    EXPECT_EQ(alphaAt(800, 0), 255);
    EXPECT_EQ(alphaAt(800, 1), 0);

    struct Size {
        int asked, made;
    };
    // The width is held between 1080 and 16384, so 10 is raised, 20000 is lowered and 2000 is
    // kept. The byte count is width times 4 rows times 4 bytes.
    for (Size s : {Size{10, 1080}, Size{20000, 16384}, Size{2000, 2000}}) {
        auto t = Extension::PaintWaveformSpectrum(&clip, s.asked, 4, red, 0.f, 0.f);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, s.made);
        EXPECT_EQ(t->rgba.size(), static_cast<std::size_t>(s.made) * 4u * 4u);
    }
    engine::LogCapture log;
    EXPECT_EQ(Extension::PaintWaveformSpectrum(nullptr, 1080, 10, red, 0.f, 0.f), nullptr);
    EXPECT_EQ(Extension::PaintWaveformSpectrum(&clip, 1080, 0, red, 0.f, 0.f), nullptr);
    EXPECT_EQ(log.Count("PaintWaveformSpectrum"), 2);
    // Fewer samples than columns: nothing to average, nothing drawn.
    engine::AudioClip tiny;
    // Two samples over 1080 columns leave less than one per column. The result is still a texture,
    // not null, but all its bytes are 0, unlike silent columns, which colour their bottom row.
    tiny.samples = {32767, 32767};
    auto empty = Extension::PaintWaveformSpectrum(&tiny, 1080, 4, red, 0.f, 0.f);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(std::count(empty->rgba.begin(), empty->rgba.end(), 0), static_cast<long>(empty->rgba.size()));
}

TEST(Extension, PaintWaveformSpectrumTakesItsColumnStepAndRefusesAStepThatDrawsNothing) {
    engine::AudioClip clip;
    clip.samples.assign(4320, 16384);
    const engine::Color red{1.f, 0.f, 0.f, 1.f};
    // The step sets how many columns fit, not the texture's width: 1080 / 2.5 = 432 columns of 10
    // samples each, and a step of 0.5 gives 2160 columns of 2 samples.
    auto wide = Extension::PaintWaveformSpectrum(&clip, 1080, 4, red, 0.f, 0.f, 2.5f);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->width, 1080) << "432 columns of 2.5 pixels";
    auto narrow = Extension::PaintWaveformSpectrum(&clip, 1080, 4, red, 0.f, 0.f, 0.5f);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->width, 1080) << "2160 columns of half a pixel";
    // NaN needs its own care because comparisons such as step <= 0 are false for it. A step of
    // 20000 is finite and positive but wider than the texture, so not one whole column fits.
    for (float step :
         {0.f, -1.f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 20000.f}) {
        engine::LogCapture log;
        EXPECT_EQ(Extension::PaintWaveformSpectrum(&clip, 1080, 4, red, 0.f, 0.f, step), nullptr) << step;
        EXPECT_EQ(log.Count("column step"), 1) << step;
    }
}

// ---------------------------------------------------------------- deep copies

struct Node {
    int value = 0;
    std::vector<int> items;
    std::string label;
    std::shared_ptr<Node> child;
    // cereal runs this one function for both writing and reading, so the field order always
    // agrees. A field missing from the list would come back with its default value in a copy.
    template <class Archive>
    void serialize(Archive& ar) {
        ar(value, items, label, child);
    }
};

// Holds two pointers so that a copy can be checked for aliasing: cereal writes a shared object
// once and restores later references to that same object.
struct Graph {
    std::shared_ptr<Node> first, second;  // may point at the same node
    template <class Archive>
    void serialize(Archive& ar) {
        ar(first, second);
    }
};

TEST(DeepClone, TheCopySharesNothingWithTheOriginal) {
    Node original{1, {1, 2, 3}, "top", std::make_shared<Node>(Node{2, {4}, "leaf", nullptr})};
    Node copy = Extension::DeepClone(original);
    ASSERT_NE(copy.child, nullptr);
    EXPECT_NE(copy.child.get(), original.child.get());
    EXPECT_EQ(copy.items, original.items);
    EXPECT_EQ(copy.child->label, "leaf");

    // One change for each way of sharing by mistake: the copy's own vector and string, and the
    // child reached through a pointer, where copying just the shared_ptr would alter the original.
    copy.items.push_back(9);
    copy.child->value = 20;
    copy.child->items.clear();
    copy.label = "changed";
    EXPECT_EQ(original.items, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(original.child->value, 2);
    EXPECT_EQ(original.child->items, std::vector<int>{4});
    EXPECT_EQ(original.label, "top");
}

TEST(DeepClone, SharedObjectsStaySharedInsideTheCopy) {
    Graph g;
    g.first = std::make_shared<Node>(Node{5, {}, "shared", nullptr});
    g.second = g.first;
    // Called without the Extension:: prefix that the test above uses, so both spellings are
    // covered.
    Graph copy = DeepClone(g);
    ASSERT_NE(copy.first, nullptr);
    // The two pointers must be equal to each other yet differ from the original's; two separate
    // clones would pass the second check but fail this one.
    EXPECT_EQ(copy.first.get(), copy.second.get());
    EXPECT_NE(copy.first.get(), g.first.get());
    copy.first->value = 6;
    EXPECT_EQ(copy.second->value, 6);
    EXPECT_EQ(g.first->value, 5);
}

}  // namespace
