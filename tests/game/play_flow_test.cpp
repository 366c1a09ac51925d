// From the menu into the bank and back, the way a player goes: the menu's buttons clicked,
// the mission played with SDL events handed to SdlInput (as the window's loop does), paused,
// left through the pause panel's button, and started again. Once with the key model chosen
// in controls.json, once with the touch model chosen on the command line.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>

#include "engine/input/input.h"
#include "engine/input/sdl_input.h"
#include "game/player/control_settings.h"
#include "support.h"
#include "support/sdl_events.h"

using namespace game_tests;
using testing_support::key;
using testing_support::motion;
using testing_support::TempDir;

namespace {

float num(TestWorld& w, const std::string& path) { return std::stof(w.get(path)); }

// The primary mouse button, as a player clicks.
SDL_Event click(Uint32 type, int x, int y) { return testing_support::button(type, SDL_BUTTON_LEFT, x, y); }

// A world whose launch chose its controls as the program does: command line over file.
TestWorld launch(const std::filesystem::path& dataDir, const std::string& commandLine) {
    TestWorldOptions o = offline();
    o.dataDir = dataDir;
    std::vector<std::string> messages;
    game::applyControls(o.overrides, game::chooseControls(dataDir, commandLine, messages));
    EXPECT_TRUE(messages.empty());
    TestWorld w(o);
    w.bootToMenu();
    // The first-run notice holds the pointer until it is accepted.
    w.run("click /PlayerSettings/CookieLaw/Accept");
    return w;
}

// Main page -> mission select -> a side -> start, through the real widgets.
void startTheBank(TestWorld& w, const char* side) {
    w.run("wait 1; click /Canvas/Main/Play; wait 1");
    ASSERT_EQ(w.get("/Canvas/Missions.activeInHierarchy"), "true");
    w.run(std::string("click /Canvas/Missions/") + side + "; click @MainMenu.startButton; frames 1");
    ASSERT_EQ(TestWorld::trimmed(w.run("scene")), "Bank Robbery 3");
    // The chosen side's mission starts with its intro cameras; Skip brings the player in.
    w.run("frames 2; click \"Skip\"; step 2");
}

}  // namespace

TEST(PlayFlow, KeysChosenInTheSettingsFileWalkLookPauseLeaveAndStartAgain) {
    TempDir data;
    std::ofstream(data.path() / game::kControlsFile) << R"({"controls": "keys"})";
    TestWorld w = launch(data.path(), "");
    engine::SdlInput sdl(w->part<engine::Input>());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        game::syncSdlInput(*w, sdl);
        EXPECT_FALSE(sdl.relativeMouse());  // the menu's buttons need a free pointer
        startTheBank(w, "Robber");
        EXPECT_EQ(w.get("@PlayerSettings.team"), "ROBBER");
        EXPECT_EQ(w.get("@PlayerController.mobileVersion"), "false");
        game::syncSdlInput(*w, sdl);
        EXPECT_TRUE(sdl.relativeMouse());
        EXPECT_FALSE(sdl.mouseAsTouch());

        // W walks forward (the player faces +z as the bank places it).
        const float z0 = num(w, "@PlayerController.transform.position.z");
        sdl.handle(key(SDL_KEYDOWN, SDL_SCANCODE_W));
        w.run("step 25");
        const float walked = num(w, "@PlayerController.transform.position.z") - z0;
        EXPECT_GT(walked, 2.0f);  // 6 m/s for half a second
        EXPECT_LT(walked, 3.5f);
        sdl.handle(key(SDL_KEYUP, SDL_SCANCODE_W));
        w.run("step 5");

        // The mouse moved right and up turns toward +x and pitches up (a negative x angle).
        const float yaw0 = num(w, "@PlayerController.rotationY");
        for (int i = 0; i < 10; ++i) {
            sdl.handle(motion(640, 360, 20, -5));
            w.frames(1);
        }
        EXPECT_GT(num(w, "@PlayerController.rotationY"), yaw0 + 1);
        EXPECT_GT(num(w, "@PlayerController.rotationX"), 0.5f);
        const float pitch = num(w, "@PlayerController.playerCamera.transform.localEulerAngles.x");
        EXPECT_GT(pitch, 300.0f);
        EXPECT_LT(pitch, 359.5f);
        // Then D strafes along the turned right-hand direction.
        const float x0 = num(w, "@PlayerController.transform.position.x");
        sdl.handle(key(SDL_KEYDOWN, SDL_SCANCODE_D));
        w.run("step 10");
        sdl.handle(key(SDL_KEYUP, SDL_SCANCODE_D));
        EXPECT_GT(num(w, "@PlayerController.transform.position.x"), x0 + 0.5f);

        // Escape pauses; the captured mouse is freed for the panel.
        sdl.handle(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
        w.frames(1);
        sdl.handle(key(SDL_KEYUP, SDL_SCANCODE_ESCAPE));
        EXPECT_EQ(w.get("@HUD.showPausePanel"), "true");
        EXPECT_EQ(w.get("@Time.timeScale"), "0");
        game::syncSdlInput(*w, sdl);
        EXPECT_FALSE(sdl.relativeMouse());

        w.run("click /Canvas/Pause/Menu; frames 1");
        EXPECT_EQ(TestWorld::trimmed(w.run("scene")), "MainMenu 2");
        EXPECT_EQ(w.get("@Time.timeScale"), "1");
        EXPECT_EQ(w.get("@PlayerSettings.gamePaused"), "false");
    }
}

