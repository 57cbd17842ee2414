#pragma once
// The game's interstitial pacing: the score past a random offset of 0 to 99 points is counted
// in bands of a divisor drawn afresh, 400 to 600 points, at every merge; whenever the band
// changes an interstitial falls due, and the next deal waits until it has been shown (or
// could not be). It lives with the game scene; the bridge shows the advertisement.
#include "engine/component.h"
#include "services/ad_pacing.h"

class InterstitialPacing final : public engine::Component, public AdPacing {
public:
    bool needToShowInter = false;
    int showAdOffset = 0;
    int showInterAdId = 0;

    void RunStarted() override;
    void ScoreRaised(int score) override;
    void BeforeDeal(engine::CallbackListPtr next) override;
    Kept Keep() const override { return {showAdOffset, showInterAdId, needToShowInter}; }
    void Restore(const Kept& kept) override;
};
