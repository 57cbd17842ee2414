// The game's layout on three screen shapes (9:16, a tall 9:19.5 phone, a 3:4 tablet), each
// letterboxed to the game's 9:16 view as the desktop and the web do, and the tall phone once
// more with the view filling it; checked through the layout probe: everything visible lies
// inside the view, the HUD's pieces keep clear of each other, and each panel's texts and
// buttons fit and do not collide.
// HEPTAD_LAYOUT_DUMP=1 prints every item the checks look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/continue_panel.h"
#include "board/dice_tray.h"
#include "board/finish_panel.h"
#include "board/pause_menu.h"
#include "board/table.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "platform/gl/layout_probe.h"
#include "platform/headless/harness.h"
#include "progression/high_score_ui.h"
#include "progression/tutorial.h"
#include "scenes/boot_scene.h"
#include "scenes/game_scene.h"
#include "scenes/scene_indices.h"
#include "scenes/scenes.h"
#include "services/admob_controller.h"
#include "services/bridge_controller.h"
#include "services/cross_promotion_controller.h"
#include "services/cross_promotion_manager.h"
#include "services/demo_ad_network.h"
#include "services/internet_requirement.h"
#include "services/rate_game.h"

namespace {

using platform::gl::LaidOutItem;
using platform::gl::Viewport;

const platform::gl::LabelFonts& Fonts() {
    static const platform::gl::LabelFonts* fonts = [] {
        auto* f = new platform::gl::LabelFonts;
        f->Load();
        return f;
    }();
    return *fonts;
}

bool Dump() {
    const char* d = std::getenv("HEPTAD_LAYOUT_DUMP");
    return d && std::string(d) == "1";
}

struct Rect {
    float x0, y0, x1, y1;
};
Rect RectOf(const LaidOutItem& i) { return {i.x, i.y, i.x + i.w, i.y + i.h}; }
Rect Union(Rect a, Rect b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
// Touching edges are fine; a pixel of shared area is not.
bool Overlap(Rect a, Rect b) {
    constexpr float kSlack = 0.5f;
    return a.x0 < b.x1 - kSlack && b.x0 < a.x1 - kSlack && a.y0 < b.y1 - kSlack && b.y0 < a.y1 - kSlack;
}
std::string Show(Rect r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%.0f,%.0f .. %.0f,%.0f]", static_cast<double>(r.x0), static_cast<double>(r.y0),
                  static_cast<double>(r.x1), static_cast<double>(r.y1));
    return buf;
}
bool Under(const std::string& path, const std::string& prefix) {
    return path == prefix ||
           (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 && path[prefix.size()] == '/');
}

struct Shape {
    const char* name;
    int width, height;                      // the framebuffer
    float safeTop = 0.f, safeBottom = 0.f;  // the system's insets, in view pixels
};

// The game booted on a framebuffer of that shape, in the view the desktop and the web give it.
class LaidOutGame {
public:
    explicit LaidOutGame(const Shape& shape) {
        view_ = platform::gl::FitView(shape.width, shape.height);
        engine::headless::HarnessOptions options;
        options.seed = 5;
        options.screenWidth = view_.width;
        options.screenHeight = view_.height;
        h_ = std::make_unique<engine::headless::Harness>(std::move(options));
        h_->GetEngine().screen.safeTop = shape.safeTop;
        h_->GetEngine().screen.safeBottom = shape.safeBottom;
        // The demo network fills at once, so the banner strip is there to check.
        KorvanMobileAds::DemoAdSettings ads;
        ads.initSeconds = 0.f;
        ads.loadSeconds = 0.f;
        ads.autoClose = false;
        scenes::Boot().adNetwork = std::make_shared<KorvanMobileAds::DemoAdNetwork>(ads);
        scenes::Boot().configUrl = "";
        scenes::RegisterScenes(h_->GetEngine());
        h_->GetEngine().LoadScene(scenes::kBoot);
        h_->StepSeconds(1.f);
        scenes::Boot() = {};
        // The network answers on its own thread: give it real time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto bannerUp = [this] {
            engine::Object* banner = Find("banner", true);
            return banner && banner->ActiveInHierarchy();
        };
        while (!bannerUp() && std::chrono::steady_clock::now() < end) {
            h_->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        h_->Step();
    }

