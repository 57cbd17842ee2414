#pragma once
// A scripted stand-in for the ad controller, for any test suite. Put it in place with
// ScopedFakeAds: it lives on an object that survives scene loads and is installed as the
// current ad service for the scope.
//
//     ScopedFakeAds ads(harness.GetEngine());
//     ads->script.rewardedLoaded = false;        // the next rewarded request finds no ad
//     ads->script.closeAfterFrames = 3;           // a shown ad closes on the third frame
//
// It answers like the real controller: an interstitial request runs its close list exactly
// once (at once when no ad is shown); a rewarded request runs one of its two lists.
#include <utility>

#include "engine/callback_list.h"
#include "engine/component.h"
#include "engine/engine.h"
#include "engine/handle.h"
#include "engine/object.h"
#include "services/ad_service.h"

namespace heptad::testing {

struct FakeAdScript {
    bool bannerLoaded = true;
    bool interstitialLoaded = true;
    bool gapPassed = true;  // the minimum gap between interstitials has passed
    bool rewardedLoaded = true;
    bool rewardEarned = true;  // a shown rewarded ad is watched to the end
    int closeAfterFrames = 0;  // 0: a shown ad closes inside the show call
};

class FakeAdService final : public engine::Component, public KorvanMobileAds::AdService {
public:
    FakeAdScript script;

    // What was asked and what happened.
    int bannerShowCalls = 0;
    int bannerHideCalls = 0;
    bool bannerVisible = false;
    int interstitialRequests = 0;
    int interstitialsShown = 0;
    int rewardedRequests = 0;
    int rewardedShown = 0;
    int gapChecks = 0;

    bool ShowBanner() override {
        ++bannerShowCalls;
        if (script.bannerLoaded) bannerVisible = true;
        return script.bannerLoaded;
    }
    void HideBanner() override {
        ++bannerHideCalls;
        bannerVisible = false;
    }
    bool IsInterstitialAvailable() override { return script.interstitialLoaded; }
    bool InterstitialGapPassed() override {
        ++gapChecks;
        return script.gapPassed;
    }
    bool ShowInterstitial(engine::CallbackListPtr onCloseEvent) override {
        ++interstitialRequests;
        if (!script.interstitialLoaded || !script.gapPassed) {
            engine::InvokeIfAny(onCloseEvent);
            return false;
        }
        ++interstitialsShown;
        Begin(std::move(onCloseEvent));
        return true;
    }
    bool ShowRewarded(engine::CallbackListPtr onCompletedEvent, engine::CallbackListPtr onCloseEvent) override {
        ++rewardedRequests;
        if (!script.rewardedLoaded) {
            engine::InvokeIfAny(onCloseEvent);
            return false;
        }
        ++rewardedShown;
        Begin(script.rewardEarned ? std::move(onCompletedEvent) : std::move(onCloseEvent));
        return true;
    }

    // An ad is on screen and has not closed yet.
    bool Showing() const { return showing_; }
    // Closes the ad on screen now.
    void FinishNow() {
        if (!showing_) return;
        showing_ = false;
        engine::CallbackListPtr list = std::move(pending_);
        pending_.reset();
        engine::InvokeIfAny(list);
    }

protected:
    void Update() override {
        if (showing_ && --framesLeft_ <= 0) FinishNow();
    }

private:
    void Begin(engine::CallbackListPtr list) {
        pending_ = std::move(list);
        showing_ = true;
        framesLeft_ = script.closeAfterFrames;
        if (framesLeft_ <= 0) FinishNow();
    }
    engine::CallbackListPtr pending_;
    bool showing_ = false;
    int framesLeft_ = 0;
};

// Creates a FakeAdService on its own survive-scene-load object and installs it as the current
// ad service; restores the previous provider (and removes the object) at the end of the scope.
class ScopedFakeAds {
public:
    explicit ScopedFakeAds(engine::Engine& engine, FakeAdScript script = {})
        : previous_(KorvanMobileAds::AdServices::Current()) {
        engine::Object& o = engine.CreateObject("FakeAds");
        engine.DontDestroyOnLoad(o);
        FakeAdService& fake = o.AddComponent<FakeAdService>();
        fake.script = script;
        fake_ = &fake;
        object_ = &o;
        KorvanMobileAds::AdServices::Provide(
            [ref = engine::Ref<FakeAdService>(fake)]() -> KorvanMobileAds::AdService* { return ref.get(); });
    }
    ~ScopedFakeAds() {
        KorvanMobileAds::AdServices::Provide(std::move(previous_));
        if (engine::Object* o = object_.get()) o->OwnerEngine().Destroy(*o);
    }
    ScopedFakeAds(const ScopedFakeAds&) = delete;
    ScopedFakeAds& operator=(const ScopedFakeAds&) = delete;

    FakeAdService* operator->() const { return fake_.get(); }
    FakeAdService& operator*() const { return *fake_; }
    FakeAdService* get() const { return fake_.get(); }

private:
    KorvanMobileAds::AdServices::Provider previous_;
    engine::Ref<FakeAdService> fake_;
    engine::Ref<engine::Object> object_;
};

}  // namespace heptad::testing
