// The renderer in a real window under Xvfb: what a player would notice on the menu and in the
// bank. Mesa's llvmpipe draws the same pixels every run, but nothing here compares against
// stored images: each check samples where the game put something.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <fstream>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <tuple>

#include <SDL.h>

#include <regex>

#include "engine/gui/gui.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/sdl_app.h"
#include "engine/render/camera.h"
#include "engine/render/gl/frame_stats_key.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets.h"
#include "engine/net/network.h"
#include "game/core/player_settings.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "game/multiplayer/tdm_level.h"
#include "game/player/mp_player_settings.h"
#include "game/player/player_controller.h"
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

    // Draws the next frames with another renderer (of another look).
    void useRenderer(std::unique_ptr<engine::GlRenderer> r) {
        renderer_ = std::move(r);
        attached_ = false;
    }

    // The world lives in the fixture, so the renderer detaches from it before it goes.
    TestWorld& makeWorld(TestWorldOptions options = {}) {
        world_ = std::make_unique<TestWorld>(std::move(options));
        return *world_;
    }
    void TearDown() override {
        for (int id : handlers_) window_->removeEventHandler(id);
        renderer_.reset();
        world_.reset();
    }

    static inline engine::SdlApp* window_ = nullptr;
    static inline std::string openError_;
    TempDir pictures_;
    engine::Look look_;
    std::unique_ptr<engine::GlRenderer> renderer_;
    bool attached_ = false;
    std::vector<int> handlers_;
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

// Fine detail of a frame: the share of pixels in the rectangle whose brightness differs from
// the pixel right of them or below them by at least 4 of 255. Flat or smoothly lit surfaces
// change only at their edges; a textured wall changes all over.
double detail(const engine::Image& img, engine::Vec4 r) {
    auto lum = [&](int x, int y) {
        const Rgb c = at(img, x, y);
        return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
    };
    int busy = 0, n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.w) - 1; y += 2)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.z) - 1; x += 2) {
            ++n;
            busy += std::abs(lum(x, y) - lum(x + 1, y)) >= 4 || std::abs(lum(x, y) - lum(x, y + 1)) >= 4;
        }
    return n ? static_cast<double>(busy) / n : 0;
}

// Turns the player toward the widest clear view from where the mission puts it, looking a
// little down, so the frame shows the room and its floor rather than the nearest wall.
void faceTheOpenestWay(TestWorld& w) {
    engine::Camera* cam = engine::Camera::main(w.world());
    ASSERT_TRUE(cam);
    const engine::Vec3 eye = cam->transform().position();
    float reach[16];
    for (int i = 0; i < 16; ++i) {
        const float a = glm::radians(22.5f * static_cast<float>(i));
        const auto hit = w->part<engine::PhysicsWorld>().raycast(eye, {std::sin(a), 0, std::cos(a)}, 60, engine::kAllLayers & ~(1u << 8));
        reach[i] = hit ? hit->distance : 60;
    }
    int best = 0;
    auto width = [&](int i) { return std::min({reach[(i + 15) % 16], reach[i], reach[(i + 1) % 16]}); };
    for (int i = 1; i < 16; ++i)
        if (width(i) > width(best)) best = i;
    w.run("set @PlayerController.transform.eulerAngles 0 " + std::to_string(22.5f * static_cast<float>(best)) +
          " 0; set /Player/PlayerCamera.transform.localEulerAngles 12 0 0; frames 2");
}

struct Location {
    const char* scene;
    const char* file;
};