    engine::headless::Harness& H() { return *h_; }
    Table* GetTable() { return scenes::GameTable(h_->GetEngine()); }
    engine::Object* Find(const char* name, bool persistent = false) {
        engine::Scene* scene = persistent ? &h_->GetEngine().PersistentScene() : h_->GetEngine().ActiveScene();
        return scene ? scene->Find(name) : nullptr;
    }
    // Only what shows: transparent items are left out.
    std::vector<LaidOutItem> Items() {
        std::vector<LaidOutItem> items = platform::gl::DescribeLayout(h_->GetEngine(), view_, &Fonts());
        std::erase_if(items, [](const LaidOutItem& i) { return i.alpha < 0.02f; });
        return items;
    }
    const Viewport& View() const { return view_; }

private:
    Viewport view_;
    std::unique_ptr<engine::headless::Harness> h_;
};

void ExpectInsideView(const std::vector<LaidOutItem>& items, const Viewport& vp, const std::string& where) {
    for (const LaidOutItem& i : items) {
        if (Dump())
            std::printf("%s: %-9s %-60s %s %s\n", where.c_str(), i.kind.c_str(), i.path.c_str(),
                        Show(RectOf(i)).c_str(), i.text.c_str());
        const Rect r = RectOf(i);
        // A backdrop covering the whole view may spill past it: that is how it covers any screen.
        const bool backdrop =
            r.x0 <= 0.f && r.y0 <= 0.f && r.x1 >= static_cast<float>(vp.width) && r.y1 >= static_cast<float>(vp.height);
        if (backdrop && (i.kind == "image" || i.kind == "control" || i.kind == "raw")) continue;
        EXPECT_TRUE(r.x0 >= -0.5f && r.y0 >= -0.5f && r.x1 <= vp.width + 0.5f && r.y1 <= vp.height + 0.5f)
            << where << ": " << i.kind << " " << i.path << " \"" << i.text << "\" at " << Show(r) << " leaves the "
            << vp.width << " x " << vp.height << " view";
    }
}

struct Element {
    std::string name;
    Rect box;
};

void ExpectApart(const std::vector<Element>& elements, const std::string& where) {
    for (std::size_t a = 0; a < elements.size(); ++a)
        for (std::size_t b = a + 1; b < elements.size(); ++b)
            EXPECT_FALSE(Overlap(elements[a].box, elements[b].box))
                << where << ": " << elements[a].name << " " << Show(elements[a].box) << " overlaps " << elements[b].name
                << " " << Show(elements[b].box);
}

// A caption on a button or toggle stays on it.
void ExpectCaptionsOnTheirControls(const std::vector<LaidOutItem>& items, const std::string& where) {
    for (const LaidOutItem& label : items) {
        if (label.kind != "label") continue;
        const LaidOutItem* control = nullptr;  // the nearest one above the label
        for (const LaidOutItem& c : items)
            if ((c.kind == "button" || c.kind == "toggle") && Under(label.path, c.path) &&
                (!control || c.path.size() > control->path.size()))
                control = &c;
        if (control) {
            const Rect c = RectOf(*control);
            const Rect l = RectOf(label);
            EXPECT_TRUE(l.x0 >= c.x0 - 0.5f && l.y0 >= c.y0 - 0.5f && l.x1 <= c.x1 + 0.5f && l.y1 <= c.y1 + 0.5f)
                << where << ": \"" << label.text << "\" " << Show(l) << " runs off its control " << control->path << " "
                << Show(c);
        }
    }
}

// The HUD's pieces, each the union of the items under its path.
struct HudPiece {
    const char* name;
    const char* path;
    bool optional = false;  // shows only in some states
};
constexpr HudPiece kHud[] = {
    {"score", "Canvas/HighScoreUI/ScoreText"},
    {"high score", "Canvas/HighScoreUI/HighScoreText"},
    {"combo", "Canvas/HighScoreUI/ComboText"},
    {"pause button", "Canvas/pause"},
    {"dice hole", "Dice Hole"},
    {"board", "Table"},
    {"tray", "Tray"},
    {"booster button", "Canvas/BoosterManager/BoosterButton"},
    {"change-dice button", "Canvas/BoosterManager/ChangeDiceButton"},
    {"banner strip", "DemoAdOverlay/banner"},
    {"promotion icon", "Canvas/CrossIconSlot", true},
};

