#include "board/table.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "board/continue_panel.h"
#include "board/dice_tray.h"
#include "board/finish_panel.h"
#include "board/fly_dice.h"
#include "board/merge_resolver.h"
#include "board/run_keeper.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/random.h"
#include "ports/screen_awake.h"
#include "progression/booster_manager.h"
#include "progression/dice_values.h"
#include "progression/high_score_ui.h"
#include "progression/tutorial.h"
#include "services/bridge_controller.h"
#include "services/cross_promotion_manager.h"
#include "services/rate_game.h"
#include "shell/close_panel.h"
#include "shell/sound_manager.h"

using engine::Vec2;

namespace {
using Bridge = Korvan::Bridge::BridgeController;
constexpr int kFirstScene = 0;  // holds the service layer
}  // namespace

void Table::Awake() {
    targetCells_.reserve(2);
    // Two lists cover a run's requests (one waits at a time, the next is asked for before
    // the first has been let go of): made now, play reuses them.
    for (int i = 0; i < 2; ++i) adLists_.push_back(std::make_shared<AdList>());
    // The game never runs without the service layer: go through the first scene instead.
    if (!Bridge::instance()) {
        noServices_ = true;
        engine::LogLine("Table: no service layer; loading the first scene");
        GetEngine().LoadScene(kFirstScene);
        return;
    }
    FitView();
}

void Table::Start() {
    if (noServices_) return;
    BuildBoard();
    // A run the app was closed (or killed) in comes back as it was left: in play, at its
    // continue offer, or (its offer over) at the result panel, which keeps the screen free.
    playing_ = true;
    if (!runKeeper || !runKeeper->Restore())
        _StartGame();
    else if (playing_)
        SetPlaying(true);
    if (Bridge* bridge = Bridge::instance()) bridge->ShowBannerAd();
}

void Table::OnDestroy() {
    if (playing_) SetPlaying(false);
}

void Table::SetPlaying(bool playing) {
    playing_ = playing;
    KorvanMobileAds::KeepScreenOn(playing);
}

float Table::Pitch() const { return (cellPrefab ? cellPrefab.Proto().cellThickness : 0.f) + space; }

void Table::FitView() {
    engine::Engine& e = GetEngine();
    engine::Camera* cam = e.MainCamera();
    if (!cam) {
        engine::LogLine("Table: no main camera to fit the view to");
        return;
    }
    cam->orthographicSize = engine::ViewHalfHeight(e.screen.width, e.screen.height);
}

void Table::BuildBoard() {
    if (!cellPrefab) {
        engine::LogLine("Table: no cell template; the board is not built");
        return;
    }
    if (tableWidth < 1 || tableHeight < 1) {
        engine::LogLine("Table: board size " + std::to_string(tableWidth) + " x " + std::to_string(tableHeight) +
                        " is empty; using 5 x 5");
        tableWidth = tableHeight = 5;
    }
    const float pitch = Pitch();
    cells_.clear();
    cells_.reserve(static_cast<std::size_t>(tableWidth * tableHeight));
    for (int y = 0; y < tableHeight; ++y) {
        for (int x = 0; x < tableWidth; ++x) {
            Cell& cell = cellPrefab.Instantiate(&GetObject());
            cell.JoinBoard(*this);
            cell.SetPos({x, y});
            cell.GetObject().SetName("cell " + std::to_string(cells_.size()));
            cell.GetObject().SetLocalPosition(
                {(static_cast<float>(x) - static_cast<float>(tableWidth - 1) * 0.5f) * pitch,
                 (static_cast<float>(y) - static_cast<float>(tableHeight - 1) * 0.5f) * pitch, 0.f});
            cells_.push_back(&cell);
        }
    }
    // Adding above before right, for every cell in index order, is what leaves each cell's
    // neighbours in the order below, left, above, right.
    for (int y = 0; y < tableHeight; ++y) {
        for (int x = 0; x < tableWidth; ++x) {
            Cell* c = cells_[static_cast<std::size_t>(x + y * tableWidth)];
            if (y < tableHeight - 1) {
                Cell* up = cells_[static_cast<std::size_t>(x + (y + 1) * tableWidth)];
                c->AddNeighbor(up);
                up->AddNeighbor(c);
            }
            if (x < tableWidth - 1) {
                Cell* right = cells_[static_cast<std::size_t>(x + 1 + y * tableWidth)];
                c->AddNeighbor(right);
                right->AddNeighbor(c);
            }
        }
    }
    checkDist_ = std::sqrt(pitch * pitch * 0.25f * 2.f);
}

