/*
 * Paints shapes into a floating-point RGBA image and hands it out as bytes. A shape method passes
 * a bounding box and a function of position to fill() or fillInside(), which turn it into a
 * coverage per pixel, and blend() then mixes the colour in. After construction, pixels change only
 * through blend(), so later calls lie on top of earlier ones. Values stay floats until bytes(), so
 * layers pile up without 8-bit rounding in between.
 */
#pragma once
// A small RGBA canvas for the picture generator: shapes given as signed distances (or as an
// inside test, supersampled) are blended over what is there, with smooth one-pixel edges.
// Coordinates are pixels from the top-left; pixel centres lie at +0.5.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace gen {

struct Colour {
    float r = 0, g = 0, b = 0, a = 1;
    Colour withAlpha(float alpha) const { return {r, g, b, alpha}; }
    // Only the upper end is capped: 0.6 scaled by 2 gives 1. Alpha is kept.
    Colour scaled(float k) const { return {std::min(1.f, r * k), std::min(1.f, g * k), std::min(1.f, b * k), a}; }
};
// Reads 0xRRGGBB: 0xff8000 gives r 1, g 128/255 and b 0. Higher bits are ignored.
constexpr Colour rgb(std::uint32_t hex, float a = 1) {
    return {((hex >> 16) & 0xff) / 255.f, ((hex >> 8) & 0xff) / 255.f, (hex & 0xff) / 255.f, a};
}
// `t` is not clamped, so values outside 0..1 extrapolate beyond the two colours.
inline Colour mix(Colour x, Colour y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Signed distances: negative inside.
inline float sdCircle(float px, float py, float cx, float cy, float r) { return std::hypot(px - cx, py - cy) - r; }
// Shrinks the box by `radius`, measures to that, then subtracts the radius, which rounds the
// corners. For a box 0..10 with radius 2 the half sizes are 3: the centre gives -3 - 2 = -5, the
// corner (0, 0) gives 2.83 - 2 = 0.83, outside. The radius must not exceed half the shorter side,
// or the half sizes turn negative.
inline float sdBox(float px, float py, float x0, float y0, float x1, float y1, float radius = 0) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
    const float qx = std::abs(px - cx) - hx, qy = std::abs(py - cy) - hy;
    return std::hypot(std::max(qx, 0.f), std::max(qy, 0.f)) + std::min(std::max(qx, qy), 0.f) - radius;
}
// A capsule around the segment a-b of the given half-thickness.
inline float sdSegment(float px, float py, float ax, float ay, float bx, float by, float half) {
    const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // Clamping `t` gives the round ends; a segment of zero length takes t = 0 and becomes a circle
    // instead of dividing by zero.
    const float t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.f, 1.f) : 0.f;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy)) - half;
}