// Cross promotion switched on with every placement and its pictures in, as a configuration
// and two downloads would leave it.
void ShowPromotion(LaidOutGame& g) {
    auto* cross = Korvan::CrossPromotion::CrossPromotionController::instance();
    ASSERT_NE(cross, nullptr);
    auto picture = [](int w, int h) {
        auto t = std::make_shared<engine::Texture>();
        t->width = w;
        t->height = h;
        t->rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u, 200);
        t->version = 1;
        return t;
    };
    cross->EnableCrossPromotion = true;
    cross->SetEnableIconOnMenu(1);
    cross->SetEnableIconOnEndgame(1);
    cross->SetEnableBannerOnSetting(1);
    cross->SetEnableBannerOnEndGame(1);
    cross->appIcon = picture(64, 64);
    cross->appBanner = picture(400, 100);
    g.H().Step();
}

std::vector<Element> HudElements(const std::vector<LaidOutItem>& items, const std::string& where) {
    std::vector<Element> out;
    for (const HudPiece& piece : kHud) {
        bool found = false;
        Rect box{};
        for (const LaidOutItem& i : items) {
            if (!Under(i.path, piece.path)) continue;
            box = found ? Union(box, RectOf(i)) : RectOf(i);
            found = true;
        }
        EXPECT_TRUE(found || piece.optional) << where << ": no " << piece.name << " (" << piece.path << ") on screen";
        if (found) out.push_back({piece.name, box});
    }
    return out;
}

// A panel's texts and controls (the items under one of its roots, the panel's backdrop left
// out): every button or toggle with all that lies under it, and each label that stands
// alone.
std::string PathOf(const engine::Object& o) {
    std::string path = o.Name();
    for (const engine::Object* p = o.Parent(); p; p = p->Parent()) path = p->Name() + "/" + path;
    return path;
}

bool UnderAny(const std::string& path, const std::vector<std::string>& roots) {
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& r) { return Under(path, r); });
}
// The panel's own root (the first) holds its backdrop; what opens with it counts in full.
bool IsRoot(const std::string& path, const std::vector<std::string>& roots) { return path == roots.front(); }

std::vector<Element> PanelElements(const std::vector<LaidOutItem>& items, const std::vector<std::string>& roots) {
    std::vector<std::string> controls;
    for (const LaidOutItem& i : items)
        if (UnderAny(i.path, roots) && !IsRoot(i.path, roots) && (i.kind == "button" || i.kind == "toggle"))
            controls.push_back(i.path);
    std::map<std::string, Rect> boxes;
    std::vector<std::string> order;
    for (const LaidOutItem& i : items) {
        if (!UnderAny(i.path, roots) || IsRoot(i.path, roots)) continue;
        std::string owner;
        for (const std::string& c : controls)
            if (Under(i.path, c) && c.size() > owner.size()) owner = c;
        if (owner.empty()) {
            if (i.kind != "label") continue;
            owner = i.path;
        }
        auto [it, fresh] = boxes.try_emplace(owner, RectOf(i));
        if (fresh)
            order.push_back(owner);
        else
            it->second = Union(it->second, RectOf(i));
    }
    std::vector<Element> out;
    for (const std::string& name : order) out.push_back({name, boxes[name]});
    return out;
}

// Filled edge to edge from 3:4 to 9:21, a tall phone with a notch and a gesture bar, and two
// shapes outside the range, letterboxed to its ends.
constexpr Shape kShapes[] = {
    {"9:16", 1080, 1920},
    {"9:19.5", 1080, 2340},
    {"9:21", 1080, 2520},
    {"3:4", 1200, 1600},
    {"9:20 with insets", 1080, 2400, 130.f, 60.f},
    {"taller than 9:21", 1080, 2700},
    {"landscape", 1920, 1080},
};

// The pieces that keep to an edge sit where they sit on a 9:16 screen, counted from that edge
// (its safe part): the HUD's top row from the top, the banner strip on the bottom.
void ExpectAnchoredToTheEdges(const std::vector<LaidOutItem>& items, const Viewport& vp, const Shape& shape,
                              engine::Engine& e, const std::string& where) {
    const float k = e.CanvasScale();
    const float topMargin = static_cast<float>(vp.height) * 0.5f - 960.f * k;  // view pixels beyond the 9:16 frame
    const float expectedShift = std::max(0.f, topMargin - shape.safeTop);
    bool pause = false, banner = false;
    for (const LaidOutItem& i : items) {
        if (i.path == "Canvas/pause" && i.kind == "button") {
            pause = true;
            // At 9:16 its top is 40 canvas units below the top edge.
            EXPECT_NEAR(i.y, topMargin - expectedShift + 40.f * k, 1.5f)
                << where << ": the pause button is not at the top";
            EXPECT_GE(i.y, shape.safeTop - 0.5f) << where << ": the pause button is under the notch";
        }
        if (i.path == "DemoAdOverlay/banner" && i.kind == "image") {
            banner = true;
            EXPECT_NEAR(i.y + i.h, static_cast<float>(vp.height) - shape.safeBottom, 1.5f)
                << where << ": the banner is not on the bottom edge";
        }
    }
    EXPECT_TRUE(pause) << where;
    EXPECT_TRUE(banner) << where;
}

