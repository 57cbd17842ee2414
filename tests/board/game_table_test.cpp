// The game scene hands its board to every part that acts on it as it builds them; the front
// ends reach the board through the handle the builder keeps. No part finds the board by itself,
// so a part the builder forgot would act as on no board at all: these check that none is left out.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "board/cell.h"
#include "board/continue_panel.h"
#include "board/dice_tray.h"
#include "board/finish_panel.h"
#include "board/merge_resolver.h"
#include "board/pause_menu.h"
#include "board/run_keeper.h"
#include "board/table.h"
#include "engine/prefs.h"
#include "game_scene_fixture.h"
#include "platform/headless/harness.h"
#include "progression/boost_panel.h"
#include "progression/booster_manager.h"
#include "progression/tutorial.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/internet_requirement.h"
#include "shell/sound_manager.h"

namespace {

template <class T>
T* Only(engine::Engine& e) {
    std::vector<T*> found;
    e.FindObjectsOfType(found, /*includeInactive=*/true);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? nullptr : found.front();
}

TEST_F(GameSceneTest, EveryPartOfTheSceneIsHandedItsBoard) {
    engine::Engine& e = h.GetEngine();
    EXPECT_EQ(scenes::GameTable(e), table);
    ASSERT_NE(table->diceTray, nullptr);
    EXPECT_EQ(table->diceTray->table, table);
    ASSERT_NE(table->mergeResolver, nullptr);
    EXPECT_EQ(table->mergeResolver->table, table);
    ASSERT_NE(table->runKeeper, nullptr);
    EXPECT_EQ(table->runKeeper->table, table);
    ASSERT_NE(table->continuePanel, nullptr);
    EXPECT_EQ(table->continuePanel->table, table);
    ASSERT_NE(table->finishPanel, nullptr);
    EXPECT_EQ(table->finishPanel->table, table);
    for (Cell* c : table->cells()) EXPECT_EQ(c->table, table) << c->GetObject().Name();

    const PlayBoard* board = table;
    ASSERT_NE(table->boosterManager, nullptr);
    EXPECT_EQ(table->boosterManager->board, board);
    EXPECT_EQ(table->boosterManager->tutorial, table->tutorial);
    SoundManager* sound = Only<SoundManager>(e);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(table->sound, sound) << "the board plays its sounds through the scene's manager";
    EXPECT_EQ(table->boosterManager->sound, sound);
    ASSERT_NE(table->tutorial, nullptr);
    EXPECT_EQ(table->tutorial->board, board);
    if (BoostPanel* picker = Only<BoostPanel>(e)) {
        EXPECT_EQ(picker->manager, table->boosterManager);
    }
    if (PauseMenu* menu = Only<PauseMenu>(e)) {
        EXPECT_EQ(menu->table, table);
    }
    if (InternetRequirement* gate = Only<InternetRequirement>(e)) {
        ASSERT_TRUE(gate->boardHeld && gate->pauseBoard) << "the gate holds this board while offline";
        EXPECT_EQ(gate->boardHeld(), table->finished);
    }
}

TEST_F(GameSceneTest, TheBoardAnswersTheProgressionsQuestionsAboutItsCells) {
    PlayBoard& board = *table;
    for (int index : {-1, 25, 1000}) EXPECT_FALSE(board.CellPosition(index)) << index;
    for (int index : {0, 12, 24}) {
        const std::optional<engine::Vec2> p = board.CellPosition(index);
        ASSERT_TRUE(p) << index;
        EXPECT_EQ(*p, at(index)) << index;
    }
    EXPECT_TRUE(board.HasTray());
}

// As the app starts: the first scene brings the service layer and loads the game.
Table* StartGame(engine::headless::Harness& h) {
    scenes::RegisterScenes(h.GetEngine());
    EXPECT_EQ(scenes::GameTable(h.GetEngine()), nullptr) << "no game scene yet";
    h.GetEngine().LoadScene(scenes::kBoot);
    for (int frame = 0; frame < 600; ++frame) {
        h.Step();
        if (Table* t = scenes::GameTable(h.GetEngine()); t && !t->cells().empty()) return t;
    }
    ADD_FAILURE() << "the game scene did not build its board";
    return nullptr;
}

TEST(GameTable, IsTheBoardOfTheGameSceneTheEngineBuiltLast) {
    {
        engine::headless::Harness h;
        ASSERT_NE(StartGame(h), nullptr);
        // The scene built again: the new board, alive and whole.
        h.GetEngine().LoadScene(scenes::kGame);
        h.Step();
        Table* fresh = scenes::GameTable(h.GetEngine());
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(fresh->cells().size(), 25u);
        EXPECT_EQ(&fresh->GetEngine(), &h.GetEngine());
    }
    // A later engine (which may well sit where the first one was) has no board until it builds one.
    engine::headless::Harness later;
    Table* t = StartGame(later);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(&t->GetEngine(), &later.GetEngine());
}

// What reaches the device's storage: the values of each write, and the waits for one.
struct StoredPrefs {
    engine::PrefValues last;
    int stores = 0;
    int flushes = 0;
};

class RecordingPersistence final : public engine::PrefPersistence {
public:
    explicit RecordingPersistence(std::shared_ptr<StoredPrefs> stored) : stored_(std::move(stored)) {}
    engine::PrefValues Load() override { return {}; }
    bool Store(const engine::PrefValues& v) override {
        stored_->last = v;
        ++stored_->stores;
        return true;
    }
    void Flush() override { ++stored_->flushes; }

private:
    std::shared_ptr<StoredPrefs> stored_;
};

TEST(SaveActiveRun, WritesTheBoardsRunAtOnceAndWaitsForTheStore) {
    auto stored = std::make_shared<StoredPrefs>();
    engine::headless::HarnessOptions options;
    options.prefs = std::make_unique<engine::PrefStore>(std::make_unique<RecordingPersistence>(stored));
    engine::headless::Harness h(std::move(options));

    // Before any game scene (the app hidden on its first screen): the preferences still go out.
    h.Prefs().SetInt("PlayedDragTutorial", 1);
    scenes::SaveActiveRun(h.GetEngine());
    EXPECT_EQ(stored->flushes, 1);
    EXPECT_EQ(stored->last.ints.count("PlayedDragTutorial"), 1u);

    Table* table = StartGame(h);
    ASSERT_NE(table, nullptr);
    h.StepSeconds(1.f);  // the first piece is dealt and the board is at rest
    // The keeper's own save waits for the end of a frame; the app going away cannot wait.
    h.Prefs().DeleteKey(RunKeeper::kPrefsKey);
    scenes::SaveActiveRun(h.GetEngine());
    EXPECT_EQ(stored->flushes, 2);
    EXPECT_EQ(stored->last.strings.count(RunKeeper::kPrefsKey), 1u) << "the run on the board was not written";
}

}  // namespace
