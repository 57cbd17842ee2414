#include "services/rate_controller.h"

#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "services/rate_game.h"
#include "services/review_sheet.h"

namespace KorvanMobileAds {

void RateController::Awake() { instance_ = this; }

void RateController::Rate() { StartRoutine(OpenRateGameAPI()); }

std::unique_ptr<StoreReviewClient> RateController::NewReviewClient() {
    if (StoreReviewService* service = StoreReviewServices::Get()) return service->NewClient();
    return ReviewSheetService().NewClient();
}

engine::Routine RateController::OpenRateGameAPI() {
    reviewManager_ = NewReviewClient();
    errorMessage_.clear();
    engine::LogLine("Request ReviewFlow");
    // Keep this run's client: a later run replaces reviewManager_ while this one may wait.
    const std::shared_ptr<StoreReviewClient> client = reviewManager_;
    ReviewOperationPtr request = client ? client->RequestReviewFlow() : nullptr;
    if (!request) {
        request = std::make_shared<ReviewOperation>("RequestReviewFlow");
        request->Complete(ReviewErrorCode::ReviewServiceUnavailable);
    }
    // The predicates capture frame locals by reference: g++ 12 destroys a lambda temporary of
    // a co_await expression twice when it owns anything (a shared_ptr copy, say).
    co_await engine::WaitUntil([&request] { return request->IsDone(); });

    engine::LogLine("RequestFlow result: " + request->ToString());
    if (request->Error() != ReviewErrorCode::NoError || !request->Ticket()) {
        // A service that reports success without a ticket has failed all the same.
        const ReviewErrorCode code =
            request->Error() != ReviewErrorCode::NoError ? request->Error() : ReviewErrorCode::InternalError;
        errorMessage_ = ReviewErrorCodeName(code);
        engine::LogLine(errorMessage_);
        co_return;
    }
    reviewTicket_ = request->Ticket();
    engine::LogLine("Launch Review Flow");
    ReviewOperationPtr launch = client->LaunchReviewFlow(*reviewTicket_);
    if (!launch) {
        launch = std::make_shared<ReviewOperation>("LaunchReviewFlow");
        launch->Complete(ReviewErrorCode::ReviewServiceUnavailable);
    }
    co_await engine::WaitUntil([&launch] { return launch->IsDone(); });

    engine::LogLine("LaunchFlow operation: " + launch->ToString());
    reviewTicket_.reset();
    if (launch->Error() != ReviewErrorCode::NoError) {
        errorMessage_ = ReviewErrorCodeName(launch->Error());
        engine::LogLine(errorMessage_);
        co_return;
    }
    engine::LogLine("RateApi Complete");
    // The sheet was in front of the player (the store never says whether they rated): the
    // popup need not ask for a rating any more, whichever control led here.
    RateGame::MarkRated(GetEngine().Prefs());
}

}  // namespace KorvanMobileAds
