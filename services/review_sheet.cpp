#include "services/review_sheet.h"

#include <string>
#include <utility>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/ui_build.h"

namespace KorvanMobileAds {

namespace {

constexpr int kStarCount = 5;
// Above the game's own panels and popups, below nothing: the store's sheet covers the game.
constexpr int kSheetCanvasOrder = 900;
// Large enough to cover any portrait screen: the canvas is scaled to the screen's width.
constexpr engine::Vec2 kBackdropSize{4000.f, 8000.f};

// The sheet is light, as the store's is: its text is dark unless a button says otherwise.
constexpr engine::Color kSheetInk{0.13f, 0.14f, 0.2f, 1.f};

}  // namespace

ReviewSheet* ReviewSheet::Find(engine::Engine& engine) {
    std::vector<ReviewSheet*> sheets;
    engine.FindObjectsOfType(sheets, /*includeInactive=*/true);
    for (ReviewSheet* s : sheets)
        if (!s->GetObject().PendingDestroy()) return s;
    return nullptr;
}

bool ReviewSheet::Open(ReviewOperationPtr launch) {
    if (Showing() || !launch) return false;
    pending_ = std::move(launch);
    chosen_ = 0;
    ShowStars();
    ShowThanks(false);
    GetObject().SetActive(true);
    return true;
}

void ReviewSheet::_Star(int index) {
    if (thanking_) return;
    if (index < 0 || index >= static_cast<int>(stars.size())) return;
    chosen_ = index + 1;
    ShowStars();
}

void ReviewSheet::_Submit() {
    if (!Showing() || thanking_) return;
    if (chosen_ == 0) {
        // The store's sheet keeps its submit button dead until a star is chosen.
        return;
    }
    engine::LogLine("Review sheet: rated " + std::to_string(chosen_) + " stars");
    ShowThanks(true);
    // Real time: the store's sheet is not part of the game and does not wait for its clock.
    Invoke([this] { Finish(ReviewErrorCode::NoError); }, thanksSeconds, /*realTime=*/true);
}

void ReviewSheet::_NotNow() {
    if (!Showing() || thanking_) return;
    engine::LogLine("Review sheet: not now");
    Finish(ReviewErrorCode::NoError);
}

void ReviewSheet::OnDisable() {
    CancelInvokes();
    thanking_ = false;
    // Hidden by something else (a scene change, a close control): the flow is over, and the
    // store never says whether the player rated.
    if (ReviewOperationPtr launch = std::exchange(pending_, nullptr)) launch->Complete(ReviewErrorCode::NoError);
}

void ReviewSheet::OnDestroy() {
    if (ReviewOperationPtr launch = std::exchange(pending_, nullptr))
        launch->Complete(ReviewErrorCode::ReviewServiceUnavailable);
}

void ReviewSheet::ShowStars() {
    for (std::size_t i = 0; i < stars.size(); ++i)
        if (stars[i]) stars[i]->SetIsOnWithoutNotify(static_cast<int>(i) < chosen_);
}

void ReviewSheet::ShowThanks(bool thanks) {
    thanking_ = thanks;
    if (ratingPart) ratingPart->SetActive(!thanks);
    if (thanksPart) thanksPart->SetActive(thanks);
}

void ReviewSheet::Finish(ReviewErrorCode code) {
    CancelInvokes();
    thanking_ = false;
    ReviewOperationPtr launch = std::exchange(pending_, nullptr);
    GetObject().SetActive(false);
    if (launch) launch->Complete(code);
}

// ---------------------------------------------------------------- client

ReviewOperationPtr ReviewSheetClient::RequestReviewFlow() {
    auto op = std::make_shared<ReviewOperation>("RequestReviewFlow");
    ReviewSheet* sheet = ReviewSheet::Find(engine_);
    if (!sheet) {
        op->Complete(ReviewErrorCode::ReviewServiceUnavailable);
        return op;
    }
    static std::uint64_t nextTicket = 0;
    sheet_ = sheet;
    issued_ = ++nextTicket;
    op->Complete(ReviewErrorCode::NoError, ReviewTicket{issued_});
    return op;
}

ReviewOperationPtr ReviewSheetClient::LaunchReviewFlow(const ReviewTicket& ticket) {
    auto op = std::make_shared<ReviewOperation>("LaunchReviewFlow");
    if (issued_ == 0 || ticket.id != issued_) {
        op->Complete(ReviewErrorCode::InvalidReviewTicket);
        return op;
    }
    issued_ = 0;  // a ticket serves one launch
    ReviewSheet* sheet = sheet_.get();
    if (!sheet || sheet->GetObject().PendingDestroy()) {
        op->Complete(ReviewErrorCode::ReviewServiceUnavailable);
        return op;
    }
    if (!sheet->Open(op)) op->Complete(ReviewErrorCode::ReviewSheetBusy);
    return op;
}

std::unique_ptr<StoreReviewClient> ReviewSheetService::NewClient() {
    return std::make_unique<ReviewSheetClient>(engine::Engine::Current());
}

// ---------------------------------------------------------------- layout

ReviewSheet& BuildReviewSheet(engine::Engine& e) {
    engine::Object& root = e.CreateObject("ReviewSheet");
    root.AddComponent<engine::Canvas>().sortingOrder = kSheetCanvasOrder;
    // The backdrop swallows every press meant for the game behind the sheet.
    engine::AddImage(root, nullptr, kBackdropSize, {0.f, 0.f, 0.f, 0.6f});
    root.AddComponent<engine::UiControl>().size = kBackdropSize;
    auto& sheet = root.AddComponent<ReviewSheet>();

    engine::Object& card = engine::AddChild(e, "card", root, {0.f, -300.f, 0.f});
    engine::AddImage(card, engine::GlobalAssets().SlicedSprite("panel", 1.8f), {1000.f, 900.f},
                     {0.97f, 0.97f, 0.97f, 1.f});
    engine::AddLabel(engine::AddChild(e, "title", card, {0.f, 330.f, 0.f}), "Rate Heptad", 72.f, {900.f, 110.f},
                     kSheetInk);
    // What the sheet asks for; a submit swaps it for the thanks.
    engine::Object& rating = engine::AddChild(e, "rating", card);
    sheet.ratingPart = &rating;
    engine::Object& thanks = engine::AddChild(e, "thanks", card, {0.f, 40.f, 0.f});
    engine::AddLabel(thanks, ReviewSheet::kThanksText, 64.f, {900.f, 100.f}, kSheetInk);
    thanks.SetActive(false);
    sheet.thanksPart = &thanks;

    engine::AddLabel(engine::AddChild(e, "subtitle", rating, {0.f, 220.f, 0.f}), "Tap a star to rate it", 48.f,
                     {900.f, 80.f}, kSheetInk);

    constexpr float kStarPitch = 170.f;
    for (int i = 0; i < kStarCount; ++i) {
        const float x = (static_cast<float>(i) - (kStarCount - 1) * 0.5f) * kStarPitch;
        engine::Object& starObj = engine::AddChild(e, "star " + std::to_string(i + 1), rating, {x, 40.f, 0.f});
        engine::AddImage(starObj, engine::GlobalAssets().NamedSprite("star", {1.4f, 1.4f}), {140.f, 140.f},
                         {0.98f, 0.72f, 0.2f, 1.f});
        auto& toggle = starObj.AddComponent<engine::Toggle>();
        toggle.size = {150.f, 150.f};
        toggle.offDim = 0.5f;          // unlit stars dark, the chosen ones bright
        toggle.clickFeedback = false;  // the store's sheet, not the game's: no game click
        toggle.onValueChanged.AddListener([&sheet, i](bool) { sheet._Star(i); });
        sheet.stars.push_back(&toggle);
    }

    // SUBMIT is the sheet's main choice, filled; NOT NOW the lesser one, outlined in the same
    // blue on the white card.
    constexpr engine::Color kSheetBlue{0.1f, 0.36f, 0.75f, 1.f};  // deep enough for white, and on white
    auto makeButton = [&](const char* name, engine::Vec3 at, const char* caption, bool primary,
                          void (ReviewSheet::*action)()) {
        engine::Object& o = engine::AddChild(e, name, rating, at);
        engine::AddImage(o, engine::GlobalAssets().SlicedSprite(primary ? "button" : "button outline", 1.4f),
                         {420.f, 150.f}, kSheetBlue);
        engine::Button& button = engine::AddButton(o, {420.f, 150.f});
        button.clickFeedback = false;
        button.onClick.AddListener([&sheet, action] { (sheet.*action)(); });
        engine::AddLabel(o, caption, 56.f, {420.f, 150.f}, primary ? engine::Color::White() : kSheetBlue);
    };
    makeButton("not now", {-230.f, -250.f, 0.f}, "NOT NOW", false, &ReviewSheet::_NotNow);
    makeButton("submit", {230.f, -250.f, 0.f}, "SUBMIT", true, &ReviewSheet::_Submit);

    root.SetActive(false);
    return sheet;
}

}  // namespace KorvanMobileAds
