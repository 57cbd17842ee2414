/*
 * Drives a panel through closing and reopening on the harness clock and checks what happens, in
 * which order and when. The fixture builds a panel whose listeners write to one shared log, opens
 * it, lets it fade in and empties the log, so each test starts from an open panel with nothing
 * recorded. Tests then request a close or an opening, step the time by hand and read the log, the
 * elements' alpha and the active flags. Callbacks write into locals of the test, so those have to
 * live as long as time is being stepped.
 */
#include "shell/close_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/headless/harness.h"
#include "shell/ui_appear.h"

namespace {

using engine::headless::Harness;

// An event due between two frames is seen on the next one, so timings may be off by one frame,
// plus a little for float rounding.
constexpr float kFrame = Harness::kFrame;
constexpr float kEps = 1e-3f;

// A panel with three fading elements whose close durations are 0.2, 0.5 and 0.3 seconds.
class ClosePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.Step();
        engine::Engine& e = h.GetEngine();
        engine::Object& root = e.CreateObject("Panel");
        // Kept inactive while it is put together, so that the opening below happens once, with all
        // elements and listeners in place.
        root.SetActive(false);
        panel = &root.AddComponent<ClosePanel>();
        // The longest time is in the middle, so a wait that took the first or the last element's
        // time would be noticed.
        const float closes[] = {0.2f, 0.5f, 0.3f};
        for (int i = 0; i < 3; ++i) {
            engine::Object& child = e.CreateObject("Element" + std::to_string(i), &root);
            UIAppear& ui = child.AddComponent<UIAppear>();
            ui.fading = true;
            ui.duration = 0.1f;
            ui.closeDuration = closes[i];
            // The index is captured by value, since the loop variable is gone by the time the
            // event fires.
            ui.onStartEvt.AddListener([this, i] { log.push_back("appear" + std::to_string(i)); });
            elements.push_back(&ui);
        }
        panel->onOpenEvt.AddListener([this] { log.push_back("open"); });
        panel->onStartCloseEvt.AddListener([this] {
            startCloseAt = Now();
            log.push_back("startClose");
        });
        // Records whether the panel was still active at the moment of the event, which shows that
        // hiding comes before it.
        panel->onCloseEvt.AddListener(
            [this] { log.push_back(panel->GetObject().ActiveSelf() ? "close(shown)" : "close(hidden)"); });
        root.SetActive(true);
        panel->CollectUIAppears();
        // Longer than the 0.1 s fade-in, so every element is fully visible before the opening's
        // entries are cleared.
        h.StepSeconds(0.3f);
        log.clear();
    }
    float Now() const { return static_cast<float>(h.Time().time); }

    Harness h;
    ClosePanel* panel = nullptr;
    std::vector<UIAppear*> elements;
    std::vector<std::string> log;
    // Empty until a close has really started, which is how a test sees that the delay is still
    // running.
    std::optional<float> startCloseAt;
};

TEST_F(ClosePanelTest, WaitsForTheLongestCloseThenHidesAndRaisesItsEvents) {
    ASSERT_EQ(panel->uIAppears.size(), 3u) << "set-up lists the elements of the panel";
    std::optional<float> finishedAt;
    const float requested = Now();
    // The delay ends at 0.25 s and the longest element needs 0.5 s more, so the close finishes at
    // about 0.75 s. The steps below stop at 0.2, 0.3, 0.7 and 0.85 s, on either side of both
    // moments.
    panel->Close(
        [&] {
            finishedAt = Now();
            log.push_back("finish");
        },
        false, 0.25f);

    h.StepSeconds(0.2f);
    EXPECT_FALSE(startCloseAt.has_value()) << "nothing starts during the close delay";
    h.StepSeconds(0.1f);
    ASSERT_TRUE(startCloseAt.has_value());
    EXPECT_NEAR(*startCloseAt - requested, 0.25f, kFrame + kEps);

    // Past the 0.3 s element, short of the 0.5 s one: still open.
    h.StepSeconds(0.4f);
    EXPECT_TRUE(panel->GetObject().ActiveSelf());
    h.StepSeconds(0.15f);
    ASSERT_TRUE(finishedAt.has_value());
    EXPECT_NEAR(*finishedAt - *startCloseAt, 0.5f, kFrame + kEps);
    EXPECT_EQ(log, (std::vector<std::string>{"startClose", "close(hidden)", "finish"}));

    // The elements were faded out, not hidden, so the next opening replays them.
    for (UIAppear* ui : elements) {
        EXPECT_TRUE(ui->GetObject().ActiveSelf());
        EXPECT_FLOAT_EQ(ui->canvasGroup->alpha, 0.f);
    }
}

