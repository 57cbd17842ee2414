/*
 * Plays bridge and controller calls against a headless engine and checks the addresses opened, the
 * lines logged and the requests made to the social SDK. Community calls start at the bridge or at
 * the controller itself and end in a recorder that keeps the address. The Facebook controller
 * talks to a scripted SDK that answers inside the call, so its results are checked without
 * stepping a frame. Order matters: the store address exists only after the first Step, and a
 * service has to be registered before the call that looks it up.
 */
#include "services/community_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "platform/headless/harness.h"
#include "ports/link_opener.h"
#include "services/bridge_controller.h"
#include "services/facebook_controller.h"
#include "services/rate_controller.h"
#include "services/social_sdk.h"

namespace {

using engine::headless::Harness;
using KorvanMobileAds::CommunityController;
using KorvanMobileAds::CommunityService;
using KorvanMobileAds::FacebookController;
using KorvanMobileAds::LinkOpener;
using KorvanMobileAds::ScopedService;
using KorvanMobileAds::SocialSdk;

// Reports success for any address without starting a browser. Entries stay in call order, which
// the comparisons with whole vectors rely on.
class RecordingLinkOpener final : public LinkOpener {
public:
    std::vector<std::string> opened;
    bool Open(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
};

// The controller on the hub's object as the first scene builds it, found by the bridge
// through the community locator, with a link opener that records.
class CommunityTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Engine& e = h.GetEngine();
        bridge = &e.CreateObject("Bridge").AddComponent<Korvan::Bridge::BridgeController>();
        community = &e.CreateObject("Community").AddComponent<CommunityController>();
        // Set before any Step, because the store address is built from it on the first frame.
        community->settings.applicationIdentifier = "com.example.dice";
        // As the hub does: the bridge finds the controller through the locator.
        useCommunity = std::make_unique<ScopedService<CommunityService>>(community);
    }

    Harness h;
    Korvan::Bridge::BridgeController* bridge = nullptr;
    CommunityController* community = nullptr;
    RecordingLinkOpener opener;
    // Members are destroyed in reverse order, so this registration ends before the opener it
    // points to, and the harness goes last.
    ScopedService<LinkOpener> useOpener{&opener};
    // Held by pointer because the controller it registers does not exist until SetUp has run.
    std::unique_ptr<ScopedService<CommunityService>> useCommunity;
};

TEST_F(CommunityTest, TheOwnStorePageIsBuiltOnTheFirstFrameWithTheIdentifierInsertedVerbatim) {
    EXPECT_EQ(community->url(), "") << "no address before the first frame";
    h.Step();
    EXPECT_EQ(community->url(), "https://play.google.com/store/apps/details?id=com.example.dice");

    struct Case {
        std::string pattern, value, expected;
    };
    // Each placeholder is filled in one pass: "{0}/{0}" with "x" gives "x/x". A replacement that
    // started over from the beginning would never finish on the case whose value is itself "{0}".
    const std::vector<Case> cases = {
        {"https://s/details?id={0}", "a&b=c d", "https://s/details?id=a&b=c d"},  // no escaping
        {"{0}/{0}", "x", "x/x"},
        {"https://s/?id={0}", "{0}", "https://s/?id={0}"},  // the value is not searched again
        {"https://s/no-placeholder", "x", "https://s/no-placeholder"},
        {"https://s/?id={0}", "", "https://s/?id="},
    };
    for (const Case& c : cases) EXPECT_EQ(KorvanMobileAds::FillTemplate(c.pattern, c.value), c.expected) << c.pattern;
}

