// Failed loads: the back-off between reloads and its bound.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/ads/ads_fixture.h"

namespace ads_test {
namespace {

// One kind of ad: fail delivers a failed load, loadCall is the call counted as its reload, and
// delays[i] is the wait in seconds expected after failure i + 1. The test reads delays[0] to
// delays[9], so a case needs at least ten entries.
struct RetryCase {
    const char* name;
    const char* loadCall;
    std::function<void(ScriptedAdSdk&)> fail;
    std::vector<double> delays;
};

// Doubles from 2 and holds at 64 from the sixth failure on.
const std::vector<double> kBackOff{2, 4, 8, 16, 32, 64, 64, 64, 64, 64};

class LoadRetry : public AdsTest, public ::testing::WithParamInterface<RetryCase> {
protected:
    static constexpr float kDt = 0.05f;

    // Steps until the network is asked for another load; the game time that took, or -1.
    double WaitForReload(const std::string& call, int before, float limit) {
        // Returns the recorded time of the newest call, not a duration, so the caller subtracts
        // its own failure time.
        const double start = h.Time().time;
        while (h.Time().time - start < limit) {
            h.Step(1, kDt);
            if (sdk->Count(call) > before) return sdk->TimesOf(call).back();
        }
        return -1.0;
    }
};

TEST_P(LoadRetry, ElevenFailuresInARowScheduleTenReloadsAndNoEleventh) {
    const RetryCase& c = GetParam();
    Ready([](AdmobController& a) {
        a.rewardedInterstitialId = "ri";
        a.retryFailedLoads = true;
    });
    for (int i = 0; i < 11; ++i) {
        // Counted before the failure is delivered, so a reload requested at once would still be
        // noticed.
        const int before = sdk->Count(c.loadCall);
        const double failedAt = h.Time().time;
        c.fail(*sdk);
        if (i < 10) {
            // The limit must exceed the longest expected delay, 64 seconds.
            const double at = WaitForReload(c.loadCall, before, 100.f);
            ASSERT_GE(at, 0.0) << "no reload after failure " << i + 1;
            EXPECT_GE(at - failedAt, c.delays[i] - 1e-3) << "failure " << i + 1;
            // Four steps of slack, 0.2 seconds: the first reload must land between about 2.0 and
            // 2.2 seconds after its failure.
            EXPECT_LE(at - failedAt, c.delays[i] + 4 * kDt) << "failure " << i + 1;
        } else {
            // Here -1 is the passing answer: 200 seconds, over three times the longest delay, go
            // by without a load.
            EXPECT_LT(WaitForReload(c.loadCall, before, 200.f), 0.0) << "an eleventh reload";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadRetry,
    ::testing::Values(RetryCase{"Interstitial", "LoadInterstitial",
                                [](ScriptedAdSdk& s) { s.Interstitial()->DeliverFailed(); }, kBackOff},
                      RetryCase{"Rewarded", "LoadRewarded", [](ScriptedAdSdk& s) { s.Rewarded()->DeliverFailed(); },
                                kBackOff},
                      RetryCase{"RewardedInterstitial", "LoadRewardedInterstitial",
                                [](ScriptedAdSdk& s) { s.DeliverRewardedInterstitialFailed(); }, kBackOff},
                      RetryCase{"Banner", "LoadBanner", [](ScriptedAdSdk& s) { s.Banner()->DeliverFailed(); },
                                std::vector<double>(10, 20.0)}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(AdsTest, WithoutLoadRetriesAFailedLoadIsNeverRequestedAgain) {
    Ready([](AdmobController& a) {
        a.rewardedInterstitialId = "ri";
        a.retryFailedLoads = false;
    });
    // Counts calls of every kind, so a single reload by any of the four ads fails the test.
    const std::size_t before = sdk->calls.size();
    sdk->Banner()->DeliverFailed();
    sdk->Interstitial()->DeliverFailed();
    sdk->Rewarded()->DeliverFailed();
    sdk->DeliverRewardedInterstitialFailed("timeout");
    h.StepSeconds(120.f, 0.1f);
    EXPECT_EQ(sdk->calls.size(), before);
    EXPECT_TRUE(h.Log().Contains("RewardedInterstitialAd load failed, error: timeout"));
    EXPECT_FALSE(ads->IsBannerAvailable());
}

TEST_F(AdsTest, SuccessfulLoadStartsTheBackOffAgain) {
    Ready([](AdmobController& a) { a.retryFailedLoads = true; });
    for (int i = 0; i < 3; ++i) {
        // Waits of 2, 4 and 8 seconds all fit in 70, so each reload is out before the next
        // failure.
        sdk->Interstitial()->DeliverFailed();
        h.StepSeconds(70.f, 0.1f);
    }
    EXPECT_EQ(ads->currentRetryInterstitial.load(), 3);
    LoadedInterstitial();
    EXPECT_EQ(ads->currentRetryInterstitial.load(), 0);
    const int before = sdk->Count("LoadInterstitial");
    sdk->Interstitial()->DeliverFailed();
    // Enough for the first delay of 2 seconds, but not for the 16 that a fourth failure in a row
    // would bring.
    h.StepSeconds(2.2f, 0.05f);
    EXPECT_EQ(sdk->Count("LoadInterstitial"), before + 1);
}

TEST_F(AdsTest, ReloadsWaitWhileOffline) {
    Ready([](AdmobController& a) { a.retryFailedLoads = true; });
    net.online = false;
    const int before = sdk->Count("LoadInterstitial");
    sdk->Interstitial()->DeliverFailed();
    // Far past the 2 second delay, so only being offline can hold the reload back.
    h.StepSeconds(30.f, 0.1f);
    EXPECT_EQ(sdk->Count("LoadInterstitial"), before);
    net.online = true;
    h.StepSeconds(2.5f, 0.05f);
    // Exactly one more: the time spent offline must not pile up several requests.
    EXPECT_EQ(sdk->Count("LoadInterstitial"), before + 1);
}

}  // namespace
}  // namespace ads_test
