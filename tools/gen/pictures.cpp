// korvane-gen-pictures CATALOGUE OUTDIR: draws every picture the catalogue names as
// OUTDIR/<name>.png at its size. The kind of picture follows from its name; an unknown kind
// gets a labelled-looking placeholder so that a new entry never stops the build.
#include <stb_image_write.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "canvas.h"
#include "catalogue.h"
#include "surfaces.h"

namespace gen {
namespace {

constexpr float kPi = 3.14159265358979f;

// A text shorter than the prefix gives false, because substr returns just what is there.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// "prefix<N>" -> N, or -1.
int trailingNumber(std::string_view s) {
    // The digits must reach the end of the text: "12" gives 12, while "12a", an empty text or a
    // number too big for int gives -1. A minus sign is parsed too, so "-3" gives -3 and callers
    // have to check the range themselves.
    int n = -1;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() && end == s.data() + s.size() ? n : -1;
}

Colour hashColour(std::uint32_t h, float light = 0.6f) {
    // A saturated colour from the hue in the hash.
    const float hue = (h % 360) / 60.f;
    // The hue runs from 0 up to 6, one unit for each sixth of the colour wheel, and x is the
    // channel that rises or falls within that sixth. For h = 90 the hue is 1.5 and x is 0.5, so
    // case 1 gives {0.5, 1, 0}.
    const float x = 1 - std::abs(std::fmod(hue, 2.f) - 1);
    Colour c;
    switch (static_cast<int>(hue)) {
        case 0: c = {1, x, 0}; break;
        case 1: c = {x, 1, 0}; break;
        case 2: c = {0, 1, x}; break;
        case 3: c = {0, x, 1}; break;
        case 4: c = {x, 0, 1}; break;
        default: c = {1, 0, x}; break;
    }
    // The default light of 0.6 scales by 0.9; callers pass 0.2 for a dark shade (0.5) and 0.7 for
    // full strength (1.0).
    return c.scaled(light + 0.3f);
}

const Colour kWhite = rgb(0xffffff), kDark = rgb(0x1a1d22), kShadow = rgb(0x000000, 0.55f);

// ---- HUD ----

// N bullets across the strip, the first k full and the rest as dim outlines.
void ammoStrip(Canvas& c, int capacity, int count) {
    // Needs capacity of at least 1, since the slot width divides by it; draw() checks this, and
    // that count lies in 0..capacity, before calling.
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    const float margin = std::max(1.f, H * 0.06f);
    // For a 600 by 100 strip with 30 rounds, margin is 6, slot is 588 / 30 = 19.6 and a bullet is
    // about 12.2 wide. The tip takes the smaller of 28.2 (from the height) and 19.4 (from the
    // width), so slim bullets don't get overlong tips.
    const float slot = (W - 2 * margin) / static_cast<float>(capacity);
    // The part of the slot that the bullet leaves free is split evenly on both sides. The floor of
    // one pixel keeps rounds visible on a crowded strip, though neighbours then touch or overlap
    // once a slot is under a pixel.
    const float bw = std::max(1.f, slot * 0.62f), top = margin, bottom = H - margin;
    const float tipLen = std::min((bottom - top) * 0.32f, bw * 1.6f);
    for (int i = 0; i < capacity; ++i) {
        const float x0 = margin + slot * static_cast<float>(i) + (slot - bw) / 2, x1 = x0 + bw;
        const float cx = (x0 + x1) / 2;
        if (i < count) {
            // Later shapes cover earlier ones, so the shadow, shifted by one pixel, has to come
            // first and the tip last.
            c.box(x0 + 1, top + tipLen * 0.6f + 1, x1 + 1, bottom + 1, kShadow, bw * 0.12f);
            c.box(x0, top + tipLen * 0.6f, x1, bottom, rgb(0xd9a63a), bw * 0.12f);            // brass case
            c.box(x0, bottom - (bottom - top) * 0.1f, x1, bottom, rgb(0x9c7422), bw * 0.12f); // rim
            c.box(x0 + bw * 0.18f, top + tipLen * 0.6f, x0 + bw * 0.36f, bottom - (bottom - top) * 0.12f,
                  rgb(0xffe08a, 0.7f));                                                   // shine
            // The smaller of two signed distances joins the shapes: a circle for the nose and a
            // box below its centre. The case starts at 0.6 of the tip length, so the tip overlaps
            // it and no gap shows between them.
            c.fill(x0, top, x1, top + tipLen, rgb(0xb8643a), [=](float x, float y) {      // copper tip
                return std::min(sdCircle(x, y, cx, top + bw / 2, bw / 2), sdBox(x, y, x0, top + bw / 2, x1, top + tipLen));
            });
        } else {
            c.frame(x0, top, x1, bottom, std::max(1.f, bw * 0.12f), rgb(0xffffff, 0.35f), bw * 0.3f);
        }
    }
}

// Icon states: 0 none left (greyed), 1 ready, 2 and up in use.
Colour stateTint(int state, Colour ready) {
    // The ready colour matters in state 1 alone. An icon that passes several different ready
    // colours therefore turns one grey or one orange throughout its tinted parts in the other
    // states.
    if (state <= 0) return rgb(0x8a8a8a, 0.45f);
    if (state == 1) return ready;
    return rgb(0xff9a2e);
}

void iconBack(Canvas& c, int state) {
    // Icons are laid out around the centre in shares of the shorter side, so a canvas that isn't
    // square leaves spare room instead of stretching the drawing. Callers draw this backing first,
    // as it would cover the icon otherwise.
    const float s = static_cast<float>(std::min(c.width(), c.height()));
    const float cx = c.width() / 2.f, cy = c.height() / 2.f;
    c.circle(cx, cy, s * 0.47f, rgb(0x000000, state > 0 ? 0.45f : 0.25f));
    c.ring(cx, cy, s * 0.45f, s * 0.03f, rgb(0xffffff, state > 0 ? 0.8f : 0.3f));
}

void grenade(Canvas& c, int state) {
    iconBack(c, state);
    const float s = static_cast<float>(std::min(c.width(), c.height())), cx = c.width() / 2.f, cy = c.height() / 2.f;
    const Colour body = stateTint(state, rgb(0x5f7f3a));
    c.fill(0, 0, static_cast<float>(c.width()), static_cast<float>(c.height()), body, [=](float x, float y) {
        // Scales the offset by the two radii, 0.22s across and 0.27s down, so the outline is where
        // the length equals 1. Multiplying back by 0.22s gives roughly pixels: exact on the
        // outline and sideways, but short along the taller axis, where a point 27 pixels beyond
        // the edge of a 100 pixel icon reads as 22.
        const float dx = (x - cx) / (s * 0.22f), dy = (y - (cy + s * 0.06f)) / (s * 0.27f);
        return (std::sqrt(dx * dx + dy * dy) - 1) * s * 0.22f;
    });
    // The lines sit at -0.04s, 0.06s and 0.16s from the centre, evenly about the shell's own
    // middle. The shell is about 0.204s to either side at the outer two, so ends at 0.2s just stay
    // within it; a wider spacing would let them stick out.
    for (int i = -1; i <= 1; ++i)  // the segments of the shell
        c.line(cx - s * 0.2f, cy + s * (0.06f + 0.1f * static_cast<float>(i)), cx + s * 0.2f,
               cy + s * (0.06f + 0.1f * static_cast<float>(i)), s * 0.015f, rgb(0x000000, 0.35f));
    // The shell's top is at -0.21s and this box reaches down to -0.18s, so the two overlap and
    // join without a gap.
    c.box(cx - s * 0.08f, cy - s * 0.3f, cx + s * 0.08f, cy - s * 0.18f, stateTint(state, rgb(0x9a9a9a)));
    c.line(cx + s * 0.06f, cy - s * 0.27f, cx + s * 0.2f, cy - s * 0.02f, s * 0.04f, stateTint(state, rgb(0xc0c0c0)));
    c.ring(cx - s * 0.13f, cy - s * 0.3f, s * 0.05f, s * 0.02f, stateTint(state, rgb(0xd0d0d0)));
}

void stunGrenade(Canvas& c, int state) {
    iconBack(c, state);
    const float s = static_cast<float>(std::min(c.width(), c.height())), cx = c.width() / 2.f, cy = c.height() / 2.f;
    // Eight rays 45 degrees apart, drawn before the can so that it hides the point where they
    // meet. State 0 leaves them out.
    if (state > 0)  // the flash behind the can
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * kPi / 4;
            c.line(cx, cy, cx + std::cos(a) * s * 0.4f, cy + std::sin(a) * s * 0.4f, s * 0.05f, rgb(0xfff3a0, 0.8f));
        }
    c.box(cx - s * 0.14f, cy - s * 0.22f, cx + s * 0.14f, cy + s * 0.3f, stateTint(state, rgb(0x3c6fb0)), s * 0.04f);
    for (int i = 0; i < 3; ++i)
        c.circle(cx, cy - s * 0.08f + static_cast<float>(i) * s * 0.12f, s * 0.035f, rgb(0x000000, 0.5f));
    c.box(cx - s * 0.07f, cy - s * 0.3f, cx + s * 0.07f, cy - s * 0.22f, stateTint(state, rgb(0xb0b0b0)));
}

void drone(Canvas& c, int state) {
    iconBack(c, state);
    const float s = static_cast<float>(std::min(c.width(), c.height())), cx = c.width() / 2.f, cy = c.height() / 2.f;
    const Colour tint = stateTint(state, rgb(0x58d36a));
    const float arm = s * 0.24f;
    // Stepping by 2 visits -1 and 1 and skips 0, which gives the four corners. A rotor centre is
    // about 0.34s from the middle and its ring adds 0.1s, so it ends near 0.44s, close to the
    // backing ring at 0.45s; longer arms would cross it.
    for (int dx = -1; dx <= 1; dx += 2)
        for (int dy = -1; dy <= 1; dy += 2) {
            const float rx = cx + static_cast<float>(dx) * arm, ry = cy + static_cast<float>(dy) * arm;
            c.line(cx, cy, rx, ry, s * 0.045f, tint);
            c.ring(rx, ry, s * 0.1f, s * 0.025f, tint);
            c.circle(rx, ry, s * 0.03f, tint);
        }
    // Drawn after the arms to cover the place where they cross.
    c.box(cx - s * 0.1f, cy - s * 0.08f, cx + s * 0.1f, cy + s * 0.08f, tint, s * 0.04f);
    c.circle(cx, cy + s * 0.02f, s * 0.035f, rgb(0x000000, 0.6f));
}

bool insideHeart(float x, float y, float cx, float cy, float r) {
    // Tests the curve (u² + v² - 1)³ = u²v³, whose inside is at or below zero. The curve has its
    // lobes toward positive v while canvas y grows downward, hence the minus sign. Adding 0.15
    // puts the curve's origin 0.15r below cy. At the centre u = 0 and v = 0.15, so a is about
    // -0.98 and its cube is negative: inside.
    const float u = (x - cx) / r, v = -(y - cy) / r + 0.15f;
    const float a = u * u + v * v - 1;
    return a * a * a - u * u * v * v * v <= 0;
}

void heart(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    const float s = std::min(W, H), cx = W / 2, cy = H / 2, r = s * 0.36f;
    // The heart test answers yes or no and gives no distance, which is why it goes to fillInside
    // and not to fill. The shadow is the same heart moved right and down, painted first so the red
    // one covers most of it.
    c.fillInside(0, 0, W, H, kShadow, [=](float x, float y) { return insideHeart(x, y, cx + s * 0.02f, cy + s * 0.03f, r); });
    c.fillInside(0, 0, W, H, rgb(0xd8233a), [=](float x, float y) { return insideHeart(x, y, cx, cy, r); });
    // The highlight must pass both tests, so it can't spill over the heart's outline wherever the
    // small circle is put.
    c.fillInside(0, 0, W, H, rgb(0xff7b8a, 0.8f), [=](float x, float y) {
        return insideHeart(x, y, cx, cy, r) && sdCircle(x, y, cx - r * 0.45f, cy - r * 0.35f, r * 0.22f) < 0;
    });
}

void pauseIcon(Canvas& c) {
    iconBack(c, 1);
    const float s = static_cast<float>(std::min(c.width(), c.height())), cx = c.width() / 2.f, cy = c.height() / 2.f;
    c.box(cx - s * 0.16f, cy - s * 0.2f, cx - s * 0.05f, cy + s * 0.2f, kWhite, s * 0.02f);
    c.box(cx + s * 0.05f, cy - s * 0.2f, cx + s * 0.16f, cy + s * 0.2f, kWhite, s * 0.02f);
}

void chat(Canvas& c, bool off) {
    // The "off" picture borrows state 0 of the backing, which is fainter, and state 1 otherwise.
    iconBack(c, off ? 0 : 1);
    const float s = static_cast<float>(std::min(c.width(), c.height())), cx = c.width() / 2.f, cy = c.height() / 2.f;
    const Colour bubble = off ? rgb(0xa0a0a0, 0.6f) : kWhite;
    c.box(cx - s * 0.28f, cy - s * 0.2f, cx + s * 0.28f, cy + s * 0.14f, bubble, s * 0.08f);
    // The tail begins 0.02s above the bubble's lower edge, so the two shapes overlap and leave no
    // seam.
    c.triangle(cx - s * 0.14f, cy + s * 0.12f, cx - s * 0.02f, cy + s * 0.12f, cx - s * 0.18f, cy + s * 0.27f, bubble);
    for (int i = -1; i <= 1; ++i) c.circle(cx + static_cast<float>(i) * s * 0.12f, cy - s * 0.03f, s * 0.035f, kDark);
    // The strike is drawn last so it crosses the bubble and the dots.
    if (off) c.line(cx - s * 0.3f, cy + s * 0.3f, cx + s * 0.3f, cy - s * 0.3f, s * 0.06f, rgb(0xe03030));
}

// One of nine small symbols, so each cell of the command grid is told apart at a glance.
void symbol(Canvas& c, int which, float cx, float cy, float r, Colour col) {
    // The remainder keeps any index from 0 up in range; 8 has no case of its own and takes the
    // default, a star of five strokes.
    switch (which % 9) {
        case 0: c.circle(cx, cy, r * 0.7f, col); break;
        case 1: c.triangle(cx, cy - r * 0.8f, cx + r * 0.8f, cy + r * 0.6f, cx - r * 0.8f, cy + r * 0.6f, col); break;
        case 2: c.box(cx - r * 0.6f, cy - r * 0.6f, cx + r * 0.6f, cy + r * 0.6f, col); break;
        case 3:
            c.line(cx - r * 0.7f, cy - r * 0.7f, cx + r * 0.7f, cy + r * 0.7f, r * 0.3f, col);
            c.line(cx - r * 0.7f, cy + r * 0.7f, cx + r * 0.7f, cy - r * 0.7f, r * 0.3f, col);
            break;
        case 4: c.ring(cx, cy, r * 0.6f, r * 0.25f, col); break;
        case 5:
            // |dx| + |dy| is constant along the sides of a diamond, and 0.7071 turns that sum into
            // the distance at right angles to a side. The corners come out at 0.6 / 0.7071, about
            // 0.85r, so the shape fits the box of r that is being filled.
            c.fill(cx - r, cy - r, cx + r, cy + r, col, [=](float x, float y) { return (std::abs(x - cx) + std::abs(y - cy)) * 0.7071f - r * 0.6f; });
            break;
        case 6: c.triangle(cx - r * 0.7f, cy - r * 0.7f, cx + r * 0.8f, cy, cx - r * 0.7f, cy + r * 0.7f, col); break;  // go
        case 7:
            c.line(cx - r * 0.8f, cy, cx + r * 0.8f, cy, r * 0.3f, col);
            c.line(cx, cy - r * 0.8f, cx, cy + r * 0.8f, r * 0.3f, col);
            break;
        default:
            for (int i = 0; i < 5; ++i) {
                // Starts at -90 degrees, which is straight up because y grows downward, and turns
                // 72 degrees a step.
                const float a = -kPi / 2 + static_cast<float>(i) * 2 * kPi / 5;
                c.line(cx, cy, cx + std::cos(a) * r * 0.8f, cy + std::sin(a) * r * 0.8f, r * 0.25f, col);
            }
            break;
    }
}

void commandGrid(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    const float m = std::max(1.f, std::min(W, H) * 0.03f);
    c.box(0, 0, W, H, rgb(0x10141a, 0.75f), m * 2);
    c.frame(0, 0, W, H, std::max(1.f, m * 0.5f), rgb(0xffffff, 0.6f), m * 2);
    // Four margins are taken off: two at the outside and two between cells. On a 300 by 300 canvas
    // m is 9 and cw is 88, so the columns start at 9, 106 and 203, and the last ends at 291, again
    // 9 from the edge.
    const float cw = (W - 4 * m) / 3, ch = (H - 4 * m) / 3;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const float x0 = m + static_cast<float>(col) * (cw + m), y0 = m + static_cast<float>(row) * (ch + m);
            c.box(x0, y0, x0 + cw, y0 + ch, rgb(0x2c3a4c, 0.9f), m);
            c.frame(x0, y0, x0 + cw, y0 + ch, std::max(1.f, m * 0.3f), rgb(0x8fb4de, 0.8f), m);
            // row * 3 + col counts 0 to 8, so the nine cells get nine different symbols. The size
            // follows the smaller cell side, which keeps the symbol inside a wide or tall cell.
            symbol(c, row * 3 + col, x0 + cw / 2, y0 + ch / 2, std::min(cw, ch) * 0.32f, rgb(0xf0f4f8));
        }
}

