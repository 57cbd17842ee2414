#pragma once
// The offer made at the end of a run: six seconds to continue by watching a rewarded
// advertisement, counted down on screen.
#include "engine/assets.h"
#include "engine/component.h"
#include "engine/ui.h"

class Table;

class ContinuePanel final : public engine::Component {
public:
    Table* table = nullptr;  // the board whose run the offer continues
    const engine::AudioClip* endGameClip = nullptr;
    engine::TextLabel* timeText = nullptr;
    float time = 0.f;                       // seconds left; the countdown runs while above 0
    engine::TextLabel* noAdText = nullptr;  // optional: says when no advertisement could be shown
    engine::Image* timeBar = nullptr;       // optional: the time left as a bar draining on the accept button

    static constexpr float kOfferSeconds = 6.f;
    // The offer in words: a granted continue empties the bottom two rows of the board.
    static constexpr const char* kOfferText = "Watch an ad: clear two rows and keep playing";
    static constexpr const char* kNoAdText = "No ad available right now";

    // Opens the offer with a full countdown (after the end-of-run interstitial has closed).
    void Load();
    // Accepts the offer: asks for the rewarded advertisement. When none can be shown the card
    // says so and the countdown goes on (the player may try again or decline).
    void _watchAd();
    // Declines the offer: the result panel follows at once.
    void _close();
    // Ends the countdown without a result (a continue was granted) and hides the panel.
    void StopCountdown();

protected:
    void Update() override;

private:
    void ShowTime();
};