bool Table::TrayAwaitingDeal() const { return diceTray && diceTray->AwaitingDeal(); }

void Table::DealNewPiece() {
    if (diceTray) diceTray->DealPiece(false);
}

void Table::DealChosenDice(int diceId) {
    if (diceTray) diceTray->CustomGenerate(diceId);
}

void Table::RequestRunSave() {
    if (runKeeper) runKeeper->RequestSave();
}

std::optional<engine::Vec2> Table::CellPosition(int index) const {
    if (index < 0 || index >= static_cast<int>(cells_.size())) return std::nullopt;
    return cells_[static_cast<std::size_t>(index)]->WorldPos();
}

std::vector<Cell*> Table::GetHorizontalCells(int y) const {
    std::vector<Cell*> row;
    for (Cell* c : cells_)
        if (c->pos().y == y) row.push_back(c);
    return row;
}

std::vector<Cell*> Table::GetVerticalCells(int x) const {
    std::vector<Cell*> column;
    for (Cell* c : cells_)
        if (c->pos().x == x) column.push_back(c);
    return column;
}

const engine::Sprite* Table::GetDiceSprite(int diceID) const {
    if (diceID == 0) return nullptr;
    if (diceID < 0 || static_cast<std::size_t>(diceID) > diceSprites.size()) {
        engine::LogLine("Table: no sprite for dice id " + std::to_string(diceID));
        return nullptr;
    }
    return diceSprites[static_cast<std::size_t>(diceID - 1)];
}

void Table::GlowCells(const std::vector<Cell*>& glows) {
    for (Cell* c : cells_) {
        bool lit = false;
        for (const Cell* g : glows) lit = lit || g == c;
        c->Glow(lit);
    }
}

std::vector<Cell*>& Table::GetClosestCells(Vec2 position, int amount, Vec2 direction) {
    targetCells_.clear();
    targetCell_ = nullptr;
    float best = checkDist_;
    for (Cell* c : cells_) {
        if (c->diceID() != 0) continue;
        const float d = Vec2::Distance(position, c->WorldPos());
        if (d < best) {
            targetCell_ = c;
            best = d;
        }
    }
    if (!targetCell_) return targetCells_;
    targetCells_.push_back(targetCell_);
    if (amount <= 1) return targetCells_;
    if (Cell* second = targetCell_->GetEmptyNeighbor(direction)) targetCells_.push_back(second);
    return targetCells_;
}

bool Table::CanGenerateTwoDice() const {
    for (const Cell* c : cells_)
        if (c->diceID() == 0 && c->HasEmptyNeighbor()) return true;
    return false;
}

int Table::SumOfWeights(int maxValue) const {
    int sum = 0;
    for (int v = 1; v <= maxValue && v <= static_cast<int>(popularities.size()); ++v)
        sum += popularities[static_cast<std::size_t>(v - 1)];
    return sum;
}

int Table::GetDice(const std::vector<int>& pieceDice, int oldDice) const {
    if (popularities.empty() || currentTotalPopularities <= 0) {
        engine::LogLine("Table: no dealing weights; dealing a 1");
        return 1;
    }
    if (highestDice_ <= 2) oldDice = -1;
    // The draw repeats until the value is allowed. A window whose allowed values all weigh
    // nothing would never end; after this many tries the lowest allowed value is taken.
    constexpr int kMaxDraws = 10000;
    for (int attempt = 0; attempt < kMaxDraws; ++attempt) {
        int t = engine::Rand().Range(0, currentTotalPopularities) + 1;
        int drawn = static_cast<int>(popularities.size());
        for (std::size_t k = 0; k < popularities.size(); ++k) {
            t -= popularities[k];
            if (t < 1) {
                drawn = static_cast<int>(k) + 1;
                break;
            }
        }
        const bool taken = std::find(pieceDice.begin(), pieceDice.end(), drawn) != pieceDice.end();
        if (drawn != oldDice && !taken) return drawn;
    }
    for (int v = 1; v <= static_cast<int>(popularities.size()); ++v)
        if (v != oldDice && std::find(pieceDice.begin(), pieceDice.end(), v) == pieceDice.end()) {
            engine::LogLine("Table: the dealing weights leave no value to draw; dealing " + std::to_string(v));
            return v;
        }
    return 1;
}

