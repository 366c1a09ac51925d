// The in-mission overlay: pause and resume, the end of a single-player mission, the win on
// hard, leaving, and the status layout of the GUI pass.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/particles/particle_system.h"
#include "game/player/ui_canvas.h"
#include "support.h"

using namespace game_tests;

namespace {

// Fixture assets for the last test alone, whose scene is broken on purpose; the other tests take
// their scenes from what `offline()` sets up.
const std::filesystem::path kFixtures = std::filesystem::path(KORVANE_GAME_TEST_ASSETS) / "hud";

// Boots to the menu first and then loads the mission, so each test starts from a freshly loaded
// scene one frame old. Tests drive the returned world with text commands through `run` and read
// fields back as text through `get`, which is why numbers and flags are compared as strings such
// as "0" or "true". Difficulty has to be set before the load here, as part of the same command
// line.
TestWorld mission(int difficulty = 2, int width = 1280, int height = 720) {
    TestWorldOptions o = offline();
    o.screenWidth = width;
    o.screenHeight = height;
    TestWorld w(o);
    w.bootToMenu();
    // With no side chosen neither half of the mission runs: the player stays as placed.
    w.run("set @PlayerSettings.team NONE; set @PlayerSettings.difficulty " + std::to_string(difficulty) +
          "; load Bank Robbery; frames 1");
    return w;
}

int fixedSteps(TestWorld& w) { return std::stoi(w.get("@Time.fixedStepCount")); }

// Fixed steps after the one that ends the mission until its panel shows: the first step whose
// time, read as float, is more than 2 seconds past the ending step's (fixed time adds 0.02 a step).
int stepsUntilPanel(int endingStep) {
    double t = 0;
    for (int i = 0; i < endingStep; ++i) t += 0.02;
    const float dieTime = static_cast<float>(t);
    for (int n = 1;; ++n) {
        t += 0.02;
        if (static_cast<float>(t) - dieTime > 2) return n;
    }
}

// Ends the mission by `how`, then checks that its panel waits out the 2 seconds to the step.
void endAndWait(TestWorld& w, const std::string& how, const std::string& panel) {
    w.run(how + "; step 1");
    const int n = stepsUntilPanel(fixedSteps(w));
    ASSERT_NE(w.get("@HUD.dieTime"), "-1") << how;
    // One step short of the deadline nothing may have changed yet; the next step must open the
    // panel, freeze time and switch the controls off together.
    w.run("step " + std::to_string(n - 1));
    EXPECT_EQ(w.get(panel + ".active"), "false") << how;
    EXPECT_EQ(w.get("@Time.timeScale"), "1") << how;
    w.run("step 1");
    EXPECT_EQ(w.get(panel + ".active"), "true") << how;
    EXPECT_EQ(w.get("@Time.timeScale"), "0") << how;
    EXPECT_EQ(w.get("@HUD.showPausePanel"), "true") << how;
    EXPECT_EQ(w.get("@PlayerController.controllerEnabled"), "false") << how;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The last n commands of a draw list: the overlay draws after the controller on its object.
std::vector<std::string> tail(const std::string& text, size_t n) {
    auto all = lines(text);
    if (all.size() > n) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(n));
    return all;
}

}  // namespace

TEST(HUD, PauseFreezesTimeAndResumeRestoresTheControls) {
    TestWorld w = mission();
    // Emptied first so that the ad record looked for below can only come from this pause.
    w->log().clear();
    w.run("key down escape; frames 1; key up escape");
    EXPECT_EQ(w.get("/Canvas/Pause.active"), "true");
    EXPECT_EQ(w.get("@Time.timeScale"), "0");
    EXPECT_EQ(w.get("@PlayerSettings.gamePaused"), "true");
    // The controller's state from before the pause is kept here while the controller itself is
    // off.
    EXPECT_EQ(w.get("@PlayerSettings.tmpControllerStatus"), "true");
    EXPECT_EQ(w.get("@PlayerController.controllerEnabled"), "false");
    EXPECT_NE(std::find(w->log().records().begin(), w->log().records().end(), "ad ADShowNative 108"),
              w->log().records().end());

    // A paused game stays paused: no fixed step, no regeneration, no game time.
    w.run("set @PlayerStats.health 50");
    const std::string steps = w.get("@Time.fixedStepCount"), time = w.get("@Time.time");
    w.run("wait 3");
    EXPECT_EQ(w.get("@Time.fixedStepCount"), steps);
    EXPECT_EQ(w.get("@Time.time"), time);
    EXPECT_EQ(w.get("@PlayerStats.health"), "50");
    EXPECT_EQ(w.run("gui").find("hud/heart"), std::string::npos);  // no status under a panel

    w.run("click /Canvas/Pause/Resume; frames 1");
    EXPECT_EQ(w.get("/Canvas/Pause.active"), "false");
    EXPECT_EQ(w.get("@Time.timeScale"), "1");
    EXPECT_EQ(w.get("@PlayerSettings.gamePaused"), "false");
    EXPECT_EQ(w.get("@PlayerController.controllerEnabled"), "true");
    EXPECT_EQ(w.get("@HUD.showPausePanel"), "false");
}

