// A walk through every screen of the game, drawn offscreen and written as PNG files for a
// person to look at. It checks nothing by itself and runs only when HEPTAD_TOUR_DIR names the
// folder for the pictures:
//   HEPTAD_TOUR_DIR=/tmp/tour build/<dir>/tests/test_render --gtest_filter='ScreenTour.*'
// States that take minutes of play to reach are set up directly on their components.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "board/cell.h"
#include "board/continue_panel.h"
#include "board/dice_tray.h"
#include "board/effect_pool.h"
#include "board/finish_panel.h"
#include "board/merge_resolver.h"
#include "board/pause_menu.h"
#include "board/run_keeper.h"
#include "board/run_record.h"
#include "board/table.h"
#include "engine/callback_list.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/gl/png_io.h"
#include "platform/gl/renderer.h"
#include "platform/gl/sprite_art.h"
#include "platform/headless/harness.h"
#include "progression/booster_manager.h"
#include "progression/tutorial.h"
#include "scenes/boot_scene.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/admob_controller.h"
#include "services/cross_promotion_controller.h"
#include "services/cross_promotion_manager.h"
#include "services/demo_ad_network.h"
#include "services/internet_requirement.h"
#include "services/rate_game.h"
#include "services/review_sheet.h"
#include "shell/on_off_setting.h"
#include "shell/panel_motion.h"
#include "tests/board/play_fixture.h"
#include "tests/render/game_boot.h"
#include "tests/render/render_fixture.h"

namespace {

using engine::Object;

class Tour {
public:
    Tour(engine::headless::Harness& h, std::filesystem::path dir) : h_(h), dir_(std::move(dir)) {
        std::filesystem::create_directories(dir_);
    }
    void Shot(const std::string& name, int width = 540, int height = 960) {
        platform::gl::Pixels shot;
        render_test::GlContext::Get().Render(h_.GetEngine(), width, height, shot);
        const std::string path = (dir_ / (name + ".png")).string();
        EXPECT_TRUE(platform::gl::WritePng(path, shot)) << path;
    }

private:
    engine::headless::Harness& h_;
    std::filesystem::path dir_;
};

Object* Named(engine::headless::Harness& h, const char* name) {
    engine::Scene* scene = h.GetEngine().ActiveScene();
    return scene ? scene->Find(name) : nullptr;
}

void Show(engine::headless::Harness& h, const char* name, bool shown) {
    if (Object* o = Named(h, name)) o->SetActive(shown);
}

// A picture as a download would bring it: a horizontal gradient with a light frame.
std::shared_ptr<engine::Texture> Picture(int w, int h, std::uint8_t green) {
    auto texture = std::make_shared<engine::Texture>();
    texture->width = w;
    texture->height = h;
    texture->rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4u;
            const bool frame = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
            const auto g = static_cast<std::uint8_t>(x * 255 / w);
            texture->rgba[i] = frame ? 250 : g;
            texture->rgba[i + 1] = frame ? 250 : green;
            texture->rgba[i + 2] = frame ? 250 : static_cast<std::uint8_t>(255 - g);
            texture->rgba[i + 3] = 255;
        }
    texture->version = 1;
    return texture;
}

// Half a phone's resolution: enough to read every text, small enough to look at.
engine::headless::HarnessOptions TourOptions() {
    engine::headless::HarnessOptions options;
    options.seed = 7;
    options.screenWidth = 540;
    options.screenHeight = 960;
    return options;
}

// The app started as on a phone, with the tour's ad network and a data folder of its own,
// stepped until the game scene has started its first run.
void StartTourGame(engine::headless::Harness& h, std::shared_ptr<KorvanMobileAds::DemoAdNetwork> network,
                   const std::filesystem::path& data) {
    std::filesystem::remove_all(data);
    render_test::BootToGame(
        h, render_test::GameBoot().WithNetwork(std::move(network)).WithoutRemoteConfig().WithDataFolder(data));
}

