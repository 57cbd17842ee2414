#pragma once
// The one seeded random generator of the game. Integer ranges include the lower bound and
// exclude the upper one; real ranges include both bounds.
#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) : gen_(seed) {}
    void Seed(std::uint64_t seed) { gen_.seed(seed); }

    // [minInclusive, maxExclusive); returns minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    // [minInclusive, maxInclusive].
    float Range(float minInclusive, float maxInclusive);
    // [0, 1].
    float Value() { return Range(0.f, 1.f); }

private:
    std::mt19937_64 gen_;
};

// The process-wide generator; tests seed it through the harness.
Random& Rand();

}  // namespace engine
