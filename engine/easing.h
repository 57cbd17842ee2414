#pragma once
// The standard easing set and a keyframed custom curve. Ease values keep a fixed numbering
// because scene data stores them; 0 means "unset".
#include <vector>

namespace engine {

enum class Ease : int {
    Unset = 0,
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

// The ease a tween gets when none is chosen.
constexpr Ease kDefaultEase = Ease::OutQuad;

// t in [0, 1] -> eased progress (0 at 0, 1 at 1; back and elastic leave [0, 1] on the way).
float Evaluate(Ease ease, float t);

// A curve through keyframes with Hermite tangents, evaluated on [first time, last time].
class Curve {
public:
    struct Key {
        float time = 0.f, value = 0.f, inTangent = 0.f, outTangent = 0.f;
    };
    Curve() = default;
    explicit Curve(std::vector<Key> keys);
    static Curve Linear01() { return Curve({{0.f, 0.f, 1.f, 1.f}, {1.f, 1.f, 1.f, 1.f}}); }
    static Curve EaseInOut01() { return Curve({{0.f, 0.f, 0.f, 0.f}, {1.f, 1.f, 0.f, 0.f}}); }

    float Evaluate(float t) const;
    bool Empty() const { return keys_.empty(); }
    const std::vector<Key>& Keys() const { return keys_; }

private:
    std::vector<Key> keys_;
};

}  // namespace engine
