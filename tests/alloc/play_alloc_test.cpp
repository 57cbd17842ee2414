// Frames of play allocate nothing on the frame thread once the game has warmed up: a drag
// held over the board, an advertisement card on screen with its countdown, the continue
// offer's countdown, a chain of merges with the save of the settled board into the desktop's
// preference file, the end of a run (its interstitial, the continue offer declined, the
// result, the replay with its interstitial and the new run's deal). Each allocation function
// counts (see tests/support/alloc_counter.h), and only what the frames themselves allocate: the
// test's own steps between frames do not.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "board/cell.h"
#include "board/continue_panel.h"
#include "board/dice_tray.h"
#include "board/finish_panel.h"
#include "board/merge_resolver.h"
#include "board/run_keeper.h"
#include "board/table.h"
#include "engine/callback_list.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/routine_frames.h"
#include "platform/desktop/file_prefs.h"
#include "platform/headless/harness.h"
#include "progression/tutorial.h"
#include "scenes/boot_scene.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/admob_controller.h"
#include "services/demo_ad_network.h"
#include "services/demo_ad_overlay.h"
#include "services/rate_game.h"
#include "shell/close_panel.h"
#include "tests/support/alloc_counter.h"

namespace {

using engine::Vec2;

#ifdef HEPTAD_ROUTINE_FRAMES_FROM_HEAP
constexpr bool kRoutineFramesFromHeap = true;
#else
constexpr bool kRoutineFramesFromHeap = false;
#endif

// Allocations made inside the harness's frames, and in how many frames.
class FrameAllocations final : public engine::headless::FrameObserver {
public:
    void FrameBegins(engine::Engine&) override { start_ = bench_alloc::Count(); }
    void FrameEnded(engine::Engine&) override {
        const std::size_t made = bench_alloc::Count() - start_;
        allocations += made;
        frames += 1;
        allocatingFrames += made ? 1 : 0;
    }
    void Reset() { allocations = frames = allocatingFrames = 0; }

    std::size_t allocations = 0, frames = 0, allocatingFrames = 0;

private:
    std::size_t start_ = 0;
};

class PlayAllocations : public ::testing::Test {
protected:
    static constexpr std::size_t kLogHistory = 256;
    // The store as on the desktop: a file in a folder of the test's own, written by the
    // store's writer thread.
    std::filesystem::path data = [] {
        std::string pattern = testing::TempDir() + "heptad-play-alloc-XXXXXX";
        return std::filesystem::path(::mkdtemp(pattern.data()) ? pattern : std::string());
    }();
    std::unique_ptr<engine::headless::Harness> h = [this] {
        engine::headless::HarnessOptions options;
        options.logHistory = kLogHistory;  // as the simulator keeps it: a ring of reused lines
        options.prefs = std::make_unique<engine::PrefStore>(platform::desktop::MakeFilePrefs(data / "prefs.json"));
        return std::make_unique<engine::headless::Harness>(std::move(options));
    }();
    FrameAllocations counted;
    Table* table = nullptr;
    DiceTray* tray = nullptr;

    std::shared_ptr<KorvanMobileAds::DemoAdNetwork> demo;

    void SetUp() override {
        // The game scene started on its own sends the player through the boot scene first,
        // which sets up the services: the demo network answers at once, its cards wait.
        KorvanMobileAds::DemoAdSettings s;
        s.initSeconds = 0.f;
        s.loadSeconds = 0.f;
        s.autoClose = false;
        s.interstitialSeconds = 600.f;
        s.skippableAfterSeconds = 0.f;
        demo = std::make_shared<KorvanMobileAds::DemoAdNetwork>(s);
        scenes::Boot().adNetwork = demo;
        scenes::RegisterScenes(h->GetEngine());
        h->GetEngine().LoadScene(scenes::kGame);
        // Until the network has loaded every kind: its answers arrive on its own thread, and
        // what the controller does with them is not play.
        KorvanMobileAds::AdmobController* ads = KorvanMobileAds::AdmobController::instance();
        ASSERT_NE(ads, nullptr);
        ASSERT_TRUE(FramesUntil([&] { return ads->IsInterstitialAvailable() && ads->IsRewardVideoAvailable(); }));
        h->StepSeconds(1.f);
        table = scenes::GameTable(h->GetEngine());
        ASSERT_NE(table, nullptr);
        tray = table->diceTray;
        ASSERT_NE(tray, nullptr);
        h->SetFrameObserver(&counted);
    }
    void TearDown() override {
        h->SetFrameObserver(nullptr);
        h.reset();
        scenes::Boot() = {};
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }

