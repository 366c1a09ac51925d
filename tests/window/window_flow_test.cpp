// The game in its real window as a new player meets it, under Xvfb: every event below is an
// SDL event put on the window's queue and read by the window's own event pump, which hands it
// to SdlInput exactly as the game's loop does, and the GL renderer draws every frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/input/input.h"
#include "engine/input/sdl_input.h"
#include "engine/platform/sdl_app.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/ui/widgets.h"
#include "game/multiplayer/lobby.h"
#include "game/multiplayer_support.h"
#include "game/player/control_settings.h"
#include "game/mission_support.h"
#include "game/multiplayer/tdm_level.h"
#include "game/multiplayer_support.h"
#include "engine/gui/gui.h"
#include "support/run_process.h"
#include "support/sdl_events.h"

using namespace mission_tests;
using game_tests::TestWorldOptions;

namespace {

struct Rgb {
    int r, g, b;
};

class WindowFlow : public ::testing::Test {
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
        if (!window_) {
            if (std::getenv("KORVANE_WINDOW_TESTS_NEED_DISPLAY")) FAIL() << "no window under xvfb-run: " << openError_;
            GTEST_SKIP() << "no display: " << openError_;
        }
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        engine::RendererSettings rs;
        rs.pictureDir = KORVANE_PICTURE_DIR;
        std::string error;
        // The game's own colours and fonts, as korvane draws with.
        ASSERT_TRUE(engine::loadLook(std::filesystem::path(KORVANE_ASSET_DIR) / "look.json", rs.look, error)) << error;
        renderer_ = engine::GlRenderer::create(rs, error);
        ASSERT_TRUE(renderer_) << error;
    }
    void TearDown() override {
        if (handler_) window_->removeEventHandler(handler_);
        renderer_.reset();
        sdl_.reset();
        world_.reset();
    }

    // A launch on a fresh profile, booted into the menu, in the window.
    TestWorld& launch(TestWorldOptions o = game_tests::offline()) {
        o.dataDir = data_.path();
        world_ = std::make_unique<TestWorld>(std::move(o));
        TestWorld& w = *world_;
        window_->syncApplication(w->app());
        sdl_ = std::make_unique<engine::SdlInput>(w->part<engine::Input>());
        sdl_->setSizes(1280, 720, window_->drawableWidth(), window_->drawableHeight());
        handler_ = window_->addEventHandler([this](const SDL_Event& e) { sdl_->handle(e); });
        renderer_->attach(w.world(), [this] {
            window_->swap();
            window_->pumpEvents(world_->world().app());
            game::syncSdlInput(world_->world(), *sdl_);
        });
        w.bootToMenu();
        w.run("wait 1.5");  // the main page slides in
        return w;
    }

    // ---- real events, from the window's top-left in its pixels ----
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void moveTo(int x, int y) { push(testing_support::motion(x, y)); }
    void button(bool down, int x, int y) {
        push(testing_support::button(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y));
    }
    // A click: the pointer moves there, the button goes down, and up a frame later.
    void click(int x, int y) {
        moveTo(x, y);
        button(true, x, y);
        world_->frames(1);
        button(false, x, y);
        world_->frames(2);
    }
    void key(SDL_Scancode code, bool down) { push(testing_support::key(down ? SDL_KEYDOWN : SDL_KEYUP, code)); }
    void press(SDL_Scancode code) {
        key(code, true);
        world_->frames(1);
        key(code, false);
        world_->frames(1);
    }
    // An input method's composition in progress (pinyin before a character is chosen).
    void compose(const std::string& utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        ASSERT_LT(utf8.size(), sizeof e.edit.text);
        std::copy(utf8.begin(), utf8.end(), e.edit.text);
        e.edit.length = static_cast<Sint32>(utf8.size());
        push(e);
        world_->frames(2);
    }
    void typeText(const std::string& utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        ASSERT_LT(utf8.size(), sizeof e.text.text);
        std::copy(utf8.begin(), utf8.end(), e.text.text);
        push(e);
        world_->frames(2);  // the window's pump reads it after a frame, the next frame samples it
    }