void panel(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    const float r = std::min(W, H) * 0.05f;
    c.box(0, 0, W, H, rgb(0x0c1016, 0.8f), r);
    // The heading band is at least one pixel high, so it doesn't vanish on a low panel. The frame
    // comes after it to keep the outline unbroken.
    c.box(0, 0, W, std::max(1.f, H * 0.14f), rgb(0x34506e, 0.9f), r);
    c.frame(0, 0, W, H, std::max(1.f, r * 0.2f), rgb(0xcfe0f0, 0.7f), r);
}

// Translucent full-screen washes, strongest toward the edges.
void bloodWash(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    c.shade([=](float x, float y) {
        // Maps the canvas to -1..1 on both axes. Dividing the length by the square root of 2 makes
        // a corner 1, so opacity is 0.18 at the centre, about 0.46 at the middle of a side and
        // 0.73 in a corner.
        const float u = x / W * 2 - 1, v = y / H * 2 - 1;
        const float edge = std::clamp(std::sqrt(u * u + v * v) / 1.41421f, 0.f, 1.f);
        return rgb(0x8a0008, 0.18f + 0.55f * edge * edge);
    });
    // The seed is a fixed word, so each run draws the same drips. A drip takes three numbers in a
    // set order (place, length, width); an extra draw or a swap would change the whole pattern.
    Rng rng(hashName("blood"));
    for (int i = 0; i < 14; ++i) {  // drips from the top
        const float x = static_cast<float>(rng.uniform()) * W, len = H * (0.08f + 0.25f * static_cast<float>(rng.uniform()));
        const float w = std::max(1.f, W * (0.006f + 0.01f * static_cast<float>(rng.uniform())));
        c.line(x, 0, x, len, w, rgb(0x6a0006, 0.6f));
        // Rounds off the lower end of the drip, slightly wider than the line itself.
        c.circle(x, len, w * 0.8f, rgb(0x6a0006, 0.6f));
    }
}

