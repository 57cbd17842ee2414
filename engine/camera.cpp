/*
 * Remembers the screen size seen at Start and compares it in each late update, rewriting the
 * half-height of the camera on the same object only after a change.
 */
#include "engine/camera.h"

#include "engine/engine.h"
#include "engine/object.h"

namespace engine {

void FitCameraToScreen::Start() {
    width_ = GetEngine().screen.width;
    height_ = GetEngine().screen.height;
}

void FitCameraToScreen::LateUpdate() {
    const Screen& s = GetEngine().screen;
    if (s.width == width_ && s.height == height_) return;
    width_ = s.width;
    height_ = s.height;
    if (auto* camera = GetObject().GetComponent<Camera>()) camera->orthographicSize = ViewHalfHeight(s.width, s.height);
}

}  // namespace engine
