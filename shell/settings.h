#pragma once
// The rating button of a settings screen.
#include <functional>

#include "engine/component.h"

class Settings : public engine::Component {
public:
    // --- scene settings
    // Runs the rating prompt with no reward; false when there is nothing to run it (no
    // bridge). Handed over by the scene that builds the button.
    std::function<bool()> ratePrompt;

    // Bound to the rating button.
    void _rate();
};