void flamesWash(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    c.shade([=](float x, float y) {
        const float v = y / H;  // 0 top, 1 bottom
        // The flame height is 0.55 of the canvas, give or take at most 0.2, so it stays between
        // 0.35 and 0.75 and the division below never meets zero. Both waves make a whole number of
        // turns across the width, so the left and right edges match.
        const float tongue = 0.55f + 0.12f * std::sin(x / W * 2 * kPi * 7) + 0.08f * std::sin(x / W * 2 * kPi * 17 + 1.3f);
        // Heat is 0 at the flame's tip and above, and 1 at the bottom. With a tongue of 0.55, a
        // point at v = 0.725 has heat (0.725 - 0.45) / 0.55 = 0.5, which gives opacity 0.4 and a
        // quarter of the way from orange to yellow.
        const float heat = std::clamp((v - (1 - tongue)) / tongue, 0.f, 1.f);
        // The opacity set at the end replaces whatever the mix produced, so the alphas inside the
        // two rgb calls don't decide the result.
        return mix(rgb(0xff7a00, 0.15f), rgb(0xffd040, 0.6f), heat * heat).withAlpha(0.15f + 0.5f * heat);
    });
}

// ---- touch controls ----

void joystick(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height()), s = std::min(W, H);
    c.circle(W / 2, H / 2, s * 0.46f, rgb(0xffffff, 0.12f));
    c.ring(W / 2, H / 2, s * 0.44f, s * 0.035f, rgb(0xffffff, 0.7f));
    // The knob uses the same centre as the base, so this is the stick at rest.
    c.circle(W / 2, H / 2, s * 0.2f, rgb(0xffffff, 0.55f));  // the knob
    c.ring(W / 2, H / 2, s * 0.2f, s * 0.02f, rgb(0xffffff, 0.9f));
}

