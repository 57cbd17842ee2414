#include "board/run_keeper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "board/cell.h"
#include "board/continue_panel.h"
#include "board/dice_tray.h"
#include "board/merge_resolver.h"
#include "board/table.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "progression/booster_manager.h"
#include "progression/dice_values.h"
#include "progression/high_score_ui.h"
#include "progression/progress_keys.h"
#include "progression/tutorial.h"
#include "services/ad_pacing.h"

namespace {

std::string Digits(const std::vector<int>& ids) {
    std::string s;
    s.reserve(ids.size());
    for (int id : ids) s += static_cast<char>('0' + std::clamp(id, kEmptyCell, kHighestDiceId));
    return s;
}
}  // namespace

void RunKeeper::Awake() {
    // A record is a few hundred bytes (a 5x5 board, a piece and a few numbers): room for it
    // here and in the store, so that no save in play allocates.
    constexpr std::size_t kRecordRoom = 1024;
    encoded_.reserve(kRecordRoom);
    GetEngine().Prefs().ReserveString(kPrefsKey, kRecordRoom);
    if (const char* trace = std::getenv("HEPTAD_TRACE_RUN_SAVES"); trace && *trace && *trace != '0') trace_ = true;
}

std::string RunKeeper::Describe(const RunRecord& r) {
    std::string s = "cells " + Digits(r.cells) + ", piece " + (r.piece.empty() ? "none" : Digits(r.piece));
    if (r.piece.size() == 2) s += " turn " + std::to_string(r.turn);
    s += ", score " + std::to_string(r.score);
    if (r.offerPending) s += ", continue offered";
    return s;
}

RunRecord::Limits RunKeeper::Limits() const {
    RunRecord::Limits limits;
    if (table) {
        limits.width = table->tableWidth;
        limits.height = table->tableHeight;
        if (const BoosterManager* boosters = table->boosterManager) {
            limits.boosterMax = boosters->activeBoosterPoint;
            limits.changeDiceMax = boosters->changeDicePoint;
        }
        if (const HighScoreUI* score = table->highScoreUI) limits.comboTime = score->comboTime;
    }
    return limits;
}

std::optional<RunRecord> RunKeeper::Capture() const {
    RunRecord r;
    if (!CaptureInto(r)) return std::nullopt;
    return r;
}

bool RunKeeper::CaptureInto(RunRecord& r) const {
    if (finished_ || !table || table->cells().empty() || table->Clearing()) return false;
    if (table->mergeResolver && table->mergeResolver->Resolving()) return false;
    // The lesson deals fixed pieces onto marked cells; it starts over rather than resuming.
    if (table->tutorial && !table->tutorial->finishedDragTutorial()) return false;

    // Every member is set here: the record is reused from save to save.
    std::vector<int> cells = std::move(r.cells);
    std::vector<int> piece = std::move(r.piece);
    r = RunRecord{};
    r.cells = std::move(cells);
    r.piece = std::move(piece);
    r.cells.clear();
    r.piece.clear();
    r.width = table->tableWidth;
    r.height = table->tableHeight;
    r.cells.reserve(table->cells().size());
    for (const Cell* cell : table->cells()) {
        // A rocket on the board is still going off.
        if (cell->diceID() < 0 || cell->diceID() > kTopPlainValue) return false;
        r.cells.push_back(cell->diceID());
    }
    r.offerPending = std::all_of(r.cells.begin(), r.cells.end(), [](int id) { return id != 0; });
    if (const DiceTray* tray = table->diceTray; tray && !tray->AwaitingDeal() && !r.offerPending) {
        r.piece.assign(tray->diceIDs.begin(), tray->diceIDs.end());
        if (r.piece.size() == 2) r.turn = static_cast<int>(std::lround(tray->targetAngle));
    }
    if (const HighScoreUI* score = table->highScoreUI) {
        r.score = score->score();
        const float left = score->nextTime - static_cast<float>(GetEngine().Time().time);
        if (score->combo > 0 && left > 0.f) {
            r.combo = score->combo;
            r.comboSecondsLeft = std::min(left, score->comboTime);
        }
        if (const AdPacing* pacing = score->adPacing) {
            const AdPacing::Kept kept = pacing->Keep();
            r.showAdOffset = kept.showAdOffset;
            r.showInterAdId = kept.showInterAdId;
            r.interstitialDue = kept.interstitialDue;
        }
    }
    if (const BoosterManager* boosters = table->boosterManager) {
        r.boosterPoint = boosters->currentBoosterPoint;
        r.changeDicePoint = boosters->currentChangeDicePoint;
    }
    r.highestDice = std::clamp(table->highestDice(), 1, kTopPlainValue);
    r.merges = std::max(table->runMerges(), 0);
    return true;
}

