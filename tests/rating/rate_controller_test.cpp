/*
 * Drives the store review flow frame by frame: a run asks for a ticket, waits, launches the review
 * with that ticket, waits again, then logs the outcome and stores "rate_game" if the launch
 * succeeded. The first tests put a scripted service in place of the real one and decide when each
 * operation ends and with what code. The settings test follows the same flow from the button
 * through the bridge and the community controller, then checks what the rating popup does on later
 * days. The last group installs no service, so the flow reaches the in-game review sheet, which is
 * worked with real clicks or taken away midway.
 */
#include "services/rate_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "platform/headless/harness.h"
#include "scenes/game_scene_parts.h"
#include "services/bridge_controller.h"
#include "services/community_controller.h"
#include "services/rate_game.h"
#include "services/review_sheet.h"
#include "services/store_review.h"
#include "shell/settings.h"

namespace {

using engine::headless::Harness;
using KorvanMobileAds::RateController;
using KorvanMobileAds::ReviewErrorCode;
using KorvanMobileAds::ReviewOperation;
using KorvanMobileAds::ReviewOperationPtr;
using KorvanMobileAds::ReviewSheet;
using KorvanMobileAds::ReviewTicket;
using KorvanMobileAds::ScopedService;
using KorvanMobileAds::StoreReviewClient;
using KorvanMobileAds::StoreReviewService;

// A review service whose operations stay pending until the test completes them, with the
// outcome each step will report.
class ScriptedReviews final : public StoreReviewService {
public:
    // Both codes are read when an operation is completed, not when it is made, so a test may
    // change them at any time before CompleteAll.
    ReviewErrorCode requestError = ReviewErrorCode::NoError;
    ReviewErrorCode launchError = ReviewErrorCode::NoError;
    int clients = 0;
    std::vector<std::uint64_t> launchedTickets;
    // Operations from all clients gather here in the order they were made. Sharing ownership keeps
    // an operation completable after the client that made it has been replaced.
    std::vector<ReviewOperationPtr> pending;

    std::unique_ptr<StoreReviewClient> NewClient() override {
        ++clients;
        return std::make_unique<Client>(*this);
    }
    // Ends each waiting operation with the code for its kind, then empties the list so that none
    // is completed twice. The loop needs the list to stay as it is meanwhile: the launch that
    // follows a request must be made in a later frame, not from inside Complete.
    void CompleteAll() {
        for (const ReviewOperationPtr& op : pending) {
            // rfind with position 0 tests for a prefix. The text starts with the name given at
            // creation, so "RequestReviewFlow(...)" is a request and "LaunchReviewFlow(...)" is
            // not.
            const bool isRequest = op->ToString().rfind("Request", 0) == 0;
            const ReviewErrorCode code = isRequest ? requestError : launchError;
            // Only a request that succeeds carries a ticket. With NoError a request yields ticket
            // 42; a failed request, or a launch of either outcome, yields none.
            op->Complete(code, isRequest && code == ReviewErrorCode::NoError
                                   ? std::optional<ReviewTicket>(ReviewTicket{42})
                                   : std::nullopt);
        }
        pending.clear();
    }

private:
    struct Client final : StoreReviewClient {
        explicit Client(ScriptedReviews& s) : script(s) {}
        ReviewOperationPtr RequestReviewFlow() override {
            // The list and the caller share one operation, so completing it from the script is
            // what the waiting controller sees.
            script.pending.push_back(std::make_shared<ReviewOperation>("RequestReviewFlow"));
            return script.pending.back();
        }
        ReviewOperationPtr LaunchReviewFlow(const ReviewTicket& ticket) override {
            // The ticket is noted but not checked; the tests compare the recorded ids instead.
            script.launchedTickets.push_back(ticket.id);
            script.pending.push_back(std::make_shared<ReviewOperation>("LaunchReviewFlow"));
            return script.pending.back();
        }
        ScriptedReviews& script;
    };
};

class RateControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        rate = &h.GetEngine().CreateObject("RateController").AddComponent<RateController>();
        h.Step();
    }
    // Runs frames, completing whatever the service has pending on each.
    void Settle(int frames = 6) {
        // Completing comes before the step so that the frame can act on the result. A full run
        // needs two rounds at least, one to end the request and start the launch and one to end
        // the launch; six leave some room.
        for (int i = 0; i < frames; ++i) {
            reviews.CompleteAll();
            h.Step();
        }
    }
    // Picks the review flow's lines out of the log in their order, by the words they contain, so a
    // test can compare the whole sequence and notice an extra or missing line. The bare code names
    // need words of their own: "InternalError" is kept through "Error".
    std::vector<std::string> ReviewLines() {
        std::vector<std::string> out;
        for (const std::string& line : h.Log().Lines())
            if (line.find("Review") != std::string::npos || line.find("Rate") != std::string::npos ||
                line.find("Flow") != std::string::npos || line.find("Error") != std::string::npos ||
                line.find("Unavailable") != std::string::npos || line.find("Invalid") != std::string::npos)
                out.push_back(line);
        return out;
    }

    Harness h;
    ScriptedReviews reviews;
    // Declared after reviews so that it is destroyed first, before the service it points to.
    ScopedService<StoreReviewService> useReviews{&reviews};
    RateController* rate = nullptr;
};