    // One frame once the network's thread has done what is due (never a wait for a time).
    void Frame() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!demo->Settled() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        h->Step();
    }
    // Frames until done(), bounded generously in real time.
    bool FramesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Frame();
            std::this_thread::yield();
        }
        return done();
    }

    Vec2 TrayAt() const { return tray->GetObject().Position().xy(); }
    Vec2 Cell(int i) const { return table->cells()[static_cast<std::size_t>(i)]->WorldPos(); }

    // Picks the piece up and sweeps it over the board's cells, one move a frame, then lets
    // go below the board (where nothing takes it, so it goes back to the tray).
    void HeldDragOverTheBoard(int frames) {
        h->Press(TrayAt());
        h->Step();
        for (int i = 0; i < frames; ++i) {
            // The piece floats above the pointer: aim below the cell.
            h->MoveTo(Cell(i % static_cast<int>(table->cells().size())) - Vec2{0.f, 2.f});
            h->Step();
        }
    }
    void LetGoOffTheBoard() {
        h->MoveTo(TrayAt() + Vec2{0.f, -3.f});
        h->Step();
        h->Release();
        h->StepSeconds(3.f);  // and the pick-up sound has ended (its source is free again)
    }
};

TEST_F(PlayAllocations, AHeldDragOverTheBoardAllocatesNothingAfterTheFirst) {
    // Warm-up: the first drag lights every kind of target once and grows the pools (sound
    // sources) to what such a drag needs.
    HeldDragOverTheBoard(120);
    LetGoOffTheBoard();
    ASSERT_EQ(tray->state(), DiceTray::State::Dealt) << "the piece went back to the tray";

    // Counted whole, the input queued between frames included: on a device the platform
    // queues its events on the frame loop's thread too.
    counted.Reset();
    const std::size_t before = bench_alloc::Count();
    HeldDragOverTheBoard(120);
    const std::size_t made = bench_alloc::Count() - before;
    EXPECT_EQ(counted.frames, 121u);
    EXPECT_EQ(made, 0u) << counted.allocations << " of them in " << counted.allocatingFrames << " frames";
    h->SetFrameObserver(nullptr);
    LetGoOffTheBoard();
}

// A single 1 dropped at the centre of three pairs: 1s on its left, 2s above, 3s below. The
// drop merges into a 2, which merges into a 3, which merges into a 4: three merges in a chain
// with their rings, flying dice, points and meters, then the next deal and the save of the
// settled board. The second such drop is counted, from the press to the save being handed to
// the store's writer.
TEST_F(PlayAllocations, AMergeChainAndTheSaveOfTheSettledBoardAllocateNothingAfterTheFirst) {
    ASSERT_FALSE(data.empty());
    ASSERT_NE(table->runKeeper, nullptr);
    MergeResolver* collector = table->mergeResolver;
    ASSERT_NE(collector, nullptr);
    engine::PrefStore& prefs = h->GetEngine().Prefs();
    // The lessons played: every settled drop is kept.
    ASSERT_NE(table->tutorial, nullptr);
    prefs.SetInt("PlayedDragTutorial", 1);
    prefs.SetInt("PlayedBoosterTutorial", 1);
    table->tutorial->CheckTutorial();
    ASSERT_TRUE(table->tutorial->finishedDragTutorial());
    // The game logs while it resolves and deals (the ad controller's lines); the harness's
    // bounded log keeps them in reused slots, made roomy here as a long session leaves them.
    for (std::size_t i = 0; i < kLogHistory; ++i) engine::LogLine(std::string(120, '.'));
    const auto chain = [&](bool count) {
        for (::Cell* c : table->cells()) c->SetDice(0);
        const int layout[][2] = {{10, 1}, {11, 1}, {7, 2}, {2, 2}, {17, 3}, {22, 3}};
        for (const auto& [index, id] : layout) table->cells()[static_cast<std::size_t>(index)]->SetDice(id);
        tray->CustomGenerate(1);
        h->StepSeconds(0.5f);
        ASSERT_EQ(tray->diceIDs, std::vector<int>{1});
        const std::uint64_t merges = collector->tally().merges;
        const std::string before = prefs.GetString(RunKeeper::kPrefsKey);

        if (count) counted.Reset();
        const std::size_t start = bench_alloc::Count();
        const Vec2 firstOffset = tray->diceSRs[0]->GetObject().Position().xy() - TrayAt();
        h->Drag(TrayAt(), Cell(12) - firstOffset - Vec2{0.f, 2.f}, 8);
        for (int i = 0; i < 600 && (collector->Resolving() || tray->AwaitingDeal()); ++i) h->Step();
        h->Step();  // the frame whose end hands the saved board to the writer
        const std::size_t made = bench_alloc::Count() - start;

        EXPECT_EQ(collector->tally().merges - merges, 3u) << "the drop did not set off the chain";
        EXPECT_EQ(table->cells()[12]->diceID(), 4);
        EXPECT_FALSE(collector->Resolving());
        EXPECT_NE(prefs.GetString(RunKeeper::kPrefsKey), before) << "the settled board was not saved";
        // Under the sanitizers routine frames come from the heap on purpose (see
        // engine/routine_frames.h), and a merge starts routines: the count is not zero there.
        if (count && !kRoutineFramesFromHeap) {
            EXPECT_EQ(made, 0u) << counted.allocations << " of them in " << counted.allocatingFrames << " frames";
        }
    };
    h->SetFrameObserver(nullptr);
    // Warm-up: the lists and buffers grow, the writer thread starts. Waiting for each write
    // makes the writer take each round's document, so both of its buffers (the one it writes
    // from and the one the frame fills) have held one, whatever the threads' timing.
    chain(false);
    prefs.Flush();
    chain(false);
    prefs.Flush();
    h->SetFrameObserver(&counted);
    chain(true);
    h->SetFrameObserver(nullptr);

    // And what the writer put in the file is the last board saved.
    prefs.Flush();
    engine::PrefStore reread(platform::desktop::MakeFilePrefs(data / "prefs.json"));
    EXPECT_EQ(reread.GetString(RunKeeper::kPrefsKey), prefs.GetString(RunKeeper::kPrefsKey));
}

