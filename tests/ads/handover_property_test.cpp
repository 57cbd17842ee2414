// Every request's outcome reaches that request's own lists, whatever the network does: random
// fill, failed loads, failed shows, double closes, offline spells at random frames, and
// requests of every kind at random moments, over many seeds.
//
// For every request: when no ad was shown, its close list ran at once (the rewarded
// interstitial runs none); when one was shown, exactly one of its lists ran, once, on a frame
// after its own ad had closed, and it is the completion list exactly when that ad was watched
// to the end. While any shown ad has not been handed over, the game clock stands still.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ads_fixture.h"

namespace ads_test {
namespace {

using heptad::testing::ScriptedInterstitial;
using heptad::testing::ScriptedRewarded;
using heptad::testing::ScriptedRewardedInterstitial;

#ifdef HEPTAD_SANITIZED_BUILD
constexpr int kSeeds = 8;  // the sanitizers make each delivery many times dearer
#else
constexpr int kSeeds = 40;
#endif
constexpr int kRequestsPerSeed = 2600;  // 40 x 2600 = 104,000 requests in the normal run

enum class Kind { Interstitial, Rewarded, RewardedInterstitial };

struct Request {
    Kind kind = Kind::Interstitial;
    bool shown = false;
    bool inShowCall = false;
    bool adGone = false;   // its ad closed or failed to show
    bool watched = false;  // its ad was watched to the end before it closed
    int completeRuns = 0;
    int closeRuns = 0;
    std::string fault;  // the first broken rule seen, for the failure message
    std::shared_ptr<ScriptedInterstitial> interstitial;
    std::shared_ptr<ScriptedRewarded> rewarded;
    std::shared_ptr<ScriptedRewardedInterstitial> rewardedInterstitial;
};

class HandoverProperty : public AdsTest {
protected:
    std::mt19937 rng;
    std::vector<std::unique_ptr<Request>> requests;
    std::vector<Request*> open;      // shown, ad not gone yet
    int outstanding = 0;             // shown, lists not run yet
    std::set<const void*> answered;  // loads already answered
    std::string clockFault;          // the first frame the game clock ran when it should not

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(rng); }

    engine::CallbackListPtr ListFor(Request* r, bool completion) {
        return engine::MakeCallbacks([this, r, completion] {
            (completion ? r->completeRuns : r->closeRuns) += 1;
            if (r->shown && r->completeRuns + r->closeRuns == 1) --outstanding;
            if (r->fault.empty() && r->shown && !r->adGone) r->fault = "a list ran while its ad was on screen";
            if (r->fault.empty() && !r->shown && !r->inShowCall) r->fault = "a list of an unshown request ran later";
        });
    }

    void Ask(Kind kind) {
        requests.push_back(std::make_unique<Request>());
        Request* r = requests.back().get();
        r->kind = kind;
        r->inShowCall = true;
        switch (kind) {
            case Kind::Interstitial: {
                const auto ad = std::dynamic_pointer_cast<ScriptedInterstitial>(ads->interstitial);
                const int showsBefore = ad ? ad->shows.load() : 0;
                r->shown = ads->ShowInterstitial(ListFor(r, false));
                if (r->shown) {
                    ASSERT_TRUE(ad && ad->shows == showsBefore + 1);
                    r->interstitial = ad;
                }
                break;
            }
            case Kind::Rewarded: {
                const auto ad = std::dynamic_pointer_cast<ScriptedRewarded>(ads->rewardedVideo);
                r->shown = ads->ShowRewarded(ListFor(r, true), ListFor(r, false));
                if (r->shown) r->rewarded = ad;
                break;
            }
            case Kind::RewardedInterstitial: {
                const auto ad = std::dynamic_pointer_cast<ScriptedRewardedInterstitial>(ads->rewardedInterstitialAd);
                r->shown = ads->ShowRewardedInterstitialAd(ListFor(r, true), ListFor(r, false));
                if (r->shown) r->rewardedInterstitial = ad;
                break;
            }
        }
        r->inShowCall = false;
        if (r->shown) {
            open.push_back(r);
            ++outstanding;
        }
    }

    // Ends (or rewards) one of the ads on screen.
    void ActOnOpenAd() {
        const int i = Pick(static_cast<int>(open.size()));
        Request* r = open[static_cast<std::size_t>(i)];
        const int what = Pick(10);
        const bool fails = what == 0 && !r->watched;
        if (!fails && r->kind != Kind::Interstitial && !r->watched && what < 5) {
            r->watched = true;
            if (r->rewarded) r->rewarded->DeliverEarned();
            if (r->rewardedInterstitial) r->rewardedInterstitial->DeliverEarned(2.0);
            return;
        }
        r->adGone = true;
        const bool twice = Chance(0.1);  // a network that reports the close twice
        for (int n = 0; n < (twice ? 2 : 1); ++n) {
            if (r->interstitial) fails ? r->interstitial->DeliverFailedToShow() : r->interstitial->DeliverClosed();
            if (r->rewarded) fails ? r->rewarded->DeliverFailedToShow() : r->rewarded->DeliverClosed();
            if (r->rewardedInterstitial)
                fails ? r->rewardedInterstitial->DeliverFailedToPresent() : r->rewardedInterstitial->DeliverDismissed();
        }
        open.erase(open.begin() + i);
    }