    // The brightest channel over a rectangle of the next drawn frame.
    int brightest(engine::Vec4 r) {
        renderer_->captureNextFrame();
        world_->frames(1);
        const engine::Image& img = renderer_->lastCapture().value();
        int most = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.w); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.z); ++x) {
                const std::uint8_t* p = img.pixel(x, y);
                most = std::max({most, int(p[0]), int(p[1]), int(p[2])});
            }
        return most;
    }

    void acceptTheNotice() { click(530, 450); }

    static inline engine::SdlApp* window_ = nullptr;
    static inline std::string openError_;
    testing_support::TempDir data_;
    std::unique_ptr<engine::GlRenderer> renderer_;
    std::unique_ptr<engine::SdlInput> sdl_;
    std::unique_ptr<TestWorld> world_;
    int handler_ = 0;
};

TEST_F(WindowFlow, TheNoticeCoversTheMenuAloneTakesTheClickAndOKLetsTheMenuWork) {
    TestWorld& w = launch();
    ASSERT_TRUE(shown(w, "/PlayerSettings/CookieLaw"));
    const engine::Vec4 playLabel{540, 300, 200, 50};
    const int dimmed = brightest(playLabel);

    click(640, 325);  // "单人游戏" behind the notice
    w.run("wait 1");
    EXPECT_FALSE(shown(w, "/Canvas/Missions")) << "the menu behind the notice took the click";
    EXPECT_TRUE(shown(w, "/Canvas/Main"));

    acceptTheNotice();
    EXPECT_FALSE(shown(w, "/PlayerSettings/CookieLaw"));
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get cookieLawAccept")), "1");
    const int clear = brightest(playLabel);
    EXPECT_GT(clear, dimmed + 60) << "the menu's caption was not under the notice's veil";

    click(640, 325);
    w.run("wait 1");
    EXPECT_TRUE(shown(w, "/Canvas/Missions"));
}

// The notice's details page covers the notice's buttons, takes the pointer alone while it is
// up, and its own button brings the notice back.
TEST_F(WindowFlow, TheDetailsPageClosesBackToTheNotice) {
    TestWorld& w = launch();
    click(750, 450);  // "详情"
    ASSERT_TRUE(shown(w, "/PlayerSettings/CookieLaw/Details"));
    acceptTheNotice();  // where OK stands, under the page
    EXPECT_TRUE(shown(w, "/PlayerSettings/CookieLaw")) << "a button under the details page took the click";
    EXPECT_EQ(w.get("@PlayerSettings.cookieLawAccept"), "false");

    click(640, 575);  // "返回"
    EXPECT_FALSE(shown(w, "/PlayerSettings/CookieLaw/Details"));
    EXPECT_TRUE(shown(w, "/PlayerSettings/CookieLaw"));
    acceptTheNotice();
    EXPECT_EQ(w.get("@PlayerSettings.cookieLawAccept"), "true");
    EXPECT_FALSE(shown(w, "/PlayerSettings/CookieLaw"));
}