// The HUD as a run goes: the first piece under the lesson, then a pair lying and turned upright
// (the widest and the tallest the tray gets).
struct HudState {
    const char* name;
    void (*enter)(LaidOutGame&);
};
constexpr HudState kHudStates[] = {
    {"fresh run", [](LaidOutGame&) {}},
    {"a pair in the tray",
     [](LaidOutGame& g) {
         Table* table = g.GetTable();
         if (table->tutorial) table->tutorial->doneDragTutorial();
         DiceTray* tray = table->diceTray;
         tray->doubleDicePercents.assign(7, 100);
         tray->DealPiece(false);
         g.H().StepSeconds(0.5f);
     }},
    {"the pair turned upright",
     [](LaidOutGame& g) {
         g.H().Tap(g.GetTable()->diceTray->GetObject().Position().xy());
         g.H().StepSeconds(0.5f);
     }},
    {"the promoted app's icon up", [](LaidOutGame& g) { ShowPromotion(g); }},
};

TEST(Layout, TheHudFitsTheViewAndItsPiecesKeepApart) {
    ASSERT_TRUE(Fonts().Regular().Loaded() || Fonts().Bold().Loaded()) << "no font: label boxes would be guesses";
    for (const Shape& shape : kShapes) {
        LaidOutGame game(shape);
        Table* table = game.GetTable();
        ASSERT_NE(table, nullptr) << shape.name;
        for (const HudState& state : kHudStates) {
            state.enter(game);
            // The combo label at its widest moment, and five-digit scores.
            if (engine::Object* combo = game.Find("ComboText")) {
                auto* label = combo->GetComponent<engine::TextLabel>();
                label->text = HighScoreUI::ComboLine(12, table->highScoreUI->comboTime);
                label->color = label->color.WithAlpha(1.f);
            }
            if (engine::Object* score = game.Find("ScoreText"))
                score->GetComponent<engine::TextLabel>()->text = "88888";
            if (engine::Object* best = game.Find("HighScoreText"))
                best->GetComponent<engine::TextLabel>()->text = "88888";
            game.H().Step();
            const std::vector<LaidOutItem> items = game.Items();
            const std::string where = std::string(shape.name) + " HUD, " + state.name;
            ExpectInsideView(items, game.View(), where);
            ExpectCaptionsOnTheirControls(items, where);
            // Nothing is meant to overlap here: what sits on a piece by design (the ad marker on
            // the booster button, the caption on the pause button) is part of that piece. The
            // lesson's hand and markers lie over the board by design and are not HUD pieces.
            const std::vector<Element> hud = HudElements(items, where);
            ExpectApart(hud, where);
            for (const Element& el : hud)
                EXPECT_TRUE(el.box.y0 >= shape.safeTop - 0.5f &&
                            el.box.y1 <= game.View().height - shape.safeBottom + 0.5f)
                    << where << ": " << el.name << " " << Show(el.box) << " reaches under the system's insets";
            ExpectAnchoredToTheEdges(items, game.View(), shape, game.H().GetEngine(), where);
        }
        if (Dump())
            for (const LaidOutItem& i : game.Items())
                if (Under(i.path, "Tray"))
                    std::printf("%s tray at the end: %s %s\n", shape.name, i.path.c_str(), Show(RectOf(i)).c_str());
        EXPECT_EQ(table->diceTray->diceIDs.size(), 2u) << shape.name << ": no pair was dealt";
    }
}

// Each panel opened the way the game opens it, given time to finish appearing.
struct PanelCase {
    const char* name;
    std::size_t minElements;                            // texts and controls at least on show
    std::function<engine::Object*(LaidOutGame&)> open;  // the panel's root
    std::function<void(LaidOutGame&, engine::Object&)> close;
    std::vector<std::string> alsoShown = {};  // paths of what opens with it, checked with it
};

