#include "services/interstitial_pacing.h"

#include <utility>

#include "engine/log.h"
#include "engine/random.h"
#include "services/bridge_controller.h"

void InterstitialPacing::RunStarted() {
    showAdOffset = engine::Rand().Range(0, 100);
    showInterAdId = 0;
    // needToShowInter carries over: an interstitial that fell due at the very end of the last
    // run is still owed after the first drop of this one.
}

void InterstitialPacing::ScoreRaised(int score) {
    const int d = score - showAdOffset;
    if (d <= 0) return;
    // A fresh divisor at every merge: the band can step back as well as forward, and any
    // change makes an interstitial due.
    const int r = engine::Rand().Range(400, 601);
    const int band = d / r;
    if (band != showInterAdId) {
        showInterAdId = band;
        needToShowInter = true;
    }
}

void InterstitialPacing::BeforeDeal(engine::CallbackListPtr next) {
    if (!needToShowInter) {
        engine::InvokeIfAny(next);
        return;
    }
    needToShowInter = false;
    auto* bridge = Korvan::Bridge::BridgeController::instance();
    if (!bridge) {
        // Never leave the run stuck waiting for an advertisement that cannot come.
        engine::LogLine("HighScoreUI: no bridge to show the interstitial; the game goes on");
        engine::InvokeIfAny(next);
        return;
    }
    bridge->ShowInterstitialAd(std::move(next));
}

void InterstitialPacing::Restore(const Kept& kept) {
    showAdOffset = kept.showAdOffset;
    showInterAdId = kept.showInterAdId;
    needToShowInter = kept.interstitialDue;
}
