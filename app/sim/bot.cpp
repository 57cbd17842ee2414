#include "app/sim/bot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "board/board_rules.h"
#include "board/cell.h"
#include "board/continue_panel.h"
#include "board/dice_tray.h"
#include "board/finish_panel.h"
#include "board/merge_resolver.h"
#include "board/run_keeper.h"
#include "board/table.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/ui.h"
#include "progression/boost_panel.h"
#include "progression/booster_manager.h"
#include "progression/high_score_ui.h"
#include "progression/progress_keys.h"
#include "progression/tutorial.h"
#include "scenes/game_scene.h"
#include "services/rate_game.h"
#include "services/review_sheet.h"
#include "shell/close_panel.h"

namespace sim {
namespace {

using engine::Vec2;

Vec2 Xy(engine::Vec3 v) { return {v.x, v.y}; }

using board_rules::NeighbourIndex;

double Stat(std::vector<double> v, const char* which) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::string w = which;
    if (w == "max") return v.back();
    if (w == "median") {
        const std::size_t m = v.size() / 2;
        return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
    }
    double sum = 0.0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

}  // namespace

Bot::Bot(engine::headless::Harness& harness, CountingAdService& ads, KorvanMobileAds::DemoAdNetwork& network,
         BotOptions options)
    : h_(harness), ads_(ads), network_(network), options_(options), rng_(options.seed) {}

void Bot::Step(int frames) {
    for (int i = 0; i < frames; ++i) {
        // The ad network answers on its own thread: letting it finish what is due before each
        // frame makes a seed play the same game every time.
        if (!network_.Settled()) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!network_.Settled() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        }
        // The VAST network's loads and pings run in real time while the bot's frames run much
        // faster: waiting for all of it (a load, a ping each has its own time limit) makes a
        // load take no game time, so whether an ad is ready never depends on the machine, and
        // the pings never pile up past the network's bound as they could not in a real game.
        if (vast_ && !vast_->Idle()) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (!vast_->Idle() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        }
        h_.Step(1, options_.frameDelta);
    }
    stats_.frames += static_cast<std::uint64_t>(frames);
    idleSeconds_ += static_cast<float>(frames) * options_.frameDelta;
}

void Bot::RefreshFinds() {
    findsAtLoad_ = h_.GetEngine().SceneLoads();
    sheet_ = engine::Ref<KorvanMobileAds::ReviewSheet>();
    sheetSubmit_ = engine::Ref<engine::Object>();
    KorvanMobileAds::ReviewSheet* sheet = KorvanMobileAds::ReviewSheet::Find(h_.GetEngine());
    sheetFound_ = sheet != nullptr;
    if (!sheet) return;
    sheet_ = engine::Ref<KorvanMobileAds::ReviewSheet>(sheet);
    engine::Object* card = sheet->ratingPart ? sheet->ratingPart : sheet->GetObject().FindChild("card");
    if (engine::Object* submit = card ? card->FindChild("submit") : nullptr)
        sheetSubmit_ = engine::Ref<engine::Object>(submit);
}

KorvanMobileAds::ReviewSheet* Bot::Sheet() {
    // A sheet that went (or a scene load, which may bring a new one) means a new search.
    if (findsAtLoad_ != h_.GetEngine().SceneLoads() || (sheetFound_ && !sheet_)) RefreshFinds();
    return sheet_.get();
}

bool Bot::Shown(const engine::Object* o) const { return o && o->ActiveInHierarchy(); }

bool Bot::CardOnScreen() const {
    KorvanMobileAds::VastPlayback shown;
    return network_.Card().kind != KorvanMobileAds::DemoAdKind::None || (vast_ && vast_->Playback(shown));
}

void Bot::Click(const engine::Object& o) {
    // The canvas sits at the world origin with unit scale: world positions of interface
    // objects are canvas points.
    h_.ClickCanvas(Xy(o.Position()));
    stats_.frames += 2;
}