void Hide(LaidOutGame&, engine::Object& o) { o.SetActive(false); }

const std::vector<PanelCase>& Panels() {
    static const std::vector<PanelCase> cases = {
        {"settings", 3,
         [](LaidOutGame& g) {
             // No pause during the drag lesson of a first run.
             if (g.GetTable()->tutorial) g.GetTable()->tutorial->doneDragTutorial();
             g.H().Step();
             g.GetTable()->_Pause(true);
             g.H().StepSeconds(1.f);
             return g.GetTable()->settingPanel;
         },
         [](LaidOutGame& g, engine::Object&) { g.GetTable()->_Pause(false); }},
        {"new game question", 4,
         [](LaidOutGame& g) -> engine::Object* {
             if (g.GetTable()->tutorial) g.GetTable()->tutorial->doneDragTutorial();
             g.GetTable()->_Pause(true);
             g.H().StepSeconds(0.5f);
             auto* menu = g.GetTable()->settingPanel->GetComponent<PauseMenu>();
             if (!menu) return nullptr;
             menu->_NewGame();
             g.H().StepSeconds(1.f);
             return menu->question;
         },
         [](LaidOutGame& g, engine::Object&) {
             g.GetTable()->settingPanel->GetComponent<PauseMenu>()->_CancelNewGame();
             g.GetTable()->_Pause(false);
         }},
        {"continue", 4,
         [](LaidOutGame& g) -> engine::Object* {
             ContinuePanel* panel = g.GetTable()->continuePanel;
             panel->GetObject().SetActive(true);
             panel->Load();
             g.H().StepSeconds(1.2f);
             return &panel->GetObject();
         },
         [](LaidOutGame& g, engine::Object& o) {
             g.GetTable()->continuePanel->StopCountdown();
             o.SetActive(false);
         }},
        {"continue with the promotion video",
         6,
         [](LaidOutGame& g) -> engine::Object* {
             ContinuePanel* panel = g.GetTable()->continuePanel;
             panel->GetObject().SetActive(true);
             panel->Load();
             if (auto* manager = Korvan::CrossPromotion::CrossPromotionManager::instance())
                 manager->_OpenVideoEndGame(true);
             g.H().StepSeconds(1.2f);
             return &panel->GetObject();
         },
         [](LaidOutGame& g, engine::Object& o) {
             if (auto* manager = Korvan::CrossPromotion::CrossPromotionManager::instance())
                 manager->_OpenVideoEndGame(false);
             g.GetTable()->continuePanel->StopCountdown();
             o.SetActive(false);
         },
         {"EndGameVideoPanel", "Canvas/EndGameVideoPanel controls"}},
        {"result", 5,
         [](LaidOutGame& g) -> engine::Object* {
             FinishPanel* panel = g.GetTable()->finishPanel;
             panel->GetObject().SetActive(true);
             panel->Load(420, 1280);
             g.H().StepSeconds(1.f);
             return &panel->GetObject();
         },
         Hide},
        {"result with a record", 4,
         [](LaidOutGame& g) -> engine::Object* {
             FinishPanel* panel = g.GetTable()->finishPanel;
             panel->GetObject().SetActive(true);
             panel->Load(88888, 88888);
             g.H().StepSeconds(1.f);
             return &panel->GetObject();
         },
         Hide},
        {"booster panel", 11,
         [](LaidOutGame& g) {
             engine::Object* panel = g.Find("BoostPanel");
             if (panel) panel->SetActive(true);
             g.H().StepSeconds(0.5f);
             return panel;
         },
         Hide},
        {"rating popup", 9,
         [](LaidOutGame& g) -> engine::Object* {
             RateGame* rate = g.GetTable()->rateGame;
             rate->GetObject().SetActive(true);
             rate->SetRatePoint(3);
             g.H().StepSeconds(0.5f);
             return &rate->GetObject();
         },
         Hide},
        {"connectivity overlay", 1,
         [](LaidOutGame& g) -> engine::Object* {
             std::vector<InternetRequirement*> gates;
             g.H().GetEngine().FindObjectsOfType(gates, true);  // it has switched itself off
             InternetRequirement* gate = gates.empty() ? nullptr : gates.front();
             if (!gate || !gate->blockObj) return nullptr;
             // The shipped document turns checking off; a configuration that asks for it.
             if (auto* bridge = Korvan::Bridge::BridgeController::instance()) bridge->SetIsCheckInternetEnable(true);
             gate->GetObject().SetActive(true);
             g.H().Step();
             gate->blockObj->SetActive(true);
             g.H().StepSeconds(0.4f);
             return gate->blockObj;
         },
         Hide},
        {"how to play", 5,
         [](LaidOutGame& g) {
             engine::Object* card = g.Find("HowToPlay");
             if (card) card->SetActive(true);
             g.H().StepSeconds(1.f);
             return card;
         },
         Hide},
        {"store review sheet", 5,
         [](LaidOutGame& g) {
             engine::Object* sheet = g.Find("ReviewSheet", true);
             if (sheet) sheet->SetActive(true);
             g.H().StepSeconds(0.5f);
             return sheet;
         },
         Hide},
        {"booster advertisement question", 3,
         [](LaidOutGame& g) {
             engine::Object* question = g.Find("BoosterAdConfirm");
             if (question) question->SetActive(true);
             g.H().StepSeconds(0.5f);
             return question;
         },
         Hide},
        // Last: from here on the promotion stays switched on.
        {"settings with the promotion banner", 4,
         [](LaidOutGame& g) {
             ShowPromotion(g);
             g.GetTable()->_Pause(true);
             g.H().StepSeconds(1.f);
             EXPECT_TRUE(g.GetTable()->settingPanel->FindChild("CrossBanner")->ActiveInHierarchy());
             return g.GetTable()->settingPanel;
         },
         [](LaidOutGame& g, engine::Object&) { g.GetTable()->_Pause(false); }},
        {"result with the promotion", 7,
         [](LaidOutGame& g) -> engine::Object* {
             FinishPanel* panel = g.GetTable()->finishPanel;
             panel->Load(420, 1280);
             g.H().StepSeconds(1.f);
             return &panel->GetObject();
         },
         Hide},
    };
    return cases;
}

