// The renderer in a real window under Xvfb: what a player would notice on the menu and in the
// bank. Mesa's llvmpipe draws the same pixels every run, but nothing here compares against
// stored images: each check samples where the game put something.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "engine/gui/gui.h"
#include "engine/platform/sdl_app.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets.h"
#include "support/run_process.h"
#include "support/test_world.h"

namespace {

using testing_support::TempDir;
using testing_support::TestWorld;
using testing_support::TestWorldOptions;

struct Rgb {
    int r, g, b;
};
Rgb at(const engine::Image& img, int x, int y) {
    const std::uint8_t* p = img.pixel(x, y);
    return {p[0], p[1], p[2]};
}
bool near(Rgb a, Rgb b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
Rgb toRgb(engine::Color c) { return {static_cast<int>(c.r * 255), static_cast<int>(c.g * 255), static_cast<int>(c.b * 255)}; }
// Pixels of the rectangle (left, top, width, height) that pass the test.
template <class F>
int count(const engine::Image& img, engine::Vec4 r, F&& pass) {
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.w); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.z); ++x) n += pass(at(img, x, y)) ? 1 : 0;
    return n;
}

class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        engine::WindowSettings ws;
        ws.resizable = false;
        window_ = engine::SdlApp::open(ws, error).release();
        if (!window_) openError_ = error;
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
    }

    void SetUp() override {
        // No window is a failure, never a skip: a suite that cannot draw has not checked it.
        if (!window_) FAIL() << "no window (tools/setup.sh installs xvfb; or run under a display): " << openError_;
        // The heart is a picture file the test draws; the pause button has none.
        std::filesystem::create_directories(pictures_.path() / "hud");
        std::vector<std::uint8_t> heart(16 * 16 * 4);
        for (size_t i = 0; i < heart.size(); i += 4) heart[i] = 200, heart[i + 1] = 30, heart[i + 2] = 60, heart[i + 3] = 255;
        ASSERT_TRUE(stbi_write_png((pictures_.path() / "hud/heart.png").string().c_str(), 16, 16, 4, heart.data(), 64));
        std::string error;
        engine::RendererSettings rs;
        rs.pictureDir = pictures_.path();
        ASSERT_TRUE(engine::loadLook(std::filesystem::path(KORVANE_ASSET_DIR) / "look.json", rs.look, error)) << error;
        look_ = rs.look;
        renderer_ = engine::GlRenderer::create(rs, error);
        ASSERT_TRUE(renderer_) << error;
    }

    // Attaches the renderer and returns the next drawn frame.
    engine::Image drawFrame(TestWorld& w) {
        if (!attached_) {
            window_->syncApplication(w.world().app());
            renderer_->attach(w.world(), [&w] {
                window_->swap();
                window_->pumpEvents(w.world().app());
            });
            attached_ = true;
        }
        renderer_->captureNextFrame();
        w.frames(1);
        EXPECT_TRUE(renderer_->lastCapture().has_value());
        return renderer_->lastCapture().value_or(engine::Image{});
    }

    // The world lives in the fixture, so the renderer detaches from it before it goes.
    TestWorld& makeWorld(TestWorldOptions options = {}) {
        world_ = std::make_unique<TestWorld>(std::move(options));
        return *world_;
    }
    void TearDown() override {
        renderer_.reset();
        world_.reset();
    }

    static inline engine::SdlApp* window_ = nullptr;
    static inline std::string openError_;
    TempDir pictures_;
    engine::Look look_;
    std::unique_ptr<engine::GlRenderer> renderer_;
    bool attached_ = false;
    std::unique_ptr<TestWorld> world_;
};

TEST_F(RenderTest, MainMenuFrameShowsTheMenuNotABlankScreen) {
    TestWorld& w = makeWorld();
    w.bootToMenu();
    w.run("wait 1.5");  // the first screen slides in once the opening hide clip has run
    const engine::Image img = drawFrame(w);
    ASSERT_EQ(img.width, 1280);
    ASSERT_EQ(img.height, 720);
    std::map<int, int> colours;
    for (int y = 0; y < img.height; y += 2)
        for (int x = 0; x < img.width; x += 2) {
            const Rgb c = at(img, x, y);
            ++colours[(c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3)];
        }
    int most = 0;
    for (auto& [c, n] : colours) most = std::max(most, n);
    const int samples = (img.width / 2) * (img.height / 2);
    EXPECT_GE(colours.size(), 20u) << "the menu frame has almost no variety";
    EXPECT_LT(most, samples * 95 / 100) << "one colour covers the whole menu frame";
}