TEST(HUD, ResumingAfterDeathLeavesTheControlsOff) {
    TestWorld w = mission();
    // Death has already turned the controls off when the pause begins, so a resume that simply
    // switched them on would fail here.
    w.run("call @PlayerStats.GetHit 100; call @HUD.pauseGame; call @HUD.unPauseGame");
    EXPECT_EQ(w.get("@PlayerController.controllerEnabled"), "false");
}

TEST(HUD, TheBackKeyOpensNoPauseOverAnEndPanelOrForTheDead) {
    TestWorld w = mission();
    // First the dead player with no panel up yet: the key comes before the 2 seconds have passed.
    w.run("call @PlayerStats.GetHit 100; key down escape; frames 1; key up escape");
    EXPECT_EQ(w.get("/Canvas/Pause.active"), "false");
    w.run("wait 2.5");
    ASSERT_EQ(w.get("/Canvas/GameOver.active"), "true");
    // Health is raised again so that being dead no longer explains a refusal; what is left to
    // block the pause is the open end panel. Both routes are tried, the key and the canvas
    // button's method.
    w.run("set @PlayerStats.health 10; key down escape; frames 1; key up escape; call @UICanvas.pauseGame");
    EXPECT_EQ(w.get("/Canvas/Pause.active"), "false");
    EXPECT_EQ(w.get("@Time.timeScale"), "0");  // the ended mission stays frozen
}

TEST(HUD, AMissionEndsTwoSecondsAfterItsEndAsPassedOrFailed) {
    struct Case { const char* how; const char* panel; };
    // -999 and -889 are the two ends of the failing range, both included, and -900 lies inside it.
    // The next test takes the neighbours -1000 and -888, and 14, one kill short of passing.
    for (auto c : {Case{"set @PlayerStats.kills 15", "/Canvas/MissionPassed"},
                   {"set @PlayerStats.missionPassed true", "/Canvas/MissionPassed"},
                   {"call @PlayerStats.GetHit 100", "/Canvas/GameOver"},
                   {"set @PlayerStats.kills -900", "/Canvas/GameOver"},
                   {"set @PlayerStats.kills -999", "/Canvas/GameOver"},
                   {"set @PlayerStats.kills -889", "/Canvas/GameOver"},
                   // the last kill and death in one step: passing needs the player alive
                   {"set @PlayerStats.kills 15; call @PlayerStats.GetHit 100", "/Canvas/GameOver"}}) {
        TestWorld w = mission();
        endAndWait(w, c.how, c.panel);
        const bool passed = std::string(c.panel) == "/Canvas/MissionPassed";
        EXPECT_EQ(w.get(passed ? "/Canvas/GameOver.active" : "/Canvas/MissionPassed.active"), "false") << c.how;
        if (passed) {
            EXPECT_FALSE(w->findByPath("/Player/PlayerCamera/WeaponsParent/WeaponAnimations/M4/MuzzleFlash")->getComponent<engine::ParticleSystem>()->isPlaying()) << c.how;
        }
    }
}

TEST(HUD, KillCountsJustOutsideTheFailureRangeDoNotEndTheMission) {
    for (const char* kills : {"-1000", "-888", "14"}) {
        TestWorld w = mission();
        // 200 steps are 4 seconds of game time, twice the panel's delay.
        w.run(std::string("set @PlayerStats.kills ") + kills + "; step 200");
        EXPECT_EQ(w.get("@HUD.dieTime"), "-1") << kills;
    }
}

