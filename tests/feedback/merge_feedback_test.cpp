// What a player feels and sees on each merge: the points it earned rising from the merged
// cell as "+N", and a short buzz where the phone vibrates (only with vibration switched on).
// Played through the tray with the pointer on the real game scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../board/play_fixture.h"
#include "board/score_popups.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "tests/support/alloc_counter.h"

namespace {

using engine::Vec2;

constexpr const char* kTick = "Vibrate 15 ms";  // the desktop's vibrator writes what it would do

class MergeFeedbackTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        if (HasFatalFailure()) return;
        popups = collector->scorePopups;
        ASSERT_NE(popups, nullptr);
    }

    // The labels shown now, in pool order, with where they are.
    struct Shown {
        const engine::TextLabel* label;
        engine::Vec3 at;
    };
    std::vector<Shown> ShownLabels() const {
        std::vector<Shown> shown;
        for (std::size_t i = 0; i < popups->PoolSize(); ++i) {
            const engine::TextLabel* l = popups->Member(i);
            if (l->GetObject().ActiveInHierarchy()) shown.push_back({l, l->GetObject().Parent()->LocalPosition()});
        }
        return shown;
    }
    Vec2 CanvasOf(int index) {
        engine::Engine& e = h.GetEngine();
        return e.ScreenToCanvas(e.WorldToScreen(at(index)));
    }

    ScorePopups* popups = nullptr;
};

struct MergeCase {
    const char* name;
    std::vector<std::pair<int, int>> board;  // cell index, dice id, before the drop on cell 12
    int dropped;                             // the single dice dropped on cell 12
    int comboBefore;                         // merges of a combo still running
    std::vector<std::string> labels;         // the "+N" of each merge, in order
};

// Gains by the score's rule: (n - 2)^2 * (v^2 + 4) for n dice of value v, times
// (combo - 1) * 0.25 + combo, truncated.
const MergeCase kMerges[] = {
    {"three 1s", {{11, 1}, {13, 1}}, 1, 0, {"+5"}},
    {"four 1s", {{11, 1}, {13, 1}, {7, 1}}, 1, 0, {"+20"}},
    {"three 6s", {{11, 6}, {13, 6}}, 6, 0, {"+40"}},
    // The new 2 joins two 2s: the second link scores 8 at combo 2.
    {"a chain", {{11, 1}, {13, 1}, {7, 2}, {17, 2}}, 1, 0, {"+5", "+18"}},
    // Two merges of an earlier combo are still counting: 5 at combo 3.
    {"inside a combo", {{11, 1}, {13, 1}}, 1, 2, {"+17"}},
    // Three 7s explode: the points still show, on the cell that went.
    {"three 7s", {{11, 7}, {13, 7}}, 7, 0, {"+53"}},
};