TEST_F(CommunityTest, EachPageRequestOpensItsAddressAndTheWebsiteIsAnEmptyOne) {
    h.Step();
    const KorvanMobileAds::CommunitySettings& s = community->settings;
    struct Case {
        const char* what;
        std::function<void()> request;
        std::string address;
    };
    // The addresses are copied while the table is built, so the Step above has to come first:
    // before it, url() is still empty.
    const std::vector<Case> cases = {
        {"bridge ShowFacebook", [&] { bridge->ShowFacebook(nullptr); }, s.urlFacebook},
        {"bridge ShowInstagram", [&] { bridge->ShowInstagram(nullptr); }, s.urlInstagram},
        {"bridge Moregames", [&] { bridge->Moregames(); }, s.urlMoregames},
        {"OpenStoreGame", [&] { community->OpenStoreGame(); }, community->url()},
        {"VisitGame", [&] { community->VisitGame(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opener.opened.clear();
        c.request();
        // Comparing the whole list also proves that one request opens one page. For VisitGame the
        // expected list holds a single empty string, which differs from an empty list.
        EXPECT_EQ(opener.opened, (std::vector<std::string>{c.address}));
    }
}

TEST_F(CommunityTest, AddressesAreSettings) {
    community->settings.urlFacebook = "https://social.example/another-page";
    // Has to change before the first Step, which fills the placeholder with the fixture's
    // identifier.
    community->settings.RatingURLAndroid = "https://store.example/app/{0}";
    h.Step();
    bridge->ShowFacebook(nullptr);
    community->OpenStoreGame();
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://social.example/another-page",
                                                       "https://store.example/app/com.example.dice"}));
}

