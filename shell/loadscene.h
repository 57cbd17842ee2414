#pragma once
// The start-up step of the first scene: fixes the frame rate, the camera scale and the render
// resolution for a portrait screen, then loads the game scene at once.
#include "engine/component.h"

class Loadscene final : public engine::Component {
public:
    static constexpr int kNextScene = 1;

    // 60 frames a second, 10.8 world units across the screen, rendered 1080 pixels wide.
    void setResolution();

protected:
    void Start() override;
};