TEST_F(RenderTest, ChineseStartButtonLabelIsDrawnInItsColour) {
    ASSERT_TRUE(renderer_->fontCovers("开始游戏单人游戏")) << "font " << renderer_->fontFile() << " lacks the Chinese glyphs";
    TestWorld& w = makeWorld();
    w.bootToMenu();
    w.run("wait 1; click \"OK\"; click \"单人游戏\"; wait 1");
    engine::Object* start = w->findByPath("/Canvas/Missions/StartButton");
    ASSERT_TRUE(start && start->activeInHierarchy()) << "the mission screen did not open";
    auto* label = start->getComponent<engine::Label>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "开始游戏");
    const engine::Vec4 rect = label->rect;
    const Rgb textColour = toRgb(label->color);
    auto isText = [&](Rgb c) { return near(c, textColour, 40); };

    const int withText = count(drawFrame(w), rect, isText);
    label->text.clear();
    const int withoutText = count(drawFrame(w), rect, isText);
    // Four CJK glyphs at the label's size cover well over a hundred pixels.
    EXPECT_GT(withText, 150);
    EXPECT_EQ(withoutText, 0);
}

TEST_F(RenderTest, BankShowsTheHudPicturesAndTheRoom) {
    TestWorldOptions options;
    options.overrides["PlayerController.mobileVersion"] = "true";
    TestWorld& w = makeWorld(options);
    w.bootToMenu();
    // The cookie notice covers every scene until the player accepts it.
    // With no side chosen neither half of the mission runs: the player stays as placed.
    w.run("wait 1; click \"OK\"; set @PlayerSettings.team NONE; load \"Bank Robbery\"; wait 1");
    ASSERT_EQ(w->sceneName(), "Bank Robbery");
    ASSERT_EQ(w.get("@PlayerSettings.GUIResolution"), "0.5");
    const engine::Image img = drawFrame(w);

    // Where the overlay puts them at 1280x720 with GUIResolution 0.5.
    std::map<std::string, engine::Vec4> drawn;
    for (const engine::DrawCommand& c : w->part<engine::Gui>().drawList())
        if (c.kind == engine::DrawCommand::Kind::Texture) drawn[c.picture] = c.rect;
    ASSERT_TRUE(drawn.count("hud/heart") && drawn.count("hud/pause"));
    EXPECT_EQ(drawn["hud/heart"], engine::Vec4(1206, 10, 60, 60));
    EXPECT_EQ(drawn["hud/pause"], engine::Vec4(10, 10, 64, 64));
    // The heart from its file, the pause button (no file) in its name's flat colour.
    const Rgb heart{200, 30, 60}, pause = toRgb(engine::GlRenderer::fallbackColor("hud/pause"));
    EXPECT_EQ(count(img, {1208, 12, 56, 56}, [&](Rgb c) { return near(c, heart); }), 56 * 56);
    EXPECT_EQ(count(img, {12, 12, 60, 60}, [&](Rgb c) { return near(c, pause); }), 60 * 60);
    bool warned = false;
    for (const std::string& m : renderer_->warnings()) warned |= m.find("hud/pause") != std::string::npos;
    EXPECT_TRUE(warned) << "a missing picture file must be reported";

    // The room: with its shapes drawn, hardly any of the view is the bare background; with
    // them switched off, most of it is.
    const Rgb background = toRgb(look_.clearColor);
    const engine::Vec4 view{0, 200, 1280, 240};  // a band across the middle, clear of the HUD
    const int bareWithRoom = count(img, view, [&](Rgb c) { return near(c, background, 2); });
    int shapes = 0;
    for (auto& o : w->objects())
        if (auto* r = o->getComponent<engine::ShapeRenderer>()) r->setEnabled(false), ++shapes;
    ASSERT_GT(shapes, 0);
    const int bareWithout = count(drawFrame(w), view, [&](Rgb c) { return near(c, background, 2); });
    const int total = static_cast<int>(view.z * view.w);
    EXPECT_LT(bareWithRoom, total / 20) << "the floor and walls are missing";
    EXPECT_GT(bareWithout, total / 2);
}

TEST_F(RenderTest, ScreenshotCommandWritesTheWindowsFrameAndFailsHeadless) {
    TempDir data;
    const std::string file = (data.path() / "menu.png").string();
    auto r = testing_support::runProcess({KORVANE_BINARY, "--data-dir", data.path().string(), "--pictures",
                                          pictures_.path().string(), "--exec", "wait 3; scene; screenshot " + file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "MainMenu 2\n");
    int w = 0, h = 0, n = 0;
    std::uint8_t* px = stbi_load(file.c_str(), &w, &h, &n, 3);
    ASSERT_TRUE(px) << "no PNG at " << file;
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // The single-player button's plate, at its place in the menu, is not the background.
    const std::uint8_t* plate = px + (310 * 1280 + 550) * 3;
    const Rgb background = toRgb(look_.clearColor);
    EXPECT_FALSE(near({plate[0], plate[1], plate[2]}, background, 4));
    stbi_image_free(px);

    auto headless = testing_support::runProcess({KORVANE_BINARY, "--headless", "--data-dir", data.path().string(), "--exec",
                                                 "screenshot " + file});
    EXPECT_NE(headless.exitCode, 0);
    EXPECT_NE(headless.err.find("screenshot needs the game window"), std::string::npos) << headless.err;
}

}  // namespace