TEST(HUD, AWinIsRecordedOnHardOnlyAndOnce) {
    struct Case { int difficulty; const char* team; const char* key; int recorded; };
    // The third case expects 0 under the key that the first case set to 1, so each world has to
    // start with preferences of its own.
    for (auto c : {Case{3, "SWAT", "level0Cop", 1}, {3, "ROBBER", "level0Robber", 1}, {2, "SWAT", "level0Cop", 0},
                   {1, "ROBBER", "level0Robber", 0}}) {
        TestWorld w = mission(c.difficulty);
        w.run(std::string("set @PlayerSettings.team ") + c.team);
        endAndWait(w, "set @PlayerStats.kills 20", "/Canvas/MissionPassed");
        // The field reads as two numbers, SWAT first and ROBBER second, so a hard win as ROBBER
        // gives "0 1".
        EXPECT_EQ(w.get("@PlayerSettings.levelCompleted[0]"), c.recorded ? (std::string(c.team) == "SWAT" ? "1 0" : "0 1") : "0 0")
            << c.difficulty << c.team;
        // Some hundred steps have run since the win, so an exact 1 also shows that it isn't added
        // again on every step.
        EXPECT_EQ(w->prefs().getInt(c.key), c.recorded) << c.difficulty << c.team;
    }
}

TEST(HUD, RetryRestartsTheMissionAndRetryHarderRaisesTheDifficultyForItOnly) {
    struct Case { const char* button; int before; int after; };
    // The harder retry goes up by one and stops at 3; the plain one keeps the difficulty as it
    // was.
    for (auto c : {Case{"Retry", 1, 1}, {"RetryHD", 1, 2}, {"RetryHD", 2, 3}, {"RetryHD", 3, 3}}) {
        TestWorld w = mission(c.before);
        endAndWait(w, "set @PlayerStats.missionPassed true", "/Canvas/MissionPassed");
        w.run(std::string("click /Canvas/MissionPassed/") + c.button);
        // These hold straight after the click, before another frame runs: time is released and the
        // panel closed while the load is still pending.
        EXPECT_EQ(w.get("@Loading.showLoading"), "true");
        EXPECT_EQ(w.get("@Time.timeScale"), "1");
        EXPECT_EQ(w.get("/Canvas/MissionPassed.active"), "false");
        w.run("frames 2");
        EXPECT_EQ(TestWorld::trimmed(w.run("scene")), "Bank Robbery 3");
        EXPECT_EQ(w.get("@PlayerSettings.difficulty"), std::to_string(c.after)) << c.button << c.before;
        // The scene has the same name before and after, so the cleared end time and panel flag are
        // what show a fresh start.
        EXPECT_EQ(w.get("@HUD.dieTime"), "-1");
        EXPECT_EQ(w.get("@HUD.showPausePanel"), "false");
    }
}

TEST(HUD, ARetryToAPositionOutsideTheBuildListKeepsThePanel) {
    TestWorld w = mission();
    endAndWait(w, "call @PlayerStats.GetHit 100", "/Canvas/GameOver");
    // 40 is no valid position, so no load takes place and the ended mission stays on screen.
    w.run("call @HUD.RetryMission 40; frames 1");
    EXPECT_EQ(w.get("/Canvas/GameOver.active"), "true");
    EXPECT_EQ(TestWorld::trimmed(w.run("scene")), "Bank Robbery 3");
}

TEST(HUD, BackToTheMenuFromThePausePanel) {
    TestWorld w = mission();
    w.run("call @HUD.pauseGame; click /Canvas/Pause/Menu");
    EXPECT_EQ(w.get("@Loading.showLoading"), "true");
    EXPECT_EQ(w.get("@Time.timeScale"), "1");
    w.run("frames 1");
    EXPECT_EQ(TestWorld::trimmed(w.run("scene")), "MainMenu 2");
    EXPECT_EQ(w.get("@PlayerSettings.gamePaused"), "false");
}

