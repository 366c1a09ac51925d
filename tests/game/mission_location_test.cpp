// What every mission scene shares: the location behaviour switches on only the side the profile
// chose, and the police siren plays once near the start and stops 12 seconds after it began.
#include <gtest/gtest.h>

#include "support.h"

using namespace game_tests;

namespace {

// The order matters: loading the menu reloads the stored settings, so side and sound are set after
// the boot, and before the mission load that acts on them.
TestWorld missionWorld(const std::string& team, bool sfx = true) {
    TestWorld w(offline());
    w.bootToMenu();
    w.run("set @PlayerSettings.team " + team + "; set @PlayerSettings.sfxEnabled " + (sfx ? "true" : "false") +
          "; load \"Casino Robbery\"; frames 2");
    return w;
}

int sirenStarts(TestWorld& w) {
    int n = 0;
    // A match at position 0 means the record starts with this text, and each such record adds one.
    // The count covers the whole log, which is not cleared here.
    for (const auto& r : w->log().records()) n += r.rfind("sound effects/siren /Siren", 0) == 0;
    return n;
}

}  // namespace

TEST(MissionLocation, OnlyTheChosenSideIsSwitchedOn) {
    struct Case {
        const char* team;
        const char* cop;     // /CopMission, /CopsUI, the cop controller
        // With NONE both sides must stay off, which shows that neither is a fallback.
        const char* robber;  // the same for the robber side
    } cases[] = {{"SWAT", "true", "false"}, {"ROBBER", "false", "true"}, {"NONE", "false", "false"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.team);
        TestWorld w = missionWorld(c.team);
        EXPECT_EQ(w.get("/CopMission.active"), c.cop);
        EXPECT_EQ(w.get("/CopsUI.active"), c.cop);
        EXPECT_EQ(w.get("@CasinoRobberyCop.enabled"), c.cop);
        EXPECT_EQ(w.get("/RobberMission.active"), c.robber);
        EXPECT_EQ(w.get("/RobbersUI.active"), c.robber);
        EXPECT_EQ(w.get("@CasinoRobberyRobber.enabled"), c.robber);
    }
}

TEST(MissionLocation, TheSirenPlaysOnceWithinASecondAndStopsTwelveSecondsLater) {
    TestWorld w = missionWorld("ROBBER");
    // Both times are read before any wait, because each turns to -1 once it has passed.
    const float start = std::stof(w.get("@PoliceSound.startTime"));
    const float stop = std::stof(w.get("@PoliceSound.stopTime"));
    const float loaded = std::stof(w.get("@Time.time"));
    // The slack allows for the frames already run since the load, which may put the clock slightly
    // past the start time.
    EXPECT_GE(start, loaded - 0.1f);
    EXPECT_LE(start, loaded + 1.0f);
    EXPECT_FLOAT_EQ(stop - start, 12);
    // Outlasts the latest start accepted above, one second after the load.
    w.run("wait 1.2");
    EXPECT_EQ(sirenStarts(w), 1);
    EXPECT_EQ(w.get("@PoliceSound.startTime"), "-1");
    EXPECT_EQ(w.get("/Siren.AudioSource.isPlaying"), "true");
    // Now 13.2 seconds on, past the latest possible stop at 1 + 12 = 13.
    w.run("wait 12");
    EXPECT_EQ(w.get("/Siren.AudioSource.isPlaying"), "false");
    EXPECT_EQ(w.get("@PoliceSound.stopTime"), "-1");
    EXPECT_EQ(sirenStarts(w), 1);
}

TEST(MissionLocation, WithSoundEffectsOffTheSirenNeverPlaysButItsTimesStillPass) {
    TestWorld w = missionWorld("SWAT", false);
    // Also beyond that 13-second limit, so both times must have run out even though no siren was
    // logged.
    w.run("wait 14");
    EXPECT_EQ(sirenStarts(w), 0);
    EXPECT_EQ(w.get("@PoliceSound.startTime"), "-1");
    EXPECT_EQ(w.get("@PoliceSound.stopTime"), "-1");
}
