#pragma once
// The rating button of a settings screen.
#include "engine/component.h"

class Settings : public engine::Component {
public:
    // Bound to the rating button: the bridge runs the rating prompt, with no reward.
    void _rate();
};
