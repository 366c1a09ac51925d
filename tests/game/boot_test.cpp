// The launch: first scene, boot scene, main menu; surviving objects; the dedicated server.
#include <gtest/gtest.h>

#include "game/core/loading.h"
#include "game/core/music.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "support.h"

using namespace game_tests;

TEST(Boot, TheLaunchReachesTheMainMenuThroughTheBootDelay) {
    TestWorld w(offline());
    EXPECT_EQ(w->sceneIndex(), 0);
    w.frames(1);  // the first scene's start asks for the boot scene
    w.frames(1);
    ASSERT_EQ(w->sceneIndex(), 1);
    EXPECT_EQ(w.run("log").find("ad ADShowNative 102"), 0u);
    // The profile started in that second frame and armed the delay.
    EXPECT_EQ(w.get("@PlayerSettings.firstLoad"), "true");
    EXPECT_EQ(w.get("@Loading.showLoading"), "true");
    EXPECT_EQ(w.get("/Loading/Screen.active"), "true");
    EXPECT_EQ(w.get("@App.targetFrameRate"), "60");
    EXPECT_EQ(w.get("@App.sleepTimeout"), "-1");
    // 2.0 counted down by 0.1 a fixed step, until it falls below 0.
    int expectedSteps = 0;
    for (float delay = 2; !(delay < 0); delay -= 0.1f) ++expectedSteps;
    const auto startSteps = w->time().fixedStepCount();
    while (w->sceneIndex() == 1) w.frames(1);
    EXPECT_EQ(w->time().fixedStepCount() - startSteps, expectedSteps);
    EXPECT_EQ(w->sceneName(), "MainMenu");
    EXPECT_EQ(w.get("@PlayerSettings.firstLoad"), "false");
    // The picture covered the boot's load and goes with it; the flag stays up.
    w.frames(1);
    EXPECT_EQ(w.get("/Loading/Screen.active"), "false");
    EXPECT_EQ(w.get("@Loading.showLoading"), "true");
    // The surviving objects came along, each once.
    for (const char* tag : {"Player Settings", "Multiplayer Manager", "Music", "Loading Screen"})
        EXPECT_EQ(w->findAllWithTag(tag).size(), 1u) << tag;
}

TEST(Boot, ADedicatedServerSkipsTheMenuForItsGamesFirstScene) {
    TestWorldOptions o = offline();
    o.overrides["PlayerSettings.isServer"] = "true";
    o.overrides["MultiplayerManager.serverPort"] = "0";
    TestWorld w(o);
    w.run("wait 10");
    EXPECT_EQ(w->sceneName(), "Lobby");
    EXPECT_EQ(w.get("@PlayerSettings.firstLoad"), "true");  // the boot delay never ran
}

TEST(Boot, SurvivorsKeepTheirStateAcrossMissionLoads) {
    TestWorld w(offline());
    w.bootToMenu();
    w.run("set @PlayerSettings.gamePaused true; set @PlayerSettings.isPlaying true; load Bank Robbery");
    EXPECT_EQ(w.run("scene"), "Bank Robbery 3\n");
    // A finished load clears the pause and playing flags.
    EXPECT_EQ(w.get("@PlayerSettings.gamePaused"), "false");
    EXPECT_EQ(w.get("@PlayerSettings.isPlaying"), "false");
    EXPECT_EQ(w.run("find Light"), "/Level/Light\n");
    EXPECT_EQ(w.run("find Player Settings"), "/PlayerSettings\n");
    w.run("load MainMenu");
    EXPECT_EQ(w.run("find Multiplayer Manager"), "/MultiplayerManager\n");
}

TEST(Boot, EveryCatalogueSceneLoads) {
    TestWorld w(offline());
    w.bootToMenu();
    const char* names[] = {"MainMenu", "Bank Robbery", "Casino Robbery", "City Robbery", "Museum Robbery",
                           "Bank Robbery 2", "Bet Robbery", "Lobby", "MP Bank Robbery", "MP Casino Robbery",
                           "MP City Robbery", "MP Museum Robbery", "MP Bank Robbery 2", "MP Bet Robbery",
                           "TDM Bank", "TDM Casino", "TDM City", "TDM Museum", "TDM Bank 2", "TDM Bet"};
    for (int i = 2; i <= 8; ++i) EXPECT_EQ(w->assets().buildList()[static_cast<size_t>(i)].name, names[i - 2]);
    EXPECT_EQ(w->assets().buildList()[9].name, "Lobby");
    for (const char* n : names) {
        std::string error;
        EXPECT_TRUE(w->loadScene(n, error)) << n << ": " << error;
    }
}

TEST(Music, PlaysInTheMenuOnlyWhileMusicIsOn) {
    TestWorld w(offline());
    w.bootToMenu();
    EXPECT_EQ(w.get("@Music.clevel"), "2");
    EXPECT_EQ(w.get("@AudioSource.isPlaying"), "true");
    EXPECT_NE(w.run("log").find("sound music/menu /Music"), std::string::npos);
    w.run("set @PlayerSettings.musicEnabled false; frames 1");
    EXPECT_EQ(w.get("@AudioSource.isPlaying"), "false");
    w.run("set @PlayerSettings.musicEnabled true; frames 1");
    EXPECT_EQ(w.get("@AudioSource.isPlaying"), "true");
    w.run("load Bank Robbery");
    EXPECT_EQ(w.get("@AudioSource.isPlaying"), "false");  // missions start their own music
}

TEST(Music, WithMusicOffTheMenuIsSilent) {
    TestWorld w(offline());
    w.run("prefs set SettingsVersion int 4; prefs set musicEnabled int 0; prefs set LookSensibility float 8");
    w.run("prefs set GUIResolution float 0.5; prefs set graphicsLevel int 3; prefs set Difficulty int 2");
    w.bootToMenu();
    w.frames(5);
    EXPECT_EQ(w.get("@AudioSource.isPlaying"), "false");
}
