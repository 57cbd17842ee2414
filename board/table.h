#pragma once
// The hub of the game scene: builds the board of cells, answers the board's geometric queries
// (the placement search of a dragged piece, rows and columns for the rockets, dice sprites)
// and holds the references to the game scene's other components. The scene hands it to the
// parts that act on the board; for the meters and the lessons it is their PlayBoard.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "board/cell.h"
#include "engine/assets.h"
#include "engine/callback_list.h"
#include "engine/component.h"
#include "engine/prefab.h"
#include "engine/routine.h"
#include "progression/play_board.h"

class Tutorial;
class ClearFlash;
class EffectPool;
class DiceTray;
class BoosterManager;
class MergeResolver;
class HighScoreUI;
class ContinuePanel;
class FinishPanel;
class RateGame;
class FlyDice;
class RunKeeper;
class SoundManager;

class Table final : public engine::Component, public PlayBoard {
public:
    // --- scene data and references, in the order the scene sets them
    int tableWidth = 5;
    int tableHeight = 5;
    float space = 0.1f;  // gap between two adjacent cells
    const engine::AudioClip* explosionClip = nullptr;
    const engine::AudioClip* diamondClip = nullptr;
    std::vector<int> popularities;  // weight of each plain value, index = value - 1
    Tutorial* tutorial = nullptr;
    engine::Prefab<Cell> cellPrefab;
    std::vector<const engine::Sprite*> diceSprites;  // sprite of dice id k at k - 1
    EffectPool* explosePool = nullptr;
    EffectPool* matchPool = nullptr;
    EffectPool* columnRocketPool = nullptr;
    EffectPool* rowRocketPool = nullptr;
    ClearFlash* clearFlash = nullptr;  // the flash over what a rocket or a 7 clears (none: no flash)
    DiceTray* diceTray = nullptr;
    BoosterManager* boosterManager = nullptr;
    MergeResolver* mergeResolver = nullptr;
    HighScoreUI* highScoreUI = nullptr;
    ContinuePanel* continuePanel = nullptr;
    engine::Object* settingPanel = nullptr;  // only shown and hidden (the pause)
    FinishPanel* finishPanel = nullptr;
    RateGame* rateGame = nullptr;
    RunKeeper* runKeeper = nullptr;  // keeps the run across launches (none: nothing is kept)
    SoundManager* sound = nullptr;   // the scene's sound manager (none: the board plays no sound)

    // --- board state
    const std::vector<Cell*>& cells() const { return cells_; }
    int highestDice() const { return highestDice_; }
    void SetHighestDice(int v) { highestDice_ = v; }
    // The merges of this run (kept with the run across launches), for its result.
    int runMerges() const { return runMerges_; }
    void SetRunMerges(int merges) { runMerges_ = merges; }
    void CountMerge() { ++runMerges_; }
    int currentTotalPopularities = 0;
    float checkDist() const { return checkDist_; }
    float Pitch() const;

    // --- board queries
    std::vector<Cell*> GetHorizontalCells(int y) const;
    std::vector<Cell*> GetVerticalCells(int x) const;
    const engine::Sprite* GetDiceSprite(int diceID) const;
    void GlowCells(const std::vector<Cell*>& glows);
    // The nearest empty cell within the capture radius and, for two dice, its empty
    // neighbour towards `direction`. Returns the board's own reusable list.
    std::vector<Cell*>& GetClosestCells(engine::Vec2 position, int amount, engine::Vec2 direction);

    // --- dealing
    // True when some empty cell has an empty neighbour, so a pair would fit.
    bool CanGenerateTwoDice() const;
    // One weighted draw of a plain value from the dealing window, never a value in pieceDice
    // and, once 3 has been made, never oldDice (-1: none).
    int GetDice(const std::vector<int>& pieceDice, int oldDice) const;
    // Bookkeeping after a cell's dice rose to diceID: opens the dealing window, plays the
    // top-value sound.
    void UpgradeDice(int diceID);
    // Sum of the weights of values 1 to maxValue.
    int SumOfWeights(int maxValue) const;

    // --- the flow of a run
    // Blocks the tray's input: set when a run ends and during a pause.
    bool finished = false;
    float continueClearDelay = 0.08f;  // between two cells emptied by a continue
    float startClearDelay = 0.05f;     // between two cells emptied at the start of a run
    void _StartGame();
    void _Replay();
    // Asks for the continue's rewarded advertisement: false when none could be shown.
    bool _Continue();
    void _Pause(bool value);
    // After a drop that merged nothing: true when every cell holds a plain dice, which ends
    // the run (and asks for the end-of-run interstitial).
    bool CheckEndgame();
    // The offer was declined or ran out: the result panel and the rating check.
    void LoadFinish();
    // The board is being emptied for a new run or a continue, which deals when it is done.
    bool Clearing() const override { return clearing_ != 0; }

    // --- what the meters and the lessons ask of the board (PlayBoard)
    bool HasTray() const override { return diceTray != nullptr; }
    bool TrayAwaitingDeal() const override;
    void DealNewPiece() override;
    void DealChosenDice(int diceId) override;
    void RequestRunSave() override;
    std::optional<engine::Vec2> CellPosition(int index) const override;

    // Builds the cells, their names, positions and neighbours (once, on the first frame).
    void BuildBoard();
    // Sets the main camera so that 10.8 world units span the screen's width.
    void FitView();

    FlyDice* lastFlyDice = nullptr;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    // Flies the cell's dice into the dice hole and empties the cell.
    void SendToHole(Cell& cell);
    engine::Routine ClearBoard();     // start of a run: every filled cell, then the first piece
    engine::Routine ContinueClear();  // a granted continue: the bottom two rows
    void ContinueReward();
    void StopClearing();

    // The list for an advertisement request of this run: it runs `then` only if no new run
    // has started since, so an ad's late outcome never reaches a run the player has left (a
    // new game from the pause).
    engine::CallbackListPtr RunList(void (Table::*then)());
    void OpenContinueOffer();
    // The screen stays on while a run is played (the continue offer included) and may sleep
    // on the result panel, in a pause and once the game scene is gone.
    void SetPlaying(bool playing);

    bool noServices_ = false;  // opened without the service layer: leaving at once
    bool playing_ = false;     // a run is on the board (not over, result panel not shown)
    std::uint64_t run_ = 0;    // counts the runs started in this scene
    // The lists handed to the advertisements, kept for reuse once nobody else holds one.
    struct AdList;
    std::vector<std::shared_ptr<AdList>> adLists_;
    engine::RoutineId clearing_ = 0;  // the board clearing or continue clearing in progress
    std::vector<Cell*> cells_;
    int highestDice_ = 1;
    int runMerges_ = 0;
    float checkDist_ = 0.f;
    std::vector<Cell*> targetCells_;
    Cell* targetCell_ = nullptr;
};