void Table::UpgradeDice(int diceID) {
    if (highestDice_ < diceID) {
        highestDice_ = diceID;
        currentTotalPopularities = SumOfWeights(diceID);
    }
    if (diceID == kTopPlainValue) {
        if (sound) sound->PlaySfx(diamondClip, 0.f);
    }
}

// --- the flow of a run

namespace {
// Shows or hides the promotion video of the end of a run, when cross promotion is in the scene.
void OpenEndGameVideo(bool value) {
    if (auto* promo = Korvan::CrossPromotion::CrossPromotionManager::instance()) promo->_OpenVideoEndGame(value);
}
}  // namespace

// What an advertisement request of the board runs when its ad is over. The ad controller
// may still hold it when the board has gone, so it reaches the board through a handle; its
// one listener reads the rest from the list itself, so a list nobody else holds any more is
// filled anew for the next request: no allocation per request once warm.
struct Table::AdList final : engine::CallbackList {
    engine::Ref<Table> table;
    std::uint64_t run = 0;
    void (Table::*then)() = nullptr;

    AdList() {
        AddListener([list = this] { list->Run(); });
    }
    void Run() const {
        Table* t = table.get();
        if (!t || !then) return;
        if (t->run_ != run) {
            engine::LogLine("Table: an advertisement's outcome for a run that has been left; ignored");
            return;
        }
        (t->*then)();
    }
};

engine::CallbackListPtr Table::RunList(void (Table::*then)()) {
    std::shared_ptr<AdList> list;
    for (const std::shared_ptr<AdList>& kept : adLists_) {
        if (kept.use_count() == 1) {
            list = kept;
            break;
        }
    }
    if (!list) list = adLists_.emplace_back(std::make_shared<AdList>());
    list->table = this;
    list->run = run_;
    list->then = then;
    return list;
}

void Table::OpenContinueOffer() {
    if (continuePanel) continuePanel->Load();
}

void Table::_StartGame() {
    // Whatever the run being left still waits for from an advertisement is not this run's.
    ++run_;
    OpenEndGameVideo(false);
    if (continuePanel) HidePanel(continuePanel->GetObject());
    if (finishPanel) HidePanel(finishPanel->GetObject());
    if (rateGame) rateGame->UpdatePlayCount();
    if (runKeeper) runKeeper->NewRun();
    SetPlaying(true);
    // Every run deals only 1s and 2s until a 3 is made.
    highestDice_ = 1;
    runMerges_ = 0;
    currentTotalPopularities = SumOfWeights(2);
    if (boosterManager) boosterManager->Reset();
    if (highScoreUI) highScoreUI->Reset();
    // A second start while the board is still being cleared would deal twice: the newer
    // start takes over.
    StopClearing();
    clearing_ = StartRoutine(ClearBoard());
}

void Table::StopClearing() {
    if (clearing_ != 0) StopRoutine(clearing_);
    clearing_ = 0;
}

void Table::SendToHole(Cell& cell) {
    const int id = cell.diceID();
    if (id == 0) return;
    if (mergeResolver) {
        lastFlyDice = mergeResolver->GetFlyDice();
        if (lastFlyDice) lastFlyDice->SetData(cell.WorldPos(), mergeResolver->HoleTarget(), GetDiceSprite(id), 0.f);
    }
    cell.SetDice(0);
}

