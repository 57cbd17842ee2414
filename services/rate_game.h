#pragma once
// The game's own rating popup: after a finished game, at most once a calendar day and only
// once the player has started four games since the game scene was loaded, it offers a row of
// stars. One to three stars only thank the player; four or five also hand over to the store's
// review flow through the bridge.
//
// The day is counted from the local clock, which is a setting (`clock`) so that tests and
// tools can set the date.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "shell/day_number.h"

class RateGame final : public engine::Component {
public:
    // --- scene settings
    std::vector<engine::Toggle*> toggles;   // the stars, from the first (lowest)
    engine::Object* ratePanel = nullptr;    // stars and submit button
    engine::Object* thanksPanel = nullptr;  // the thank-you message
    LocalClock clock = LocalNow;

    // Preference "rate_game": 1 is rated (the popup never opens).
    bool rated() const;
    void SetRated(bool value);
    // The player has given a rating in the popup or reached the store's review sheet: from
    // now on the popup stops asking.
    static void MarkRated(engine::PrefStore& prefs);
    // Day number of the last offer, from the preference "last_check_rate" (decimal text;
    // absent reads as 0). None, with a log line, when the stored text is not a number.
    std::optional<std::int64_t> lastCheck() const;
    void SetLastCheck(std::int64_t day);
    // Today's day number by `clock`.
    std::int64_t Today() const;

    // The chosen star, zero-based. Writing a new value lights the stars up to it.
    int ratePoint() const { return ratePoint_; }
    void SetRatePoint(int value);
    // Games started since this popup was created.
    int playCount() const { return playCount_; }

    void UpdatePlayCount();  // a game started
    void CheckRate();        // the result panel is up: offers the popup when it is due
    void _Rate(int point);   // a star, with its zero-based index
    void _Rate();            // the submit button
    void thankYou();
    // Lights the stars up to the chosen one (after a click toggled one by itself).
    void ShowRatePoint();

protected:
    void OnEnable() override;

private:
    int ratePoint_ = 0;
    int playCount_ = 0;
};

// Builds the popup, hidden, under the game's canvas: a backdrop that swallows presses, five
// stars and "RATE" in the rating panel, a thank-you panel with "CLOSE".
RateGame& BuildRatePopup(engine::Engine& engine, engine::Object& canvas);
