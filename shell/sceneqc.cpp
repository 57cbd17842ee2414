/*
 * Frames the main camera once at the start, then on each update turns a press of U or B into a
 * flipped flag and pushes that flag to its target.
 */
#include "shell/sceneqc.h"

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/log.h"

void Sceneqc::Start() {
    if (engine::Camera* cam = GetEngine().MainCamera())
        cam->orthographicSize = kCameraHalfHeight;
    else
        engine::LogLine("Sceneqc: no main camera to frame");
}

void Sceneqc::Update() {
    const engine::InputQueue& input = GetEngine().Input();
    if (input.WasKeyPressed(static_cast<int>(engine::Key::U))) {
        hideUI = !hideUI;
        // The flag has already flipped here, so it counts presses even when no group is set to
        // follow it.
        if (engine::CanvasGroup* group = canvasGroup.get())
            group->alpha = hideUI ? 0.f : 1.f;
        else
            engine::LogLine("Sceneqc: no canvas group set; the interface stays as it is");
    }
    if (input.WasKeyPressed(static_cast<int>(engine::Key::B))) {
        hideBg = !hideBg;
        if (engine::Object* background = bg.get())
            background->SetActive(!hideBg);
        else
            engine::LogLine("Sceneqc: no background set; nothing to hide");
    }
}
