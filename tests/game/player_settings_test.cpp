// The profile's settings: first run, resets, validation, defaults by screen, the unique id.
#include <gtest/gtest.h>

#include <regex>

#include "engine/prefs/prefs_store.h"
#include "support.h"

using namespace game_tests;

namespace {
// Returns the whole preference store as text, one "key type value" line per entry, so a test can
// check what was really written and not only the fields in memory.
std::string dump(TestWorld& w) { return w.run("prefs dump"); }
// Fills the store with a complete, valid profile, to be called before the boot that reads it. The
// values mostly differ from the first-run defaults (sensitivity 4.5 against 8, difficulty 3
// against 2, sound effects off against on), so a test can tell a loaded profile from a reset one.
// Passing a version below 4 makes the layout the only thing out of date.
void storeValidSettings(TestWorld& w, int version = 4) {
    w.run("prefs set SettingsVersion int " + std::to_string(version) +
          "; prefs set LookSensibility float 4.5; prefs set GUIResolution float 0.9; prefs set Difficulty int 3;"
          "prefs set sfxEnabled int 0; prefs set musicEnabled int 1; prefs set graphicsLevel int 1;"
          "prefs set MultiplayerName string Ghost; prefs set mpId string id-77");
}
}  // namespace

// Starts from an empty store, so every line found in the dump was written by the boot itself. The
// id is the exception: its request goes out, as the log shows, but no reply comes, and the key
// stays absent.
TEST(PlayerSettings, FirstRunWritesEverySettingAndAsksForAnId) {
    TestWorld w(offline());
    w.bootToMenu();
    const std::string d = dump(w);
    // Each expected line is searched with its newline attached, so "Difficulty int 2" cannot be
    // satisfied by a longer number such as 20.
    for (const char* line : {"Difficulty int 2", "GUIResolution float 0.5", "LookSensibility float 8", "SettingsVersion int 4",
                             "graphicsLevel int 3", "message1 string Hi!", "message2 string GG!", "message3 string Follow Me!",
                             "musicEnabled int 1", "sfxEnabled int 1"})
        EXPECT_NE(d.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << d;
    // The generated name is random, so only its form is checked: "Player" and a number from 1000
    // to 4999.
    EXPECT_TRUE(std::regex_search(d, std::regex("MultiplayerName string Player[1-4][0-9]{3}\n"))) << d;
    EXPECT_EQ(d.find("mpId"), std::string::npos);  // the id request failed: nothing stored
    EXPECT_NE(w.run("log").find("http GET http://127.0.0.1:1/getid.php"), std::string::npos);
    EXPECT_EQ(w.get("@PlayerSettings.uniqueId"), "");
    // Anti-aliasing follows the graphics level: the default level 3 gives 2 here, while levels 1
    // and 2 give 0 in the tests below.
    EXPECT_EQ(w.get("@App.antiAliasing"), "2");
}

// Both worlds take the same options and start from their own empty stores, so the two names match
// only if they are drawn from the seeded generator and not from the clock or a global source.
TEST(PlayerSettings, TheSameSeedGivesTheSameFirstName) {
    TestWorld a(offline()), b(offline());
    a.bootToMenu();
    b.bootToMenu();
    EXPECT_EQ(a.get("@PlayerSettings.multiplayerName"), b.get("@PlayerSettings.multiplayerName"));
}

// The stored keys and the fields have different names in places: LookSensibility is read into
// lookSensitivity, and mpId into uniqueId. Renaming a key would lose the value of existing
// profiles.
TEST(PlayerSettings, StoredSettingsAreLoaded) {
    TestWorld w(offline());
    storeValidSettings(w);
    w.bootToMenu();
    EXPECT_EQ(w.get("@PlayerSettings.lookSensitivity"), "4.5");
    EXPECT_EQ(w.get("@PlayerSettings.GUIResolution"), "0.9");
    EXPECT_EQ(w.get("@PlayerSettings.difficulty"), "3");
    EXPECT_EQ(w.get("@PlayerSettings.sfxEnabled"), "false");
    EXPECT_EQ(w.get("@PlayerSettings.graphicsLevel"), "1");
    EXPECT_EQ(w.get("@PlayerSettings.multiplayerName"), "Ghost");
    EXPECT_EQ(w.get("@PlayerSettings.uniqueId"), "id-77");
    EXPECT_EQ(w.get("@App.antiAliasing"), "0");
    EXPECT_EQ(w.run("log").find("getid.php"), std::string::npos);  // a stored id is never asked for again
}

TEST(PlayerSettings, AnOlderLayoutIsResetButKeepsNameIdProgressAndMessages) {
    TestWorld w(offline());
    storeValidSettings(w, 3);
    // "Yo" differs from the first-run text "Hi!", which makes a message that was overwritten by
    // the reset visible.
    w.run("prefs set level2Cop int 1; prefs set message1 string Yo");
    w.bootToMenu();
    const std::string d = dump(w);
    EXPECT_NE(d.find("SettingsVersion int 4\n"), std::string::npos);
    EXPECT_NE(d.find("LookSensibility float 8\n"), std::string::npos);
    EXPECT_NE(d.find("Difficulty int 2\n"), std::string::npos);
    EXPECT_NE(d.find("MultiplayerName string Ghost\n"), std::string::npos);
    EXPECT_NE(d.find("mpId string id-77\n"), std::string::npos);
    EXPECT_NE(d.find("level2Cop int 1\n"), std::string::npos);
    EXPECT_NE(d.find("message1 string Yo\n"), std::string::npos);
}

// Settings are accepted or rejected as a whole. With GUIResolution at 0.1, for instance, the
// stored difficulty 3 was fine but still returns to 2, and the disabled sound effects come back
// on; the name is kept. The NaN case matters because every ordered comparison with NaN is false,
// so a check of the form "below minimum or above maximum" would let it through.
TEST(PlayerSettings, AnOutOfRangeValueResetsEverySetting) {
    struct Case { const char* key; const char* type; const char* value; };
    for (auto c : {Case{"LookSensibility", "float", "1.5"}, {"GUIResolution", "float", "0.1"}, {"graphicsLevel", "int", "0"},
                   {"Difficulty", "int", "0"}, {"Difficulty", "int", "9"}, {"LookSensibility", "string", "fast"},
                   {"LookSensibility", "float", "nan"}}) {
        TestWorld w(offline());
        storeValidSettings(w);
        // The valid entry is deleted first, because one case stores a string under a key that held
        // a float.
        w.run(std::string("prefs delete ") + c.key + "; prefs set " + c.key + " " + c.type + " " + c.value);
        w.bootToMenu();
        const std::string d = dump(w);
        EXPECT_NE(d.find("Difficulty int 2\n"), std::string::npos) << c.key << "=" << c.value << "\n" << d;
        EXPECT_NE(d.find("GUIResolution float 0.5\n"), std::string::npos) << c.key << "=" << c.value;
        EXPECT_NE(d.find("sfxEnabled int 1\n"), std::string::npos) << c.key << "=" << c.value;
        EXPECT_NE(d.find("MultiplayerName string Ghost\n"), std::string::npos) << c.key << "=" << c.value;
        EXPECT_EQ(w.get("@PlayerSettings.lookSensitivity"), "8") << c.key << "=" << c.value;
    }
}

// The cases sit on both sides of each width limit: up to 960 gives 0.4, up to 1280 gives 0.5, up
// to 1920 gives 0.7 and 1921 gives 1. Sensitivity depends on density alone: 100 and 229 give 13,
// 230 gives 8, and a density of 0 gives 8 as well, so it is not treated as a very low one.
TEST(PlayerSettings, DefaultsFollowTheScreenWidthAndDensity) {
    struct Case { int width; float dpi; const char* gui; const char* look; };
    for (auto c : {Case{1280, 0, "0.5", "8"}, {1281, 0, "0.7", "8"}, {1920, 229, "0.7", "13"}, {1921, 230, "1", "8"},
                   {960, 100, "0.4", "13"}, {961, 0, "0.5", "8"}}) {
        TestWorldOptions o = offline();
        // Width and density go into the options before the world is built, since the defaults are
        // chosen during the boot.
        o.screenWidth = c.width;
        o.dpi = c.dpi;
        TestWorld w(o);
        w.bootToMenu();
        EXPECT_EQ(w.get("@PlayerSettings.GUIResolution"), c.gui) << c.width;
        EXPECT_EQ(w.get("@PlayerSettings.lookSensitivity"), c.look) << c.dpi;
    }
}

// Saving replaces level 0 with 3 before it is stored, and applies the matching anti-aliasing at
// once, without a restart. The second save shows that the setting is also lowered again.
TEST(PlayerSettings, SavingGraphicsLevelZeroStoresThreeWithAntiAliasing) {
    TestWorld w(offline());
    w.bootToMenu();
    w.run("set @PlayerSettings.graphicsLevel 0; call @PlayerSettings.SavePlayerSettings");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get graphicsLevel")), "3");
    EXPECT_EQ(w.get("@App.antiAliasing"), "2");
    w.run("set @PlayerSettings.graphicsLevel 2; call @PlayerSettings.SavePlayerSettings");
    EXPECT_EQ(w.get("@App.antiAliasing"), "0");
}

// A reply has the form "status,id". Of these only "1337,abc" and the same text with a trailing
// newline yield "abc"; the newline must not become part of the id. The status has to match from
// the start of the reply, so "x1337,abc" does not count.
TEST(PlayerSettings, AnIdReplyIsStoredOnlyWithStatus1337) {
    struct Case { const char* reply; const char* stored; };
    for (auto c : {Case{"1337,abc", "abc"}, {"1,abc", ""}, {"1337,", ""}, {"1337", ""}, {"x1337,abc", ""}, {"1337,abc\n", "abc"}}) {
        FakeWebService web(c.reply);
        TestWorldOptions o;
        // The address must be overridden before the world exists, because the boot itself sends
        // the request.
        o.overrides["PlayerSettings.db_Address"] = web.base();
        TestWorld w(o);
        w.bootToMenu();
        // Both conditions are needed: the service counts a request when it arrives, which can be
        // before the game has its reply, and nothing is in flight before the request is sent
        // either.
        ASSERT_TRUE(framesUntil(w, [&] { return web.idRequests > 0 && w->http().inFlight() == 0; })) << c.reply;
        // One more frame gives the game time to act on a reply that has just completed.
        w.frames(1);
        EXPECT_EQ(w.get("@PlayerSettings.uniqueId"), c.stored) << c.reply;
        EXPECT_EQ(w->prefs().getString("mpId"), c.stored) << c.reply;
    }
}

// The service identifier takes precedence over the stored anonymous id but does not replace it for
// good: after signing out, the next account check brings "anon-1" back.
TEST(PlayerSettings, ASignedInPlayerIsKnownByTheServiceIdentifier) {
    TestWorld w(offline());
    w.run("prefs set mpId string anon-1");
    w.bootToMenu();
    w->services().setUser("gs-9", "Ana");
    w.run("call @PlayerSettings.CheckPlayerAccount");
    EXPECT_EQ(w.get("@PlayerSettings.uniqueId"), "gs-9");
    w->services().signOut();
    w.run("call @PlayerSettings.CheckPlayerAccount");
    EXPECT_EQ(w.get("@PlayerSettings.uniqueId"), "anon-1");
}

TEST(PlayerSettings, TheConsentPanelRecordsAcceptance) {
    TestWorld w(offline());
    w.frames(3);
    EXPECT_EQ(w.get("/PlayerSettings/CookieLaw.activeInHierarchy"), "true");
    w.run("click /PlayerSettings/CookieLaw/More");
    EXPECT_EQ(w.get("/PlayerSettings/CookieLaw/Details.active"), "true");
    w.run("click /PlayerSettings/CookieLaw/Accept");
    EXPECT_EQ(w.get("@PlayerSettings.cookieLawAccept"), "true");
    EXPECT_EQ(w.get("/PlayerSettings/CookieLaw.active"), "false");
    EXPECT_EQ(w.get("/PlayerSettings/InputSystem.active"), "false");
    // The field is a bool, but the store keeps it as the integer 1.
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get cookieLawAccept")), "1");
    w.run("call @PlayerSettings.QuitGame");
    EXPECT_EQ(w.get("@App.quitRequested"), "true");
}

// The fake service answers over a real connection, which takes wall-clock time, while "wait" only
// advances the game's own clock. No frames are run after the sleep, so the sleep itself has to
// leave the reply processed.
TEST(PlayerSettings, TheConsolesSleepLetsARealReplyArrive) {
    FakeWebService web("1337,slept");
    TestWorldOptions o;
    o.overrides["PlayerSettings.db_Address"] = web.base();
    TestWorld w(o);
    w.run("wait 0.5; frames 2");  // in the menu, the id request is out
    w.run("sleep 0.5");
    EXPECT_EQ(w.get("@PlayerSettings.uniqueId"), "slept");
}