TEST_F(WindowFlow, SettingsSlidersDragAndTakeClicksAndTheControlsChoiceIsStored) {
    TestWorld& w = launch();
    acceptTheNotice();
    click(640, 445);  // "设置"
    w.run("wait 1");
    ASSERT_TRUE(shown(w, "/Canvas/Settings"));

    // The look slider's knob dragged from where it stands to past the track's right end.
    auto& look = *w->findByPath("/Canvas/Settings/Look")->getComponent<engine::Slider>();
    const int knob = static_cast<int>(520 + 400 * (look.value - 2) / 18);
    moveTo(knob, 165);
    button(true, knob, 165);
    w.frames(1);
    for (int x = knob; x <= 1000; x += 40) {
        moveTo(x, 165);
        w.frames(1);
    }
    button(false, 1000, 165);
    w.frames(1);
    EXPECT_EQ(w.get("@PlayerSettings.lookSensitivity"), "20");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get LookSensibility")), "20");

    // A click a quarter along the size slider's track puts it there.
    click(620, 215);
    EXPECT_FLOAT_EQ(num(w, "@PlayerSettings.GUIResolution"), 0.2f + 1.3f * 0.25f);

    // Keys and mouse, chosen here, are what the next launch reads.
    click(730, 580);  // "键盘鼠标"
    EXPECT_EQ(w.get("/Canvas/Settings/Controls.ControlChoice.current"), "2");
    EXPECT_EQ(w.get("/Canvas/Settings/Controls/Keys.Label.color"), "1 0 0 1");
    std::vector<std::string> messages;
    EXPECT_EQ(game::readControlsFile(data_.path(), messages), game::ControlModel::Keys);
    click(580, 580);  // "触屏"
    EXPECT_EQ(game::readControlsFile(data_.path(), messages), game::ControlModel::Touch);
}

TEST_F(WindowFlow, TheNameFieldShowsTheNameAndTakesTypingUntilEnter) {
    TestWorld& w = launch();
    acceptTheNotice();
    w.run("set @PlayerSettings.multiplayerName Neo");
    click(640, 385);  // "多人游戏"
    w.run("wait 1.2");
    ASSERT_TRUE(shown(w, "/Canvas/MPHome"));
    EXPECT_EQ(w.get("@MainMenu.mpName.text"), "Neo");

    click(190, 140);
    EXPECT_EQ(w.get("@MainMenu.mpName.isFocused"), "true");
    for (int i = 0; i < 3; ++i) press(SDL_SCANCODE_BACKSPACE);
    compose("te'jing");  // the input method's own window shows it; the field waits for the choice
    EXPECT_EQ(w.get("@MainMenu.mpName.text"), "");
    typeText("特警");
    press(SDL_SCANCODE_W);  // a letter key while typing: text, not a step
    typeText("小明");
    press(SDL_SCANCODE_LEFT);
    press(SDL_SCANCODE_LEFT);
    EXPECT_EQ(w.get("@MainMenu.mpName.caretPosition"), "2");
    typeText("-");
    EXPECT_EQ(w.get("@MainMenu.mpName.text"), "特警-小明");
    EXPECT_EQ(w.get("@PlayerSettings.multiplayerName"), "Neo") << "stored before the edit ended";
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(w.get("@MainMenu.mpName.isFocused"), "false");
    EXPECT_EQ(w.get("@PlayerSettings.multiplayerName"), "特警-小明");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get MultiplayerName")), "特警-小明");

    // The web service keeps 32 bytes of a name: the field takes no more, never half a character.
    click(190, 140);
    typeText("一二三四五六七八");  // 13 bytes and 24 more: 七 would pass 32
    EXPECT_EQ(w.get("@MainMenu.mpName.text"), "特警-小明一二三四五六");
    typeText("xy");  // 31 bytes: room for one letter
    EXPECT_EQ(w.get("@MainMenu.mpName.text"), "特警-小明一二三四五六x");
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(w.get("@PlayerSettings.multiplayerName"), "特警-小明一二三四五六x");
}

