#pragma once
// Surface textures for the levels' materials ("materials/<kind>"): light, nearly neutral
// patterns that the renderer repeats across a shape and multiplies by the shape's colour, so
// one wood texture serves a pale desk and a dark door. Every texture tiles: its noise repeats
// with the picture's size, and its joints (tiles, planks, bricks) fall on its edges.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "canvas.h"
#include "catalogue.h"

namespace gen {

namespace surface_detail {

inline std::uint32_t mixBits(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}
inline float unit(std::uint32_t h) { return static_cast<float>(mixBits(h) & 0xffffffu) / static_cast<float>(0xffffff); }
inline std::uint32_t cellHash(std::uint32_t seed, int x, int y) {
    return mixBits(seed ^ mixBits(static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u));
}

// Value noise in 0..1 that repeats every `period` cells; u, v in cells.
inline float periodicNoise(std::uint32_t seed, float u, float v, int period) {
    const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
    const float fx = u - static_cast<float>(x0), fy = v - static_cast<float>(y0);
    auto at = [&](int x, int y) {
        const int px = ((x % period) + period) % period, py = ((y % period) + period) % period;
        return unit(cellHash(seed, px, py));
    };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Octaves of periodic noise over the picture: x, y in 0..1 of its size; `cells` at the first.
inline float fbm(std::uint32_t seed, float x, float y, int cells, int octaves) {
    float sum = 0, weight = 0, amp = 1;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * periodicNoise(seed + static_cast<std::uint32_t>(o) * 977u, x * static_cast<float>(cells), y * static_cast<float>(cells), cells);
        weight += amp;
        amp *= 0.5f;
        cells *= 2;
    }
    return sum / weight;
}

inline Colour grey(float v, float tintR = 1, float tintG = 1, float tintB = 1) {
    v = std::clamp(v, 0.f, 1.f);
    return {std::min(1.f, v * tintR), std::min(1.f, v * tintG), std::min(1.f, v * tintB), 1};
}

// Distance to the nearest joint of a grid of `n` x `m` cells, in cells (0 on a joint).
inline float jointDistance(float x, float y, float n, float m) {
    const float u = x * n, v = y * m;
    return std::min(std::abs(u - std::round(u)), std::abs(v - std::round(v)));
}

}  // namespace surface_detail

// Draws the surface `kind`; false for a kind this file does not know.
inline bool drawSurface(Canvas& c, std::string_view kind) {
    using namespace surface_detail;
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    const std::uint32_t seed = hashName(kind);
    auto paint = [&](auto&& f) { c.shade([&](float px, float py) { return f(px / W, py / H); }); };
    // Floor tiles and paving: square slabs, each a little different, with dark grout.
    auto slabs = [&](int n, float grout, float variation, float grain) {
        paint([&](float x, float y) {
            const int ix = static_cast<int>(x * static_cast<float>(n)), iy = static_cast<int>(y * static_cast<float>(n));
            const float tone = 0.86f + variation * (unit(cellHash(seed, ix, iy)) - 0.5f);
            const float g = grain * (fbm(seed, x, y, 16, 3) - 0.5f);
            const float joint = jointDistance(x, y, static_cast<float>(n), static_cast<float>(n));
            return grey(joint < grout ? 0.55f : tone + g);
        });
    };
    // Courses of blocks, every other one shifted by half a block.
    auto courses = [&](int across, int rows, float mortar, float variation, float grain) {
        paint([&](float x, float y) {
            const int row = static_cast<int>(y * static_cast<float>(rows));
            const float shifted = x + (row % 2 ? 0.5f / static_cast<float>(across) : 0.f);
            const int col = static_cast<int>(std::floor(shifted * static_cast<float>(across)));
            const float tone = 0.82f + variation * (unit(cellHash(seed, col % across, row)) - 0.5f);
            const float g = grain * (fbm(seed, x, y, 32, 3) - 0.5f) +
                            0.06f * (unit(cellHash(seed + 1, static_cast<int>(x * W), static_cast<int>(y * H))) - 0.5f);
            const float joint = jointDistance(shifted, y, static_cast<float>(across), static_cast<float>(rows));
            return grey(joint < mortar ? 0.62f : tone + g);
        });
    };
    // Planks across the picture, each its own tone, with a grain that wavers along them.
    auto planks = [&](int count, float contrast, float tr, float tg, float tb) {
        paint([&](float x, float y) {
            const int plank = static_cast<int>(y * static_cast<float>(count));
            const float offset = unit(cellHash(seed, plank, 0));
            const float tone = 0.8f + 0.14f * (unit(cellHash(seed, plank, 1)) - 0.5f);
            const float warp = fbm(seed, x, y, 4, 3);
            const float grain = 0.5f + 0.5f * std::sin((y * static_cast<float>(count) * 9.f + warp * 6.f) * 6.2831853f);
            const float knots = fbm(seed + 7, x + offset, y, 8, 2);
            const float seam = jointDistance(x + offset, y, 2, static_cast<float>(count)) < 0.012f ? 0.7f : 1.f;
            return grey((tone - contrast * grain * 0.5f - 0.1f * std::max(0.f, knots - 0.6f)) * seam, tr, tg, tb);
        });
    };
    auto speckled = [&](float base, float spread, int cells, float dots, float dotDepth) {
        paint([&](float x, float y) {
            float v = base + spread * (fbm(seed, x, y, cells, 4) - 0.5f);
            // A fine grain, as a trowelled or poured surface has, and darker pits here and there.
            const float grain = unit(cellHash(seed, static_cast<int>(x * W), static_cast<int>(y * H)));
            v += 0.07f * (grain - 0.5f);
            if (grain < dots) v -= dotDepth;
            return grey(v);
        });
    };

    if (kind == "tile") return slabs(4, 0.02f, 0.1f, 0.08f), true;
    if (kind == "paving" || kind == "pavement") return slabs(3, 0.025f, 0.14f, 0.16f), true;
    if (kind == "stone") return courses(3, 4, 0.02f, 0.12f, 0.16f), true;
    if (kind == "brick" || kind == "brick_dark") return courses(4, 8, 0.06f, 0.16f, 0.12f), true;
    if (kind == "wood") return planks(5, 0.22f, 1.f, 0.97f, 0.93f), true;
    if (kind == "laminate") return planks(8, 0.12f, 1.f, 0.98f, 0.95f), true;
    if (kind == "marble" || kind == "granite") {
        const bool veins = kind == "marble";
        paint([&](float x, float y) {
            const float turbulence = fbm(seed, x, y, 4, 5);
            float v = 0.92f + 0.06f * (fbm(seed + 3, x, y, 8, 3) - 0.5f);
            if (veins) {
                // A few thin dark veins wandering across the slab, and fainter ones beside them.
                const float wave = std::sin((x + turbulence * 1.6f) * 6.2831853f);
                const float wave2 = std::sin((x * 2.f + y + turbulence * 2.4f) * 6.2831853f);
                v -= 0.3f * std::pow(1.f - std::abs(wave), 40.f) + 0.12f * std::pow(1.f - std::abs(wave2), 60.f);
            } else {
                const float fleck = unit(cellHash(seed, static_cast<int>(x * W / 2), static_cast<int>(y * H / 2)));
                v = 0.85f + 0.1f * (turbulence - 0.5f) - (fleck < 0.18f ? 0.3f : 0.f) + (fleck > 0.94f ? 0.12f : 0.f);
            }
            return grey(v);
        });
        return true;
    }
    if (kind == "carpet" || kind == "felt" || kind == "velvet") {
        const bool pattern = kind == "carpet";
        paint([&](float x, float y) {
            float v = 0.86f + 0.1f * (unit(cellHash(seed, static_cast<int>(x * W), static_cast<int>(y * H))) - 0.5f);
            v += 0.06f * (fbm(seed, x, y, 8, 3) - 0.5f);
            if (pattern) {
                // A woven diamond lattice, four across.
                const float u = x * 4, w = y * 4;
                const float d = std::abs(u - std::floor(u) - 0.5f) + std::abs(w - std::floor(w) - 0.5f);
                if (std::abs(d - 0.35f) < 0.04f) v -= 0.18f;
                if (d < 0.1f) v -= 0.1f;
            }
            return grey(v);
        });
        return true;
    }
    if (kind == "glass") {
        // Clear with faint streaks and a bright diagonal sheen.
        paint([&](float x, float y) {
            const float streak = fbm(seed, x, 0.f, 16, 2);  // runs down the pane
            const float diagonal = x - y - std::floor(x - y);
            const float sheen = std::exp(-std::pow((diagonal - 0.3f) * 10.f, 2.f)) * 0.12f +
                                std::exp(-std::pow((diagonal - 0.42f) * 22.f, 2.f)) * 0.08f;
            return grey(0.86f + 0.05f * streak + sheen, 0.98f, 1.f, 1.f);
        });
        return true;
    }
    if (kind == "steel" || kind == "chrome") {
        paint([&](float x, float y) {
            const float brushed = fbm(seed, 0.f, y, 64, 2);  // lines along the metal
            return grey(0.84f + 0.12f * (brushed - 0.5f) + 0.05f * (fbm(seed + 1, x, y, 4, 2) - 0.5f));
        });
        return true;
    }
    if (kind == "concrete") return speckled(0.86f, 0.16f, 8, 0.03f, 0.12f), true;
    if (kind == "plaster" || kind == "render" || kind.starts_with("render_") || kind == "paint")
        return speckled(0.9f, 0.08f, 6, 0.01f, 0.05f), true;
    if (kind == "asphalt") return speckled(0.84f, 0.12f, 16, 0.12f, 0.2f), true;
    if (kind == "cloth" || kind == "leather") {
        paint([&](float x, float y) {
            const float weave = 0.5f + 0.5f * std::sin(x * 6.2831853f * W / 4) * std::sin(y * 6.2831853f * H / 4);
            return grey(0.88f + 0.05f * (weave - 0.5f) + 0.1f * (fbm(seed, x, y, 8, 3) - 0.5f));
        });
        return true;
    }
    return false;
}

}  // namespace gen