TEST_F(RateControllerTest, TheLastCreatedControllerIsTheInstance) {
    EXPECT_EQ(RateController::instance(), rate);
    engine::Object& second = h.GetEngine().CreateObject("second");
    auto* other = &second.AddComponent<RateController>();
    EXPECT_EQ(RateController::instance(), other);
    h.GetEngine().Destroy(second);
    h.Step();
    // Destroying the newest controller leaves no instance at all; the older one, though still
    // alive, does not take the place back.
    EXPECT_EQ(RateController::instance(), nullptr);
}

TEST_F(RateControllerTest, ASuccessfulRunRequestsThenLaunchesWaitingForEachStep) {
    rate->Rate();
    EXPECT_EQ(reviews.clients, 1);
    // Five frames pass without CompleteAll, so any launch seen here would mean the controller had
    // not waited for its request.
    h.Step(5);  // the request is still pending: nothing launches
    EXPECT_TRUE(reviews.launchedTickets.empty());
    EXPECT_FALSE(h.Log().Contains("RequestFlow result: "));
    EXPECT_FALSE(h.Prefs().HasKey("rate_game"));
    Settle();
    EXPECT_EQ(h.Prefs().GetInt("rate_game"), 1) << "the sheet was shown: the popup stops asking";
    // 42 is the id CompleteAll put in the ticket, so this shows that the launch was given the
    // ticket its own request returned.
    EXPECT_EQ(reviews.launchedTickets, (std::vector<std::uint64_t>{42}));
    EXPECT_EQ(ReviewLines(), (std::vector<std::string>{
                                 "Request ReviewFlow",
                                 "RequestFlow result: RequestReviewFlow(done, NoError)",
                                 "Launch Review Flow",
                                 "LaunchFlow operation: LaunchReviewFlow(done, NoError)",
                                 "RateApi Complete",
                             }));
    EXPECT_EQ(rate->errorMessage(), "");
}

TEST_F(RateControllerTest, AFailedRequestLogsTheOperationThenTheCodeNameAndNeverLaunches) {
    struct Case {
        ReviewErrorCode code;
        const char* name;
    };
    // Both codes run on the same controller and harness, which is why the log is cleared at the
    // start of each pass. The list of launches is not cleared, so it has to stay empty over both.
    for (const Case& c : {Case{ReviewErrorCode::ReviewServiceUnavailable, "ReviewServiceUnavailable"},
                          Case{ReviewErrorCode::InternalError, "InternalError"}}) {
        SCOPED_TRACE(c.name);
        h.Log().Clear();
        reviews.requestError = c.code;
        rate->Rate();
        Settle();
        EXPECT_TRUE(reviews.launchedTickets.empty());
        EXPECT_EQ(ReviewLines(), (std::vector<std::string>{
                                     "Request ReviewFlow",
                                     std::string("RequestFlow result: RequestReviewFlow(done, ") + c.name + ")",
                                     c.name,
                                 }));
        EXPECT_EQ(rate->errorMessage(), c.name);
        EXPECT_FALSE(h.Prefs().HasKey("rate_game")) << "no sheet was shown";
    }
}

