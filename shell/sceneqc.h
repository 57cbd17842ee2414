#pragma once
// A capture tool for screenshots and trailers: U hides or shows the whole interface, B the
// background. The switches last as long as the scene.
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/object.h"
#include "engine/ui.h"

class Sceneqc : public engine::Component {
public:
    static constexpr float kCameraHalfHeight = 5.4f;

    // --- scene data
    engine::Ref<engine::CanvasGroup> canvasGroup;  // fades the whole interface
    engine::Ref<engine::Object> bg;
    // --- state
    bool hideUI = false;
    bool hideBg = false;

protected:
    void Start() override;
    void Update() override;
};