void verticalStick(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    c.box(W * 0.3f, H * 0.04f, W * 0.7f, H * 0.96f, rgb(0xffffff, 0.15f), W * 0.2f);
    c.frame(W * 0.3f, H * 0.04f, W * 0.7f, H * 0.96f, std::max(1.f, W * 0.03f), rgb(0xffffff, 0.7f), W * 0.2f);
    c.triangle(W / 2, H * 0.1f, W * 0.6f, H * 0.18f, W * 0.4f, H * 0.18f, rgb(0xffffff, 0.8f));
    c.triangle(W / 2, H * 0.9f, W * 0.4f, H * 0.82f, W * 0.6f, H * 0.82f, rgb(0xffffff, 0.8f));
    // On a tall canvas the width sets the knob's size. On a low one the height limit takes over,
    // keeping it at 0.2H while the arrows begin 0.32H from the centre, so they don't touch.
    c.circle(W / 2, H / 2, std::min(W * 0.38f, H * 0.2f), rgb(0xffffff, 0.6f));
}

void crosshair(Canvas& c, bool hit) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height()), s = std::min(W, H);
    const float cx = W / 2, cy = H / 2, t = std::max(1.f, s * 0.06f);
    const Colour col = hit ? rgb(0xff3030) : kWhite;
    for (int i = 0; i < 4; ++i) {
        // A hit turns the four arms by 45 degrees, which makes an X of the plus. It also changes
        // the colour and drops the centre dot, so it can be told apart by shape as well as by
        // colour.
        const float a = static_cast<float>(i) * kPi / 2 + (hit ? kPi / 4 : 0);
        const float dx = std::cos(a), dy = std::sin(a);
        // The shadow has the same ends but is two pixels thicker, so one pixel shows along both
        // sides of the arm and keeps it visible on a bright scene.
        c.line(cx + dx * s * 0.14f, cy + dy * s * 0.14f, cx + dx * s * 0.42f, cy + dy * s * 0.42f, t + 2, kShadow);
        c.line(cx + dx * s * 0.14f, cy + dy * s * 0.14f, cx + dx * s * 0.42f, cy + dy * s * 0.42f, t, col);
    }
    if (!hit) c.circle(cx, cy, t * 0.8f, col);
}

void shootButton(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height()), s = std::min(W, H);
    c.circle(W / 2, H / 2, s * 0.46f, rgb(0xc02828, 0.45f));
    c.ring(W / 2, H / 2, s * 0.44f, s * 0.035f, rgb(0xffffff, 0.75f));
    c.ring(W / 2, H / 2, s * 0.2f, s * 0.03f, kWhite);
    for (int i = 0; i < 4; ++i) {
        const float a = static_cast<float>(i) * kPi / 2, dx = std::cos(a), dy = std::sin(a);
        // The strokes run from 0.1s to 0.32s and so cross the ring at 0.2s, leaving the middle
        // open.
        c.line(W / 2 + dx * s * 0.1f, H / 2 + dy * s * 0.1f, W / 2 + dx * s * 0.32f, H / 2 + dy * s * 0.32f, s * 0.03f, kWhite);
    }
}

// A weapon button: the gun's side view on a dark plate.
struct GunShape {
    const char* name;
    float length;      // of the whole gun, share of the width
    float barrel;      // share of the length that is barrel
    bool stock, pistolGrip, pump, scope;
    float magazine;    // 0 none, >0 height; <0 a curved one
    std::uint32_t colour;
};
// Names are matched whole against the last part of the catalogue name. One that isn't listed still
// gets a gun, from the default shape in weaponButton, so a row is needed just to give a weapon its
// own look.
constexpr GunShape kGuns[] = {
    {"m4", 0.86f, 0.35f, true, false, false, true, 0.3f, 0x2b2f33},
    {"glock", 0.42f, 0.1f, false, true, false, false, 0, 0x22262a},
    {"shotgun", 0.92f, 0.45f, true, false, true, false, 0, 0x4a3524},
    {"goldak", 0.86f, 0.3f, true, false, false, false, -0.34f, 0xc9a032},
    {"deagle", 0.5f, 0.15f, false, true, false, false, 0, 0x8c9196},
    {"autoshotgun", 0.9f, 0.38f, true, false, false, false, 0.22f, 0x30343a},
};