TEST_F(RateControllerTest, AFailedLaunchIsLoggedAndTheNextRunStartsWithAClearErrorMessage) {
    // The request still succeeds here; only the second step fails. That gives an error message and
    // no "RateApi Complete", and the popup's flag stays unset because the launch did not succeed.
    reviews.launchError = ReviewErrorCode::InvalidReviewTicket;
    rate->Rate();
    Settle();
    EXPECT_TRUE(h.Log().Contains("LaunchFlow operation: LaunchReviewFlow(done, InvalidReviewTicket)"));
    EXPECT_FALSE(h.Log().Contains("RateApi Complete"));
    EXPECT_EQ(rate->errorMessage(), "InvalidReviewTicket");
    EXPECT_FALSE(h.Prefs().HasKey("rate_game"));

    reviews.launchError = ReviewErrorCode::NoError;
    rate->Rate();
    // Checked before any frame or completion, so the clearing has to happen inside Rate itself and
    // not at the end of the run.
    EXPECT_EQ(rate->errorMessage(), "") << "cleared when the run starts";
    Settle();
    EXPECT_TRUE(h.Log().Contains("RateApi Complete"));
    EXPECT_EQ(reviews.clients, 2) << "every run makes its own client";
}

TEST_F(RateControllerTest, TwoOverlappingRunsEachFinishWithTheirOwnClient) {
    rate->Rate();
    rate->Rate();  // replaces the client while the first run still waits
    // The list holds requests from two clients by now, and every round completes whatever both
    // runs are waiting for.
    Settle();
    EXPECT_EQ(h.Log().Count("RateApi Complete"), 2);
}

TEST_F(RateControllerTest, AControllerDestroyedMidRunStopsQuietly) {
    rate->Rate();
    h.GetEngine().Destroy(rate->GetObject());
    // The request is still completed, since the script shares ownership of it, but the run that
    // waited for it ended with its controller and starts no launch.
    Settle();
    EXPECT_FALSE(h.Log().Contains("Launch Review Flow"));
}

// ---------------------------------------------------------------- the settings' rate button

// The settings' rate button goes through the bridge and the community controller to the review
// flow without the popup; a player it brought to the review sheet is not asked by the popup
// again, on the next days either.
TEST(SettingsRate, ReachingTheReviewSheetStopsThePopupForGood) {
    struct Case {
        const char* name;
        int ratePref;  // the bridge's "Rate"
        ReviewErrorCode requestError;
        bool reviewShown;
    };
    // The last row leaves the service willing to succeed, so only the stored "Rate" value of 1 can
    // be what keeps the flow from finishing.
    const Case cases[] = {
        {"the sheet is shown", 0, ReviewErrorCode::NoError, true},
        {"no sheet can be shown", 0, ReviewErrorCode::ReviewServiceUnavailable, false},
        {"the review flow is switched off", 1, ReviewErrorCode::NoError, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own harness, so a "rate_game" flag stored by one cannot silence the
        // popup in the next.
        Harness h;
        ScriptedReviews reviews;
        reviews.requestError = c.requestError;
        ScopedService<StoreReviewService> useReviews{&reviews};
        engine::Engine& e = h.GetEngine();
        e.CreateObject("Bridge").AddComponent<Korvan::Bridge::BridgeController>();
        engine::Object& services = e.CreateObject("Services");
        auto& community = services.AddComponent<KorvanMobileAds::CommunityController>();
        ScopedService<KorvanMobileAds::CommunityService> useCommunity{&community};
        services.AddComponent<RateController>();
        auto& settings = e.CreateObject("Settings").AddComponent<Settings>();
        settings.ratePrompt = scenes::BridgeRatePrompt();
        engine::Object& canvas = e.CreateObject("Canvas");
        canvas.AddComponent<engine::Canvas>();
        RateGame& popup = BuildRatePopup(e, canvas);
        LocalDateTime now{2024, 3, 1, 10, 0, 0};
        // The clock reads now by reference, so changing its day below moves the popup's time
        // without building anything again.
        popup.clock = [&now] { return now; };
        h.Prefs().SetInt("Rate", c.ratePref);
        h.Step();

        settings._rate();
        // Rounds of completing and stepping, as in Settle above; this test has no fixture to
        // borrow it from.
        for (int i = 0; i < 6; ++i) {
            reviews.CompleteAll();
            h.Step();
        }
        EXPECT_EQ(h.Log().Contains("RateApi Complete"), c.reviewShown);

        // Days later, four games into the scene: the popup asks only a player who never got there.
        for (int day = 2; day <= 4; ++day) {
            now.day = day;
            // Hidden first, so that an active popup afterwards can only come from this day's check
            // and not from the day before.
            popup.GetObject().SetActive(false);
            for (int g = 0; g < 4; ++g) popup.UpdatePlayCount();
            popup.CheckRate();
            EXPECT_EQ(popup.GetObject().ActiveSelf(), !c.reviewShown) << "day " << day;
        }
    }
}

// ---------------------------------------------------------------- the in-game review sheet

class ReviewSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        rate = &h.GetEngine().CreateObject("RateController").AddComponent<RateController>();
        h.Step();
    }
    // Builds the sheet on first use, so a test can also run without one. The pointer is not reset
    // when the sheet is destroyed, so do not call this after destroying it.
    ReviewSheet& Sheet() {
        if (!sheet) sheet = &KorvanMobileAds::BuildReviewSheet(h.GetEngine());
        return *sheet;
    }
    // Asking this builds the sheet if there is none yet, so a test about a missing sheet must not
    // use it.
    bool SheetShown() { return Sheet().GetObject().ActiveSelf(); }

    Harness h;
    RateController* rate = nullptr;
    ReviewSheet* sheet = nullptr;
};

