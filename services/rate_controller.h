#pragma once
// The store review flow: ask the store's review service for a ticket, then launch its rating
// sheet, logging each step. Lives once for the whole run (on the service layer's object);
// the community controller starts the flow on `instance()`.
#include <memory>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "services/store_review.h"

namespace KorvanMobileAds {

class RateController final : public engine::Component {
public:
    // The last RateController created (none once it is destroyed).
    static RateController* instance() { return instance_.get(); }

    // Starts the review routine on this component (for scene controls).
    void Rate();
    // A new review routine bound to this component. Routines start eagerly: it runs up to its
    // first wait (the review request) when called, so hand it to StartRoutine at once.
    engine::Routine OpenRateGameAPI();

    // The name of the error code of the latest failed step of the latest run; "" otherwise.
    const std::string& errorMessage() const { return errorMessage_; }

protected:
    void Awake() override;

private:
    // Where review clients come from: the installed service, else the in-game review sheet.
    std::unique_ptr<StoreReviewClient> NewReviewClient();

    static inline engine::Ref<RateController> instance_;
    std::shared_ptr<StoreReviewClient> reviewManager_;
    std::optional<ReviewTicket> reviewTicket_;
    std::string errorMessage_;
};

}  // namespace KorvanMobileAds