class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 4, 0.f) {}
    int width() const { return w_; }
    int height() const { return h_; }

    // Blends `c` at (x, y) with coverage `k` in 0..1 (straight alpha, "over").
    void blend(int x, int y, Colour c, float k) {
        const float a = std::clamp(c.a * k, 0.f, 1.f);
        // Pixels off the canvas are skipped, so shapes may hang over its edges.
        if (a <= 0 || x < 0 || y < 0 || x >= w_ || y >= h_) return;
        float* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
        // Dividing by the resulting alpha keeps colours unpremultiplied. Half-transparent white
        // over opaque black gives alpha 1 and grey 0.5; over an empty pixel it stays pure white
        // with alpha 0.5.
        const float outA = a + p[3] * (1 - a);
        if (outA <= 0) return;
        const float keep = p[3] * (1 - a);
        p[0] = (c.r * a + p[0] * keep) / outA;
        p[1] = (c.g * a + p[1] * keep) / outA;
        p[2] = (c.b * a + p[2] * keep) / outA;
        p[3] = outA;
    }

    // Fills where `sd(px, py)` < 0 inside the box [x0, x1) x [y0, y1).
    template <class SD>
    void fill(float x0, float y0, float x1, float y1, Colour c, SD&& sd) {
        // One extra pixel on each side catches the soft edge, which reaches half a pixel beyond
        // the shape.
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1), iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
        const int ix1 = std::min(w_, static_cast<int>(std::ceil(x1)) + 1), iy1 = std::min(h_, static_cast<int>(std::ceil(y1)) + 1);
        for (int y = iy0; y < iy1; ++y)
            for (int x = ix0; x < ix1; ++x) {
                const float d = sd(x + 0.5f, y + 0.5f);
                // A centre on the edge gets coverage 0.5, one 0.25 outside gets 0.25. `sd` must
                // therefore return distances in pixels.
                if (d < 0.5f) blend(x, y, c, std::clamp(0.5f - d, 0.f, 1.f));
            }
    }
    // Fills where `inside(px, py)` holds, 4x4 supersampled.
    template <class In>
    void fillInside(float x0, float y0, float x1, float y1, Colour c, In&& inside) {
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0))), iy0 = std::max(0, static_cast<int>(std::floor(y0)));
        const int ix1 = std::min(w_, static_cast<int>(std::ceil(x1))), iy1 = std::min(h_, static_cast<int>(std::ceil(y1)));
        for (int y = iy0; y < iy1; ++y)
            for (int x = ix0; x < ix1; ++x) {
                int n = 0;
                // Samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel each way; 6 hits of 16 give
                // coverage 0.375.
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) n += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4) ? 1 : 0;
                if (n) blend(x, y, c, n / 16.f);
            }
    }
    template <class F>  // F(x, y) -> Colour, blended at every pixel
    void shade(F&& f) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) blend(x, y, f(x + 0.5f, y + 0.5f), 1);
    }

    void circle(float cx, float cy, float r, Colour c) {
        fill(cx - r, cy - r, cx + r, cy + r, c, [=](float x, float y) { return sdCircle(x, y, cx, cy, r); });
    }
    // The band is centred on `r`: radius 10 and thickness 4 cover 8 to 12.
    void ring(float cx, float cy, float r, float thickness, Colour c) {
        const float R = r + thickness;
        fill(cx - R, cy - R, cx + R, cy + R, c,
             [=](float x, float y) { return std::abs(sdCircle(x, y, cx, cy, r)) - thickness / 2; });
    }
    void box(float x0, float y0, float x1, float y1, Colour c, float radius = 0) {
        fill(x0, y0, x1, y1, c, [=](float x, float y) { return sdBox(x, y, x0, y0, x1, y1, radius); });
    }
    // The stroke stays inside the box: its centre line is inset by half the thickness, and the
    // radius shrinks equally so the outer corner keeps `radius`.
    void frame(float x0, float y0, float x1, float y1, float thickness, Colour c, float radius = 0) {
        fill(x0, y0, x1, y1, c, [=](float x, float y) {
            return std::abs(sdBox(x, y, x0 + thickness / 2, y0 + thickness / 2, x1 - thickness / 2, y1 - thickness / 2,
                                  std::max(0.f, radius - thickness / 2))) - thickness / 2;
        });
    }
    void line(float ax, float ay, float bx, float by, float thickness, Colour c) {
        const float h = thickness / 2;
        fill(std::min(ax, bx) - h, std::min(ay, by) - h, std::max(ax, bx) + h, std::max(ay, by) + h, c,
             [=](float x, float y) { return sdSegment(x, y, ax, ay, bx, by, h); });
    }
    void triangle(float ax, float ay, float bx, float by, float cx, float cy, Colour c) {
        // The sign tells which side of an edge the point is on. Accepting all three signs either
        // way makes the corner order irrelevant.
        auto edge = [](float x0, float y0, float x1, float y1, float x, float y) { return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0); };
        fillInside(std::min({ax, bx, cx}), std::min({ay, by, cy}), std::max({ax, bx, cx}), std::max({ay, by, cy}), c,
                   [=](float x, float y) {
                       const float e0 = edge(ax, ay, bx, by, x, y), e1 = edge(bx, by, cx, cy, x, y), e2 = edge(cx, cy, ax, ay, x, y);
                       return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
                   });
    }

    // 8-bit RGBA, rounded.
    std::vector<std::uint8_t> bytes() const {
        // Rows run from the top, four bytes a pixel; 0.5 becomes 128.
        std::vector<std::uint8_t> out(px_.size());
        for (std::size_t i = 0; i < px_.size(); ++i)
            out[i] = static_cast<std::uint8_t>(std::lround(std::clamp(px_[i], 0.f, 1.f) * 255.f));
        return out;
    }

private:
    int w_, h_;
    std::vector<float> px_;
};

}  // namespace gen