TEST_F(ReviewSheetTest, TheSheetStandsInForTheStoreAndEndsTheFlowWhenThePlayerSubmits) {
    // The sheet has to exist before the run starts; without one the request itself fails, as the
    // next test shows.
    Sheet();
    rate->Rate();
    h.Step(3);
    ASSERT_TRUE(SheetShown());
    EXPECT_TRUE(h.Log().Contains("Launch Review Flow"));
    EXPECT_FALSE(h.Log().Contains("LaunchFlow operation: ")) << "the launch lasts while the sheet shows";

    // The store's own sheet: its stars and buttons do not give the game's click.
    int gameClicks = 0;
    h.GetEngine().SetUiClickFeedback([&gameClicks] { ++gameClicks; });
    h.ClickCanvas({230.f, -550.f});  // SUBMIT before any star: the store's stays dead too
    EXPECT_TRUE(SheetShown());
    // The stars stand 170 apart around the centre, so the fifth is two places to the right, at x =
    // 340.
    h.ClickCanvas({2.f * 170.f, -260.f});  // the fifth star
    EXPECT_EQ(Sheet().ChosenStars(), 5);
    h.ClickCanvas({230.f, -550.f});
    h.Step(2);
    EXPECT_TRUE(h.Log().Contains("Review sheet: rated 5 stars"));
    EXPECT_EQ(gameClicks, 0);
    // The callback refers to a local of this test while the harness lives on after the body, so it
    // is removed here. Keep the checks in between as EXPECT: a failing ASSERT would return before
    // this line.
    h.GetEngine().SetUiClickFeedback(nullptr);

    // The player is thanked first: the thanks replace the stars and buttons for a moment,
    // and presses where the buttons were do nothing meanwhile.
    ASSERT_TRUE(SheetShown());
    EXPECT_TRUE(Sheet().Thanking());
    ASSERT_NE(Sheet().thanksPart, nullptr);
    EXPECT_TRUE(Sheet().thanksPart->ActiveInHierarchy());
    EXPECT_EQ(Sheet().thanksPart->GetComponent<engine::TextLabel>()->text, "Thanks for your rating!");
    EXPECT_FALSE(Sheet().ratingPart->ActiveInHierarchy());
    EXPECT_FALSE(h.Log().Contains("LaunchFlow operation: ")) << "the launch lasts until the sheet has gone";
    // The frames run so far are short of thanksSeconds, so the sheet still shows its thanks and
    // this press must find no button there.
    h.ClickCanvas({-230.f, -550.f});  // where NOT NOW was
    h.Step();
    EXPECT_FALSE(h.Log().Contains("Review sheet: not now"));

    // Then it closes as before and the flow completes, once.
    h.StepSeconds(Sheet().thanksSeconds);
    EXPECT_FALSE(SheetShown());
    EXPECT_TRUE(h.Log().Contains("LaunchFlow operation: LaunchReviewFlow(done, NoError)"));
    EXPECT_EQ(h.Log().Count("RateApi Complete"), 1);

    // The next time it opens it asks again, stars and buttons back.
    rate->Rate();
    h.Step(3);
    ASSERT_TRUE(SheetShown());
    EXPECT_FALSE(Sheet().Thanking());
    EXPECT_TRUE(Sheet().ratingPart->ActiveInHierarchy());
    EXPECT_FALSE(Sheet().thanksPart->ActiveInHierarchy());
}

