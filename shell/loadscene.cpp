#include "shell/loadscene.h"

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"

void Loadscene::Start() {
    setResolution();
    GetEngine().LoadScene(kNextScene);
}

void Loadscene::setResolution() {
    engine::Engine& e = GetEngine();
    if (e.screen.width <= 0 || e.screen.height <= 0) {
        engine::LogLine("Loadscene: the screen reports no size; keeping the default view");
        e.targetFrameRate = 60;
        return;
    }
    const float ratio = static_cast<float>(e.screen.height) / static_cast<float>(e.screen.width);
    e.targetFrameRate = 60;
    // 10.8 units across down to 9:16; a wider screen keeps the 9:16 height instead, or the
    // board's surroundings would leave the view.
    if (engine::Camera* cam = e.MainCamera())
        cam->orthographicSize = engine::ViewHalfHeight(e.screen.width, e.screen.height);
    e.renderWidth = 1080;
    e.renderHeight = static_cast<int>(ratio * 1080.f);
}