void weaponButton(Canvas& c, std::string_view gun) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    c.box(0, 0, W, H, rgb(0x000000, 0.5f), std::min(W, H) * 0.15f);
    c.frame(0, 0, W, H, std::max(1.f, H * 0.03f), rgb(0xffffff, 0.6f), std::min(W, H) * 0.15f);
    // The default for a name the table lacks. The mask holds each colour channel to 0..127, so the
    // hashed colour stays dark against the light edge.
    GunShape g{"", 0.7f, 0.3f, true, false, false, false, 0.25f, hashName(gun) & 0x7f7f7f};
    for (const auto& k : kGuns)
        if (gun == k.name) g = k;
    const Colour col = rgb(g.colour), edge = rgb(0xe8e8e8, 0.9f);
    // For a 200 by 100 button and "m4", len is 172, so the gun runs from 14 to 186. Its barrel
    // share of 0.35 takes 60.2 off the right end, which puts bodyEnd at 125.8. The muzzle points
    // right.
    const float len = W * g.length, x0 = (W - len) / 2, x1 = x0 + len, cy = H * 0.42f, bh = H * 0.14f;
    const float bodyEnd = x1 - len * g.barrel;
    // Takes left, top, right and bottom. The light box, one pixel larger on each side, goes first
    // and leaves a thin outline around the coloured one.
    auto part = [&](float a, float b, float cc, float d, float r = 0) {
        c.box(a - 1, b - 1, cc + 1, d + 1, edge, r + 1);
        c.box(a, b, cc, d, col, r);
    };
    // Starts two pixels inside the receiver, which is drawn next and hides the join; the barrel's
    // own outline would otherwise show as a line there.
    part(bodyEnd - 2, cy - bh * 0.25f, x1, cy + bh * 0.2f);                        // barrel
    const float bodyStart = g.stock ? x0 + len * 0.22f : x0;
    part(bodyStart, cy - bh * 0.7f, bodyEnd, cy + bh * 0.6f, bh * 0.15f);            // receiver or slide
    // The comma makes both triangles one statement, so both depend on the if; a semicolon in its
    // place would draw the second one for guns without a stock. Together they form a four-sided
    // stock, split along a diagonal, that runs one pixel into the receiver to close the seam.
    if (g.stock) c.triangle(x0, cy - bh * 0.5f, bodyStart + 1, cy - bh * 0.6f, bodyStart + 1, cy + bh * 1.4f, col),
                 c.triangle(x0, cy - bh * 0.5f, bodyStart + 1, cy + bh * 1.4f, x0, cy + bh * 1.6f, col);
    const float gx = g.pistolGrip ? bodyStart + len * 0.06f : bodyStart + (bodyEnd - bodyStart) * 0.2f;
    // A pistol grip is longer and thicker than the grip of a stocked gun and ends at 0.84H, since
    // cy is already 0.42H.
    c.line(gx, cy + bh * 0.5f, gx - H * 0.06f, cy + H * (g.pistolGrip ? 0.42f : 0.3f), H * (g.pistolGrip ? 0.12f : 0.08f), col);
    // The sign picks the shape. Above zero is an upright box: 0.3 ends at 0.79H. Below zero is a
    // slanted line, where subtracting the negative value still goes down the canvas: -0.34 ends at
    // 0.83H. Zero draws nothing.
    if (g.magazine > 0)
        part(gx + len * 0.14f, cy + bh * 0.5f, gx + len * 0.22f, cy + bh * 0.5f + H * g.magazine);
    else if (g.magazine < 0)
        c.line(gx + len * 0.18f, cy + bh * 0.5f, gx + len * 0.26f, cy + bh * 0.5f - H * g.magazine, H * 0.08f, col);
    // The pump hangs under the barrel and reaches 0.22 of the gun's length past bodyEnd, so a gun
    // with a pump needs a barrel share above that; the one in the table has 0.45.
    if (g.pump) part(bodyEnd + len * 0.04f, cy + bh * 0.15f, bodyEnd + len * 0.22f, cy + bh * 0.75f, bh * 0.2f);
    if (g.scope) part(bodyStart + len * 0.1f, cy - bh * 1.35f, bodyEnd - len * 0.05f, cy - bh * 0.8f, bh * 0.25f);
}

// ---- menus ----

struct Location {
    const char* name;
    std::uint32_t skyTop, skyBottom, facade, accent;
    int style;  // 0 classical (columns), 1 neon front, 2 towers
};
// The four colours are sky top, sky bottom, facade and accent, in that order, followed by the
// style number.
constexpr Location kLocations[] = {
    {"bank", 0x3a6ea8, 0xa9c8e6, 0xd8cfb8, 0x7a6a4a, 0},
    {"casino", 0x150a2e, 0x4a1f5c, 0x2a1a3a, 0xff3fa0, 1},
    {"city", 0xe0783a, 0xf6c890, 0x5a6470, 0xffe07a, 2},
    {"museum", 0x6b8fb0, 0xd6e2ea, 0xe8e4dc, 0x9a4a3a, 0},
    {"bank2", 0x1c2a4a, 0x5d7aa8, 0x8e8a80, 0x3a6ad8, 0},
    {"bet", 0x0a1e1a, 0x1f5a4a, 0x1e2a28, 0x3fffb0, 1},
};

void missionPicture(Canvas& c, std::string_view where) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    const std::uint32_t h = hashName(where);
    // A place the table lacks takes its style from the hash and its colours from the lines below,
    // so the zero colours here are not used. The same name gives the same picture on each run.
    Location loc{"", 0, 0, 0, 0, static_cast<int>(h % 3)};
    bool known = false;
    for (const auto& l : kLocations)
        if (where == l.name) loc = l, known = true;
    // Both sky colours of an unknown place come from the same hash value, so they share a hue,
    // with the top darker (0.5 against 0.9).
    const Colour skyTop = known ? rgb(loc.skyTop) : hashColour(h, 0.2f), skyBottom = known ? rgb(loc.skyBottom) : hashColour(h, 0.6f);
    // Shifting the hash by 9 and 17 brings other bits into the hue, so facade and accent can
    // differ from the sky and from each other.
    const Colour facade = known ? rgb(loc.facade) : hashColour(h >> 9, 0.4f), accent = known ? rgb(loc.accent) : hashColour(h >> 17, 0.7f);
    // The sky covers the whole canvas, so it has to be painted before the ground and the building.
    c.shade([=](float, float y) { return mix(skyTop, skyBottom, std::clamp(y / H, 0.f, 1.f)); });
    const float ground = H * 0.86f;
    c.box(0, ground, W, H, rgb(0x3a3a3e));
    if (loc.style == 0) {  // a stone front with a pediment and columns
        const float x0 = W * 0.15f, x1 = W * 0.85f, top = H * 0.34f;
        c.triangle(x0 - W * 0.02f, top, x1 + W * 0.02f, top, W / 2, H * 0.14f, facade.scaled(0.9f));
        c.box(x0 - W * 0.02f, top - H * 0.02f, x1 + W * 0.02f, top + H * 0.05f, accent);
        c.box(x0, top + H * 0.05f, x1, ground, facade);
        // An even count leaves a gap in the middle for the door. With six, the third column ends
        // at about 0.4597W and the fourth starts at about 0.5403W, just clear of the door at 0.46W
        // to 0.54W; an odd count would put a column behind the door.
        const int columns = 6;
        for (int i = 0; i < columns; ++i) {
            const float cx = x0 + (x1 - x0) * (static_cast<float>(i) + 0.5f) / columns;
            c.box(cx - W * 0.018f, top + H * 0.07f, cx + W * 0.018f, ground - H * 0.04f, facade.scaled(1.15f));
            c.box(cx - W * 0.006f, top + H * 0.07f, cx - W * 0.002f, ground - H * 0.04f, rgb(0x000000, 0.15f));
        }
        // The step begins where the columns end, 0.04H above the ground, and the door stands on it
        // at that same height.
        c.box(x0 - W * 0.04f, ground - H * 0.04f, x1 + W * 0.04f, ground, facade.scaled(0.8f));
        c.box(W * 0.46f, ground - H * 0.26f, W * 0.54f, ground - H * 0.04f, rgb(0x2a1e14));  // door
    } else if (loc.style == 1) {  // a dark front with a lit sign and bulbs
        const float x0 = W * 0.1f, x1 = W * 0.9f;
        c.box(x0, H * 0.22f, x1, ground, facade);
        c.box(W * 0.25f, H * 0.28f, W * 0.75f, H * 0.44f, accent.withAlpha(0.9f), H * 0.03f);
        // Laid inside the lit sign, this darker box leaves a glowing rim of 0.02W at the sides and
        // 0.03H above and below.
        c.box(W * 0.27f, H * 0.31f, W * 0.73f, H * 0.41f, facade.scaled(0.6f), H * 0.02f);
        for (int i = 0; i < 24; ++i)
            c.circle(x0 + (x1 - x0) * (static_cast<float>(i) + 0.5f) / 24, H * 0.5f, std::max(1.f, H * 0.012f), rgb(0xfff0a0));
        for (int i = 0; i < 4; ++i) {
            // The four windows start at 0.08, 0.31, 0.54 and 0.77 of the front's width and are
            // 0.14 wide, so the last ends at 0.91, nearly even with the margin on the left.
            const float wx = x0 + (x1 - x0) * (0.08f + 0.23f * static_cast<float>(i));
            c.box(wx, H * 0.58f, wx + (x1 - x0) * 0.14f, H * 0.75f, accent.withAlpha(0.35f));
        }
        c.box(W * 0.44f, ground - H * 0.22f, W * 0.56f, ground, rgb(0xfff0c0, 0.8f));
    } else {  // a row of towers with lit windows
        // Seeded by the place's name, so a city keeps its skyline from run to run. Towers and
        // their windows share this one sequence, so a change to how many windows a tower has also
        // changes the towers to its right.
        Rng rng(h);
        float x = 0;
        while (x < W) {
            // A tower takes from 0.1 to just under 0.18 of the width, so x grows on each turn and
            // the loop ends after roughly six to ten of them. The last one may pass the right
            // edge.
            const float tw = W * (0.1f + 0.08f * static_cast<float>(rng.uniform()));
            const float top = H * (0.12f + 0.4f * static_cast<float>(rng.uniform()));
            const Colour tone = facade.scaled(0.75f + 0.5f * static_cast<float>(rng.uniform()));
            // The box stops 0.01W short of the next tower, which leaves a strip of sky between
            // them.
            c.box(x, top, x + tw - W * 0.01f, ground, tone);
            for (float wy = top + H * 0.04f; wy < ground - H * 0.05f; wy += H * 0.07f)
                for (float wx = x + tw * 0.12f; wx < x + tw - W * 0.03f; wx += tw * 0.22f)
                    if (rng.next() % 3) c.box(wx, wy, wx + tw * 0.12f, wy + H * 0.035f, accent.withAlpha(0.85f));
            x += tw;
        }
    }
}