TEST(HUD, CanvasButtonsWithoutAnOverlayDoNothing) {
    TestWorld w = mission();
    w.run("load 2; frames 1");
    // The menu scene gets a canvas built by hand, with no overlay for its button methods to reach.
    auto* canvas = w->createObject("Canvas");
    canvas->addComponent<game::UICanvas>();
    w.run("call @UICanvas.pauseGame; call @UICanvas.RetryMission 2; frames 1");
    EXPECT_EQ(w.get("@Time.timeScale"), "1");
    EXPECT_EQ(TestWorld::trimmed(w.run("scene")), "MainMenu 2");
}

// The status layout, with W and H the screen and g the GUI scale, for each magazine size.
TEST(HUD, TheStatusIsLaidOutByScreenSizeAndGuiScale) {
    // `A` and `h` are the width and height of the ammunition picture and `a` the room its row
    // takes above the weapon, all before scaling by g.
    struct Case { int W, H; float g; int maxAmmo; int ammo; const char* ammoPicture; float a, A, h; };
    const float preview = 300;  // the M4 picture's width
    for (auto c : {Case{1280, 720, 0.5f, 30, 17, "hud/ammo30_17", 96, 400, 96},
                   {1920, 1080, 1.0f, 12, 5, "hud/ammo12_5", 48, 216, 48},
                   {800, 480, 0.25f, 7, 7, "hud/ammo7_7", 48, 216, 48}}) {
        TestWorld w = mission(2, c.W, c.H);
        // No expected rectangle uses H: everything hangs from the top edge and is measured from
        // the left or right side.
        const float W = static_cast<float>(c.W), H = static_cast<float>(c.H), g = c.g;
        const std::string weapon = "@PlayerController.weaponList[0].";
        w.run("set @PlayerSettings.GUIResolution " + engine::formatFloat(g) + "; set " + weapon + "maxAmmo " +
              std::to_string(c.maxAmmo));
        // 57.9 must show as "57", so health is cut to a whole number and not rounded.
        w.run("set " + weapon + "currentAmmo " + std::to_string(c.ammo) +
              "; set @PlayerStats.health 57.9; set @PlayerController.grenade 0; frames 1");
        auto f = [](float v) { return engine::formatFloat(v); };
        auto rect = [&](float x, float y, float wd, float ht) { return f(x) + ' ' + f(y) + ' ' + f(wd) + ' ' + f(ht); };
        // Top of the grenade row, below the heart, ammunition and weapon rows. In the first case,
        // with g 0.5, that is 60 + 25 + 48 + 60 + 5 = 198.
        const float y = 120 * g + 25 + c.a * g + 120 * g + 10 * g;
        const std::vector<std::string> expected = {
            "texture " + rect(W - 10 - c.A * g, 120 * g + 20, c.A * g, c.h * g) + ' ' + c.ammoPicture + " 1 1 1 1",
            "texture " + rect(W - 10 * g - preview * g, 120 * g + 25 + c.a * g, preview * g, 120 * g) + " weapons/m4 1 1 1 1",
            "texture " + rect(W - 10 * g - 128 * g, y, 128 * g, 128 * g) + " hud/grenade_1 1 1 1 0.5",
            "texture " + rect(W - 20 * g - 256 * g, y, 128 * g, 128 * g) + " hud/stun_0 1 1 1 0.5",
            "label " + rect(W - 15 - 128 * g - 120 * g, 10, 120 * g, 120 * g) + " \"57\" hpFont " +
                std::to_string(static_cast<int>(96 * g)) + " MiddleRight 1 1 1 1",
            "texture " + rect(W - 10 - 128 * g, 10, 120 * g, 120 * g) + " hud/heart 1 1 1 1",
            "texture " + rect(10, 10, 128 * g, 128 * g) + " hud/pause 1 1 1 1",
            "texture " + rect(128 * g + 20, 10, 128 * g, 128 * g) + " hud/chat_off 1 1 1 1",
        };
        EXPECT_EQ(tail(w.run("gui"), expected.size()), expected) << c.W << 'x' << c.H << " g " << g;
        (void)H;
    }
}

