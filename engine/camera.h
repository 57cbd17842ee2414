#pragma once
// The orthographic camera: it looks at its object's position and shows orthographicSize world
// units above and below the centre; the width follows the screen's aspect.
#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class Camera final : public Component {
public:
    float orthographicSize = 9.6f;
    Color backgroundColor{0.1f, 0.1f, 0.12f, 1.f};
};

// Keeps the camera on its object fitted to the screen when the screen changes shape (a resized
// window, a turned phone): the half-height becomes ViewHalfHeight of the new size. The size the
// scene starts with is left to the scene's own set-up.
class FitCameraToScreen final : public Component {
protected:
    void Start() override;
    void LateUpdate() override;

private:
    int width_ = 0, height_ = 0;
};

}  // namespace engine