// Each location in the window, with the game's look: its rooms textured and lit, with more
// fine detail than the same view drawn in plain colours. The frames are kept beside the test
// (render_screenshots/) for a person to look at.
TEST_F(RenderTest, EveryLocationIsDrawnTexturedAndLit) {
    const std::filesystem::path shots = std::filesystem::path(KORVANE_RENDER_SHOTS);
    std::filesystem::create_directories(shots);
    for (const Location& l : {Location{"Bank Robbery", "bank"}, {"Casino Robbery", "casino"}, {"City Robbery", "city"},
                              {"Museum Robbery", "museum"}, {"Bank Robbery 2", "bank2"}, {"Bet Robbery", "bet"}}) {
        SCOPED_TRACE(l.scene);
        engine::RendererSettings rs;
        rs.pictureDir = std::filesystem::path(KORVANE_GENERATED_DIR) / "pictures";
        rs.look = look_;
        std::string error;
        auto textured = engine::GlRenderer::create(rs, error);
        ASSERT_TRUE(textured) << error;
        rs.look.materials.clear();
        auto plain = engine::GlRenderer::create(rs, error);
        ASSERT_TRUE(plain) << error;

        renderer_.reset();  // detached from the last location's world before that world goes
        TestWorld& w = makeWorld();
        w.bootToMenu();
        w.run(std::string("wait 1; click \"OK\"; set @PlayerSettings.team NONE; load \"") + l.scene + "\"; wait 1");
        ASSERT_EQ(w->sceneName(), l.scene);
        faceTheOpenestWay(w);
        useRenderer(std::move(textured));
        const engine::Image img = drawFrame(w);
        ASSERT_EQ(img.width, 1280);
        stbi_write_png((shots / (std::string(l.file) + ".png")).string().c_str(), img.width, img.height, 4, img.rgba.data(),
                       img.width * 4);
        for (const std::string& m : renderer_->warnings()) EXPECT_EQ(m.find("materials/"), std::string::npos) << m;
        useRenderer(std::move(plain));
        const engine::Image flat = drawFrame(w);

        const engine::Vec4 view{300, 160, 680, 300};  // the middle of the view, clear of the HUD
        const Rgb background = toRgb(look_.clearColor);
        EXPECT_LT(count(img, view, [&](Rgb c) { return near(c, background, 2); }), static_cast<int>(view.z * view.w) / 2)
            << "the room is missing";
        const double withTextures = detail(img, view), plainColours = detail(flat, view);
        EXPECT_GT(withTextures, 0.04) << "hardly any fine detail: flat colour";
        EXPECT_GT(withTextures, plainColours * 1.5) << withTextures << " against " << plainColours << " in plain colours";
    }
}