void Bot::Fail(std::string message) {
    if (!failure_) failure_ = std::move(message);
}

std::optional<std::string> Bot::Play() {
    int startupFrames = 0;
    while (stats_.runs < options_.runs && !failure_) {
        table_ = scenes::GameTable(h_.GetEngine());
        if (!table_ || table_->cells().empty() || !table_->diceTray) {
            Step();
            if (++startupFrames > 600) Fail("the game scene did not start within 10 s");
            continue;
        }
        // A run kept from the last launch with its continue offer open comes back with no piece.
        if (!startSeen_) {
            startSeen_ = true;
            if (table_->runKeeper && table_->runKeeper->restored() && table_->diceTray->deals() == 0)
                expectedDeals_ = 0;
        }
        CheckEveryFrame();
        if (failure_) break;
        // SIM_TRACE=1 prints the bot's view every 600 frames, for finding where a run stalls.
        static const bool trace = std::getenv("SIM_TRACE") != nullptr;
        if (trace && stats_.frames % 600 == 0) {
            DiceTray& t = *table_->diceTray;
            std::fprintf(
                stderr, "frame %llu state %d ids %zu finished %d deals %llu expected %llu awaiting %d idle %.1f\n",
                (unsigned long long)stats_.frames, (int)t.state(), t.diceIDs.size(), (int)table_->finished,
                (unsigned long long)t.deals(), (unsigned long long)expectedDeals_, (int)awaitingOutcome_, idleSeconds_);
        }
        if (Act()) {
            idleSeconds_ = 0.f;
        } else {
            Step();
        }
        if (idleSeconds_ > 120.f) Fail("nothing to do for 120 s of game time: the game is stuck");
    }
    if (table_ && table_->mergeResolver) {
        const MergeResolver::Tally& t = table_->mergeResolver->tally();
        stats_.merges = t.merges;
        stats_.chains = t.chains;
        stats_.explosions = t.explosions;
        stats_.rockets = t.rockets;
    }
    return failure_;
}

void Bot::CheckEveryFrame() {
    const HighScoreUI* score = table_->highScoreUI;
    if (!score) return Fail("the game scene has no score display");
    // A replay closes the result panel, then (after the replay's interstitial, if one shows)
    // starts the new run, which resets the score.
    if (restarting_ && score->score() == 0 && !(table_->finishPanel && Shown(&table_->finishPanel->GetObject()))) {
        restarting_ = false;
        runScore_ = 0;
    }
    if (score->score() < runScore_)
        return Fail("the score fell within a run: " + std::to_string(runScore_) + " -> " +
                    std::to_string(score->score()));
    runScore_ = score->score();
    const int stored = h_.Prefs().GetInt(kHighScoreKey, 0);
    if (stored < score->score())
        return Fail("the stored high score " + std::to_string(stored) + " is below the score " +
                    std::to_string(score->score()));
    CheckDeal();
}

void Bot::CheckDeal() {
    DiceTray& tray = *table_->diceTray;
    if (tray.deals() == seenDeals_) return;
    seenDeals_ = tray.deals();
    ++stats_.deals;
    const int top = std::max(2, table_->highestDice());
    for (int id : tray.diceIDs) {
        // A piece kept from the last launch may have been picked from the booster panel.
        const bool restored = tray.deals() == 1 && table_->runKeeper && table_->runKeeper->restored();
        const bool picked = (boosterPicked_ || restored) && tray.diceIDs.size() == 1 && id >= 1 && id <= 9;
        if (!picked && (id < 1 || id > top))
            return Fail("dealt value " + std::to_string(id) + " outside the window 1.." + std::to_string(top));
    }
    boosterPicked_ = false;
    if (tray.diceIDs.size() == 2 && tray.diceIDs[0] == tray.diceIDs[1]) Fail("a pair of two equal dice was dealt");
    int empty = 0;
    for (const Cell* c : table_->cells()) empty += c->diceID() == 0;
    if (empty == 0) Fail("a piece was dealt onto a full board");
    if (tray.diceIDs.size() == 2 && !table_->CanGenerateTwoDice()) Fail("a pair was dealt with no room for it");
}