// Steps frames in real time so the demo network's thread can answer.
void StepReal(engine::headless::Harness& h, float seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<float>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        h.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

TEST(ScreenTour, WritesEveryScreen) {
    const char* dir = std::getenv("HEPTAD_TOUR_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "set HEPTAD_TOUR_DIR to write the tour";
    REQUIRE_GL();

    engine::headless::Harness h(TourOptions());
    KorvanMobileAds::DemoAdSettings ads = render_test::NeverFillingAds();  // until the tour asks for the ads
    ads.initSeconds = 0.f;
    ads.autoClose = false;
    ads.interstitialSeconds = 60.f;
    ads.rewardedSeconds = 60.f;
    ads.skippableAfterSeconds = 0.f;
    auto network = std::make_shared<KorvanMobileAds::DemoAdNetwork>(ads);
    StartTourGame(h, network, std::filesystem::path(dir) / "data");
    Tour tour(h, dir);
    Table* table = scenes::GameTable(h.GetEngine());
    ASSERT_NE(table, nullptr);

    tour.Shot("01_fresh_drag_lesson");
    h.StepSeconds(0.9f);
    tour.Shot("02_drag_lesson_moving");

    // Mid-game: every value and both rockets on the board, the combo label up.
    if (table->tutorial) table->tutorial->doneDragTutorial();
    h.Step();
    const auto& cells = table->cells();
    for (int id = 1; id <= 9 && static_cast<std::size_t>(id) < cells.size(); ++id) {
        Cell& c = *cells[static_cast<std::size_t>(id * 2)];
        c.SetDice(id, c.WorldPos());
    }
    if (Object* combo = Named(h, "ComboText")) {
        auto* label = combo->GetComponent<engine::TextLabel>();
        label->text = HighScoreUI::ComboLine(3, table->highScoreUI->comboTime);
        label->color = label->color.WithAlpha(1.f);
    }
    if (Object* score = Named(h, "ScoreText")) score->GetComponent<engine::TextLabel>()->text = "1280";
    h.Step();
    tour.Shot("03_mid_game_combo");

    if (Object* fill = Named(h, "BoosterButton"))
        fill->FindChild("Fill")->GetComponent<engine::Image>()->fillAmount = 0.6f;
    if (Object* fill = Named(h, "ChangeDiceButton"))
        fill->FindChild("Fill")->GetComponent<engine::Image>()->fillAmount = 0.3f;
    tour.Shot("04_meters_filling");

    if (table->tutorial) {
        table->tutorial->PlayBoosterTut();
        h.StepSeconds(0.3f);
        tour.Shot("05_booster_lesson");
        table->tutorial->DoneBoosterTut();
    }
    Show(h, "BoostPanel", true);
    h.StepSeconds(0.08f);
    tour.Shot("06_booster_panel_appearing");
    h.StepSeconds(panel_motion::kAppearSeconds);
    tour.Shot("06_booster_panel");
    if (Object* pick = Named(h, "Toggle 7")) {
        pick->GetComponent<engine::Toggle>()->SetIsOn(true);
        h.Step();
        tour.Shot("06_booster_panel_picked");
    }
    Show(h, "BoostPanel", false);

    table->_Pause(true);
    h.StepSeconds(0.08f);
    tour.Shot("07_settings_appearing");
    h.StepSeconds(panel_motion::kAppearSeconds);
    if (Object* sound = table->settingPanel->FindChild("card")->FindChild("sound"))
        sound->GetComponent<OnOffSetting>()->_click();
    tour.Shot("07_settings");
    tour.Shot("07_settings_full_size", 1080, 1920);
    table->_Pause(false);
    h.StepSeconds(panel_motion::kCloseSeconds * 0.5f);
    tour.Shot("07_settings_closing");
    h.StepSeconds(panel_motion::kCloseSeconds);

    // Cross promotion switched on with every placement, its pictures downloaded: the icon in
    // the top bar, the banner in the settings (and, further on, both on the result).
    auto* cross = Korvan::CrossPromotion::CrossPromotionController::instance();
    if (cross) {
        cross->EnableCrossPromotion = true;
        cross->SetEnableIconOnMenu(1);
        cross->SetEnableIconOnEndgame(1);
        cross->SetEnableBannerOnSetting(1);
        cross->SetEnableBannerOnEndGame(1);
        cross->appIcon = Picture(96, 96, 200);
        cross->appBanner = Picture(400, 100, 120);
        h.Step();
        tour.Shot("08_cross_icon_in_top_bar");
        table->_Pause(true);
        h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
        tour.Shot("08_settings_cross_banner");
        table->_Pause(false);
        h.StepSeconds(panel_motion::kCloseSeconds + 0.05f);
    }

    if (cross)
        cross->AndroidAppPackage = "https://play.google.com/store/apps/details?id=com.korvan.dicetower.puzzle.game";
    if (Object* start = Named(h, "StartVideoPanel")) {
        start->SetActive(true);
        h.Step();
        tour.Shot("08_start_cross_video");
        start->SetActive(false);
        h.Step();
    }

    if (table->continuePanel) {
        table->continuePanel->Load();
        h.StepSeconds(0.1f);
        tour.Shot("09_continue_appearing");
        h.StepSeconds(1.1f);
        tour.Shot("09_continue_countdown");
        h.StepSeconds(3.f);
        tour.Shot("09_continue_countdown_late");
        if (auto* manager = Korvan::CrossPromotion::CrossPromotionManager::instance()) {
            manager->_OpenVideoEndGame(true);
            h.Step();
            tour.Shot("10_continue_with_cross_video");
            manager->_OpenVideoEndGame(false);
        }
        table->continuePanel->StopCountdown();
        h.StepSeconds(panel_motion::kCloseSeconds * 0.5f);
        tour.Shot("10_continue_closing");
        table->continuePanel->GetObject().SetActive(false);
    }
    if (table->finishPanel) {
        table->finishPanel->ShowRun(6, 23);
        table->finishPanel->Load(420, 1280);
        h.StepSeconds(0.16f);
        tour.Shot("11_result_appearing");
        h.StepSeconds(1.f);
        tour.Shot("11_result");
        table->finishPanel->Load(1500, 1500);
        h.StepSeconds(0.3f);
        tour.Shot("12_result_record");
        table->finishPanel->GetObject().SetActive(false);
    }
    if (table->rateGame) {
        table->rateGame->GetObject().SetActive(true);
        table->rateGame->SetRatePoint(3);
        h.StepSeconds(0.1f);
        tour.Shot("13_rating_appearing");
        h.StepSeconds(panel_motion::kAppearSeconds);
        tour.Shot("13_rating");
        table->rateGame->thankYou();
        h.Step();
        tour.Shot("13_rating_thanks");
        table->rateGame->GetObject().SetActive(false);
    }
    if (auto* sheet = KorvanMobileAds::ReviewSheet::Find(h.GetEngine())) {
        sheet->GetObject().SetActive(true);
        if (sheet->stars.size() > 3) sheet->stars[3]->SetIsOnWithoutNotify(true);
        for (std::size_t i = 0; i < 3 && i < sheet->stars.size(); ++i) sheet->stars[i]->SetIsOnWithoutNotify(true);
        tour.Shot("14_store_review_sheet");
        sheet->GetObject().SetActive(false);
    }
    // The gate switches itself off while checking is disabled; shown as it looks when offline.
    if (Object* gateObj = Named(h, "InternetRequirement")) {
        auto* gate = gateObj->GetComponent<InternetRequirement>();
        gateObj->SetActive(true);
        gate->blockObj->SetActive(true);
        gate->loadingObj->SetLocalEuler({0.f, 0.f, -60.f});
        tour.Shot("15_offline_gate");
        gate->blockObj->SetActive(false);
        gateObj->SetActive(false);
    }
    h.Step();

    // The demo network's cards: the banner first, then each full-screen kind.
    ads.loadSeconds = 0.f;
    network->SetSettings(ads);
    auto* admob = KorvanMobileAds::AdmobController::instance();
    ASSERT_NE(admob, nullptr);
    admob->LoadBanner();
    admob->LoadInterstitial();
    admob->LoadRewardedVideo();
    StepReal(h, 0.5f);
    admob->ShowBanner();
    StepReal(h, 0.3f);
    tour.Shot("16_banner");
    // Other screen shapes: tall phones and a tablet filled edge to edge, a landscape window
    // letterboxed; once with the settings open on the tallest phone.
    struct ShapeShot {
        const char* name;
        int width, height;
        bool settings;
    };
    const ShapeShot shapes[] = {
        {"16a_phone_9x19.5", 540, 1170, false},         {"16b_phone_9x21", 540, 1260, false},
        {"16c_phone_9x21_settings", 540, 1260, true},   {"16d_tablet_3x4", 600, 800, false},
        {"16e_landscape_letterboxed", 960, 540, false}, {"16f_tablet_800x1280", 400, 640, false},
    };
    const engine::Screen before = h.GetEngine().screen;
    for (const ShapeShot& shape : shapes) {
        const platform::gl::Viewport view = platform::gl::FitView(shape.width, shape.height);
        h.GetEngine().screen.width = view.width;
        h.GetEngine().screen.height = view.height;
        if (shape.settings) table->_Pause(true);
        StepReal(h, 0.1f);
        tour.Shot(shape.name, shape.width, shape.height);
        if (shape.settings) table->_Pause(false);
    }
    h.GetEngine().screen = before;
    StepReal(h, 0.1f);
    // Straight from the network: the controller keeps its gap between interstitials.
    auto interstitial = network->CreateInterstitialAd("tour");
    interstitial->LoadAd({});
    StepReal(h, 0.3f);
    if (interstitial->IsLoaded()) {
        interstitial->Show();
        StepReal(h, 0.3f);
        tour.Shot("17_interstitial");
        network->Close();
        StepReal(h, 0.3f);
    }
    if (admob->IsRewardVideoAvailable() &&
        admob->ShowRewarded(engine::MakeCallbacks([] {}), engine::MakeCallbacks([] {}))) {
        StepReal(h, 0.3f);
        tour.Shot("18_rewarded");
        network->Close();
        StepReal(h, 0.3f);
    }
}

// Every look the art knows, side by side on a mid grey, each at 160 pixels.
TEST(ScreenTour, ArtSheet) {
    const char* dir = std::getenv("HEPTAD_TOUR_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "set HEPTAD_TOUR_DIR to write the tour";
    const char* names[] = {"dice 1",
                           "dice 7",
                           "rocket vertical",
                           "button",
                           "panel",
                           "row",
                           "switch",
                           "loading ring",
                           "star",
                           "crown icon",
                           "booster icon",
                           "change dice icon",
                           "music icon",
                           "sound icon",
                           "vibration icon",
                           "notifications icon",
                           "tutorial hand",
                           "tutorial marker",
                           "ad marker"};
    constexpr int kCell = 160, kColumns = 6;
    const int count = static_cast<int>(std::size(names));
    platform::gl::Pixels sheet;
    sheet.Resize(kCell * kColumns, kCell * ((count + kColumns - 1) / kColumns + 2));
    for (std::size_t i = 0; i < sheet.rgba.size(); ++i) sheet.rgba[i] = i % 4 == 3 ? 255 : 110;
    auto paste = [&](const platform::gl::Pixels& art, int x0, int y0) {
        for (int y = 0; y < art.height; ++y)
            for (int x = 0; x < art.width; ++x) {
                const std::uint8_t* s = art.At(x, y);
                std::uint8_t* d = sheet.At(x0 + x, y0 + y);
                for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(s[c] + d[c] * (255 - s[3]) / 255);
            }
    };
    platform::gl::Pixels art;
    for (int i = 0; i < count; ++i) {
        platform::gl::RasterizeSprite(names[i], kCell - 8, kCell - 8, art);
        paste(art, (i % kColumns) * kCell + 4, (i / kColumns) * kCell + 4);
    }
    platform::gl::RasterizeSprite("video poster", kCell * 3 - 8, kCell * 27 / 16 - 8, art);
    paste(art, 4, ((count + kColumns - 1) / kColumns) * kCell + 4);
    EXPECT_TRUE(platform::gl::WritePng((std::filesystem::path(dir) / "00_art.png").string(), sheet));
}

// The game's words: each lesson step's line, the booster lesson's, a meter's progress note,
// the "How to play" card and the buttons whose captions were made readable.
TEST(ScreenTour, Words) {
    const char* dir = std::getenv("HEPTAD_TOUR_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "set HEPTAD_TOUR_DIR to write the tour";
    REQUIRE_GL();

    engine::headless::Harness h(TourOptions());
    scenes::RegisterScenes(h.GetEngine());
    h.GetEngine().LoadScene(scenes::kBoot);
    h.StepSeconds(2.f);
    Tour tour(h, dir);
    Table* table = scenes::GameTable(h.GetEngine());
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->tutorial, nullptr);

    // The drag lesson played with the pointer, one picture a step.
    DiceTray* tray = table->diceTray;
    ASSERT_NE(tray, nullptr);
    const engine::Vec2 rest = tray->GetObject().Parent()->Position().xy();
    // Drags the piece until its first dice is over the cell (it floats 2 units above the finger).
    auto dropFirstDiceOn = [&](int index) {
        const engine::Vec2 first = tray->diceSRs[0]->GetObject().Position().xy() - tray->GetObject().Position().xy();
        h.Drag(rest, table->cells()[static_cast<std::size_t>(index)]->WorldPos() - first - engine::Vec2{0.f, 2.f}, 8);
        h.StepSeconds(2.f);
    };
    h.StepSeconds(0.3f);
    tour.Shot("20_lesson_step_0");
    dropFirstDiceOn(12);
    tour.Shot("20_lesson_step_1");
    dropFirstDiceOn(7);
    tour.Shot("20_lesson_step_2");
    h.Tap(rest);
    h.StepSeconds(0.5f);
    tour.Shot("20_lesson_step_3");
    table->tutorial->doneDragTutorial();
    table->tutorial->PlayBoosterTut();
    h.StepSeconds(0.3f);
    tour.Shot("21_booster_lesson");
    table->tutorial->DoneBoosterTut();

    // A press on the swap meter at 12 of 40: the note pops up over it.
    if (table->boosterManager) {
        table->boosterManager->currentChangeDicePoint = 12;
        table->boosterManager->currentBoosterPoint = 30;
        if (Object* change = Named(h, "ChangeDiceButton")) {
            change->FindChild("Fill")->GetComponent<engine::Image>()->fillAmount = 0.3f;
            h.ClickCanvas(change->Position().xy());
        }
        h.StepSeconds(0.08f);
        tour.Shot("22_meter_progress_popping");
        h.StepSeconds(0.3f);
        tour.Shot("22_meter_progress");
        h.StepSeconds(2.f);
    }

    // The settings with the new button, then the card it opens.
    table->_Pause(true);
    h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    tour.Shot("23_settings_how_to_play_button");
    if (Object* open = table->settingPanel->FindChild("card")->FindChild("how to play"))
        h.ClickCanvas(open->Position().xy());
    h.StepSeconds(0.1f);
    tour.Shot("24_how_to_play_appearing");
    h.StepSeconds(panel_motion::kAppearSeconds);
    tour.Shot("24_how_to_play");
    tour.Shot("24_how_to_play_full_size", 1080, 1920);
    table->_Pause(false);
    if (Object* card = Named(h, "HowToPlay")) card->SetActive(false);
    h.StepSeconds(panel_motion::kCloseSeconds + 0.05f);

    // The buttons with their new colours: the picker's USE, the continue offer, the rating
    // popup and the store-review sheet.
    Show(h, "BoostPanel", true);
    h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    if (Object* pick = Named(h, "Toggle 8")) pick->GetComponent<engine::Toggle>()->SetIsOn(true);
    h.Step();
    tour.Shot("25_booster_panel_use");
    Show(h, "BoostPanel", false);
    if (table->continuePanel) {
        table->continuePanel->Load();
        h.StepSeconds(1.f);
        tour.Shot("26_continue_buttons");
        table->continuePanel->StopCountdown();
        table->continuePanel->GetObject().SetActive(false);
    }
    if (table->rateGame) {
        table->rateGame->GetObject().SetActive(true);
        h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
        tour.Shot("27_rating_buttons");
        table->rateGame->GetObject().SetActive(false);
    }
    if (auto* sheet = KorvanMobileAds::ReviewSheet::Find(h.GetEngine())) {
        sheet->GetObject().SetActive(true);
        h.Step();
        tour.Shot("28_review_sheet_buttons");
        sheet->GetObject().SetActive(false);
    }
}

}  // namespace

// The choices a player is given, each in words: the continue offer with its plain decline,
// the review sheet's thanks, the pause menu with its new game and the question it asks, and
// the points of a merge rising from the cell.
TEST(ScreenTour, Choices) {
    const char* dir = std::getenv("HEPTAD_TOUR_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "set HEPTAD_TOUR_DIR to write the tour";
    REQUIRE_GL();

    engine::headless::Harness h(TourOptions());
    h.Prefs().SetInt("PlayedDragTutorial", 1);
    h.Prefs().SetInt("PlayedBoosterTutorial", 1);
    KorvanMobileAds::DemoAdSettings ads = render_test::NeverFillingAds();  // nothing covers the screens
    ads.initSeconds = 0.f;
    StartTourGame(h, std::make_shared<KorvanMobileAds::DemoAdNetwork>(ads),
                  std::filesystem::path(dir) / "data-choices");
    Tour tour(h, dir);
    Table* table = scenes::GameTable(h.GetEngine());
    ASSERT_NE(table, nullptr);
    const auto& cells = table->cells();
    ASSERT_EQ(cells.size(), 25u);

    // The continue offer over a full board.
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i]->SetDice(3 + static_cast<int>(i % 5 + i / 5 * 2) % 4, cells[i]->WorldPos());
    table->continuePanel->Load();
    h.StepSeconds(0.6f);
    tour.Shot("30_continue_offer");
    table->continuePanel->StopCountdown();
    h.StepSeconds(panel_motion::kCloseSeconds + 0.05f);
    for (Cell* c : cells) c->SetDice(0);

    // The review sheet just after a submit.
    if (auto* sheet = KorvanMobileAds::ReviewSheet::Find(h.GetEngine())) {
        sheet->Open(std::make_shared<KorvanMobileAds::ReviewOperation>("LaunchReviewFlow"));
        sheet->_Star(4);
        tour.Shot("31_review_sheet");
        sheet->_Submit();
        h.Step();
        tour.Shot("31_review_thanks");
        h.StepSeconds(sheet->thanksSeconds + 0.05f);
    }

    // The pause menu, then its question.
    table->_Pause(true);
    h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    tour.Shot("32_pause_menu");
    auto* menu = table->settingPanel->GetComponent<PauseMenu>();
    ASSERT_NE(menu, nullptr);
    menu->_NewGame();
    h.StepSeconds(0.1f);
    tour.Shot("32_new_game_question_appearing");
    h.StepSeconds(panel_motion::kAppearSeconds);
    tour.Shot("32_new_game_question");
    menu->_CancelNewGame();
    table->_Pause(false);
    h.StepSeconds(panel_motion::kCloseSeconds + 0.05f);

    // A merge of three 2s in the middle of the board: its "+N" on the way up.
    cells[11]->SetDice(2, cells[11]->WorldPos());
    cells[13]->SetDice(2, cells[13]->WorldPos());
    cells[12]->SetDice(2, cells[12]->WorldPos());
    cells[20]->SetDice(5, cells[20]->WorldPos());
    table->mergeResolver->Resolve(std::vector<Cell*>{cells[12]});
    h.StepSeconds(0.55f);
    tour.Shot("33_points_rising");
    h.StepSeconds(0.3f);
    tour.Shot("33_points_fading");
}

// A run kept from an earlier launch, as the next start shows it: the board, the turned pair,
// the score and both meters as they were left; then a run left at its continue offer.
TEST(ScreenTour, RestoredRun) {
    const char* dir = std::getenv("HEPTAD_TOUR_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "set HEPTAD_TOUR_DIR to write the tour";
    REQUIRE_GL();

    RunRecord run;
    run.cells = {3, 1, 0, 2, 5, 0, 4, 4, 0, 1, 2, 0, 0, 6, 3, 0, 0, 0, 1, 2, 0, 0, 0, 0, 5};
    run.piece = {2, 3};
    run.turn = -90;
    run.score = 1234;
    run.showAdOffset = 40;
    run.showInterAdId = 2;
    run.boosterPoint = 70;
    run.changeDicePoint = 30;
    run.highestDice = 6;
    RunRecord offer = run;
    for (std::size_t i = 0; i < offer.cells.size(); ++i)
        if (offer.cells[i] == 0) offer.cells[i] = static_cast<int>(i % 5 + i / 5 * 2) % 5 + 1;
    offer.piece.clear();
    offer.turn = 0;
    offer.offerPending = true;

    engine::headless::Harness h(TourOptions());
    h.Prefs().SetInt("PlayedDragTutorial", 1);
    h.Prefs().SetInt("PlayedBoosterTutorial", 1);
    h.Prefs().SetInt("high_score", 2400);
    h.Prefs().SetString(RunKeeper::kPrefsKey, run.Encode());
    KorvanMobileAds::DemoAdSettings ads = render_test::NeverFillingAds();  // no banner over the board
    ads.initSeconds = 0.f;
    render_test::BootToGame(h, render_test::GameBoot()
                                   .WithNetwork(std::make_shared<KorvanMobileAds::DemoAdNetwork>(ads))
                                   .WithoutRemoteConfig());
    Tour tour(h, dir);
    ASSERT_NE(scenes::GameTable(h.GetEngine()), nullptr);
    ASSERT_TRUE(scenes::GameTable(h.GetEngine())->runKeeper->restored());
    tour.Shot("19_restored_run");

    h.Prefs().SetString(RunKeeper::kPrefsKey, offer.Encode());
    h.GetEngine().LoadScene(scenes::kGame);
    h.StepSeconds(1.f);
    ASSERT_TRUE(scenes::GameTable(h.GetEngine())->runKeeper->restored());
    tour.Shot("19_restored_continue_offer");
}

namespace {

// The board's moments in play, reached by real drops: a merge's points on the cream cells and
// the dice flying into the hole, a combo, both rockets and a 7's explosion.
class BoardEffectsTour : public PlayTest {
protected:
    void BeforeLoad() override {
        PlayTest::BeforeLoad();
        h.GetEngine().screen.width = 540;
        h.GetEngine().screen.height = 960;
    }
    void Shot(const std::string& name) {
        platform::gl::Pixels shot;
        render_test::GlContext::Get().Render(h.GetEngine(), 540, 960, shot);
        const std::string path = (std::filesystem::path(std::getenv("HEPTAD_TOUR_DIR")) / (name + ".png")).string();
        EXPECT_TRUE(platform::gl::WritePng(path, shot)) << path;
    }
    static bool AnyPlaying(const EffectPool* pool) {
        if (!pool) return false;
        for (const engine::ParticleEffect* ps : pool->pool())
            if (ps->IsPlaying()) return true;
        return false;
    }
    // Steps until the pool's effect plays (at most two seconds), then `after` seconds more.
    void UntilPlaying(const EffectPool* pool, float after) {
        for (int frame = 0; frame < 120 && !AnyPlaying(pool); ++frame) h.Step();
        h.StepSeconds(after);
    }
};

TEST_F(BoardEffectsTour, WritesTheBoardsMoments) {
    const char* dir = std::getenv("HEPTAD_TOUR_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "set HEPTAD_TOUR_DIR to write the tour";
    REQUIRE_GL();
    std::filesystem::create_directories(dir);

    // A merge of three 1s in the middle of the board: the points rise over the cream cells.
    Fill({{11, 1}, {13, 1}, {0, 4}, {4, 5}});
    DealSingle(1);
    DropOnCell(12);
    UntilPlaying(table->matchPool, 0.45f);
    Shot("40_merge_points_on_cream");
    h.StepSeconds(0.25f);
    Shot("41_dice_into_the_hole");
    // A second merge within the combo's window.
    Fill({{7, 2}, {17, 2}});
    DealSingle(2);
    DropOnCell(12);
    UntilPlaying(table->matchPool, 0.2f);
    Shot("42_combo");
    h.StepSeconds(4.f);

    // The row rocket through a row of dice, the column rocket up a column.
    ClearBoard();
    Fill({{10, 3}, {11, 4}, {13, 5}, {14, 6}, {0, 2}, {24, 1}});
    DealSingle(9);
    DropOnCell(12);
    UntilPlaying(table->rowRocketPool, 0.12f);
    Shot("43_row_rocket");
    h.StepSeconds(2.f);
    ClearBoard();
    Fill({{2, 3}, {7, 4}, {17, 5}, {22, 6}, {10, 2}, {14, 1}});
    DealSingle(8);
    DropOnCell(12);
    UntilPlaying(table->columnRocketPool, 0.12f);
    Shot("44_column_rocket");
    h.StepSeconds(2.f);

    // Three 7s explode, taking their neighbours with them.
    ClearBoard();
    Fill({{11, 7}, {13, 7}, {7, 3}, {17, 4}, {0, 2}, {24, 5}});
    DealSingle(7);
    DropOnCell(12);
    UntilPlaying(table->explosePool, 0.1f);
    Shot("45_seven_explodes");
}

}  // namespace

// What a new player is told in the first minute: the goal over the board in the drag lesson,
// the captions of both meter buttons, the question before the first booster advertisement,
// the booster lesson's line in the lesson's own place, its nudge of the booster button on a
// refused drag, and the picker's names of its special pieces.
TEST(ScreenTour, FirstMinute) {
    const char* dir = std::getenv("HEPTAD_TOUR_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "set HEPTAD_TOUR_DIR to write the tour";
    REQUIRE_GL();

    engine::headless::Harness h(TourOptions());
    scenes::RegisterScenes(h.GetEngine());
    h.GetEngine().LoadScene(scenes::kBoot);
    h.StepSeconds(2.f);
    Tour tour(h, dir);
    Table* table = scenes::GameTable(h.GetEngine());
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->tutorial, nullptr);
    ASSERT_NE(table->boosterManager, nullptr);
    BoosterManager& boosters = *table->boosterManager;

    h.StepSeconds(0.3f);
    tour.Shot("50_goal_over_the_board");
    table->tutorial->doneDragTutorial();

    // The booster lesson: its line where the drag lesson's were, and a drag that tries.
    boosters.Restore(boosters.activeBoosterPoint, 12);
    h.StepSeconds(0.3f);
    tour.Shot("51_booster_lesson_line");
    DiceTray* tray = table->diceTray;
    const engine::Vec2 rest = tray->GetObject().Parent()->Position().xy();
    h.Press(rest);
    h.Step();
    for (int i = 1; i <= 4; ++i) {
        h.MoveTo(rest + engine::Vec2{0.f, 0.4f * static_cast<float>(i)});
        h.Step();
    }
    h.StepSeconds(0.1f);
    tour.Shot("52_booster_nudged");
    h.Release();
    h.StepSeconds(1.f);
    if (Object* booster = Named(h, "BoosterButton")) h.ClickCanvas(booster->Position().xy());
    h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    tour.Shot("53_picker_names");
    if (Object* pick = Named(h, "Toggle 9")) pick->GetComponent<engine::Toggle>()->SetIsOn(true);
    if (Object* panel = Named(h, "BoostPanel")) panel->SetActive(false);
    boosters.UseBooster(9);
    h.StepSeconds(0.5f);

    // Both captions short of full, then the question of the first press on the booster.
    boosters.Restore(40, 12);
    h.Step();
    tour.Shot("54_meter_captions");
    if (Object* booster = Named(h, "BoosterButton")) h.ClickCanvas(booster->Position().xy());
    h.StepSeconds(panel_motion::kAppearSeconds + 0.05f);
    tour.Shot("55_booster_ad_question");
    boosters._DeclineAd();
    h.StepSeconds(2.f);
    if (Object* change = Named(h, "ChangeDiceButton")) h.ClickCanvas(change->Position().xy());
    h.StepSeconds(0.4f);
    tour.Shot("56_swap_short_note");
    boosters.Restore(boosters.activeBoosterPoint, boosters.changeDicePoint);
    h.StepSeconds(2.f);
    tour.Shot("57_meters_full");
}