TEST_F(CommunityTest, SharingThroughTheBridgeRunsTheListButSharesAndOpensNothing) {
    h.Step();
    int runs = 0;
    // No frame passes before the check, so the callbacks must have run inside the call. The direct
    // ShareGame below takes no list and leaves the count at 1.
    bridge->ShareGame(engine::MakeCallbacks([&] { ++runs; }));
    community->ShareGame();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(CommunityTest, WithoutALinkOpenerAPageIsOnlyLogged) {
    h.Step();
    // Replaces the fixture's recorder with null for the rest of this test.
    ScopedService<LinkOpener> none(nullptr);
    community->OpenFacebook();
    EXPECT_TRUE(h.Log().Contains("CommunityController: no link opener; \"" + community->settings.urlFacebook +
                                 "\" is not opened"));
}

TEST_F(CommunityTest, TheRatingRequestStartsTheReviewFlowOnlyWhenARateControllerExists) {
    h.Step();
    bridge->RateGame(nullptr);
    EXPECT_TRUE(h.Log().Contains("CommunityController: no RateController; the store review flow is not started"));
    // The log keeps its earlier lines, so this absence has to be checked before the second request
    // writes the text.
    EXPECT_FALSE(h.Log().Contains("Request ReviewFlow"));

    h.GetEngine().CreateObject("Rate").AddComponent<KorvanMobileAds::RateController>();
    // No Step comes between adding the component and this call, so the controller must be found as
    // soon as it is created.
    bridge->RateGame(nullptr);
    EXPECT_TRUE(h.Log().Contains("Request ReviewFlow"));
    h.Step(3);
    // No review sheet in this scene: the flow ends with the error, the game goes on.
    EXPECT_TRUE(h.Log().Contains("ReviewServiceUnavailable"));
}

// ---------------------------------------------------------------- social SDK wrapper

// Answers with the result the test sets and keeps what it was asked.
class ScriptedSocialSdk final : public SocialSdk {
public:
    bool initialized = false;
    // Set by the test alone: signing in does not change it, so state and result can be made to
    // disagree.
    bool loggedIn = false;
    int inits = 0, activations = 0;
    KorvanMobileAds::SocialLoginResult loginResult;
    KorvanMobileAds::SocialShareResult shareResult;
    std::vector<std::string> shared;  // link, title, description, picture
    // Starts with a marker so that an empty list received from the controller can be told from no
    // call at all.
    std::vector<std::string> permissions{"unset"};

    bool IsInitialized() const override { return initialized; }
    void Init(InitCallback cb) override {
        ++inits;
        // Set before the callback runs, so code inside it already sees an initialised SDK.
        initialized = true;
        if (cb) cb();
    }
    void ActivateApp() override { ++activations; }
    void LogInWithPublishPermissions(const std::vector<std::string>& p, LoginCallback cb) override {
        permissions = p;
        // Called without a null check, unlike Init, so the caller has to pass a callback.
        // ShareLink expects the same.
        cb(loginResult);
    }
    bool IsLoggedIn() const override { return loggedIn; }
    std::string UserId() const override { return "user-1234"; }
    void ShareLink(const std::string& url, const std::string& title, const std::string& description,
                   const std::string& picture, ShareCallback cb) override {
        shared = {url, title, description, picture};
        cb(shareResult);
    }
};

class FacebookTest : public ::testing::Test {
protected:
    FacebookController& Create() { return h.GetEngine().CreateObject("Facebook").AddComponent<FacebookController>(); }
    Harness h;
    ScriptedSocialSdk sdk;
    ScopedService<SocialSdk> useSdk{&sdk};
};

// The first controller finds the SDK uninitialised and calls Init. The second finds it initialised
// and reports activation instead, so the counts go from 1 and 0 to 1 and 1.
TEST_F(FacebookTest, CreationInitialisesTheSdkOnceAndLaterReportsActivation) {
    Create();
    EXPECT_EQ(sdk.inits, 1);
    EXPECT_EQ(sdk.activations, 0);
    Create();
    EXPECT_EQ(sdk.inits, 1);
    EXPECT_EQ(sdk.activations, 1);
}

TEST_F(FacebookTest, SignInOutcomeFollowsTheSdksSignedInStateNotTheResult) {
    FacebookController& fb = Create();
    sdk.loggedIn = true;
    sdk.loginResult.cancelled = true;  // the result says otherwise; the state decides
    fb.Login();
    EXPECT_TRUE(sdk.permissions.empty()) << "no permission list is passed";
    EXPECT_TRUE(h.Log().Contains("user-1234"));

    // The reverse disagreement: the result is not cancelled, but nobody is signed in, so the
    // attempt is logged as cancelled.
    sdk.loggedIn = false;
    sdk.loginResult.cancelled = false;
    fb.Login();
    EXPECT_TRUE(h.Log().Contains("Canceled Login"));
}

TEST_F(FacebookTest, ShareSendsTheLinkWithItsTextsAndLogsTheFirstMatchingOutcome) {
    FacebookController& fb = Create();
    struct Case {
        bool cancelled;
        std::string error, postId, line;
    };
    // Cancellation or a non-empty error is matched before the post id, so a cancelled share with
    // "p-1" still logs an error line. The plain success line needs all three fields unset.
    const std::vector<Case> cases = {
        {true, "", "", "Share link error: "},  // cancelled: an empty post id
        {true, "", "p-1", "Share link error: p-1"},
        {false, "network down", "", "Share link error: "},
        {false, "", "p-7", "p-7"},
        {false, "", "", "Share succeed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The check below compares the complete log, so lines from creation or an earlier case
        // would make it fail.
        h.Log().Clear();
        sdk.shareResult = {c.cancelled, c.error, c.postId};
        fb.Share();
        EXPECT_EQ(h.Log().Lines(), (std::vector<std::string>{c.line}));
    }
    // Each share overwrites the record, so this sees the last case. The final empty string is the
    // picture.
    EXPECT_EQ(sdk.shared, (std::vector<std::string>{fb.shareLink, "Page Message", "Here a link to website", ""}));
}

TEST(StandInSocialSdk, AnswersSignInAndShareAsALocalPlayer) {
    Harness h;
    // Registered before the controller is created, because creation is when it first turns to the
    // SDK.
    ScopedService<SocialSdk> none(nullptr);  // the controller keeps its own stand-in
    FacebookController& fb = h.GetEngine().CreateObject("Facebook").AddComponent<FacebookController>();
    fb.Login();
    EXPECT_TRUE(h.Log().Contains("local-player"));
    fb.Share();
    EXPECT_TRUE(h.Log().Contains("local-post-1"));
}

}  // namespace