const engine::Object* Bot::FinishPanel() const {
    return table_->finishPanel ? &table_->finishPanel->GetObject() : nullptr;
}

const engine::Object* Bot::OfferPanel() const {
    return table_->continuePanel ? &table_->continuePanel->GetObject() : nullptr;
}

Bot::Answer Bot::Stop(std::string message) {
    Fail(std::move(message));
    return Answer::Wait;
}

bool Bot::Act() {
    // From the top of the screen down: what covers the board is dealt with first.
    static constexpr Answer (Bot::*kScreens[])() = {
        &Bot::OnAdCard, &Bot::OnReviewSheet, &Bot::OnDropOutcome,   &Bot::OnRating, &Bot::OnResult,
        &Bot::OnOffer,  &Bot::OnRunEnding,   &Bot::OnBoosterPicker, &Bot::OnTray,
    };
    for (const auto screen : kScreens) {
        const Answer answer = (this->*screen)();
        if (answer != Answer::Next) return answer == Answer::Acted;
    }
    return false;
}

// A full-screen advertisement: close an interstitial, watch a rewarded one to the end.
Bot::Answer Bot::OnAdCard() {
    if (vast_ && vast_->Playback(vastShown_)) {
        // At most ten minutes of video: a longer one is not coming to its end.
        if (++vastFrames_ > static_cast<int>(600.f / options_.frameDelta))
            return Stop("a VAST advertisement stays on screen");
        if (vastShown_.complete) {
            if (vast_->Close()) ++stats_.vastAdsWatched;
        } else if (vastShown_.skipAfterSeconds && vastShown_.position >= *vastShown_.skipAfterSeconds) {
            if (vast_->Skip()) ++stats_.vastAdsSkipped;
        }
        Step();
        return Answer::Acted;
    }
    vastFrames_ = 0;
    const KorvanMobileAds::DemoAdCard card = network_.Card();
    if (card.kind == KorvanMobileAds::DemoAdKind::None) {
        cardActions_ = 0;
        return Answer::Next;
    }
    if (++cardActions_ > 600) return Stop("an advertisement card stays on screen after being closed");
    if (card.kind == KorvanMobileAds::DemoAdKind::Rewarded ||
        card.kind == KorvanMobileAds::DemoAdKind::RewardedInterstitial) {
        network_.WatchToEnd();
        ++stats_.rewardedCardsWatched;
    } else {
        network_.Close();
        ++stats_.interstitialCardsClosed;
    }
    Step();
    return Answer::Acted;
}

// The store's review sheet (its in-game stand-in): give a rating and submit.
Bot::Answer Bot::OnReviewSheet() {
    KorvanMobileAds::ReviewSheet* sheet = Sheet();
    if (!sheet || !sheet->Showing()) return Answer::Next;
    // After a submit the sheet thanks the player for a moment and then goes by itself.
    if (sheet->Thanking()) {
        Step();
        return Answer::Acted;
    }
    if (sheet->ChosenStars() == 0 && !sheet->stars.empty()) {
        const std::size_t star = std::uniform_int_distribution<std::size_t>(0, sheet->stars.size() - 1)(rng_);
        Click(sheet->stars[star]->GetObject());
    } else if (engine::Object* submit = sheetSubmit_.get()) {
        Click(*submit);
        ++stats_.storeReviews;
    } else {
        return Stop("the review sheet has no submit control");
    }
    return Answer::Acted;
}

