#pragma once
// When the game shows an interstitial, asked by the game and answered by the ad side
// (services/interstitial_pacing.h). The score display tells it where a run starts and what the
// score reaches; the board asks it before every deal, which then waits behind the
// advertisement when one is due.
#include "engine/callback_list.h"

class AdPacing {
public:
    // What a run kept across launches stores of the pacing, so the next launch owes what the
    // last one owed.
    struct Kept {
        int showAdOffset = 0;
        int showInterAdId = 0;
        bool interstitialDue = false;
    };

    virtual ~AdPacing() = default;

    // A new run begins (an interstitial already due stays due).
    virtual void RunStarted() = 0;
    // The run's score went up to `score`.
    virtual void ScoreRaised(int score) = 0;
    // Runs `next` now, or after an interstitial when one is due.
    virtual void BeforeDeal(engine::CallbackListPtr next) = 0;

    virtual Kept Keep() const = 0;
    virtual void Restore(const Kept& kept) = 0;
};