TEST_F(ReviewSheetTest, WithoutASheetTheRequestFailsAsServiceUnavailable) {
    // Sheet is deliberately not called before this, nor is SheetShown, as either would build one.
    rate->Rate();
    h.Step(3);
    EXPECT_TRUE(h.Log().Contains("RequestFlow result: RequestReviewFlow(done, ReviewServiceUnavailable)"));
    EXPECT_EQ(rate->errorMessage(), "ReviewServiceUnavailable");
}

TEST_F(ReviewSheetTest, ASecondFlowWhileTheSheetShowsFailsAsBusyAndTheFirstCarriesOn) {
    Sheet();
    rate->Rate();
    h.Step(3);
    ASSERT_TRUE(SheetShown());
    rate->Rate();
    h.Step(3);
    // The second run gets its ticket and is turned away only at the launch, because the sheet can
    // serve one launch at a time.
    EXPECT_TRUE(h.Log().Contains("LaunchFlow operation: LaunchReviewFlow(done, ReviewSheetBusy)"));
    // The message belongs to the controller, not to a run, so it shows the second run's failure
    // while the first is still waiting.
    EXPECT_EQ(rate->errorMessage(), "ReviewSheetBusy");
    EXPECT_TRUE(SheetShown());
    h.ClickCanvas({-230.f, -550.f});  // NOT NOW
    h.Step(2);
    EXPECT_TRUE(h.Log().Contains("Review sheet: not now"));
    // One completion in all: the first run's, since the second ended with its error.
    EXPECT_EQ(h.Log().Count("RateApi Complete"), 1);
}

TEST_F(ReviewSheetTest, ASheetThatGoesAwayMidFlowNeverLeavesTheRoutineWaiting) {
    Sheet();
    rate->Rate();
    h.Step(3);
    h.GetEngine().Destroy(Sheet().GetObject());
    h.Step(3);
    // Like the store's sheet closed by the system: the flow is over, with no word on a rating.
    EXPECT_TRUE(h.Log().Contains("LaunchFlow operation: LaunchReviewFlow(done, NoError)"));
    // A count of zero shows that the run really ended and is not still waiting on an operation
    // nobody would complete.
    EXPECT_EQ(h.GetEngine().RoutineCount(), 0u);
}

TEST_F(ReviewSheetTest, ATicketServesOneLaunchOfTheClientThatIssuedIt) {
    Sheet();
    KorvanMobileAds::ReviewSheetClient client(h.GetEngine());
    KorvanMobileAds::ReviewSheetClient other(h.GetEngine());
    ReviewOperationPtr request = client.RequestReviewFlow();
    // The sheet's client answers a request at once, so no frame is needed before reading the
    // ticket.
    ASSERT_TRUE(request->IsDone());
    ASSERT_TRUE(request->Ticket());
    // Another client's ticket is refused, and the refusal does not use it up: the client that
    // issued it can still launch with it on the next line.
    EXPECT_EQ(other.LaunchReviewFlow(*request->Ticket())->Error(), ReviewErrorCode::InvalidReviewTicket);
    ReviewOperationPtr launch = client.LaunchReviewFlow(*request->Ticket());
    EXPECT_FALSE(launch->IsDone());
    // The first launch has already used the ticket, so a second try fails even though that launch
    // is still pending.
    EXPECT_EQ(client.LaunchReviewFlow(*request->Ticket())->Error(), ReviewErrorCode::InvalidReviewTicket);
    Sheet().GetObject().SetActive(false);  // closed by something else
    // Hiding the sheet ends the launch on the spot, with no frame in between, and counts as a
    // normal end because the store does not tell whether a rating was given.
    EXPECT_TRUE(launch->IsDone());
    EXPECT_EQ(launch->Error(), ReviewErrorCode::NoError);
}

}  // namespace