// The outcome of the last drop: exactly one new piece, or the end of the run.
Bot::Answer Bot::OnDropOutcome() {
    if (!awaitingOutcome_) return Answer::Next;
    const std::uint64_t newPieces = table_->diceTray->deals() - dealsAtDrop_;
    if (newPieces > 1) return Stop("one drop led to " + std::to_string(newPieces) + " new pieces");
    const bool ended = table_->finished && (Shown(OfferPanel()) || CardOnScreen() || Shown(FinishPanel()));
    if (newPieces == 0 && !ended) return Answer::Wait;  // still resolving
    awaitingOutcome_ = false;
    if (newPieces == 1) ++expectedDeals_;
    bool full = true;
    for (const Cell* c : table_->cells()) full = full && c->diceID() >= 1 && c->diceID() <= 7;
    if (ended && newPieces == 1) return Stop("a drop both dealt a piece and ended the run");
    if (ended && !full) return Stop("the run ended with room left on the board");
    if (!ended && full) return Stop("the board is full of plain dice but the run goes on");
    return Answer::Next;
}

// The rating popup covers the result panel: rate (sometimes) or put it off.
Bot::Answer Bot::OnRating() {
    RateGame* rate = table_->rateGame;
    if (!rate || !Shown(&rate->GetObject())) return Answer::Next;
    engine::Object& root = rate->GetObject();
    if (!PanelOpen(root)) return Answer::Wait;  // on its way out: nothing left to press
    if (Shown(rate->thanksPanel)) {
        if (engine::Object* close = rate->thanksPanel->FindChild("close")) Click(*close);
    } else if (std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < 0.5 && !rate->toggles.empty()) {
        const std::size_t star = std::uniform_int_distribution<std::size_t>(0, rate->toggles.size() - 1)(rng_);
        Click(rate->toggles[star]->GetObject());
        if (engine::Object* submit = rate->ratePanel ? rate->ratePanel->FindChild("submit") : nullptr) Click(*submit);
        ++stats_.ratingsGiven;
    } else if (engine::Object* later = rate->ratePanel ? rate->ratePanel->FindChild("later") : nullptr) {
        Click(*later);
    }
    if (Shown(&root)) Step();
    ++stats_.ratingPopups;
    return Answer::Acted;
}

// The result panel: record the run and replay.
Bot::Answer Bot::OnResult() {
    if (!Shown(FinishPanel())) {
        resultHandled_ = false;
        return Answer::Next;
    }
    // An offer that ends in the result panel was declined or ran out, accepted or not.
    offerHandled_ = false;
    acceptedOffer_ = false;
    if (resultHandled_) return Answer::Wait;  // the replay is on its way (an advertisement first)
    resultHandled_ = true;
    ++stats_.runs;
    stats_.records.push_back({table_->highScoreUI->score(), runDrops_});
    stats_.highScore = std::max(stats_.highScore, h_.Prefs().GetInt(kHighScoreKey, 0));
    if (stats_.runs >= options_.runs) return Answer::Acted;
    // Replay: the button on the result panel.
    engine::Object* replay = table_->finishPanel->GetObject().FindChild("replay");
    if (!replay) {
        Fail("the result panel has no replay control");
        return Answer::Acted;
    }
    runDrops_ = 0;
    restarting_ = true;
    ++expectedDeals_;  // once the board is cleared
    Click(*replay);
    return Answer::Acted;
}

// The continue offer: accept or decline once, then let its countdown (or the advertisement)
// run; when it has closed, account for what it led to.
Bot::Answer Bot::OnOffer() {
    if (Shown(OfferPanel())) {
        if (offerHandled_) return Answer::Wait;
        offerHandled_ = true;
        ++stats_.continuesOffered;
        acceptedOffer_ = std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < options_.continueProbability;
        engine::Object* control =
            table_->continuePanel->GetObject().FindChild(acceptedOffer_ ? "continue" : "no thanks");
        if (!control) return Stop("the continue panel lacks its controls");
        Click(*control);
        return Answer::Wait;
    }
    if (offerHandled_) {
        // The offer closed: into the result (declined, ran out) or into a continue.
        if (!Shown(FinishPanel()) && acceptedOffer_) {
            ++stats_.continuesGranted;
            ++expectedDeals_;  // once the bottom rows are cleared
        }
        offerHandled_ = false;
        acceptedOffer_ = false;
    }
    return Answer::Next;
}