TEST_F(PlayAllocations, TheContinueOffersCountdownAllocatesNothing) {
    ContinuePanel* offer = table->continuePanel;
    ASSERT_NE(offer, nullptr);
    offer->Load();
    h->StepSeconds(1.f);  // the panel's appearance has played
    counted.Reset();
    h->StepSeconds(3.f);  // the number shown changes three times
    EXPECT_GT(counted.frames, 150u);
    EXPECT_EQ(counted.allocations, 0u) << "in " << counted.allocatingFrames << " frames";
}

TEST_F(PlayAllocations, AnAdvertisementCardOnScreenAllocatesNothingPerFrame) {
    KorvanMobileAds::AdmobController* controller = KorvanMobileAds::AdmobController::instance();
    ASSERT_NE(controller, nullptr);
    KorvanMobileAds::AdmobController& ads = *controller;
    ads.SetAdsData(0.f, 0);  // no gap between interstitials
    KorvanMobileAds::DemoAdOverlay* found = h->Find<KorvanMobileAds::DemoAdOverlay>();
    ASSERT_NE(found, nullptr);
    KorvanMobileAds::DemoAdOverlay& overlay = *found;
    auto frame = [&] { Frame(); };
    auto frameUntil = [&](const std::function<bool()>& done) { return FramesUntil(done); };
    ASSERT_TRUE(ads.IsInterstitialAvailable());
    int closes = 0;
    ASSERT_TRUE(ads.ShowInterstitial(engine::MakeCallbacks([&closes] { ++closes; })));
    ASSERT_TRUE(frameUntil([&] { return overlay.card && overlay.card->ActiveInHierarchy(); }));
    for (int i = 0; i < 30; ++i) frame();

    counted.Reset();
    for (int i = 0; i < 240; ++i) frame();
    EXPECT_EQ(counted.frames, 240u);
    EXPECT_TRUE(overlay.card->ActiveInHierarchy());
    EXPECT_EQ(counted.allocations, 0u) << "in " << counted.allocatingFrames << " frames";
    ASSERT_NE(overlay.countdown, nullptr);
    const std::string shownText = overlay.countdown->text;
    EXPECT_EQ(shownText, KorvanMobileAds::DemoAdOverlay::CountdownText(demo->Card().secondsLeft));

    h->SetFrameObserver(nullptr);
    demo->Close();
    EXPECT_TRUE(frameUntil([&] { return closes > 0; }));
    EXPECT_EQ(closes, 1);
}