TEST(Layout, EachPanelsTextsAndButtonsFitAndKeepApart) {
    ASSERT_TRUE(Fonts().Regular().Loaded() || Fonts().Bold().Loaded()) << "no font: label boxes would be guesses";
    for (const Shape& shape : kShapes) {
        LaidOutGame game(shape);
        ASSERT_NE(game.GetTable(), nullptr) << shape.name;
        for (const PanelCase& panel : Panels()) {
            const std::string where = std::string(shape.name) + " " + panel.name;
            engine::Object* root = panel.open(game);
            ASSERT_NE(root, nullptr) << where;
            std::vector<std::string> roots = panel.alsoShown;
            roots.insert(roots.begin(), PathOf(*root));
            std::vector<LaidOutItem> items = game.Items();
            std::erase_if(items, [&](const LaidOutItem& i) { return !UnderAny(i.path, roots); });
            for (const std::string& r : roots)
                EXPECT_TRUE(
                    std::any_of(items.begin(), items.end(), [&](const LaidOutItem& i) { return Under(i.path, r); }))
                    << where << ": nothing of " << r << " shows";
            ExpectInsideView(items, game.View(), where);
            ExpectCaptionsOnTheirControls(items, where);
            const std::vector<Element> elements = PanelElements(items, roots);
            EXPECT_GE(elements.size(), panel.minElements) << where << ": texts or buttons are missing";
            if (Dump())
                for (const Element& el : elements)
                    std::printf("%s: element %s %s\n", where.c_str(), el.name.c_str(), Show(el.box).c_str());
            ExpectApart(elements, where);
            // The banner strip draws over every panel: nothing of a panel may lie under it.
            bool strip = false;
            Rect stripBox{};
            for (const LaidOutItem& i : game.Items()) {
                if (!Under(i.path, "DemoAdOverlay/banner")) continue;
                stripBox = strip ? Union(stripBox, RectOf(i)) : RectOf(i);
                strip = true;
            }
            for (const Element& el : elements) {
                if (!strip) break;
                EXPECT_FALSE(Overlap(el.box, stripBox)) << where << ": " << el.name << " " << Show(el.box)
                                                        << " lies under the banner strip " << Show(stripBox);
            }
            panel.close(game, *root);
            game.H().StepSeconds(0.5f);
        }
    }
}