// An advertisement on its way or a run that has ended: nothing on the board to play.
Bot::Answer Bot::OnRunEnding() { return CardOnScreen() || table_->finished ? Answer::Wait : Answer::Next; }

// The booster panel: pick a dice, then use it.
Bot::Answer Bot::OnBoosterPicker() {
    BoosterManager* boosters = table_->boosterManager;
    if (!boosters || !Shown(boosters->boosterPanel)) return Answer::Next;
    if (!PanelOpen(*boosters->boosterPanel)) return Answer::Wait;  // closing after the pick
    BoostPanel* panel = boosters->boosterPanel->GetComponent<BoostPanel>();
    if (!panel || panel->toggles.empty()) return Stop("the booster panel has no dice to pick");
    if (!Shown(panel->useBtn)) {
        const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, panel->toggles.size() - 1)(rng_);
        Click(panel->toggles[pick]->GetObject());
    } else {
        DiceTray& tray = *table_->diceTray;
        boosterPicked_ = true;
        const std::uint64_t before = tray.deals();
        Click(*panel->useBtn);
        ++stats_.boostersUsed;
        if (tray.deals() != before) ++expectedDeals_;
    }
    return Answer::Acted;
}

// The piece on offer: the lesson's moves, a booster or a change of dice when one is ready,
// or the best-looking drop.
Bot::Answer Bot::OnTray() {
    DiceTray& tray = *table_->diceTray;
    if (tray.state() != DiceTray::State::Dealt || tray.diceIDs.empty() || !tray.diceSRs[0] || !tray.diceSRs[0]->sprite)
        return Answer::Wait;
    // Let a new piece finish sliding in before picking it up.
    const engine::Vec3 rest = tray.GetObject().LocalPosition();
    if (std::fabs(rest.x) > 1e-3f || std::fabs(rest.y) > 1e-3f) return Answer::Wait;

    // Every piece on offer must be accounted for; an extra deal means a drop (or a button)
    // dealt twice.
    if (tray.deals() != expectedDeals_)
        return Stop(std::to_string(tray.deals()) + " pieces dealt where " + std::to_string(expectedDeals_) +
                    " were expected");
    const Tutorial* tutorial = table_->tutorial;
    if (tutorial && !tutorial->finishedDragTutorial()) {
        PlayLesson();
        return Answer::Acted;
    }
    BoosterManager* boosters = table_->boosterManager;
    const engine::Object* boosterButton =
        boosters && boosters->boosterFillImage ? boosters->boosterFillImage->GetObject().Parent() : nullptr;
    if (boosters && boosterButton && (boosters->hasBooster() || (tutorial && tutorial->isPlayingBooster()))) {
        Click(*boosterButton);
        return Answer::Acted;
    }
    const engine::Object* changeButton =
        boosters && boosters->changeDiceFillImage ? boosters->changeDiceFillImage->GetObject().Parent() : nullptr;
    if (boosters && changeButton && boosters->currentChangeDicePoint >= boosters->changeDicePoint &&
        std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < options_.changeDiceProbability) {
        const std::uint64_t before = tray.deals();
        Click(*changeButton);
        if (tray.deals() != before) {
            ++stats_.diceChanged;
            ++expectedDeals_;
        }
        return Answer::Acted;
    }
    PlayPiece();
    return Answer::Acted;
}

int Bot::CurrentQuarterTurns() const {
    const DiceTray& tray = *table_->diceTray;
    const Vec2 d = Xy(tray.diceSRs[1]->GetObject().Position()) - Xy(tray.diceSRs[0]->GetObject().Position());
    if (std::fabs(d.x) >= std::fabs(d.y)) return d.x > 0 ? 0 : 2;
    return d.y < 0 ? 1 : 3;
}

