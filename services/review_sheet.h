#pragma once
// The in-game review sheet that stands in for the store's rating sheet on every platform we
// ship: five stars, "SUBMIT" and "NOT NOW", drawn by the front end like any other panel. A
// submit thanks the player for a moment before the sheet goes.
// ReviewSheetService hands out review clients that show it; the review routine uses it when
// no other store review service is installed.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/handle.h"
#include "engine/ui.h"
#include "services/store_review.h"

namespace KorvanMobileAds {

class ReviewSheet final : public engine::Component {
public:
    // Scene settings: the star toggles from the first (lowest) star.
    std::vector<engine::Toggle*> stars;
    engine::Object* ratingPart = nullptr;  // the stars and the buttons
    engine::Object* thanksPart = nullptr;  // shown after a submit
    float thanksSeconds = 1.2f;            // real time the thanks stay before the sheet goes

    static constexpr const char* kThanksText = "Thanks for your rating!";

    // The sheet in the loaded scenes (also while hidden), or none.
    static ReviewSheet* Find(engine::Engine& engine);

    bool Showing() const { return pending_ != nullptr; }
    // A submit is being thanked for; the sheet goes by itself.
    bool Thanking() const { return thanking_; }
    // Number of stars chosen on the sheet now shown (0: none yet).
    int ChosenStars() const { return chosen_; }

    // Shows the sheet for one launch; the launch completes when the sheet goes away.
    // False (and nothing changes) when a sheet is already on screen.
    bool Open(ReviewOperationPtr launch);

    void _Star(int index);  // a star toggle, with its zero-based index
    void _Submit();         // logs the chosen stars, thanks the player, then closes
    void _NotNow();         // closes without a rating

protected:
    void OnDisable() override;
    void OnDestroy() override;

private:
    void ShowStars();
    void ShowThanks(bool thanks);
    void Finish(ReviewErrorCode code);

    ReviewOperationPtr pending_;
    int chosen_ = 0;
    bool thanking_ = false;
};

// A review client over the in-game sheet. Requests fail with ReviewServiceUnavailable when
// no sheet exists; a launch needs the ticket of this client's request, used once.
class ReviewSheetClient final : public StoreReviewClient {
public:
    explicit ReviewSheetClient(engine::Engine& engine) : engine_(engine) {}
    ReviewOperationPtr RequestReviewFlow() override;
    ReviewOperationPtr LaunchReviewFlow(const ReviewTicket& ticket) override;

private:
    engine::Engine& engine_;
    engine::Ref<ReviewSheet> sheet_;
    std::uint64_t issued_ = 0;  // the ticket handed out and not used yet (0: none)
};

class ReviewSheetService final : public StoreReviewService {
public:
    std::unique_ptr<StoreReviewClient> NewClient() override;
};

// Builds the sheet, hidden, on a root object of its own with a canvas above the game's
// panels. The caller decides whether it survives scene loads.
ReviewSheet& BuildReviewSheet(engine::Engine& engine);

}  // namespace KorvanMobileAds