// Every control is a touch target a finger hits: at least 48 CSS pixels (Android's 48 dp) each
// way, and 8 CSS pixels at least between it and the advertising banner strip, so a tap meant
// for the game never lands on the advertisement. Checked on the phones and the tablet players
// use (CSS size at their pixel ratio) and on the shapes above, each at the ratio of the
// narrowest phone of its width (the landscape window is a desktop one, at 1x).
struct TouchShape {
    Shape shape;
    float dpr;
};
const TouchShape kTouchShapes[] = {
    {{"360x640", 1080, 1920}, 3.f},
    {{"390x844", 1170, 2532}, 3.f},
    {{"412x915", 1082, 2402}, 2.625f},
    {{"800x1280 tablet", 1600, 2560}, 2.f},
    {kShapes[0], 3.f},
    {kShapes[1], 3.f},
    {kShapes[2], 3.f},
    {kShapes[3], 2.f},
    {kShapes[4], 3.f},
    {kShapes[5], 3.f},
    {kShapes[6], 1.f},
};
constexpr float kMinTargetCss = 48.f;
constexpr float kBannerGapCss = 8.f;

// The gap between two boxes that do not overlap, the larger of the two axes' (0 when they do).
float Gap(Rect a, Rect b) {
    const float dx = std::max(a.x0 - b.x1, b.x0 - a.x1);
    const float dy = std::max(a.y0 - b.y1, b.y0 - a.y1);
    return std::max({dx, dy, 0.f});
}

void ExpectTouchTargets(const std::vector<LaidOutItem>& items, const std::vector<std::string>& roots, float dpr,
                        const Viewport& vp, const std::string& where, int& checked) {
    bool strip = false;
    Rect stripBox{};
    for (const LaidOutItem& i : items) {
        if (!Under(i.path, "DemoAdOverlay/banner")) continue;
        stripBox = strip ? Union(stripBox, RectOf(i)) : RectOf(i);
        strip = true;
    }
    EXPECT_TRUE(strip) << where << ": no banner strip to keep clear of";
    if (strip && roots.empty()) {
        EXPECT_TRUE(stripBox.x0 <= 0.5f && stripBox.x1 >= static_cast<float>(vp.width) - 0.5f)
            << where << ": the banner strip " << Show(stripBox) << " does not span the " << vp.width << " px view";
    }
    for (const LaidOutItem& i : items) {
        if (i.kind != "button" && i.kind != "toggle") continue;
        if (!roots.empty() && !UnderAny(i.path, roots)) continue;
        if (Under(i.path, "DemoAdOverlay")) continue;  // the advertisement's own
        ++checked;
        const float w = i.w / dpr, h = i.h / dpr;
        EXPECT_TRUE(w >= kMinTargetCss - 0.5f && h >= kMinTargetCss - 0.5f)
            << where << ": " << i.kind << " " << i.path << " is " << w << " x " << h << " CSS px, under "
            << kMinTargetCss;
        if (strip) {
            const float gap = Gap(RectOf(i), stripBox) / dpr;
            EXPECT_GE(gap, kBannerGapCss - 0.5f) << where << ": " << i.path << " " << Show(RectOf(i)) << " is " << gap
                                                 << " CSS px from the banner strip " << Show(stripBox);
        }
    }
}

TEST(Layout, EveryControlIsATouchTargetClearOfTheBanner) {
    for (const TouchShape& touch : kTouchShapes) {
        const Shape& shape = touch.shape;
        LaidOutGame game(shape);
        ASSERT_NE(game.GetTable(), nullptr) << shape.name;
        const std::string at = std::string(shape.name) + " at " + std::to_string(touch.dpr).substr(0, 5) + "x";
        // The HUD: everything on the game's own canvas while no panel is up.
        for (const HudState& state : kHudStates) {
            state.enter(game);
            game.H().Step();
            int checked = 0;
            ExpectTouchTargets(game.Items(), {}, touch.dpr, game.View(), at + " HUD, " + state.name, checked);
            EXPECT_GE(checked, 3) << at << " HUD, " << state.name << ": the pause, booster and swap buttons";
        }
        for (const PanelCase& panel : Panels()) {
            const std::string where = at + " " + panel.name;
            engine::Object* root = panel.open(game);
            ASSERT_NE(root, nullptr) << where;
            std::vector<std::string> roots = panel.alsoShown;
            roots.insert(roots.begin(), PathOf(*root));
            int checked = 0;
            ExpectTouchTargets(game.Items(), roots, touch.dpr, game.View(), where, checked);
            panel.close(game, *root);
            game.H().StepSeconds(0.5f);
        }
    }
}

}  // namespace