void lockIcon(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height()), s = std::min(W, H);
    const float cx = W / 2, cy = H / 2;
    c.fill(0, 0, W, H, rgb(0xc8ccd2), [=](float x, float y) {  // the shackle: the top half of a ring
        // Taking the absolute distance to a circle of 0.2s and subtracting 0.05s gives a band
        // between the radii 0.15s and 0.25s.
        const float d = std::abs(sdCircle(x, y, cx, cy - s * 0.08f, s * 0.2f)) - s * 0.05f;
        return y > cy - s * 0.08f ? std::max(d, std::abs(x - cx) - s * 0.25f) : d;
    });
    // Must follow the shackle: it is 0.3s to either side against the ring's 0.25s and reaches
    // lower, so it hides the bottom of the ring and leaves the arch showing.
    c.box(cx - s * 0.3f, cy - s * 0.05f, cx + s * 0.3f, cy + s * 0.38f, rgb(0xe0b030), s * 0.05f);
    c.circle(cx, cy + s * 0.1f, s * 0.06f, kDark);
    // Starts 0.04s above the lower edge of the round hole, so the two make one keyhole.
    c.box(cx - s * 0.025f, cy + s * 0.12f, cx + s * 0.025f, cy + s * 0.26f, kDark);
}

void loadingBar(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    c.box(0, 0, W, H, rgb(0x000000, 0.5f), H * 0.5f);
    c.frame(0, 0, W, H, std::max(1.f, H * 0.06f), kWhite, H * 0.5f);
    const int n = 8;
    for (int i = 0; i < n; ++i) {
        // The segments share what is left after 0.4H at each end. For a 400 by 40 bar that is 368,
        // or 46 apiece, and with two pixels off both sides the first runs from 18 to 60. A share
        // has to exceed four pixels for a segment to have any width.
        const float x0 = H * 0.4f + (W - H * 0.8f) * static_cast<float>(i) / n;
        // Opacity climbs from 0.3 at the left to about 0.91 at the right; the cast to float keeps
        // i / n from being cut to zero.
        c.box(x0 + 2, H * 0.3f, x0 + (W - H * 0.8f) / n - 2, H * 0.7f, rgb(0x6ad0ff, 0.3f + 0.7f * static_cast<float>(i) / n), H * 0.1f);
    }
}

void tick(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height()), s = std::min(W, H);
    c.circle(W / 2, H / 2, s * 0.46f, rgb(0x2a9a48));
    c.line(W / 2 - s * 0.24f, H / 2, W / 2 - s * 0.06f, H / 2 + s * 0.18f, s * 0.1f, kWhite);
    // Starts at the very point where the short stroke ends, so the two meet in a corner. Move one
    // and the other has to follow.
    c.line(W / 2 - s * 0.06f, H / 2 + s * 0.18f, W / 2 + s * 0.26f, H / 2 - s * 0.2f, s * 0.1f, kWhite);
}

// The rank star of a badge: five points in gold with a darker rim, the rank written over it.
void star(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    // With a point at the top, the star reaches 1.0 of its radius upward but about 0.81 downward.
    // Putting the centre at 0.53H evens this out: on a 100 by 100 canvas it spans about 3 to 93.5.
    const float cx = W / 2, cy = H * 0.53f, outer = std::min(W, H) * 0.5f, inner = outer * 0.47f;
    auto point = [&](int k, float r) {
        const float a = -1.5707963f + static_cast<float>(k) * 0.6283185f;  // from the top, 36 degrees a step
        return std::pair{cx + r * std::cos(a), cy + r * std::sin(a)};
    };
    // The dark star is listed first and the gold one at 0.86 of its size second, so the first
    // shows just as a rim.
    for (const auto& [r, colour] : {std::pair{outer, rgb(0x9c6e12)}, std::pair{outer * 0.86f, rgb(0xffc83a)}})
        for (int k = 0; k < 10; k += 2) {
            const auto [px, py] = point(k, r);
            // Even steps are the points and odd ones the notches between them. k + 9 is the notch
            // before point k: nine steps of 36 degrees are 324, the same direction as -36, and the
            // index stays positive.
            const auto [lx, ly] = point(k + 9, r * inner / outer);
            const auto [rx, ry] = point(k + 1, r * inner / outer);
            // One triangle is the point itself and the next joins the same two notches to the
            // centre; five such pairs fill the star.
            c.triangle(px, py, lx, ly, rx, ry, colour);
            c.triangle(cx, cy, lx, ly, rx, ry, colour);
        }
}