TEST(HUD, TheWeaponPictureMovesWithTheAmmunitionRow) {
    // A magazine of 12 puts the weapon 48g below no row at all and 48g above a magazine of 30.
    std::vector<float> tops;
    for (int maxAmmo : {0, 12, 30}) {
        TestWorld w = mission();
        w.run("set @PlayerController.weaponList[0].maxAmmo " + std::to_string(maxAmmo) + "; frames 1");
        for (auto& l : lines(w.run("gui")))
            if (l.find(" weapons/m4 ") != std::string::npos) {
                // A draw command starts with its kind, left and top, so the third field is the
                // height wanted here.
                std::istringstream in(l);
                std::string kind;
                float left = 0, top = 0;
                in >> kind >> left >> top;
                tops.push_back(top);
            }
    }
    ASSERT_EQ(tops.size(), 3u);
    // At g 0.5 the tops are 85, 109 and 133, which makes each step 24.
    EXPECT_FLOAT_EQ(tops[1] - tops[0], 48 * 0.5f);
    EXPECT_FLOAT_EQ(tops[2] - tops[1], 48 * 0.5f);
}

TEST(HUD, AHeldGrenadeShowsOpaqueAndFlashesTheHint) {
    TestWorld w = mission();
    w.run("set @HUD.grenadeHold 1; frames 1");
    const std::string gui = w.run("gui");
    EXPECT_NE(gui.find("hud/grenade_0 1 1 1 1"), std::string::npos) << gui;
    EXPECT_NE(gui.find("\"霍尔托因、克里斯托、戴斯坦斯!\""), std::string::npos) << gui;
    // The hold is used up by then and reads 0 again without being reset by the test.
    EXPECT_EQ(w.get("@HUD.grenadeHold"), "0");
    // The message: black shadow, then white, centred at size 30, fading with its time.
    w.run("set @HUD.bigInfo hello; set @HUD.bigInfoT 2; frames 1");
    const auto l = tail(w.run("gui"), 2);
    ASSERT_EQ(l.size(), 2u);
    // `rfind` with position 0 tests for a prefix, which leaves out the fading alpha at the end.
    // The shadow's rectangle is 2 wider and 2 taller, so its centred text sits 1 pixel right and
    // down of the white one.
    EXPECT_EQ(l[l.size() - 2].rfind("label 0 -30 1282 722 \"hello\" default 30 MiddleCenter 0 0 0 ", 0), 0u) << l[l.size() - 2];
    EXPECT_EQ(l[l.size() - 1].rfind("label 0 -30 1280 720 \"hello\" default 30 MiddleCenter 1 1 1 ", 0), 0u) << l[l.size() - 1];
    // The message must put the shared label style back, or later labels would inherit size 30 and
    // centring.
    EXPECT_EQ(w.get("@Gui.labelStyle.fontSize"), "0");
    EXPECT_EQ(w.get("@Gui.labelStyle.alignment"), "UpperLeft");
}

TEST(HUD, TheCommandPanelZoomsInAtFourPerSecond) {
    TestWorld w = mission();
    w.run("set @HUD.showCommands true; frames 6");  // 0.1 s at 60 frames a second
    EXPECT_NEAR(std::stof(w.get("@HUD.commandsZoom")), 0.4f, 1e-4f);
    // Half a second more would add 2, so the zoom has to stop at 1.
    w.run("frames 30");
    EXPECT_EQ(w.get("@HUD.commandsZoom"), "1");
    const std::string gui = w.run("gui");
    // Centred on the screen: 512 + 128 = 640 and 294 + 66 = 360.
    EXPECT_NE(gui.find("texture 512 294 256 132 hud/commands"), std::string::npos) << gui;  // g = 0.5
    w.run("set @HUD.showCommands false; frames 30");
    EXPECT_EQ(w.get("@HUD.commandsZoom"), "0");
    EXPECT_EQ(w.run("gui").find("hud/commands"), std::string::npos);
}

TEST(HUD, ASceneWithoutAPictureTheOverlayNeedsFailsToLoadNamingIt) {
    TestWorldOptions o;
    o.assetDir = kFixtures;
    TestWorld w(o);
    std::string error;
    EXPECT_FALSE(w->loadScene("No Heart", error));
    // The message has to lead to the fault by scene file, object path, component and field.
    EXPECT_NE(error.find("scenes/no_heart.json: object '/Player': HUD: has no hpHeart"), std::string::npos) << error;
}