void Bot::TurnTo(int quarterTurns) {
    DiceTray& tray = *table_->diceTray;
    const int taps = ((quarterTurns - CurrentQuarterTurns()) % 4 + 4) % 4;
    for (int i = 0; i < taps; ++i) {
        h_.Tap(Xy(tray.GetObject().Position()));
        stats_.frames += 2;
        ++stats_.turns;
    }
    // A quarter turn takes 0.125 s; a drop while turning would be refused.
    if (taps > 0) Step(static_cast<int>(std::ceil(0.15f * static_cast<float>(taps) / options_.frameDelta)));
}

void Bot::Drop(int cellIndex) {
    DiceTray& tray = *table_->diceTray;
    const Vec2 trayAt = Xy(tray.GetObject().Position());
    const Vec2 first = Xy(tray.diceSRs[0]->GetObject().Position());
    // The piece floats 2 units above the pointer; aim so its first dice covers the cell.
    const Vec2 target = table_->cells()[static_cast<std::size_t>(cellIndex)]->WorldPos();
    const Vec2 pointer = target - (first - trayAt) - Vec2{0.f, 2.f};
    dealsAtDrop_ = tray.deals();
    h_.Press(trayAt);
    Step();
    h_.MoveTo(trayAt + Vec2{0.f, 0.5f});
    Step();
    h_.MoveTo(pointer);
    Step();
    h_.MoveTo(pointer);
    Step();
    h_.Release(pointer);
    Step();
    // Accepted when the piece left the tray: it is placed (or, when nothing merged, the next
    // piece has already been dealt).
    if (tray.state() == DiceTray::State::Placed || tray.deals() != dealsAtDrop_) {
        ++stats_.drops;
        ++runDrops_;
        awaitingOutcome_ = true;
    } else {
        ++stats_.refusedDrops;
    }
}

double Bot::Evaluate(const std::vector<int>& board, int cell, int value) const {
    const int g = board_rules::GroupSize(board, cell, table_->tableWidth, table_->tableHeight, groupScratch_);
    if (g >= 3) return 100.0 + 10.0 * g + value;
    return 5.0 * g;
}

Bot::Placement Bot::Choose() const {
    const DiceTray& tray = *table_->diceTray;
    const int w = table_->tableWidth, hgt = table_->tableHeight;
    std::vector<int> board;
    board.reserve(table_->cells().size());
    for (const Cell* c : table_->cells()) board.push_back(c->diceID());
    std::uniform_real_distribution<double> noise(0.0, 1.0);
    Placement best;
    best.value = -1.0;
    for (int c = 0; c < static_cast<int>(board.size()); ++c) {
        if (board[static_cast<std::size_t>(c)] != 0) continue;
        if (tray.diceIDs.size() == 1) {
            const int id = tray.diceIDs[0];
            double v = 0.0;
            if (id >= 8) {
                // A rocket: the fullest line.
                const int x = c % w, y = c / w;
                for (int k = 0; k < (id == 8 ? hgt : w); ++k) {
                    const int i = id == 8 ? x + k * w : k + y * w;
                    v += board[static_cast<std::size_t>(i)] != 0;
                }
            } else {
                std::vector<int> b = board;
                b[static_cast<std::size_t>(c)] = id;
                v = Evaluate(b, c, id);
            }
            v += noise(rng_);
            if (v > best.value) best = {c, 0, v};
            continue;
        }
        for (int q = 0; q < 4; ++q) {
            const int second = NeighbourIndex(c, q, w, hgt);
            if (second < 0 || board[static_cast<std::size_t>(second)] != 0) continue;
            std::vector<int> b = board;
            b[static_cast<std::size_t>(c)] = tray.diceIDs[0];
            b[static_cast<std::size_t>(second)] = tray.diceIDs[1];
            double v = Evaluate(b, c, tray.diceIDs[0]) + Evaluate(b, second, tray.diceIDs[1]) + noise(rng_);
            if (q != CurrentQuarterTurns()) v -= 0.5;  // turning costs a little time
            if (v > best.value) best = {c, q, v};
        }
    }
    return best;
}

