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

}  // namespace engine