TEST(PlayFlow, TouchChosenOnTheCommandLineMakesTheMouseFingerZero) {
    TempDir data;
    std::ofstream(data.path() / game::kControlsFile) << R"({"controls": "keys"})";  // overruled
    TestWorld w = launch(data.path(), "touch");
    engine::SdlInput sdl(w->part<engine::Input>());
    sdl.setSizes(1280, 720, 1280, 720);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        startTheBank(w, "Cop");
        EXPECT_EQ(w.get("@PlayerSettings.team"), "SWAT");
        EXPECT_EQ(w.get("@PlayerController.mobileVersion"), "true");
        game::syncSdlInput(*w, sdl);
        EXPECT_TRUE(sdl.mouseAsTouch());
        EXPECT_FALSE(sdl.relativeMouse());

        // A press at the stick's top edge, in window coordinates from the top-left.
        const float J = num(w, "@PlayerController.joystickSize");
        const int sx = static_cast<int>(20 + J / 2), sy = 719 - static_cast<int>(20 + J - 1);
        const float z0 = num(w, "@PlayerController.transform.position.z");
        sdl.handle(click(SDL_MOUSEBUTTONDOWN, sx, sy));
        w.run("step 25");
        EXPECT_GT(num(w, "@PlayerController.transform.position.z") - z0, 2.0f);
        EXPECT_EQ(w.get("@PlayerController.touchOwner[0]"), "1");
        sdl.handle(click(SDL_MOUSEBUTTONUP, sx, sy));
        w.run("step 5");

        // A click on the pause control (touch 40 680, the top-left corner) pauses.
        sdl.handle(click(SDL_MOUSEBUTTONDOWN, 40, 719 - 680));
        w.frames(1);
        sdl.handle(click(SDL_MOUSEBUTTONUP, 40, 719 - 680));
        w.frames(1);
        EXPECT_EQ(w.get("@HUD.showPausePanel"), "true");

        w.run("click /Canvas/Pause/Menu; frames 1");
        EXPECT_EQ(TestWorld::trimmed(w.run("scene")), "MainMenu 2");
    }
}

TEST(PlayFlow, ABrokenSettingsFileStartsWithTheScenesTouchControls) {
    TempDir data;
    std::ofstream(data.path() / game::kControlsFile) << "{ not json";
    TestWorldOptions o = offline();
    o.dataDir = data.path();
    std::vector<std::string> messages;
    game::applyControls(o.overrides, game::chooseControls(data.path(), "", messages));
    ASSERT_EQ(messages.size(), 1u);
    TestWorld w(o);
    w.bootToMenu();
    startTheBank(w, "Cop");
    EXPECT_EQ(w.get("@PlayerController.mobileVersion"), "true");
}
