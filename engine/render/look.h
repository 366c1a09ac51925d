#pragma once
// How a game wants its frames to look: the colours of the background, the widgets' plates and
// the lights a scene leaves out, the fonts to ask fontconfig for, the textures its materials
// wear and which layers cast shadows. The renderer knows no game's look; the game keeps its
// own in a JSON file (see docs/rendering.md) that loadLook reads. No GL here.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

// A material's texture: a picture (by catalogue name) repeated every `metres` across a surface,
// modulating the shape's own colour.
struct MaterialLook {
    std::string texture;
    float metres = 1;
};

struct Look {
    Color clearColor{0, 0, 0, 1};
    // Plates that a widget's colour tints: a panel's veil, a button's (and a track's) plate.
    Color panelColor{0.1f, 0.1f, 0.1f, 0.9f};
    Color buttonColor{0.3f, 0.3f, 0.3f, 1};
    // An input field's box and its text.
    Color fieldColor{1, 1, 1, 1};
    Color fieldTextColor{0, 0, 0, 1};
    // The outline drawn around light text so that it reads over any background.
    Color textOutlineColor{0, 0, 0, 0.8f};
    // Light everywhere, and the light from above that a scene with no light at all gets.
    Color ambientColor{0.3f, 0.3f, 0.3f, 1};
    Color defaultLightColor{0.7f, 0.7f, 0.7f, 1};
    Vec3 defaultLightDirection{0.3f, -1.0f, 0.5f};
    // fontconfig patterns tried in order (a family name, or ":lang=xx"); none: the default font.
    std::vector<std::string> fontPatterns;
    std::map<std::string, MaterialLook, std::less<>> materials;
    // The layers whose shapes cast shadows from the main light (a bit per layer).
    std::uint32_t shadowCasterLayers = 0xFFFFFFFFu;
    // The square the main light's shadows cover around the camera, in metres; 0: no shadows.
    float shadowDistance = 40;
};

// Reads a look file over the defaults; false with a message naming the file and the entry.
bool loadLook(const std::filesystem::path& file, Look& look, std::string& error);

}  // namespace engine
