#pragma once
// Seeded random numbers, one generator per world. An integer range excludes its top; a float
// range includes both ends. The arithmetic is our own so a seed gives the same numbers on every
// standard library.
#include <cstdint>

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) { reseed(seed); }
    void reseed(std::uint64_t seed) {
        state_ = seed ? seed : 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 4; ++i) next();
    }
    // splitmix64: small, fast and well mixed, which is all a game needs.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // lo <= n < hi; a range with hi <= lo gives lo.
    int range(int lo, int hi) {
        if (hi <= lo) return lo;
        const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
        return static_cast<int>(lo + static_cast<std::int64_t>(next() % span));
    }
    // lo <= x <= hi.
    float range(float lo, float hi) { return lo + (hi - lo) * value(); }
    // 0 <= x <= 1.
    float value() { return static_cast<float>(static_cast<double>(next() >> 40) / static_cast<double>((1ull << 24) - 1)); }

private:
    std::uint64_t state_ = 0;
};

}  // namespace engine
