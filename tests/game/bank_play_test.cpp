// The bank played from the outside, the way a player does: only touches on the screen's
// controls (1280x720, the GUI scale 0.5 a screen of that width gets), read back through `get`.
#include <gtest/gtest.h>

#include "support.h"

using namespace game_tests;

namespace {

float num(TestWorld& w, const std::string& path) { return std::stof(w.get(path)); }

TestWorld inTheBank(int difficulty = 2) {
    TestWorld w(offline());
    w.bootToMenu();
    // With no side chosen neither half of the mission runs: the player stays as placed.
    w.run("set @PlayerSettings.team NONE; set @PlayerSettings.difficulty " + std::to_string(difficulty) +
          "; load Bank Robbery; frames 2");
    return w;
}

// Touch-space centres of the controls for W 1280, H 720, g 0.5 and a magazine of 30.
constexpr const char* kFire = "1150 120";
constexpr const char* kReload = "1200 615";      // the ammunition counter
constexpr const char* kWeapon = "1200 555";      // the weapon picture
constexpr const char* kPause = "40 680";

}  // namespace

TEST(BankPlay, TheStickWalksThePlayerForwardAndALookDragStopsAtThePitchLimit) {
    TestWorld w = inTheBank();
    ASSERT_EQ(w.get("@PlayerSettings.GUIResolution"), "0.5");
    const float J = num(w, "@PlayerController.joystickSize");
    const float z0 = num(w, "@PlayerController.transform.position.z");
    // Full forward on the stick: its top edge, straight above its centre.
    w.run("touch 0 " + engine::formatFloat(20 + J / 2) + " " + engine::formatFloat(20 + J - 1) + "; step 25");
    const float walked = num(w, "@PlayerController.transform.position.z") - z0;
    EXPECT_GT(walked, 2.0f);  // about 6 m/s for half a second
    EXPECT_LT(walked, 3.5f);
    EXPECT_GT(num(w, "@PlayerController.currentSpeed"), 0.99f);
    w.run("release 0; step 10");
    const float stopped = num(w, "@PlayerController.transform.position.z");
    w.run("step 10");
    EXPECT_FLOAT_EQ(num(w, "@PlayerController.transform.position.z"), stopped);

    // A long drag upward in the open screen: the camera keeps within 50 degrees of level.
    w.run("touch 1 640 360");
    for (int i = 0; i < 40; ++i) w.run("touch 1 640 " + std::to_string(360 + 8 * (i + 1)) + "; frames 1");
    w.run("release 1; frames 1");
    const float pitch = num(w, "@PlayerController.playerCamera.transform.localEulerAngles.x");
    EXPECT_TRUE(pitch < 50.5f || pitch > 309.5f) << pitch;
}

TEST(BankPlay, ABurstEmptiesTheMagazineAReloadFillsItAndTheWeaponChanges) {
    TestWorld w = inTheBank();
    EXPECT_EQ(w.get("@PlayerController.weaponList[0].currentAmmo"), "30");
    w.run(std::string("touch 0 ") + kFire + "; wait 0.5; release 0; frames 1");
    const int left = std::stoi(w.get("@PlayerController.weaponList[0].currentAmmo"));
    EXPECT_LT(left, 30);
    EXPECT_GE(left, 30 - 6);  // one shot a 0.1 s at most
    // The counter reloads only once a shot's time has passed since the last one.
    w.run(std::string("wait 0.2; touch 0 ") + kReload + "; frames 1; release 0; wait 3");
    EXPECT_EQ(w.get("@PlayerController.weaponList[0].currentAmmo"), "30");
    w.run(std::string("touch 0 ") + kWeapon + "; frames 1; release 0; wait 3");
    EXPECT_EQ(w.get("@PlayerController.currentWeaponIndex"), "1");
}

TEST(BankPlay, ThePauseControlFreezesTheBankAndTheOverlayEndsItAfterADeath) {
    TestWorld w = inTheBank();
    w.run(std::string("touch 0 ") + kPause + "; frames 1; release 0; frames 1");
    EXPECT_EQ(w.get("/Canvas/Pause.active"), "true");
    EXPECT_EQ(w.get("@Time.timeScale"), "0");
    w.run("click /Canvas/Pause/Resume; frames 1");
    EXPECT_EQ(w.get("@Time.timeScale"), "1");
    // Bots do the shooting in a mission; here the hits come straight to the player's health.
    w.run("call @PlayerStats.GetHit 60; wait 1");
    EXPECT_GT(num(w, "@PlayerStats.health"), 40.0f);  // regenerating
    w.run("call @PlayerStats.GetHit 100; wait 2.5");
    EXPECT_EQ(w.get("@PlayerStats.health"), "0");
    EXPECT_EQ(w.get("/Canvas/GameOver.active"), "true");
    EXPECT_EQ(w.get("@Time.timeScale"), "0");
}
