#include "engine/random.h"

namespace engine {

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(gen_);
}

float Random::Range(float minInclusive, float maxInclusive) {
    if (maxInclusive <= minInclusive) return minInclusive;
    // Draw on the closed interval: 24 random bits over 2^24 steps, both ends reachable.
    const std::uint64_t bits = gen_() >> 40;  // 24 bits
    const double t = static_cast<double>(bits) / static_cast<double>((1u << 24) - 1);
    return static_cast<float>(minInclusive + (static_cast<double>(maxInclusive) - minInclusive) * t);
}

Random& Rand() {
    static Random instance;
    return instance;
}

}  // namespace engine