void Bot::PlayPiece() {
    const Placement p = Choose();
    if (p.cell < 0) {
        Fail("a piece was dealt that fits nowhere");
        return;
    }
    if (table_->diceTray->diceIDs.size() == 2) TurnTo(p.quarterTurns);
    Drop(p.cell);
}

void Bot::PlayLesson() {
    DiceTray& tray = *table_->diceTray;
    switch (table_->tutorial->step()) {
        case 0: Drop(12); break;
        case 1:
            TurnTo(0);
            Drop(7);  // the pair's second dice lands on 8
            break;
        case 2:
            // The lesson asks for a tap: it turns the pair.
            h_.Tap(Xy(tray.GetObject().Position()));
            stats_.frames += 2;
            ++stats_.turns;
            Step(static_cast<int>(std::ceil(0.15f / options_.frameDelta)));
            break;
        default: {
            // Cells 13 and 18, one above the other: the first dice goes on the upper one when
            // the second hangs below it.
            const int q = CurrentQuarterTurns();
            if (q == 1) {
                Drop(18);
            } else {
                TurnTo(3);
                Drop(13);
            }
            break;
        }
    }
}

std::string ToJson(const SimStats& s, const CountingAdService& ads, const ServiceReport& services, double wallSeconds,
                   std::uint64_t seed) {
    std::vector<double> scores, lengths;
    for (const RunRecord& r : s.records) {
        scores.push_back(r.score);
        lengths.push_back(r.drops);
    }
    auto stats = [](const std::vector<double>& v) {
        return nlohmann::json{{"mean", Stat(v, "mean")}, {"median", Stat(v, "median")}, {"max", Stat(v, "max")}};
    };
    nlohmann::json j = {
        {"seed", seed},
        {"runs", s.runs},
        {"drops", s.drops},
        {"deals", s.deals},
        {"merges", s.merges},
        {"chains", s.chains},
        {"explosions", s.explosions},
        {"rockets", s.rockets},
        {"boosters_used", s.boostersUsed},
        {"dice_changed", s.diceChanged},
        {"turns", s.turns},
        {"refused_drops", s.refusedDrops},
        {"rating_popups", s.ratingPopups},
        {"store_reviews", s.storeReviews},
        {"ratings_given", s.ratingsGiven},
        {"score", stats(scores)},
        {"run_length", stats(lengths)},
        {"interstitials_requested", ads.interstitialRequests},
        {"interstitials_shown", ads.interstitialsShown},
        {"rewarded_requests", ads.rewardedRequests},
        {"rewarded_shown", ads.rewardedShown},
        {"configuration", services.configuration},
        {"ads",
         {{"load_requests", services.loadRequests},
          {"loaded", services.loadsFilled},
          {"failed", services.loadFailures},
          {"retried", services.retries},
          {"shown", services.shows},
          {"rewards_granted", services.rewardsGranted}}},
        {"continues_offered", s.continuesOffered},
        {"continues_granted", s.continuesGranted},
        {"high_score", s.highScore},
        {"frames", s.frames},
        {"wall_time_s", wallSeconds},
    };
    if (services.vast) {
        const KorvanMobileAds::VastCounts& v = *services.vast;
        j["vast"] = {{"load_requests", v.loadRequests},
                     {"loaded", v.loadsFilled},
                     {"failed", v.loadFailures},
                     {"shown", v.shows},
                     {"completed", v.completes},
                     {"skipped", v.skips},
                     {"rewards", v.rewards},
                     {"pings_sent", v.pingsSent},
                     {"pings_failed", v.pingsFailed},
                     {"pings_dropped", v.pingsDropped},
                     {"bot_skipped", s.vastAdsSkipped},
                     {"bot_watched", s.vastAdsWatched}};
    }
    return j.dump();
}

}  // namespace sim