// A whole end of a run, as a player goes through it: the last piece fills the board, the
// end-of-run interstitial is shown and closed, the continue offer is declined, the result
// panel opens, the replay's interstitial is shown and closed and the new run is dealt. Two
// ends are played to warm up (the ad network's objects and queue, the panels' lists, the
// routines' frames); the third is counted, every frame from the drop to the new deal.
TEST_F(PlayAllocations, AnEndOfRunWithItsAdsTheOfferDeclinedAndAReplayAllocatesNothingAfterWarmUp) {
    KorvanMobileAds::AdmobController* ads = KorvanMobileAds::AdmobController::instance();
    ASSERT_NE(ads, nullptr);
    ads->SetAdsData(0.f, 0);  // no gap between interstitials: both ends of the run show one
    engine::PrefStore& prefs = h->GetEngine().Prefs();
    prefs.SetInt("PlayedDragTutorial", 1);
    prefs.SetInt("PlayedBoosterTutorial", 1);
    ASSERT_NE(table->tutorial, nullptr);
    table->tutorial->CheckTutorial();
    ASSERT_NE(table->rateGame, nullptr);
    table->rateGame->SetRated(true);  // no rating popup over the result
    ASSERT_NE(table->continuePanel, nullptr);
    ASSERT_NE(table->finishPanel, nullptr);
    for (std::size_t i = 0; i < kLogHistory; ++i) engine::LogLine(std::string(120, '.'));

    const auto cardShown = [&] { return demo->Card().kind == KorvanMobileAds::DemoAdKind::Interstitial; };
    const auto click = [&](const engine::Object& panel, const char* name) {
        const engine::Object* control = panel.FindChild(name);
        ASSERT_NE(control, nullptr) << name;
        h->ClickCanvas(control->Position().xy());
    };
    const int width = table->tableWidth;
    const auto endOfRun = [&](bool count) {
        // Plain dice with no two equal neighbours, one cell left free for the last piece.
        const int last = 12;
        for (std::size_t i = 0; i < table->cells().size(); ++i) {
            const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
            table->cells()[i]->SetDice(static_cast<int>(i) == last ? 0 : (x + 2 * y) % 5 + 1);
        }
        const int lastX = last % width, lastY = last / width;
        tray->CustomGenerate((lastX + 2 * lastY) % 5 + 1);
        h->StepSeconds(0.5f);
        ASSERT_FALSE(table->finished);
        const std::uint64_t deals = tray->deals();

        if (count) counted.Reset();
        const Vec2 offset = tray->diceSRs[0]->GetObject().Position().xy() - TrayAt();
        h->Drag(TrayAt(), Cell(last) - offset - Vec2{0.f, 2.f}, 8);
        ASSERT_TRUE(FramesUntil(cardShown)) << "no end-of-run interstitial";
        EXPECT_TRUE(table->finished);
        demo->Close();
        ASSERT_TRUE(FramesUntil([&] { return PanelOpen(table->continuePanel->GetObject()); })) << "no continue offer";
        h->StepSeconds(1.f);  // the offer's appearance has played
        click(table->continuePanel->GetObject(), "no thanks");
        ASSERT_TRUE(FramesUntil([&] { return PanelOpen(table->finishPanel->GetObject()); })) << "no result";
        h->StepSeconds(1.f);
        click(table->finishPanel->GetObject(), "replay");
        ASSERT_TRUE(FramesUntil(cardShown)) << "no replay interstitial";
        demo->Close();
        ASSERT_TRUE(FramesUntil([&] {
            return !table->finished && !table->Clearing() && tray->state() == DiceTray::State::Dealt;
        })) << "no new run";

        EXPECT_EQ(tray->deals() - deals, 1u) << "the new run deals one piece";
        EXPECT_FALSE(table->continuePanel->GetObject().ActiveInHierarchy());
        EXPECT_FALSE(table->finishPanel->GetObject().ActiveInHierarchy());
        for (const ::Cell* c : table->cells()) EXPECT_EQ(c->diceID(), 0) << "the new run starts on an empty board";
        // Routine frames come from the heap under the sanitizers (see engine/routine_frames.h).
        if (count && !kRoutineFramesFromHeap) {
            EXPECT_GT(counted.frames, 100u);
            EXPECT_EQ(counted.allocations, 0u)
                << "in " << counted.allocatingFrames << " of " << counted.frames << " frames";
        }
    };
    // Each warm-up's saves are written before the next: both of the store writer's buffers
    // have held the run's keys coming and going (see the merge chain above).
    h->SetFrameObserver(nullptr);
    endOfRun(false);
    prefs.Flush();
    endOfRun(false);
    prefs.Flush();
    h->SetFrameObserver(&counted);
    endOfRun(true);
    h->SetFrameObserver(nullptr);
}

}  // namespace
