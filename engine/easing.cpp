/*
 * Maps tween progress to eased progress. One In shape is written per family, and Out and InOut
 * derive the others from it by mirroring; for bounce the Out shape is the one written out and
 * InBounce mirrors it. Evaluate clamps its input before choosing a shape. Curve instead
 * interpolates keys given by the caller, which its constructor sorts so that a lookup can search
 * by time.
 */
#include "engine/easing.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;

float OutBounce(float t) {
    // Parabolas that meet at 1: at t = 1/2.75 this one gives 7.5625 / 7.5625 = 1, and the next,
    // shifted to -0.5/2.75, gives 0.25 + 0.75 = 1.
    if (t < 1.f / 2.75f) return 7.5625f * t * t;
    if (t < 2.f / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

float InOut(float (*in)(float), float t) { return t < 0.5f ? in(t * 2.f) * 0.5f : 1.f - in((1.f - t) * 2.f) * 0.5f; }

float InSine(float t) { return 1.f - std::cos(t * kPi * 0.5f); }
float InQuad(float t) { return t * t; }
float InCubic(float t) { return t * t * t; }
float InQuart(float t) { return t * t * t * t; }
float InQuint(float t) { return t * t * t * t * t; }
// The power alone gives about 0.001 at 0, hence the explicit zero so that the ease starts exactly
// there.
float InExpo(float t) { return t <= 0.f ? 0.f : std::pow(2.f, 10.f * (t - 1.f)); }
float InCirc(float t) { return 1.f - std::sqrt(std::max(0.f, 1.f - t * t)); }
float InBack(float t) { return t * t * ((kBack + 1.f) * t - kBack); }
float InElastic(float t) {
    if (t <= 0.f || t >= 1.f) return t <= 0.f ? 0.f : 1.f;
    constexpr float period = 0.3f, s = period / 4.f;
    const float u = t - 1.f;
    return -(std::pow(2.f, 10.f * u) * std::sin((u - s) * (2.f * kPi) / period));
}
float InBounce(float t) { return 1.f - OutBounce(1.f - t); }

float Out(float (*in)(float), float t) { return 1.f - in(1.f - t); }

}  // namespace

float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.f, 1.f);
    switch (ease) {
        case Ease::Unset: return Evaluate(kDefaultEase, t);
        case Ease::Linear: return t;
        case Ease::InSine: return InSine(t);
        case Ease::OutSine: return Out(InSine, t);
        case Ease::InOutSine: return InOut(InSine, t);
        case Ease::InQuad: return InQuad(t);
        case Ease::OutQuad: return Out(InQuad, t);
        case Ease::InOutQuad: return InOut(InQuad, t);
        case Ease::InCubic: return InCubic(t);
        case Ease::OutCubic: return Out(InCubic, t);
        case Ease::InOutCubic: return InOut(InCubic, t);
        case Ease::InQuart: return InQuart(t);
        case Ease::OutQuart: return Out(InQuart, t);
        case Ease::InOutQuart: return InOut(InQuart, t);
        case Ease::InQuint: return InQuint(t);
        case Ease::OutQuint: return Out(InQuint, t);
        case Ease::InOutQuint: return InOut(InQuint, t);
        case Ease::InExpo: return InExpo(t);
        case Ease::OutExpo: return t >= 1.f ? 1.f : Out(InExpo, t);
        case Ease::InOutExpo: return InOut(InExpo, t);
        case Ease::InCirc: return InCirc(t);
        case Ease::OutCirc: return Out(InCirc, t);
        case Ease::InOutCirc: return InOut(InCirc, t);
        case Ease::InElastic: return InElastic(t);
        case Ease::OutElastic: return Out(InElastic, t);
        case Ease::InOutElastic: return InOut(InElastic, t);
        case Ease::InBack: return InBack(t);
        case Ease::OutBack: return Out(InBack, t);
        case Ease::InOutBack: return InOut(InBack, t);
        case Ease::InBounce: return InBounce(t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce: return InOut(InBounce, t);
    }
    return t;
}

Curve::Curve(std::vector<Key> keys) : keys_(std::move(keys)) {
    std::sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

float Curve::Evaluate(float t) const {
    if (keys_.empty()) return t;
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    // After the two range checks t lies strictly between the first and last times, so hi is
    // neither begin nor end and hi - 1 is valid.
    auto hi = std::upper_bound(keys_.begin(), keys_.end(), t, [](float v, const Key& k) { return v < k.time; });
    const Key& b = *hi;
    const Key& a = *(hi - 1);
    const float span = b.time - a.time;
    if (span <= 0.f) return b.value;
    const float s = (t - a.time) / span;
    const float s2 = s * s, s3 = s2 * s;
    // Tangents are slopes per unit of time, so they are scaled by span to fit s in [0, 1]. For
    // EaseInOut01 at t = 0.5 the tangents are zero and h00 and h01 are both 0.5, giving 0.5.
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

}  // namespace engine