// A team match as a player in the window sees it: Ann (SWAT, in the window) and Bob (robber,
// headless) on a dedicated team server over ENet on 127.0.0.1 pick their sides and spawn; Bob
// steps out in front of Ann. Her frame shows his body (lit, of several colours, where his
// position projects) and his name in the robbers' red above it. The frame is kept beside the
// test (render_screenshots/tdm_bank.png).
TEST_F(RenderTest, TeamMatchShowsARemotePlayersBodyAndName) {
    const auto offlineOptions = [] {
        TestWorldOptions o;
        o.overrides["PlayerSettings.db_Address"] = "http://127.0.0.1:1/";
        return o;
    };
    TestWorldOptions serverOptions = offlineOptions();
    serverOptions.overrides["PlayerSettings.isServer"] = "true";
    serverOptions.overrides["MultiplayerManager.gameType"] = "TDM";
    serverOptions.overrides["MultiplayerManager.mission"] = "1";
    serverOptions.overrides["MultiplayerManager.serverPort"] = "0";
    TestWorld server(serverOptions);
    TestWorld& ann = makeWorld(offlineOptions());
    TestWorld bob(offlineOptions());
    const std::vector<TestWorld*> all{&server, &ann, &bob};
    const auto stepUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            for (TestWorld* w : all) w->frames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return done();
    };
    ASSERT_TRUE(stepUntil([&] { return server->sceneName() == "TDM Bank"; }));
    const int port = server->part<engine::Network>().port();
    const auto managerOf = [](TestWorld& w) { return w->findComponent<game::MultiplayerManager>(); };
    for (auto [w, name, side] : {std::tuple{&ann, "Ann", 1}, std::tuple{&bob, "Bob", 2}}) {
        w->bootToMenu();
        w->run("wait 1; click \"OK\"");
        w->world().findComponent<game::PlayerSettings>()->multiplayerName = name;
        managerOf(*w)->ConnectToServer("127.0.0.1", port);
        auto& net = (*w)->part<engine::Network>();
        ASSERT_TRUE(stepUntil([&] { return net.isClient() && managerOf(server)->GetPlayerInfo(net.me()); })) << name;
        // The side chosen on the match screen, which keeps it for the client.
        w->world().findComponent<game::TDMLevel>()->SelectTeam(side);
    }
    // Each peer's copy of the avatar a player owns.
    const auto avatar = [](TestWorld& peer, TestWorld& owner) -> game::MPPlayerSettings* {
        for (auto& o : peer->objects())
            if (auto* v = o->getComponent<engine::NetworkView>(); v && !o->isDestroyed() && v->owner == owner->part<engine::Network>().me())
                return o->getComponent<game::MPPlayerSettings>();
        return nullptr;
    };
    ASSERT_TRUE(stepUntil([&] { return avatar(ann, ann) && avatar(ann, bob) && avatar(bob, bob); })) << "no match started";

    // Bob stands 5 m in front of Ann, facing her.
    game::MPPlayerSettings& annsOwn = *avatar(ann, ann);
    game::MPPlayerSettings& bobsOwn = *avatar(bob, bob);
    bobsOwn.object().getComponent<game::PlayerController>()->setEnabled(false);
    const engine::Transform& annBody = annsOwn.transform();
    const engine::Vec3 before = annBody.position() + annBody.forward() * 5.0f;
    bobsOwn.transform().setPosition(before);
    bobsOwn.transform().setRotation(annBody.rotation() * engine::eulerToQuat({0, 180, 0}));
    game::MPPlayerSettings& bobOnAnn = *avatar(ann, bob);
    const auto labels = [&] {
        std::vector<engine::DrawCommand> out;
        for (const auto& c : ann->part<engine::Gui>().drawList())
            if (c.kind == engine::DrawCommand::Kind::Label && c.text == "Bob") out.push_back(c);
        return out;
    };
    ASSERT_TRUE(stepUntil([&] {
        return glm::length(bobOnAnn.transform().position() - before) < 0.02f && !labels().empty();
    })) << "Bob's copy at " << bobOnAnn.transform().position().x << " " << bobOnAnn.transform().position().z;

    engine::RendererSettings rs;
    rs.pictureDir = std::filesystem::path(KORVANE_GENERATED_DIR) / "pictures";
    rs.look = look_;
    std::string error;
    auto textured = engine::GlRenderer::create(rs, error);
    ASSERT_TRUE(textured) << error;
    useRenderer(std::move(textured));
    const engine::Image img = drawFrame(ann);
    ASSERT_EQ(img.width, 1280);
    const std::filesystem::path shots = std::filesystem::path(KORVANE_RENDER_SHOTS);
    std::filesystem::create_directories(shots);
    stbi_write_png((shots / "tdm_bank.png").string().c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4);

    // The name, in the robbers' red, where the label was laid out.
    const auto label = labels();
    ASSERT_EQ(label.size(), 1u);
    EXPECT_NEAR(label[0].color.r, 1, 1e-5);
    EXPECT_NEAR(label[0].color.g, 0, 1e-5);
    const engine::Vec4 nameRect{label[0].rect.x, label[0].rect.y, 60, 30};
    EXPECT_GT(count(img, nameRect, [](Rgb c) { return c.r > 150 && c.g < 90 && c.b < 90; }), 20) << "the name is not drawn";

    // The body: around where its chest projects, more than one flat colour, and a different
    // picture from the same frame without it.
    const engine::Camera* camera = engine::Camera::main(ann.world());
    ASSERT_TRUE(camera);
    const engine::Vec3 chest = camera->worldToScreenPoint(bobOnAnn.transform().position() + engine::Vec3{0, 1.1f, 0});
    const engine::Vec4 bodyRect{chest.x - 40, static_cast<float>(img.height) - chest.y - 60, 80, 120};
    ASSERT_GT(bodyRect.x, 0);
    ASSERT_GT(bodyRect.y, 0);
    std::map<int, int> colours;
    count(img, bodyRect, [&](Rgb c) { return ++colours[(c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4)] > 0; });
    EXPECT_GE(colours.size(), 8u) << "the body is a flat patch";
    bobOnAnn.body->setActive(false);
    const engine::Image without = drawFrame(ann);
    int changed = 0;
    for (int y = static_cast<int>(bodyRect.y); y < static_cast<int>(bodyRect.y + bodyRect.w); ++y)
        for (int x = static_cast<int>(bodyRect.x); x < static_cast<int>(bodyRect.x + bodyRect.z); ++x)
            changed += !near(at(img, x, y), at(without, x, y), 10);
    EXPECT_GT(changed, 1500) << "the body is not drawn where the avatar stands";
}