void RunKeeper::Write(const RunRecord& r) {
    // The line goes out before the store can write the record, so a watcher has seen every
    // board that can come back.
    if (trace_) engine::LogLine("RunKeeper: saving the run: " + Describe(r));
    r.EncodeInto(encoded_);
    engine::PrefStore& prefs = GetEngine().Prefs();
    prefs.SetString(kPrefsKey, encoded_);
    // The store writes on a thread of its own and may lag behind a game running faster than
    // the disk (the simulator). Traced, each save is on disk before the game goes on, so a
    // watcher knows the file holds the last board logged or the one before it.
    if (trace_) prefs.Flush();
}

bool RunKeeper::SaveKept() {
    if (!CaptureInto(kept_)) return false;
    Write(kept_);
    return true;
}

void RunKeeper::LateUpdate() {
    if (!pending_) return;
    pending_ = false;
    SaveKept();
}

void RunKeeper::SaveNow() {
    // Not at rest: a save already asked for this frame still happens at its end.
    if (SaveKept()) pending_ = false;
}

void RunKeeper::NewRun() { Forget(false, "RunKeeper: a new run starts; nothing is kept"); }

void RunKeeper::RunFinished() { Forget(true, "RunKeeper: the run is over; nothing is kept"); }

void RunKeeper::Forget(bool finished, const char* traceLine) {
    finished_ = finished;
    pending_ = false;
    if (trace_) engine::LogLine(traceLine);
    GetEngine().Prefs().DeleteKey(kPrefsKey);
    if (trace_) GetEngine().Prefs().Flush();  // as a traced save is: on disk before the game goes on
}

bool RunKeeper::Restore() {
    engine::PrefStore& prefs = GetEngine().Prefs();
    if (!prefs.HasKey(kPrefsKey)) return false;
    const std::string text = prefs.GetString(kPrefsKey);
    std::string why;
    std::optional<RunRecord> r = RunRecord::Decode(text, Limits(), why);
    if (!r) {
        engine::LogLine("RunKeeper: the saved run " + why + "; starting a fresh game");
    } else if (r && !prefs.HasKey(kDragLessonKey)) {
        engine::LogLine("RunKeeper: the saved run predates the drag lesson; starting a fresh game");
        r.reset();
    }
    if (!r) {
        prefs.DeleteKey(kPrefsKey);
        return false;
    }
    Apply(*r);
    restored_ = true;
    engine::LogLine("RunKeeper: restored the run: " + Describe(*r));
    return true;
}

void RunKeeper::Apply(const RunRecord& r) {
    if (!table) return;
    finished_ = false;
    table->SetHighestDice(r.highestDice);
    table->SetRunMerges(r.merges);
    table->currentTotalPopularities = table->SumOfWeights(std::max(2, r.highestDice));
    const std::vector<Cell*>& cells = table->cells();
    for (std::size_t i = 0; i < cells.size() && i < r.cells.size(); ++i)
        cells[i]->SetDice(r.cells[i], cells[i]->WorldPos());
    if (table->tutorial) table->tutorial->CheckTutorial();
    if (HighScoreUI* score = table->highScoreUI) {
        // The best is written the moment the score passes it, into the same store as the run,
        // so a kept run above it means the best was lost or never reached the disk (an older
        // store, a store put back by hand). The run did reach its score: the best is lifted
        // to it rather than the run thrown away, and it is never lowered.
        if (const int best = score->highScore(); r.score > best) {
            engine::LogLine("RunKeeper: the saved run's score " + std::to_string(r.score) + " is past the best " +
                            std::to_string(best) + "; the best is raised to it");
            score->SetHighScore(r.score);
        }
        score->Reset();
        score->Restore(r.score, r.combo, r.comboSecondsLeft);
        if (AdPacing* pacing = score->adPacing) pacing->Restore({r.showAdOffset, r.showInterAdId, r.interstitialDue});
    }
    if (BoosterManager* boosters = table->boosterManager) boosters->Restore(r.boosterPoint, r.changeDicePoint);

    if (r.offerPending) {
        // The board had filled up and the continue offer was open (or its interstitial on
        // screen): the offer comes back with a full countdown.
        table->finished = true;
        if (table->continuePanel) {
            table->continuePanel->Load();
        } else {
            engine::LogLine("RunKeeper: no continue offer in the scene; the restored run ends here");
            table->LoadFinish();
        }
        return;
    }
    table->finished = false;
    if (DiceTray* tray = table->diceTray) {
        if (r.piece.empty())
            tray->DealPiece(false);  // the app went away before the next piece was dealt
        else
            tray->RestorePiece(r.piece, static_cast<float>(r.turn));
    }
}
