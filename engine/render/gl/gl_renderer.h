#pragma once
// The OpenGL 3.3 renderer. Owned by the program (or a test) next to its window, it draws a
// world's frame when the world's render hook runs: the main camera's view of the shape
// renderers lit by the scene's lights, particles as camera-facing sprites, then the retained
// widgets and this frame's GUI draw list in pixels from the top-left. No GL or SDL types here.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/look.h"

namespace engine {

class World;

struct RendererSettings {
    // Where the picture files are: NAME.png under it ("hud/heart" -> DIR/hud/heart.png).
    std::filesystem::path pictureDir;
    // A TrueType font file and its face; empty: asked of fontconfig with the look's patterns.
    std::string fontFile;
    int fontIndex = 0;
    // Rendered texts kept as textures, by (text, size); the least recently drawn go first.
    std::size_t textCacheLimit = 512;
    // The game's colours, fonts and material textures.
    Look look;
};

// An RGBA image, rows from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* pixel(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4]; }
};

class GlRenderer {
public:
    // Needs the window's GL context current. Null with a message when the driver lacks GL 3.3.
    static std::unique_ptr<GlRenderer> create(const RendererSettings& settings, std::string& error);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Chains into the world's render hook: draws each frame, then calls `present` (swap the
    // window, pump its events). Detached again by detach() or the renderer's destruction.
    void attach(World& world, std::function<void()> present);
    void detach();

    // Draws the world's frame into the current framebuffer of width x height pixels.
    void draw(World& world, int width, int height);

    // The next drawn frame is read back; screenshot() also writes it to a PNG file.
    void captureNextFrame();
    void screenshotNextFrame(std::filesystem::path file);
    // The last frame read back, and what became of the last screenshot (empty: written).
    const std::optional<Image>& lastCapture() const { return capture_; }
    const std::optional<std::string>& screenshotError() const { return screenshotError_; }

    // The frame-rate line at the top of the screen (frames a second, mean and longest frame).
    void setFrameStatsShown(bool shown);
    bool frameStatsShown() const;
    const std::string& frameStatsLine() const;

    // Problems met while drawing (a missing picture file, no font), each reported once.
    const std::vector<std::string>& warnings() const { return warnings_; }
    // The font file in use, empty when none was found.
    const std::string& fontFile() const;
    // True when the font has a glyph for every character of the UTF-8 text.
    bool fontCovers(const std::string& text) const;
    std::size_t cachedTexts() const;

    // The colour a picture is drawn in when its file is missing: the same for a name every run.
    static Color fallbackColor(const std::string& pictureName);

private:
    GlRenderer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    World* attached_ = nullptr;
    std::function<void()> previousHook_;
    bool captureRequested_ = false;
    std::optional<std::filesystem::path> screenshotFile_;
    std::optional<Image> capture_;
    std::optional<std::string> screenshotError_;
    std::vector<std::string> warnings_;
};

// The font fontconfig picks for the first pattern it can answer (a family by that name, or a
// language query such as ":lang=zh-cn"): its file and face index, or nullopt.
struct FontChoice {
    std::string file;
    int index = 0;
};
std::optional<FontChoice> findFont(const std::vector<std::string>& patterns);

// Label text without its markup (<color=red>, <b>, <size=20> and their closing tags); the
// colour of the first colour tag, if any, goes to `color`.
std::string stripRichText(const std::string& text, std::optional<Color>* color = nullptr);

}  // namespace engine
