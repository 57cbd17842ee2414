#pragma once
// A player for the simulator: it reads the board and the panels as a person would see them
// and acts only through the pointer (drags, taps, clicks on the interface). On every drop it
// checks the game's invariants and stops at the first one broken.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/sim/sim_ad_service.h"
#include "board/board_rules.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/object.h"
#include "platform/headless/harness.h"
#include "services/demo_ad_network.h"
#include "services/review_sheet.h"
#include "services/vast_ad_network.h"

class Cell;
class DiceTray;
class Table;

namespace sim {

struct BotOptions {
    int runs = 100;
    std::uint64_t seed = 1;
    double continueProbability = 0.5;    // chance of accepting each continue offer
    double changeDiceProbability = 0.5;  // chance of spending a full change-dice meter
    float frameDelta = 1.f / 60.f;
};

struct RunRecord {
    int score = 0;
    int drops = 0;
};

struct SimStats {
    int runs = 0;
    std::uint64_t drops = 0;
    std::uint64_t deals = 0;
    std::uint64_t merges = 0;
    std::uint64_t chains = 0;
    std::uint64_t explosions = 0;
    std::uint64_t rockets = 0;
    std::uint64_t boostersUsed = 0;
    std::uint64_t diceChanged = 0;
    std::uint64_t turns = 0;
    std::uint64_t refusedDrops = 0;
    std::uint64_t ratingPopups = 0;  // actions on the rating popup
    std::uint64_t ratingsGiven = 0;
    std::uint64_t storeReviews = 0;
    std::uint64_t interstitialCardsClosed = 0;
    std::uint64_t rewardedCardsWatched = 0;
    std::uint64_t vastAdsSkipped = 0;  // VAST interstitials skipped at their skip offset
    std::uint64_t vastAdsWatched = 0;  // VAST ads played to their end and closed
    std::uint64_t continuesOffered = 0;
    std::uint64_t continuesGranted = 0;
    std::uint64_t frames = 0;
    std::vector<RunRecord> records;
    int highScore = 0;
};

class Bot {
public:
    Bot(engine::headless::Harness& harness, CountingAdService& ads, KorvanMobileAds::DemoAdNetwork& network,
        BotOptions options);

    // Plays until the set number of runs has reached the result panel. Returns the first
    // broken invariant, or nothing when every check held.
    std::optional<std::string> Play();
    // The VAST network's player, when the ads run on it: the bot watches its videos as a
    // player would (the clock runs the video; it skips when allowed, else watches to the end).
    void SetVastNetwork(KorvanMobileAds::VastAdNetwork* vast) { vast_ = vast; }
    const SimStats& Stats() const { return stats_; }

private:
    struct Placement {
        int cell = -1;         // where the first dice goes
        int quarterTurns = 0;  // taps before the drop (pairs only)
        double value = 0.0;
    };

    void Step(int frames = 1);
    // What the bot looks for on screen, found once per scene load rather than on every action.
    void RefreshFinds();
    KorvanMobileAds::ReviewSheet* Sheet();
    bool Shown(const engine::Object* o) const;
    bool CardOnScreen() const;
    void Click(const engine::Object& o);

    // One decision on the current frame; false when nothing was done. Each screen has a
    // handler, asked in turn from the topmost: it acted (the frames it needed have run), the
    // bot waits a frame with nothing done, or the screen is not up and the next one is asked.
    enum class Answer { Acted, Wait, Next };
    bool Act();
    Answer OnAdCard();
    Answer OnReviewSheet();
    Answer OnDropOutcome();
    Answer OnRating();
    Answer OnResult();
    Answer OnOffer();
    Answer OnRunEnding();
    Answer OnBoosterPicker();
    Answer OnTray();
    Answer Stop(std::string message);  // Fail, then wait
    const engine::Object* FinishPanel() const;
    const engine::Object* OfferPanel() const;
    void PlayPiece();
    void PlayLesson();
    void Drop(int cellIndex);
    void TurnTo(int quarterTurns);
    int CurrentQuarterTurns() const;
    Placement Choose() const;
    double Evaluate(const std::vector<int>& board, int cell, int value) const;
    void CheckEveryFrame();
    void CheckDeal();
    void Fail(std::string message);

    engine::headless::Harness& h_;
    CountingAdService& ads_;
    KorvanMobileAds::DemoAdNetwork& network_;
    KorvanMobileAds::VastAdNetwork* vast_ = nullptr;
    KorvanMobileAds::VastPlayback vastShown_;
    int vastFrames_ = 0;
    BotOptions options_;
    mutable std::mt19937_64 rng_;
    SimStats stats_;
    std::optional<std::string> failure_;

    Table* table_ = nullptr;
    std::uint64_t findsAtLoad_ = ~0ull;  // the scene load the finds below belong to
    engine::Ref<KorvanMobileAds::ReviewSheet> sheet_;
    engine::Ref<engine::Object> sheetSubmit_;
    bool sheetFound_ = false;
    std::uint64_t seenDeals_ = 0;    // deals already checked
    std::uint64_t dealsAtDrop_ = 0;  // deal count when the last drop was made
    bool awaitingOutcome_ = false;   // a drop was made and has not yet led to a deal or an end
    // Pieces the game should have dealt so far: the first, one per settled drop that did not
    // end the run, one per change of dice, booster pick, replay and granted continue.
    std::uint64_t expectedDeals_ = 1;
    bool startSeen_ = false;   // the game scene's start has been looked at
    bool restarting_ = false;  // replay asked for; the score resets when the run starts
    bool offerHandled_ = false;
    bool acceptedOffer_ = false;
    bool resultHandled_ = false;
    bool boosterPicked_ = false;  // the next deal is the booster's pick
    int runScore_ = 0;
    int runDrops_ = 0;
    float idleSeconds_ = 0.f;                                     // game time since the bot last did something
    int cardActions_ = 0;                                         // consecutive frames spent on one advertisement card
    mutable std::vector<board_rules::GroupMember> groupScratch_;  // the group search's working list
};

// The statistics as one JSON object.
struct ServiceReport {
    std::string configuration;  // "remote", "local" or "none"
    int loadRequests = 0, loadsFilled = 0, loadFailures = 0, retries = 0, shows = 0, rewardsGranted = 0;
    // Only with a VAST tag (the report without one stays as it was).
    std::optional<KorvanMobileAds::VastCounts> vast;
};
std::string ToJson(const SimStats& stats, const CountingAdService& ads, const ServiceReport& services,
                   double wallSeconds, std::uint64_t seed);

}  // namespace sim