engine::Routine Table::ClearBoard() {
    for (Cell* cell : cells_) {
        if (cell->diceID() == 0) continue;
        SendToHole(*cell);
        co_await engine::WaitSeconds(startClearDelay);
    }
    clearing_ = 0;
    finished = false;
    if (tutorial) tutorial->CheckTutorial();
    if (diceTray) diceTray->DealPiece(tutorial != nullptr && !tutorial->finishedDragTutorial());
}

bool Table::CheckEndgame() {
    for (const Cell* cell : cells_)
        if (cell->diceID() == kEmptyCell || cell->diceID() > kTopPlainValue) return false;
    finished = true;
    // The full board is kept with its offer: killed now, the app comes back to the offer.
    if (runKeeper) runKeeper->RequestSave();
    engine::CallbackListPtr closed = RunList(&Table::OpenContinueOffer);
    if (Bridge* bridge = Bridge::instance()) {
        bridge->ShowInterstitialAd(std::move(closed));
    } else {
        engine::LogLine("Table: no service layer for the end-of-run advertisement");
        engine::InvokeIfAny(closed);
    }
    return true;
}

bool Table::_Continue() {
    if (Bridge* bridge = Bridge::instance()) return bridge->ShowRewardedAd(RunList(&Table::ContinueReward), nullptr);
    engine::LogLine("Table: no service layer for the continue advertisement");
    return false;
}

void Table::ContinueReward() {
    // A reward only means something while a run is over and not yet restarted.
    if (!finished || clearing_ != 0) {
        engine::LogLine("Table: a continue reward arrived outside the continue offer; ignored");
        return;
    }
    OpenEndGameVideo(false);
    // Once granted, the offer is over: its countdown must not run on into the result panel.
    if (continuePanel) continuePanel->StopCountdown();
    if (finishPanel) HidePanel(finishPanel->GetObject());
    SetPlaying(true);
    clearing_ = StartRoutine(ContinueClear());
}

engine::Routine Table::ContinueClear() {
    for (int y = 0; y < 2 && y < tableHeight; ++y) {
        for (int x = 0; x < tableWidth; ++x) {
            const std::size_t index = static_cast<std::size_t>(x + y * tableWidth);
            if (index >= cells_.size()) break;
            SendToHole(*cells_[index]);
            co_await engine::WaitSeconds(continueClearDelay);
        }
    }
    clearing_ = 0;
    finished = false;
    if (diceTray) diceTray->DealPiece(false);
}

void Table::_Replay() {
    engine::CallbackListPtr closed = RunList(&Table::_StartGame);
    if (Bridge* bridge = Bridge::instance()) {
        bridge->ShowInterstitialAd(std::move(closed));
    } else {
        engine::LogLine("Table: no service layer for the replay advertisement");
        engine::InvokeIfAny(closed);
    }
}

void Table::_Pause(bool value) {
    // The lessons hold the player's attention: no pause while they play.
    if (tutorial && (!tutorial->finishedDragTutorial() || tutorial->isPlayingBooster())) return;
    if (settingPanel) {
        if (value)
            OpenPanel(*settingPanel);
        else
            HidePanel(*settingPanel);
    }
    finished = value;
    // The release of a drag in progress would be blocked: the piece goes home now.
    if (value && diceTray) diceTray->CancelDrag();
    if (value && runKeeper) runKeeper->SaveNow();
    // A paused phone left on the table may sleep; the run keeps.
    if (playing_) KorvanMobileAds::KeepScreenOn(!value);
}

void Table::LoadFinish() {
    // The run is over: the next start is a new one.
    if (runKeeper) runKeeper->RunFinished();
    SetPlaying(false);
    if (!finishPanel || !highScoreUI) {
        engine::LogLine("Table: no result panel or score to show at the end of the run");
        return;
    }
    // The highest die the run made, or the highest dealt on a board that never merged up.
    int top = highestDice_;
    for (const Cell* c : cells_)
        if (c->diceID() <= kTopPlainValue) top = std::max(top, c->diceID());
    finishPanel->ShowRun(top, runMerges_);
    finishPanel->Load(highScoreUI->score(), highScoreUI->highScore());
    if (rateGame) rateGame->CheckRate();
}