// The jewellery street's robber side with keys and mouse: Space skips the intro; E and a left
// click press the steal button under the crosshair, and that click fires no shot.
TEST_F(WindowFlow, KeysAtTheJewelleryStreetTheUseKeyAndAClickStealWithoutAShot) {
    TestWorldOptions o = game_tests::offline();
    o.overrides["PlayerController.mobileVersion"] = "false";
    TestWorld& w = launch(o);
    acceptTheNotice();
    w.run("set @PlayerSettings.team ROBBER; load \"City Robbery\"; frames 2");
    ASSERT_TRUE(w.run("gui").find("\"Skip\"") != std::string::npos) << "no intro";
    press(SDL_SCANCODE_SPACE);
    w.run("step 2");
    ASSERT_EQ(w.get("@PlayerController.controllerEnabled"), "true") << "Space did not skip the intro";
    EXPECT_TRUE(sdl_->relativeMouse());
    // In the shop, by the east counter's first pieces.
    w.run("set @PlayerController.transform.position 14 0 -80; set /RobberMission/Ally.transform.position 11.5 0 -77; step 2");
    ASSERT_EQ(w.get("@CityRobberyRobber.robbing"), "true");

    // Turns the view onto the steal button as the mouse would, through the key model's angles.
    auto aim = [&] {
        const Vec3 target = position(w, "@CityRobberyRobber.stealButtonId");
        const Vec3 eye = position(w, "/Player/PlayerCamera");
        const Vec3 d = target - eye;
        const float yaw = glm::degrees(std::atan2(d.x, d.z));
        const float pitch = glm::degrees(std::atan2(d.y, std::hypot(d.x, d.z)));
        w.run("set @PlayerController.rotationY " + engine::formatFloat(yaw) + "; set @PlayerController.rotationX " +
              engine::formatFloat(pitch) + "; frames 2");
    };
    aim();
    press(SDL_SCANCODE_E);
    EXPECT_EQ(w.get("@CityRobberyRobber.jStolen"), "1");

    w.run("set @PlayerController.transform.position 14 0 -84.5; frames 1");
    aim();
    const std::string ammo = w.get("@PlayerController.weaponList[0].currentAmmo");
    button(true, 640, 360);
    w.run("frames 10");
    button(false, 640, 360);
    w.frames(2);
    EXPECT_EQ(w.get("@CityRobberyRobber.jStolen"), "2");
    EXPECT_EQ(w.get("@PlayerController.weaponList[0].currentAmmo"), ammo) << "the click on the button fired";

    // Looking away, the use key presses nothing.
    w.run("set @PlayerController.rotationY 0; set @PlayerController.rotationX 0; frames 2");
    press(SDL_SCANCODE_E);
    EXPECT_EQ(w.get("@CityRobberyRobber.jStolen"), "2");
}

