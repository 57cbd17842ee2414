#pragma once
// The phone's back button (Escape on the desktop and in the browser, and what the Android
// shell forwards as Escape). What a player expects from it here:
//   - playing: opens the settings and pauses (as the pause button does; refused during the
//     lessons, as the pause button is);
//   - the "How to play" card open (over the settings): closes it back onto the settings;
//   - the settings open: closes them and resumes;
//   - the booster picker open: closes it, as its X does;
//   - the rating popup: dismisses it, as its LATER (or, once thanked, its CLOSE) does;
//   - anything else that covers the board (the continue offer with its countdown, the result
//     panel, the offline overlay, an advertisement, the review sheet) or a run that is over
//     or clearing: nothing. Those screens take a choice, not a back step.
#include <vector>

#include "engine/component.h"

class Table;

class BackKey final : public engine::Component {
public:
    // --- scene settings
    Table* table = nullptr;
    engine::Object* boostPanel = nullptr;
    engine::Object* howToPlay = nullptr;
    // Each of these, while shown, makes the key do nothing.
    std::vector<engine::Object*> blockers;

    // The back step itself, as a key press makes it.
    void Back();

protected:
    void Update() override;
};