// 35 flags: five layouts times seven colour sets, so no two alike. Index n (1-based) picks
// layout (n-1) % 5 and colour set (n-1) / 5; beyond 35 the colours come from the number.
void flag(Canvas& c, int n) {
    static constexpr std::uint32_t kSets[7][3] = {
        {0xd52b1e, 0xffffff, 0x0039a6}, {0x009246, 0xfcd116, 0xce1126}, {0x000000, 0xdd0000, 0xffce00},
        {0x0057b7, 0xffd700, 0xffffff}, {0x7b1f2f, 0xf4f4f4, 0x1e7b3a}, {0xff8c00, 0x1a1a6e, 0x66c2ff},
        {0x5a2d82, 0x00a3a1, 0xf0e68c}};
    // Numbers below 1 are treated as 1. For n = 8, i is 7, which gives colour set 1 and layout 2,
    // the outlined cross.
    const int i = std::max(0, n - 1);
    Colour a, b, d;
    if (i < 35) {
        a = rgb(kSets[i / 5][0]), b = rgb(kSets[i / 5][1]), d = rgb(kSets[i / 5][2]);
    } else {
        // Past the table the layout still repeats every five numbers, while the shifts take three
        // colours from different bits of one hash. Even the shift by 21 leaves 11 bits, 0 to 2047,
        // enough to cover the 360 hues.
        const std::uint32_t h = hashName(std::to_string(n));
        a = hashColour(h), b = hashColour(h >> 11, 0.2f), d = hashColour(h >> 21, 0.5f);
    }
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    switch (i % 5) {
        case 0:  // three bands across
            c.box(0, 0, W, H / 3, a), c.box(0, H / 3, W, 2 * H / 3, b), c.box(0, 2 * H / 3, W, H, d);
            break;
        case 1:  // three bands down
            c.box(0, 0, W / 3, H, a), c.box(W / 3, 0, 2 * W / 3, H, b), c.box(2 * W / 3, 0, W, H, d);
            break;
        case 2:  // an off-centre cross, outlined
            c.box(0, 0, W, H, a);
            // Both wide arms go down before either narrow one. Finishing one arm at a time would
            // let the second outline cut across the first arm's centre.
            c.box(W * 0.28f, 0, W * 0.46f, H, b), c.box(0, H * 0.38f, W, H * 0.62f, b);
            c.box(W * 0.32f, 0, W * 0.42f, H, d), c.box(0, H * 0.44f, W, H * 0.56f, d);
            break;
        case 3:  // a disc on a field with a band at the hoist
            c.box(0, 0, W, H, a), c.box(0, 0, W * 0.2f, H, d);
            c.circle(W * 0.58f, H / 2, std::min(W, H) * 0.3f, b);
            break;
        default:  // split on the diagonal with a saltire
            c.box(0, 0, W, H, a);
            // Fills the lower right half; the edge of the split runs from the top right to the
            // bottom left corner and ends up under one of the two stripes.
            c.triangle(W, 0, W, H, 0, H, b);
            c.line(0, 0, W, H, std::min(W, H) * 0.14f, d), c.line(0, H, W, 0, std::min(W, H) * 0.14f, d);
            break;
    }
    // A thin dark edge, shared by the five layouts, so a flag with a white border band still
    // stands out from a white background.
    c.frame(0, 0, W, H, 1, rgb(0x000000, 0.35f));
}

// ---- mission frame ----

// Scan lines over a security camera's view: thin dark bands, mostly see-through.
void scanLines(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    // Gives about 64 lines on a tall canvas: 720 pixels make a pitch of 11.25 with 4.5 of it dark.
    // The floor of two keeps lines apart on small canvases, and also keeps the loop's step above
    // zero.
    const float pitch = std::max(2.f, H / 64);
    for (float y = 0; y < H; y += pitch) c.box(0, y, W, y + pitch * 0.4f, rgb(0x0a1a10, 0.35f));
}

// A security camera's frame: corner brackets and a red recording dot; the middle stays clear.
void cameraFrame(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    const float m = std::min(W, H) * 0.05f, len = std::min(W, H) * 0.12f, t = std::max(1.f, std::min(W, H) * 0.008f);
    // A dark vignette, as a small lens gives, deepening toward the corners.
    c.shade([=](float x, float y) {
        // Half the squared distance is 0 at the centre, 0.5 at the middle of a side and 1 in a
        // corner, so the black there has opacity 0, about 0.23 and 0.45.
        const float u = x / W * 2 - 1, v = y / H * 2 - 1;
        return rgb(0x000000, 0.45f * std::clamp((u * u + v * v) / 2, 0.f, 1.f));
    });
    const Colour edge = rgb(0xffffff, 0.85f);
    for (int sx = 0; sx < 2; ++sx)
        for (int sy = 0; sy < 2; ++sy) {
            // The two flags choose the corner, and the signs of dx and dy turn both strokes inward
            // from it.
            const float x = sx ? W - m : m, y = sy ? H - m : m, dx = sx ? -len : len, dy = sy ? -len : len;
            c.line(x, y, x + dx, y, t, edge);
            c.line(x, y, x, y + dy, t, edge);
        }
    c.circle(m * 2.2f, m * 2.2f, m * 0.4f, rgb(0xe02020, 0.9f));
    // This bar and the next form a faint plus at the centre, as long as a corner bracket.
    c.box(W / 2 - len / 2, H / 2 - t / 2, W / 2 + len / 2, H / 2 + t / 2, rgb(0xffffff, 0.4f));
    c.box(W / 2 - t / 2, H / 2 - len / 2, W / 2 + t / 2, H / 2 + len / 2, rgb(0xffffff, 0.4f));
}

// The objective window: a dark translucent plate with a lit top edge.
void objectivePlate(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    const float r = std::min(W, H) * 0.12f;
    c.box(0, 0, W, H, rgb(0x0b0f14, 0.72f), r);
    // The strip stops short of both ends by the corner radius, so it doesn't stick out past the
    // rounded corners.
    c.box(r, 0, W - r, std::max(1.f, H * 0.04f), rgb(0xe8b53a, 0.9f));
    c.frame(0, 0, W, H, std::max(1.f, r * 0.1f), rgb(0xffffff, 0.35f), r);
}

// A gold bar seen from the side: a trapezoid with a bright top face.
void goldBar(Canvas& c) {
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    const float top = H * 0.25f, bottom = H * 0.85f, inset = W * 0.16f;
    // Two triangles sharing the diagonal from top right to bottom left make the trapezoid, 0.16W
    // in from the sides at the top and 0.06W at the bottom. The light and dark parts are painted
    // over it.
    c.triangle(inset, top, W - inset, top, W * 0.06f, bottom, rgb(0xd9a124));
    c.triangle(W - inset, top, W * 0.94f, bottom, W * 0.06f, bottom, rgb(0xd9a124));
    c.triangle(inset, top, W - inset, top, W * 0.5f, top + (bottom - top) * 0.3f, rgb(0xffe27a));
    c.box(W * 0.06f, bottom - H * 0.06f, W * 0.94f, bottom, rgb(0x9c6e12));
}

