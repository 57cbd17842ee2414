#pragma once
// The progression components on a bare harness, wired by hand: a small board hub with a 5 x 5
// board (so the tutorial's markers have cells to sit on), the score display, the tutorial and
// the two meters, a bare tray and the bridge with no services behind it. Its first frame
// starts a run, as the game scene's does.
#include <gtest/gtest.h>

#include "board/cell.h"
#include "board/dice_tray.h"
#include "board/table.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/prefab.h"
#include "engine/ui.h"
#include "platform/headless/harness.h"
#include "progression/boost_panel.h"
#include "progression/booster_manager.h"
#include "progression/high_score_ui.h"
#include "progression/tutorial.h"
#include "services/bridge_controller.h"
#include "services/interstitial_pacing.h"

class ProgressionTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine& e = h.GetEngine();
        // The board hub insists on the service layer; no ad controller stands behind it.
        bridge = &e.CreateObject("Bridge").AddComponent<Korvan::Bridge::BridgeController>();
        engine::Object& templates = e.CreateObject("templates");
        templates.SetActive(false);
        Cell& proto = e.CreateObject("cell", &templates).AddComponent<Cell>();

        engine::Object& board = e.CreateObject("Table");
        table = &board.AddComponent<Table>();
        table->cellPrefab = engine::Prefab<Cell>(proto, [&e](const Cell& p, engine::Object* parent) -> Cell& {
            Cell& c = e.CreateObject("cell", parent).AddComponent<Cell>();
            c.cellThickness = p.cellThickness;
            return c;
        });

        engine::Object& scoreObj = e.CreateObject("HighScoreUI");
        score = &scoreObj.AddComponent<HighScoreUI>();
        score->scoreText = &e.CreateObject("score", &scoreObj).AddComponent<engine::TextLabel>();
        score->highScoreText = &e.CreateObject("best", &scoreObj).AddComponent<engine::TextLabel>();
        score->comboText = &e.CreateObject("combo", &scoreObj).AddComponent<engine::TextLabel>();
        score->comboTextColor = kComboColor;
        pacing = &scoreObj.AddComponent<InterstitialPacing>();
        score->adPacing = pacing;

        engine::Object& tutObj = e.CreateObject("Tutorial");
        tutObj.SetActive(false);
        tutorial = &tutObj.AddComponent<Tutorial>();
        for (int k = 0; k < 2; ++k) tutorial->squares.push_back(&e.CreateObject("square", &tutObj));
        tutorial->hand = &e.CreateObject("hand", &tutObj);
        tutorial->hand->SetActive(false);
        tutorial->animator = &tutorial->hand->AddComponent<engine::Animator>();

        engine::Object& boostObj = e.CreateObject("BoosterManager");
        boosters = &boostObj.AddComponent<BoosterManager>();
        boosters->boosterFillImage = &e.CreateObject("booster fill", &boostObj).AddComponent<engine::Image>();
        boosters->changeDiceFillImage = &e.CreateObject("change fill", &boostObj).AddComponent<engine::Image>();
        boosters->adObj = &e.CreateObject("ad", &boostObj);
        engine::Object& panelObj = e.CreateObject("BoostPanel");
        panelObj.SetActive(false);
        panel = &panelObj.AddComponent<BoostPanel>();
        boosters->boosterPanel = &panelObj;

        // A bare tray: single dice only, values 1 and 2, nothing drawn.
        tray = &e.CreateObject("DicesHolder").AddComponent<DiceTray>();
        tray->doubleDicePercents.assign(7, 0);
        table->popularities = {10, 10, 10, 10, 10, 10, 10};
        table->currentTotalPopularities = 20;

        table->diceTray = tray;
        table->highScoreUI = score;
        table->tutorial = tutorial;
        table->boosterManager = boosters;
        // What the game scene hands over as it builds these parts.
        tray->table = table;
        tutorial->board = table;
        boosters->board = table;
        boosters->tutorial = tutorial;
        panel->manager = boosters;
        h.Step();  // builds the board and starts a run
        ASSERT_EQ(table->cells().size(), 25u);
    }

    // Marks the lessons as played (or not) the way a returning player's store does, and reads
    // them as a new launch would (the fixture's own first run may have shown the drag lesson).
    void SetLessons(bool dragPlayed, bool boosterPlayed) {
        tutorial->GetObject().SetActive(false);
        if (dragPlayed) h.Prefs().SetInt("PlayedDragTutorial", 1);
        if (boosterPlayed) h.Prefs().SetInt("PlayedBoosterTutorial", 1);
        tutorial->CheckTutorial();
    }

    static constexpr engine::Color kComboColor{1.f, 0.5f, 0.25f, 1.f};

    engine::headless::Harness h;
    Table* table = nullptr;
    HighScoreUI* score = nullptr;
    InterstitialPacing* pacing = nullptr;
    Tutorial* tutorial = nullptr;
    BoosterManager* boosters = nullptr;
    BoostPanel* panel = nullptr;
    DiceTray* tray = nullptr;
    Korvan::Bridge::BridgeController* bridge = nullptr;
};