TEST_F(MergeFeedbackTest, EachMergeShowsThePointsItAddedRisingFromTheMergedCellAndBuzzesWithVibrationOn) {
    for (const bool vibration : {true, false}) {
        SoundManager::instance()->SetVibration(vibration);
        for (const MergeCase& c : kMerges) {
            SCOPED_TRACE(std::string(c.name) + (vibration ? ", vibration on" : ", vibration off"));
            ClearBoard();
            for (auto [index, id] : c.board) cell(index).SetDice(id, at(index));
            HighScoreUI& score = *table->highScoreUI;
            score.combo = c.comboBefore;
            score.nextTime = static_cast<float>(h.Time().time) + 60.f;
            DealSingle(c.dropped);
            h.Log().Clear();
            const int before = score.score();

            DropOnCell(12);
            // Frame by frame: each label must appear in the frame its merge is scored, with
            // exactly what the score went up by in that frame.
            std::vector<std::string> seen;
            std::vector<const engine::TextLabel*> known;
            int last = score.score();
            for (int frame = 0; frame < 240; ++frame) {
                h.Step();
                const int now = score.score();
                for (const Shown& s : ShownLabels()) {
                    if (std::find(known.begin(), known.end(), s.label) != known.end()) continue;
                    known.push_back(s.label);
                    seen.push_back(s.label->text);
                    EXPECT_EQ(s.label->text, "+" + std::to_string(now - last)) << "frame " << frame;
                    // It starts on the merged cell (a little above its centre) and fully drawn.
                    const Vec2 from = CanvasOf(12);
                    EXPECT_NEAR(s.at.x, from.x, 1.f);
                    EXPECT_GE(s.at.y, from.y);
                    EXPECT_LT(s.at.y, from.y + 60.f);
                    EXPECT_GT(s.label->color.a, 0.9f);
                }
                last = now;
            }
            EXPECT_EQ(seen, c.labels);
            int sum = 0;
            for (const std::string& t : seen) sum += std::stoi(t.substr(1));
            EXPECT_EQ(sum, score.score() - before);
            EXPECT_EQ(h.Log().Count(kTick), vibration ? static_cast<int>(c.labels.size()) : 0);
            h.StepSeconds(popups->riseSeconds);
            EXPECT_TRUE(ShownLabels().empty()) << "the labels are gone once risen";
        }
    }
}

TEST_F(MergeFeedbackTest, ALabelRisesAndFadesOnTheGameClock) {
    popups->Show(at(12), 40);
    h.Step();
    std::vector<Shown> shown = ShownLabels();
    ASSERT_EQ(shown.size(), 1u);
    const engine::TextLabel* label = shown[0].label;
    float y = shown[0].at.y;
    float alpha = label->color.a;
    int rises = 0, fades = 0;
    for (int step = 0; step < 7; ++step) {  // 0.7 s of the 0.8 s life
        h.StepSeconds(0.1f);
        const float nowY = label->GetObject().Parent()->LocalPosition().y;
        rises += nowY > y;
        fades += label->color.a < alpha;
        EXPECT_GE(nowY, y);
        EXPECT_LE(label->color.a, alpha);
        y = nowY;
        alpha = label->color.a;
    }
    EXPECT_GE(rises, 5);
    EXPECT_GE(fades, 2);
    // Held clock (a full-screen advertisement): the label waits where it is.
    h.GetEngine().HoldGameClock(*popups);
    h.StepSeconds(1.f);
    EXPECT_TRUE(label->GetObject().ActiveInHierarchy());
    EXPECT_EQ(label->GetObject().Parent()->LocalPosition().y, y);
    h.GetEngine().ReleaseGameClock(*popups);
    h.StepSeconds(popups->riseSeconds);
    EXPECT_FALSE(label->GetObject().ActiveInHierarchy());
    // Nothing to show for no points.
    popups->Show(at(12), 0);
    h.Step();
    EXPECT_TRUE(ShownLabels().empty());
}

TEST_F(MergeFeedbackTest, ThePoolGrowsToTheBusiestMomentAndThenAllocatesNothingPerMerge) {
    constexpr int kBusy = 10;  // more than the pool starts with
    for (int i = 0; i < kBusy; ++i) popups->Show(at(i), 1000 + i);
    h.Step();
    EXPECT_EQ(ShownLabels().size(), static_cast<std::size_t>(kBusy)) << "every merge gets its own label";
    const std::size_t grown = popups->PoolSize();
    h.StepSeconds(popups->riseSeconds + 0.1f);
    ASSERT_TRUE(ShownLabels().empty());

    // The pool is meant to allocate nothing per merge once warm.
    const std::size_t before = bench_alloc::Count();
    for (int i = 0; i < kBusy; ++i) popups->Show(at(24 - i), 123456789 + i);  // long texts too
    EXPECT_EQ(bench_alloc::Count() - before, 0u);
    EXPECT_EQ(popups->PoolSize(), grown);
    h.Step();
    EXPECT_EQ(ShownLabels().size(), static_cast<std::size_t>(kBusy));
}

}  // namespace