// F3 in the window shows the frame-rate line at the top of the screen and F3 again hides it.
TEST_F(RenderTest, F3TogglesTheFrameRateLine) {
    handlers_.push_back(engine::addFrameStatsKey(*window_, *renderer_));
    TestWorld& w = makeWorld();
    w.bootToMenu();
    w.run("wait 1; click \"OK\"; wait 0.5");
    const engine::Vec4 line{470, 8, 340, 28};
    const Rgb white{255, 255, 255};
    auto pressF3 = [] {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_F3;
        e.key.keysym.scancode = SDL_SCANCODE_F3;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        e.type = SDL_KEYUP;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    EXPECT_EQ(count(drawFrame(w), line, [&](Rgb c) { return near(c, white, 30); }), 0);
    pressF3();
    drawFrame(w);  // the key arrives with this frame's events
    ASSERT_TRUE(renderer_->frameStatsShown());
    const int lit = count(drawFrame(w), line, [&](Rgb c) { return near(c, white, 30); });
    EXPECT_GT(lit, 100) << "the line's text is not drawn";
    EXPECT_TRUE(std::regex_search(renderer_->frameStatsLine(), std::regex(R"(^\d+ fps  \d+\.\d ms  \(longest \d+\.\d ms\)$)")))
        << renderer_->frameStatsLine();
    pressF3();
    drawFrame(w);
    EXPECT_FALSE(renderer_->frameStatsShown());
    EXPECT_EQ(count(drawFrame(w), line, [&](Rgb c) { return near(c, white, 30); }), 0);
}

// The mixer, the font library and libcurl are opened when first needed: a headless run that
// asks the web nothing maps none of them; a first run asks for its player id and so opens
// libcurl only; the window draws text and plays sound, and opens those two.
TEST_F(RenderTest, LibrariesAreOpenedOnlyWhenFirstUsed) {
    struct Case {
        const char* what;
        bool headless, storedId, mixer, ttf, curl;
    };
    for (const Case& c : {Case{"headless, id stored", true, true, false, false, false},
                          Case{"headless, first run", true, false, false, false, true},
                          Case{"window, id stored", false, true, true, true, false}}) {
        SCOPED_TRACE(c.what);
        TempDir data;
        if (c.storedId) {
            auto r = testing_support::runProcess({KORVANE_BINARY, "--headless", "--data-dir", data.path().string(), "--exec",
                                                  "prefs set mpId string 7"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        std::vector<std::string> argv{"/usr/bin/env", "LD_DEBUG=files", KORVANE_BINARY, "--data-dir", data.path().string(),
                                      "--exec", "wait 2; scene"};
        if (c.headless) argv.insert(argv.begin() + 3, "--headless");
        const auto r = testing_support::runProcess(argv);
        ASSERT_EQ(r.exitCode, 0) << r.err.substr(0, 2000);
        EXPECT_EQ(r.out, "MainMenu 2\n");
        auto opened = [&](const char* soname) { return r.err.find(std::string("file=") + soname) != std::string::npos; };
        EXPECT_EQ(opened("libSDL2_mixer"), c.mixer);
        EXPECT_EQ(opened("libSDL2_ttf"), c.ttf);
        EXPECT_EQ(opened("libcurl"), c.curl);
    }
}

}  // namespace