    // Answers a waiting load of a random kind: filled or failed (now and then a failure is
    // reported twice, a frame apart, so two reloads get scheduled).
    template <class Ad>
    void Answer(const std::shared_ptr<Ad>& ad, bool fills) {
        if (!ad || ad->destroyed || !answered.insert(ad.get()).second) return;
        if (fills) return ad->DeliverLoaded();
        ad->DeliverFailed();
        if (!Chance(0.15)) return;
        Frames(1);
        ad->DeliverFailed();
    }
    void AnswerALoad(double fill) {
        const bool fills = Chance(fill);
        switch (Pick(3)) {
            case 0: Answer(sdk->Interstitial(), fills); break;
            case 1: Answer(sdk->Rewarded(), fills); break;
            default:
                if (sdk->PendingRewardedInterstitialLoads() > 0)
                    fills ? sdk->DeliverRewardedInterstitialLoaded() : sdk->DeliverRewardedInterstitialFailed();
                break;
        }
    }

    // Frames, checking that the game clock waits while a shown ad has not been handed over.
    void Frames(int n) {
        const float delta = Chance(0.2) ? 1.f : 1.f / 60.f;  // long frames let the reload timers fire
        for (int f = 0; f < n; ++f) {
            const bool waiting = outstanding > 0;
            const double before = h.Time().time;
            h.Step(1, delta);
            if (waiting && h.Time().time != before && clockFault.empty())
                clockFault = "the game clock ran while an ad's outcome was not handed over";
        }
    }

    void Check(int seed) {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const Request& r = *requests[i];
            const std::string where = "seed " + std::to_string(seed) + " request " + std::to_string(i);
            ASSERT_EQ(r.fault, "") << where;
            if (!r.shown) {
                const int expected = r.kind == Kind::RewardedInterstitial ? 0 : 1;
                ASSERT_EQ(r.closeRuns, expected) << where << ": not shown";
                ASSERT_EQ(r.completeRuns, 0) << where << ": not shown";
                continue;
            }
            ASSERT_EQ(r.completeRuns + r.closeRuns, 1) << where << ": shown, kind " << static_cast<int>(r.kind);
            ASSERT_EQ(r.completeRuns, r.watched ? 1 : 0) << where << ": the reward belongs to its own ad";
        }
    }
};

TEST_F(HandoverProperty, EveryRequestGetsItsOwnOutcomeOnceUnderRandomFaults) {
    int total = 0, shown = 0;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        rng.seed(static_cast<std::uint32_t>(seed));
        requests.clear();
        open.clear();
        answered.clear();
        outstanding = 0;
        if (seed > 1) {  // a fresh controller and network for every seed
            h.GetEngine().Destroy(ads->GetObject());
            h.Step();
            sdk = std::make_shared<ScriptedAdSdk>();
        }
        net.online = true;
        Ready([this](AdmobController& c) {
            c.rewardedInterstitialId = "ri";
            c.retryFailedLoads.store(Chance(0.7));
        });
        ads->SetAdsData(Chance(0.5) ? 0.f : 0.2f, Pick(2));
        const double fill = 0.3 + 0.7 * std::uniform_real_distribution<double>(0, 1)(rng);
        clockFault.clear();

        while (static_cast<int>(requests.size()) < kRequestsPerSeed) {
            const int action = Pick(100);
            if (action < 3) {
                net.online = !net.online;
            } else if (action < 15) {
                Ask(static_cast<Kind>(Pick(3)));
                if (HasFatalFailure()) return;
            } else if (action < 40) {
                if (!open.empty()) ActOnOpenAd();
            } else if (action < 65) {
                AnswerALoad(fill);
            } else {
                Frames(1 + Pick(4));
            }
        }
        // Back online, every ad closed: all outcomes are handed over.
        net.online = true;
        while (!open.empty()) ActOnOpenAd();
        Frames(3);
        EXPECT_EQ(clockFault, "") << "seed " << seed;
        EXPECT_FALSE(h.GetEngine().GameClockHeld()) << "seed " << seed << ": nothing on screen, clock still held";
        Check(seed);
        if (HasFatalFailure()) return;
        total += static_cast<int>(requests.size());
        for (const auto& r : requests) shown += r->shown ? 1 : 0;
    }
    RecordProperty("requests", total);
    RecordProperty("shown", shown);
}

}  // namespace
}  // namespace ads_test
