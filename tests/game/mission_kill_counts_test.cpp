// A wave released by a kill count comes however the count is reached: two robbers can fall in
// one fixed step (a grenade among them, or the player and the ally firing together), and a wave
// that waited for the exact number would never come, leaving the mission unwinnable.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

using namespace game_tests;

namespace {

int event(TestWorld& w, const std::string& controller) { return std::stoi(w.get(controller + ".currentEvent")); }

TEST(MissionKillCounts, AWaveComesWhenTwoKillsInOneStepPassItsCount) {
    struct Case {
        const char* scene;
        const char* controller;
        int from;        // the event waiting for the count
        int killsAfter;  // one past the count, as two kills in one step leave it
        int to;
    } cases[] = {
        {"Casino Robbery", "@CasinoRobberyCop", 5, 3, 6},   // waits for 2
        {"Bet Robbery", "@BetRobberyCop", 5, 3, 6},         // waits for 2
        {"Bet Robbery", "@BetRobberyCop", 9, 14, 10},       // waits for 13
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scene << " event " << c.from);
        TestWorld w(offline());
        w.bootToMenu();
        w.run(std::string("set @PlayerSettings.team SWAT; load \"") + c.scene + "\"; click \"Skip\"; step 150");
        ASSERT_GE(event(w, c.controller), 5);
        w.run(std::string("set ") + c.controller + ".currentEvent " + std::to_string(c.from) +
              "; set @PlayerStats.health 100; set @PlayerStats.kills " + std::to_string(c.killsAfter) + "; step 1");
        EXPECT_EQ(event(w, c.controller), c.to);
    }
}

}  // namespace