void placeholder(Canvas& c, std::string_view name) {
    const Colour col = hashColour(hashName(name));
    // Divides the shorter side into eight squares: 256 by 128 gives a cell of 16. The floor of one
    // prevents a division by zero when that side is under eight pixels.
    const int cell = std::max(1, std::min(c.width(), c.height()) / 8);
    c.shade([=](float x, float y) {
        const bool odd = ((static_cast<int>(x) / cell) + (static_cast<int>(y) / cell)) % 2;
        return odd ? col : col.scaled(0.5f);
    });
    c.frame(0, 0, static_cast<float>(c.width()), static_cast<float>(c.height()), std::max(1.f, cell * 0.25f), kWhite);
}

// The kind of picture follows from its name.
void draw(Canvas& c, std::string_view name) {
    // Splits the name at its last slash and its last underscore. "hud/ammo30_12" gives folder
    // "hud", leaf "ammo30_12", stem "ammo30" and state 12. With more than one slash the folder
    // keeps the inner ones, so "a/hud/heart" doesn't count as "hud".
    const auto slash = name.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? "" : name.substr(0, slash);
    const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const auto under = leaf.rfind('_');
    const std::string_view stem = under == std::string_view::npos ? leaf : leaf.substr(0, under);
    // No underscore means state 1, so "hud/grenade" is drawn as ready. A suffix that isn't a
    // number gives -1, which the icon tests below refuse, so "hud/grenade_x" ends as the
    // placeholder.
    const int state = under == std::string_view::npos ? 1 : trailingNumber(leaf.substr(under + 1));

    if (folder == "hud" && startsWith(stem, "ammo")) {
        // Skips the four letters of "ammo" to reach the number; a bare "ammo" gives -1. A count
        // above the capacity, such as "ammo30_31", matches nothing further down and becomes the
        // placeholder.
        const int capacity = trailingNumber(stem.substr(4));
        if (capacity > 0 && capacity <= 1000 && state >= 0 && state <= capacity) return ammoStrip(c, capacity, state);
    }
    if (folder == "hud" && stem == "grenade" && state >= 0) return grenade(c, state);
    if (folder == "hud" && stem == "stun" && state >= 0) return stunGrenade(c, state);
    if (folder == "hud" && stem == "drone" && state >= 0) return drone(c, state);
    if (folder == "hud" && leaf == "heart") return heart(c);
    if (folder == "hud" && leaf == "pause") return pauseIcon(c);
    if (folder == "hud" && leaf == "chat") return chat(c, false);
    // Compared by leaf, since the split above would read "off" as a state and give -1; the same
    // goes for other names with an underscore that isn't followed by a number.
    if (folder == "hud" && leaf == "chat_off") return chat(c, true);
    if (folder == "hud" && leaf == "commands") return commandGrid(c);
    if (folder == "hud" && leaf == "panel") return panel(c);
    if (folder == "hud" && leaf == "blood") return bloodWash(c);
    if (folder == "hud" && leaf == "flames") return flamesWash(c);
    if (folder == "player" && (leaf == "joystick")) return joystick(c);
    if (folder == "player" && leaf == "drone_joystick") return verticalStick(c);
    if (folder == "player" && leaf == "shooting") return shootButton(c);
    if (folder == "player" && leaf == "crosshair") return crosshair(c, false);
    if (folder == "player" && leaf == "crosshair_hit") return crosshair(c, true);
    // Takes any leaf in this folder, as "missions" does further down; both functions make up a
    // look for names they don't list, so neither folder reaches the placeholder.
    if (folder == "weapons") return weaponButton(c, leaf);
    if (folder == "mission" && leaf == "scanlines") return scanLines(c);
    if (folder == "mission" && leaf == "camera_frame") return cameraFrame(c);
    if (folder == "mission" && leaf == "objective") return objectivePlate(c);
    if (folder == "mission" && leaf == "ingot") return goldBar(c);
    if (folder == "missions") return missionPicture(c, leaf);
    // "flags/0" and names that aren't numbers fall through to the placeholder. Leading zeros are
    // accepted, so "01" and "1" draw the same flag.
    if (folder == "flags" && trailingNumber(leaf) > 0) return flag(c, trailingNumber(leaf));
    if (folder == "ui" && leaf == "lock") return lockIcon(c);
    if (folder == "ui" && leaf == "loading") return loadingBar(c);
    if (folder == "ui" && leaf == "tick") return tick(c);
    if (folder == "ui" && leaf == "star") return star(c);
    // A false result means no surface was drawn for that name, and control goes on to the
    // placeholder.
    if (folder == "materials" && drawSurface(c, leaf)) return;
    placeholder(c, name);
}

void appendBytes(void* context, void* data, int size) {
    // The image writer hands back the pointer it was given, here the png vector in main.
    // Appending, not assigning, keeps the result whole however many pieces the data comes in.
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace
}  // namespace gen

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CATALOGUE.json OUTDIR\n", argv[0]);
        // Wrong usage returns 2, while a bad catalogue or a failed picture returns 1, so a build
        // script can tell them apart.
        return 2;
    }
    std::vector<gen::PictureEntry> entries;
    // Every entry is checked before anything is written, so a bad catalogue writes nothing.
    if (auto e = gen::readPictures(argv[1], entries)) {
        std::fprintf(stderr, "korvane-gen-pictures: %s\n", e->c_str());
        return 1;
    }
    const std::filesystem::path out = argv[2];
    // Stops at the first picture that fails; those written before it stay in the output folder.
    for (const auto& p : entries) {
        // The reader has already limited both sides to 1..kMaxPictureSide, so one canvas comes to
        // at most 2048 * 2048 * 4 bytes, 16 MiB of output pixels, and the row length below fits an
        // int.
        gen::Canvas canvas(p.width, p.height);
        gen::draw(canvas, p.name);
        // Kept in a variable because the encoder reads through a bare pointer into it. It takes
        // four bytes a pixel, with rows of width * 4 and no padding.
        const auto pixels = canvas.bytes();
        std::vector<std::uint8_t> png;
        if (!stbi_write_png_to_func(gen::appendBytes, &png, p.width, p.height, 4, pixels.data(), p.width * 4)) {
            std::fprintf(stderr, "korvane-gen-pictures: %s: cannot encode\n", p.name.c_str());
            return 1;
        }
        // A checked name has no leading slash and no ".." part, so it is joined to the output
        // folder as a relative path. Slashes in it become subfolders, which writeFile creates.
        if (auto e = gen::writeFile(out / (p.name + ".png"), png)) {
            std::fprintf(stderr, "korvane-gen-pictures: %s\n", e->c_str());
            return 1;
        }
    }
    return 0;
}