TEST_F(ClosePanelTest, IgnoringTheMainEventsStillHidesAndCallsBack) {
    int finished = 0;
    // The true argument silences the start and close events. The callback is not one of them and
    // still runs.
    panel->Close([&] { ++finished; }, true, 0.f);
    h.StepSeconds(0.6f);
    EXPECT_FALSE(panel->GetObject().ActiveSelf());
    EXPECT_EQ(finished, 1);
    // The streamed front() is evaluated only when the check fails, and then the log has an entry
    // to show.
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(ClosePanelTest, ClosingAnInactivePanelOnlyRunsTheCallbackAtOnce) {
    panel->GetObject().SetActive(false);
    int finished = 0;
    panel->Close([&] { ++finished; }, false, 1.f);
    EXPECT_EQ(finished, 1) << "at once, without waiting for the delay";
    panel->_close(false);
    // Outlasts the one-second delay, so a callback that had also been queued would raise the count
    // to 2.
    h.StepSeconds(1.5f);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(log.empty());
}

TEST_F(ClosePanelTest, ActiveAllOpensThePanelAndReplaysEveryElement) {
    panel->_close(false);
    h.StepSeconds(0.6f);
    ASSERT_FALSE(panel->GetObject().ActiveSelf());
    elements[1]->GetObject().SetActive(false);  // hidden on its own: ActiveAll brings it back too
    log.clear();

    panel->ActiveAll();
    EXPECT_EQ(log, (std::vector<std::string>{"open", "appear0", "appear2", "appear1"}))
        << "the panel opens, then its active elements replay, then the listed one that was hidden";
    // Twice the fade-in time, so all three elements should be back at full alpha.
    h.StepSeconds(0.2f);
    for (UIAppear* ui : elements) {
        EXPECT_TRUE(ui->GetObject().ActiveInHierarchy());
        EXPECT_FLOAT_EQ(ui->canvasGroup->alpha, 1.f);
    }
}

// Joining means that the wait is not started again: a restart at 0.3 s would end at 0.8 s, yet the
// panel is already hidden at 0.55 s. Callbacks run in the order they were requested.
TEST_F(ClosePanelTest, ASecondCloseWhileClosingJoinsTheFirst) {
    std::vector<std::string> finished;
    panel->Close([&] { finished.push_back("first"); }, false, 0.f);
    h.StepSeconds(0.3f);
    EXPECT_TRUE(panel->Closing());
    panel->Close([&] { finished.push_back("second"); }, false, 0.f);  // a double tap
    panel->_close(false);
    h.StepSeconds(0.25f);  // 0.55 s after the first: the first close's wait is over
    EXPECT_FALSE(panel->GetObject().ActiveSelf());
    EXPECT_FALSE(panel->Closing());
    EXPECT_EQ(log, (std::vector<std::string>{"startClose", "close(hidden)"})) << "one close, its events once";
    EXPECT_EQ(finished, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ClosePanelTest, OpeningAClosingPanelCutsTheCloseShort) {
    int finished = 0;
    panel->Close([&] { ++finished; }, false, 0.f);
    h.StepSeconds(0.25f);  // the 0.2 s element is out
    EXPECT_FLOAT_EQ(elements[0]->canvasGroup->alpha, 0.f);
    // At this point one element is fully out and the other two are partway, so the opening has to
    // restore both kinds.
    OpenPanel(panel->GetObject());
    EXPECT_FALSE(panel->Closing());
    h.StepSeconds(0.6f);  // past where the close would have hidden the panel
    EXPECT_TRUE(panel->GetObject().ActiveSelf());
    EXPECT_EQ(finished, 0) << "the close that was cut short never finishes";
    for (UIAppear* ui : elements) EXPECT_FLOAT_EQ(ui->canvasGroup->alpha, 1.f) << "every element appeared again";
    EXPECT_EQ(std::count(log.begin(), log.end(), "open"), 1);
}

TEST_F(ClosePanelTest, AClosingElementTakesNoPresses) {
    // A button on the first element, where the pointer presses it.
    engine::Object& o = h.GetEngine().CreateObject("Button", &elements[0]->GetObject());
    auto& button = o.AddComponent<engine::Button>();
    int clicks = 0;
    button.onClick.AddListener([&] { ++clicks; });
    engine::Object& canvas = h.GetEngine().CreateObject("Canvas");
    canvas.AddComponent<engine::Canvas>();
    // The panel gets its canvas only here, so that canvas clicks can reach the button.
    panel->GetObject().SetParent(&canvas, false);
    h.ClickCanvas({0.f, 0.f});
    EXPECT_EQ(clicks, 1);
    panel->_close(false);
    // The element needs 0.2 s to fade, so it is still partly visible; presses are refused from the
    // start of the close, not from its end.
    h.ClickCanvas({0.f, 0.f});
    EXPECT_EQ(clicks, 1) << "pressed on its way out";
    OpenPanel(panel->GetObject());
    h.StepSeconds(0.2f);
    h.ClickCanvas({0.f, 0.f});
    EXPECT_EQ(clicks, 2) << "open again, it takes presses again";
}

TEST_F(ClosePanelTest, UpdateUIAppearAddsOnceAndRemovesOnlyWhatIsListed) {
    struct Case {
        const char* what;
        int element;
        bool add;
        std::size_t expected;
    };
    // Starts from an empty list because the cases build on each other: the size goes 1, 1, 2, 2,
    // 1, and changing their order changes the expected sizes.
    panel->uIAppears.clear();
    const Case cases[] = {
        {"add a new element", 0, true, 1},    {"add it again: unchanged", 0, true, 1},
        {"add another", 1, true, 2},          {"remove one that is not listed: unchanged", 2, false, 2},
        {"remove a listed one", 0, false, 1},
    };
    for (const Case& c : cases) {
        panel->UpdateUIAppear(elements[c.element], c.add);
        EXPECT_EQ(panel->uIAppears.size(), c.expected) << c.what;
    }
    // The size alone would not show which element was removed.
    EXPECT_TRUE(panel->uIAppears[0] == elements[1]);
}

TEST_F(ClosePanelTest, AnElementDestroyedWhileListedIsSkipped) {
    // The element with the longest close, 0.5 s, is destroyed while the panel still lists it.
    // Stepping 0.35 s lies past the 0.3 s one and short of 0.5 s, so the callback would be missing
    // if the destroyed element still counted.
    h.GetEngine().Destroy(elements[1]->GetObject());
    int finished = 0;
    panel->Close([&] { ++finished; }, false, 0.f);
    h.StepSeconds(0.35f);
    EXPECT_EQ(finished, 1) << "the longest remaining close is 0.3 s";
}

}  // namespace
