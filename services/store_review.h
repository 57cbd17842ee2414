#pragma once
// The store's in-app review service, as the review routine uses it: ask for a review ticket,
// then launch the rating sheet with it. Both steps are asynchronous operations that end with
// an error code (NoError on success) and print themselves for the log.
//
// Every platform we ship draws our own review sheet in place of the store's (ReviewSheet in
// services/review_sheet.h); a test installs a scripted service through StoreReviewServices.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ports/service_locator.h"

namespace KorvanMobileAds {

enum class ReviewErrorCode {
    NoError = 0,
    // No review sheet can be shown on this device (none built, or it went away).
    ReviewServiceUnavailable,
    // The ticket was not issued by this client, or it has been used already.
    InvalidReviewTicket,
    // A review sheet is already on screen.
    ReviewSheetBusy,
    // The service failed for a reason of its own.
    InternalError,
};

inline const char* ReviewErrorCodeName(ReviewErrorCode code) {
    switch (code) {
        case ReviewErrorCode::NoError: return "NoError";
        case ReviewErrorCode::ReviewServiceUnavailable: return "ReviewServiceUnavailable";
        case ReviewErrorCode::InvalidReviewTicket: return "InvalidReviewTicket";
        case ReviewErrorCode::ReviewSheetBusy: return "ReviewSheetBusy";
        case ReviewErrorCode::InternalError: return "InternalError";
    }
    return "UnknownReviewError";
}

// What the request step hands to the launch step.
struct ReviewTicket {
    std::uint64_t id = 0;
};

// One asynchronous step. The service completes it once; whoever waits polls IsDone on the
// frame loop. The done flag is the hand-over (release on completion, acquire on IsDone), so a
// service may complete from another thread.
class ReviewOperation {
public:
    explicit ReviewOperation(std::string name) : name_(std::move(name)) {}

    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    // Only meaningful once IsDone().
    ReviewErrorCode Error() const { return error_; }
    const std::optional<ReviewTicket>& Ticket() const { return ticket_; }

    // The first completion wins; later ones are ignored.
    void Complete(ReviewErrorCode error, std::optional<ReviewTicket> ticket = std::nullopt) {
        if (completing_.exchange(true)) return;
        error_ = error;
        ticket_ = ticket;
        done_.store(true, std::memory_order_release);
    }

    // "RequestReviewFlow(done, NoError)", "LaunchReviewFlow(pending)".
    std::string ToString() const {
        if (!IsDone()) return name_ + "(pending)";
        return name_ + "(done, " + ReviewErrorCodeName(error_) + ")";
    }

private:
    std::string name_;
    std::atomic<bool> completing_{false};
    std::atomic<bool> done_{false};
    ReviewErrorCode error_ = ReviewErrorCode::NoError;
    std::optional<ReviewTicket> ticket_;
};

using ReviewOperationPtr = std::shared_ptr<ReviewOperation>;

// One review client; the review routine makes a fresh one for every run.
class StoreReviewClient {
public:
    virtual ~StoreReviewClient() = default;
    // Completes with a ticket on success.
    virtual ReviewOperationPtr RequestReviewFlow() = 0;
    // Shows the rating sheet over the game; completes when the sheet has gone.
    virtual ReviewOperationPtr LaunchReviewFlow(const ReviewTicket& ticket) = 0;
};

// Makes review clients. With none installed the in-game review sheet serves.
class StoreReviewService {
public:
    virtual ~StoreReviewService() = default;
    virtual std::unique_ptr<StoreReviewClient> NewClient() = 0;
};

using StoreReviewServices = Locator<StoreReviewService>;

}  // namespace KorvanMobileAds