// The intro's Skip pressed by a real pointer: the X server's own click (xdotool) on the window,
// read by SDL from X as a player's would be. The click skips and fires no shot.
TEST_F(WindowFlow, APointerClickOnSkipSkipsTheIntroWithoutAShot) {
    TestWorldOptions o = game_tests::offline();
    o.overrides["PlayerController.mobileVersion"] = "false";
    TestWorld& w = launch(o);
    acceptTheNotice();
    w.run("set @PlayerSettings.team ROBBER; load \"Bank Robbery\"; frames 2");
    const engine::DrawCommand* skip = nullptr;
    for (const engine::DrawCommand& c : w->part<engine::Gui>().drawList())
        if (c.kind == engine::DrawCommand::Kind::Button && c.text == "Skip") skip = &c;
    ASSERT_TRUE(skip) << "no intro";
    ASSERT_FALSE(sdl_->relativeMouse()) << "the pointer is held during the intro";
    const std::string ammo = w.get("@PlayerController.weaponList[0].currentAmmo");
    // The window fills the 1280x720 screen from its top-left, so GUI pixels are the screen's.
    const int x = static_cast<int>(skip->rect.x + skip->rect.z / 2), y = static_cast<int>(skip->rect.y + skip->rect.w / 2);
    const auto clicked = testing_support::runProcess({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    ASSERT_EQ(clicked.exitCode, 0) << "xdotool (tools/setup.sh installs it): " << clicked.err;
    // The intro's cameras run with the player hidden; Skip shows the player.
    const std::string playerShown = "@PlayerController.object.activeInHierarchy";
    ASSERT_EQ(w.get(playerShown), "false");
    for (int i = 0; i < 120 && w.get(playerShown) != "true"; ++i) w.frames(1);
    ASSERT_EQ(w.get(playerShown), "true") << "the click did not skip the intro";
    EXPECT_EQ(w.run("gui").find("\"Skip\""), std::string::npos);
    w.run("step 10");
    EXPECT_TRUE(sdl_->relativeMouse()) << "the player has control: the mouse looks";
    EXPECT_EQ(w.get("@PlayerController.weaponList[0].currentAmmo"), ammo) << "the click on Skip fired";
}

TEST_F(WindowFlow, EscapePausesAndEscapeAgainResumesWithThePointerFreeMeanwhile) {
    TestWorldOptions o = game_tests::offline();
    o.overrides["PlayerController.mobileVersion"] = "false";
    TestWorld& w = launch(o);
    acceptTheNotice();
    w.run("set @PlayerSettings.team SWAT; load \"Bank Robbery\"; frames 2");
    press(SDL_SCANCODE_RETURN);  // Enter skips the intro as Space does
    w.run("step 2");
    ASSERT_EQ(w.get("@PlayerController.controllerEnabled"), "true");
    EXPECT_TRUE(sdl_->relativeMouse());

    press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(w.get("@HUD.showPausePanel"), "true");
    EXPECT_EQ(w.get("@Time.timeScale"), "0");
    w.frames(1);
    EXPECT_FALSE(sdl_->relativeMouse());
    EXPECT_TRUE(shown(w, "/Canvas/Pause"));

    press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(w.get("@HUD.showPausePanel"), "false");
    EXPECT_EQ(w.get("@Time.timeScale"), "1");
    EXPECT_EQ(w.get("@PlayerController.controllerEnabled"), "true");
    EXPECT_FALSE(shown(w, "/Canvas/Pause"));
    w.frames(1);
    EXPECT_TRUE(sdl_->relativeMouse());

    // The panel's own button works with the freed pointer: pause, then "主菜单".
    press(SDL_SCANCODE_ESCAPE);
    w.frames(1);
    click(640, 410);
    w.frames(2);
    EXPECT_EQ(TestWorld::trimmed(w.run("scene")), "MainMenu 2");
}

// A co-operative server's lobby in the window, its buttons clicked with the mouse: the next
// mission, the robbers' side (drawn red once chosen), ready, and leaving.
TEST_F(WindowFlow, TheLobbysButtonsTakeTheMouseAndShowTheChoice) {
    auto server = game_tests::makeServer(game::GameType::Coop, 1);
    TestWorld& w = launch();
    acceptTheNotice();
    w.run("set @PlayerSettings.multiplayerName Neo");
    game_tests::join(w, *server);
    const std::vector<TestWorld*> both{server.get(), &w};
    ASSERT_TRUE(game_tests::stepUntil(both, [&] { return w->sceneName() == "Lobby" && w->findComponent<game::Lobby>(); }));
    auto& host = game_tests::manager(*server);
    // The middle of a button of the lobby, in the window's pixels.
    auto centre = [&](const std::string& path) {
        const engine::Vec4 r = w->findByPath(path)->getComponent<engine::Button>()->screenRect();
        return std::pair{static_cast<int>(r.x + r.z / 2), static_cast<int>(r.y + r.w / 2)};
    };
    auto clickOn = [&](const std::string& path) {
        const auto [x, y] = centre(path);
        click(x, y);
    };

    clickOn("/Canvas/Lobby/Next");
    ASSERT_TRUE(game_tests::stepUntil(both, [&] { return host.mission == 2; }));
    ASSERT_TRUE(game_tests::stepUntil(both, [&] { return w.get("/Canvas/Lobby/MissionName.Label.text") == "Casino Robbery"; }));

    const engine::Vec4 robbers = w->findByPath("/Canvas/Lobby/Robbers")->getComponent<engine::Label>()->screenRect();
    auto reddest = [&] {
        renderer_->captureNextFrame();
        w.frames(1);
        const engine::Image& img = renderer_->lastCapture().value();
        int most = 0;
        for (int y = static_cast<int>(robbers.y); y < static_cast<int>(robbers.y + robbers.w); ++y)
            for (int x = static_cast<int>(robbers.x); x < static_cast<int>(robbers.x + robbers.z); ++x) {
                const std::uint8_t* p = img.pixel(x, y);
                most = std::max(most, int(p[0]) - std::max(int(p[1]), int(p[2])));
            }
        return most;
    };
    const int before = reddest();
    clickOn("/Canvas/Lobby/Robbers");
    ASSERT_TRUE(game_tests::stepUntil(both, [&] { return host.team == game::Teams::ROBBER; }));
    EXPECT_GT(reddest(), before + 100) << "the chosen side is not drawn red";

    clickOn("/Canvas/Lobby/Ready");
    ASSERT_TRUE(game_tests::stepUntil(both, [&] { return host.playersList.size() == 1 && host.playersList[0].ready; }));
    EXPECT_EQ(w.get("/Canvas/Lobby/Ready.Label.text"), "I'm not ready");

    clickOn("/Canvas/Lobby/Leave");
    ASSERT_TRUE(game_tests::stepUntil(both, [&] { return w->sceneName() == "MainMenu"; }));
}

}  // namespace

// The team-match screen in the window, joined to a team server in this process: a click on the
// robbers' button chooses that side, the lists show the sides with their badges, and the frame
// is kept under window_screenshots/ for a person to look at.
TEST_F(WindowFlow, TheTeamMatchScreenTakesASideByAClickAndShowsBothLists) {
    auto server = game_tests::makeServer(game::GameType::TDM, 1);
    auto& host = game_tests::manager(*server);
    for (int i = 0; i < 3; ++i) {
        game::PlayersList p;
        p.pName = i < 2 ? std::vector<std::string>{"Marek", "Olga"}[static_cast<size_t>(i)] : "Tomasz";
        p.team = i < 2 ? game::Teams::SWAT : game::Teams::ROBBER;
        p.rank = i == 2 ? 0 : 3 + i;
        p.flag = i == 0 ? 5 : 0;
        p.playerNetwork = engine::PeerHandle{200 + i};
        host.playersList.push_back(p);
    }
    TestWorld& w = launch();
    acceptTheNotice();
    game_tests::profile(w).multiplayerName = "Ann";
    game_tests::connect(w, *server);
    auto level = [&]() -> game::TDMLevel* { return w->findComponent<game::TDMLevel>(); };
    ASSERT_TRUE(game_tests::stepUntil({server.get(), &w}, [&] { return level() && level()->showMainPanel; }, 30));
    w.frames(2);
    const engine::Vec4 robbers = level()->robbersTeamButton->screenRect();
    click(static_cast<int>(robbers.x + robbers.z / 2), static_cast<int>(robbers.y + robbers.w / 2));
    ASSERT_TRUE(game_tests::stepUntil({server.get(), &w}, [&] {
        return level()->robbersPlayers->text == "Tomasz\nAnn\n";
    }));
    EXPECT_EQ(host.playersList.back().team, game::Teams::ROBBER);
    EXPECT_EQ(level()->copsPlayers->text, "Marek\nOlga\n");
    EXPECT_EQ(level()->badges.size(), 2u);

    const std::filesystem::path shots = KORVANE_WINDOW_SHOTS;
    std::filesystem::create_directories(shots);
    renderer_->screenshotNextFrame(shots / "tdm_screen.png");
    w.frames(1);
    ASSERT_EQ(renderer_->screenshotError().value_or("no frame"), "");
    // The chosen side's caption is drawn red, the other's white.
    const engine::Image& img = renderer_->lastCapture().value();
    auto reddish = [&](engine::Vec4 r) {
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.w); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.z); ++x) {
                const std::uint8_t* p = img.pixel(x, y);
                n += p[0] > 170 && p[1] < 90 && p[2] < 90;
            }
        return n;
    };
    EXPECT_GT(reddish(robbers), 20);
    EXPECT_EQ(reddish(level()->copsTeamButton->screenRect()), 0);
}
