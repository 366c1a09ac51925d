// The two banks' missions on their real scenes, driven through the console as a player's game
// runs them: the intros and Skip, the vault and its loot, the alarm and the crew member's death,
// the waves and what holds them, the kill targets, and the second bank's building (its vault
// box, its stairs, the floors under the put-back height of a fall).
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/navigation/navigation.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "support.h"

using namespace game_tests;
using engine::Vec3;

namespace {

constexpr const char* kBank = "Bank Robbery";
constexpr const char* kBank2 = "Bank Robbery 2";
constexpr float kLootTarget = 2000000, kLootPerStep = 1800;

float num(TestWorld& w, const std::string& path) { return std::stof(w.get(path)); }
Vec3 vec(TestWorld& w, const std::string& path) {
    std::istringstream in(w.get(path));
    Vec3 v;
    in >> v.x >> v.y >> v.z;
    return v;
}

// A mission scene with the side chosen as the menu chooses it, started (its controller set up).
TestWorld mission(const char* scene, const char* team, int difficulty = 2) {
    TestWorld w(offline());
    w.bootToMenu();
    w.run(std::string("set @PlayerSettings.team ") + team + "; set @PlayerSettings.difficulty " +
          std::to_string(difficulty) + "; load \"" + scene + "\"; frames 1");
    return w;
}

// Runs fixed steps one at a time until `done` holds; the number of steps, or -1 past `limit`.
template <class F>
int stepsUntil(TestWorld& w, F done, int limit) {
    for (int n = 1; n <= limit; ++n) {
        w.run("step 1");
        if (done()) return n;
    }
    return -1;
}

bool shown(TestWorld& w, const std::string& path) { return w.get(path + ".activeInHierarchy") == "true"; }
// A released bot is walking to its checkpoint: its agent has a path.
bool sent(TestWorld& w, const std::string& path) { return w.get(path + ".NavMeshAgent.hasPath") == "true"; }

int logged(TestWorld& w, const std::string& line) {
    int n = 0;
    std::istringstream in(w.run("log"));
    for (std::string l; std::getline(in, l);) n += l == line;
    return n;
}

bool drawn(TestWorld& w, const std::string& piece) { return w.run("gui").find(piece) != std::string::npos; }

// The view the renderer draws from: the player's camera, or an intro camera while the player is
// hidden.
std::string view(TestWorld& w) {
    engine::Camera* c = engine::Camera::main(*w);
    return c ? c->object().path() : "none";
}

void put(TestWorld& w, const std::string& who, Vec3 p) {
    const std::string at = engine::formatFloat(p.x) + " " + engine::formatFloat(p.y) + " " + engine::formatFloat(p.z);
    if (who == "player") w.run("set @PlayerController.transform.position " + at);
    else w.run("call " + who + ".NavMeshAgent.Warp \"" + at + "\"");
}

// Skip pressed in the GUI pass, the player in at the next fixed step.
void skipIntro(TestWorld& w) { w.run("click \"Skip\"; step 1"); }

// ---- the robber side ------------------------------------------------------------------------

struct Robbery {
    const char* scene;
    const char* controller;
    Vec3 inVault, allyInVault, outside;
    const char* objective;
    const char* escape;
    const char* robbingText;
    const char* doneText;
    int swats;
};
const Robbery kRobbery1{kBank,
                        "@BankRobberyRobber",
                        {12.5f, 0, -14},
                        {13.5f, 0, -14},
                        {12.5f, 0, -4},
                        "目标:\\n您的团队控制了银行！\\n找到保险箱并尽可能多地窃取黄金！",
                        "新建目标:\\n似乎有人提醒了 防爆 团队！\\n逃出银行!",
                        "正在抢劫!\\n稍等",
                        "抢劫完成!\\n逃离银行",
                        15};
const Robbery kRobbery2{kBank2,
                        "@BankRobberyRobber2",
                        {9, -1.5f, 27.5f},
                        {10, -1.5f, 28.5f},
                        {2, -1.5f, 25.5f},
                        "目标:\\n您的团队控制了银行!\\n找到保险箱并尽可能多地偷走黄金!",
                        "新目标:\\n似乎有人提醒了 防爆 团队!\\n逃出银行!",
                        "正在抢劫!\\n请稍等",
                        "抢劫完成!\\n逃出监狱",
                        18};
constexpr const char* kRefusal = "你不能一个人偷东西。呼叫您的队友!";
inline void PrintTo(const Robbery& r, std::ostream* os) { *os << r.scene; }

// The player and the ally robbing the vault, the loot one step short of complete.
void nearlyRobbed(TestWorld& w, const Robbery& r) {
    skipIntro(w);
    put(w, "player", r.inVault);
    put(w, "/RobberMission/Ally", r.allyInVault);
    w.run(std::string("set ") + r.controller + ".stolenMoney " + engine::formatFloat(kLootTarget - kLootPerStep));
}

class Robber : public ::testing::TestWithParam<Robbery> {};

TEST_P(Robber, TheIntroShowsBothCamerasThenThePlayerComesIn) {
    const Robbery& r = GetParam();
    TestWorld w = mission(r.scene, "ROBBER");
    const std::string c = r.controller;
    EXPECT_EQ(w.get(c + ".currentEvent"), "1");
    EXPECT_EQ(w.get("/Player.active"), "false");
    EXPECT_TRUE(shown(w, "/RobberMission/SecurityCamera1"));
    EXPECT_FALSE(shown(w, "/RobberMission/SecurityCamera2"));
    for (int i = 0; i < r.swats; ++i) EXPECT_FALSE(shown(w, "/RobberMission/SWATS/SWAT" + std::to_string(i))) << i;
    // The first officer in and his cover hold back a full second whatever the difficulty.
    EXPECT_EQ(w.get("/RobberMission/SWATS/SWAT0.AI.reactionTime"), "1");
    EXPECT_EQ(w.get("/RobberMission/SWATS/SWAT5.AI.reactionTime"), "1");
    // The player plays this side: SWAT deaths are its kills.
    EXPECT_EQ(w.get("@PlayerStats.Team"), "ROBBER");
    EXPECT_EQ(view(w), "/RobberMission/SecurityCamera1");
    EXPECT_TRUE(drawn(w, "mission/scanlines 1 1 1 0.7"));
    EXPECT_TRUE(drawn(w, "mission/camera_frame 1 1 1 1"));
    EXPECT_TRUE(drawn(w, "\"Skip\""));

    const int first = stepsUntil(w, [&] { return w.get(c + ".currentEvent") == "2"; }, 400);
    EXPECT_NEAR(first * 0.02f, 2.5f, 0.03f);
    EXPECT_FALSE(shown(w, "/RobberMission/SecurityCamera1"));
    EXPECT_TRUE(shown(w, "/RobberMission/SecurityCamera2"));
    EXPECT_EQ(view(w), "/RobberMission/SecurityCamera2");
    const int ads = logged(w, "ad ADShowNative 108");
    const int second = stepsUntil(w, [&] { return w.get(c + ".currentEvent") == "3"; }, 600);
    EXPECT_NEAR(second * 0.02f, 6, 0.03f);
    EXPECT_EQ(w.get("/Player.active"), "true");
    EXPECT_EQ(w.get("/Player.transform.eulerAngles"), "0 0 0");
    EXPECT_FALSE(shown(w, "/RobberMission/SecurityCamera2"));
    EXPECT_EQ(view(w), "/Player/PlayerCamera");
    EXPECT_EQ(logged(w, "ad ADShowNative 108"), ads + 1);
    w.run("frames 1");
    EXPECT_FALSE(drawn(w, "\"Skip\""));
    EXPECT_TRUE(drawn(w, std::string("\"") + r.objective + "\""));
}

TEST_P(Robber, SkipDuringTheFirstCameraBringsThePlayerInAtTheNextStep) {
    const Robbery& r = GetParam();
    TestWorld w = mission(r.scene, "ROBBER");
    w.run("step 20; click \"Skip\"");
    EXPECT_EQ(w.get(std::string(r.controller) + ".currentEvent"), "2");
    EXPECT_FALSE(shown(w, "/RobberMission/SecurityCamera1"));
    EXPECT_FALSE(shown(w, "/RobberMission/SecurityCamera2"));
    w.run("step 1");
    EXPECT_EQ(w.get(std::string(r.controller) + ".currentEvent"), "3");
    EXPECT_EQ(w.get("/Player.active"), "true");
    w.run("frames 1");
    EXPECT_FALSE(drawn(w, "mission/camera_frame"));
    EXPECT_FALSE(drawn(w, "\"Skip\""));
}

TEST_P(Robber, AloneInTheVaultThePlayerIsRefusedAndTakesNothing) {
    const Robbery& r = GetParam();
    TestWorld w = mission(r.scene, "ROBBER");
    skipIntro(w);
    // The ally told to stay where it is, outside.
    w.run("set /RobberMission/Ally.AI.currentCommand stay");
    put(w, "/RobberMission/Ally", r.outside);
    put(w, "player", r.inVault);
    w.run("step 5");
    EXPECT_EQ(w.get("@HUD.bigInfo"), kRefusal);
    EXPECT_EQ(w.get(std::string(r.controller) + ".robbing"), "false");
    // However long the player waits, the refusal comes back and the loot stays at 0.
    w.run("step 400");
    EXPECT_EQ(w.get(std::string(r.controller) + ".stolenMoney"), "0");
    EXPECT_EQ(w.get("@HUD.bigInfo"), kRefusal);
    EXPECT_GT(num(w, "@HUD.bigInfoT"), 0);
    EXPECT_EQ(w.get(std::string(r.controller) + ".currentEvent"), "3");
}

TEST_P(Robber, TheLootIsCompleteAtThe1112thRobbingStepAndGrowsNoFurther) {
    const Robbery& r = GetParam();
    TestWorld w = mission(r.scene, "ROBBER");
    const std::string c = r.controller;
    skipIntro(w);
    w.run("set /RobberMission/Ally.AI.currentCommand stay");  // it waits inside while the player steps out
    put(w, "player", r.inVault);
    put(w, "/RobberMission/Ally", r.allyInVault);
    w.run("step 100");
    EXPECT_EQ(num(w, c + ".stolenMoney"), 100 * kLootPerStep);
    EXPECT_EQ(w.get(c + ".robbing"), "true");
    w.run("frames 1");  // may hold a fixed step of its own
    EXPECT_TRUE(drawn(w, std::string("\"") + r.robbingText + "\""));
    EXPECT_TRUE(drawn(w, "mission/ingot"));
    const float taken = num(w, c + ".stolenMoney");
    // Out of the vault the loot stops where it is; back in with the ally it goes on.
    put(w, "player", r.outside);
    w.run("step 30");
    EXPECT_EQ(w.get(c + ".robbing"), "false");
    EXPECT_EQ(num(w, c + ".stolenMoney"), taken);
    put(w, "player", r.inVault);
    const int more = stepsUntil(w, [&] { return num(w, c + ".stolenMoney") >= kLootTarget; }, 1100);
    EXPECT_EQ(static_cast<int>(taken / kLootPerStep) + more, 1112);
    EXPECT_EQ(num(w, c + ".stolenMoney"), 1112 * kLootPerStep);
    EXPECT_EQ(w.get(c + ".currentEvent"), "557");
    EXPECT_EQ(w.get("/RobberMission/Ally.AI.navCheckpoint"), "/Level/Marks/Stairs");
    // While both stay inside nothing more happens.
    w.run("step 100");
    EXPECT_EQ(num(w, c + ".stolenMoney"), 1112 * kLootPerStep);
    EXPECT_EQ(w.get(c + ".currentEvent"), "557");
    w.run("frames 1");
    EXPECT_TRUE(drawn(w, std::string("\"") + r.doneText + "\""));
    EXPECT_TRUE(drawn(w, std::string("\"") + r.escape + "\""));
}

TEST_P(Robber, LeavingTheFullVaultSoundsTheAlarmAndACrewMemberIsShot) {
    const Robbery& r = GetParam();
    for (bool sfx : {true, false}) {
        SCOPED_TRACE(sfx ? "sound effects on" : "sound effects off");
        TestWorld w = mission(r.scene, "ROBBER");
        const std::string c = r.controller;
        w.run(std::string("set @PlayerSettings.sfxEnabled ") + (sfx ? "true" : "false"));
        nearlyRobbed(w, r);
        w.run("step 1");
        ASSERT_EQ(w.get(c + ".currentEvent"), "557");
        EXPECT_EQ(w.get(c + ".shoots"), "0");
        const std::string shot = "sound weapons/rifle/fire /RobberMission/Gunfire";
        put(w, "player", r.outside);
        w.run("step 1");
        ASSERT_EQ(w.get(c + ".currentEvent"), "4");
        EXPECT_NEAR(num(w, c + ".objFade"), 30, 0.05f);  // less the frames drawn since
        EXPECT_EQ(w.get("@Music.audioSource.clip"), "music/mission");
        EXPECT_EQ(w.get("@Music.audioSource.volume"), "0.1");
        EXPECT_EQ(w.get("@Music.audioSource.isPlaying"), "true");
        // The burst's fifth beat takes the crew member out, and the burst plays on to nine.
        const int steps = stepsUntil(w, [&] { return w.get(c + ".currentEvent") == "5"; }, 200);
        EXPECT_NEAR(steps * 0.02f, 0.5f, 0.08f);
        EXPECT_EQ(logged(w, shot), sfx ? 4 : 0);
        EXPECT_LE(num(w, "/RobberMission/Robbers/Robber4.AI.health"), 0);
        EXPECT_EQ(w.get("@PlayerStats.kills"), "0");  // the crew are the player's own side
        for (int i : {0, 1, 2, 3}) EXPECT_FALSE(shown(w, "/RobberMission/Robbers/Robber" + std::to_string(i))) << i;
        EXPECT_FALSE(shown(w, "/RobberMission/Civilians"));
        int blood = 0;
        for (auto& o : w->objects()) blood += o->name == "Blood" && !o->isDestroyed();
        EXPECT_EQ(blood, 2);
        EXPECT_TRUE(sent(w, "/RobberMission/SWATS/SWAT0"));
        w.run("wait 2");
        EXPECT_EQ(logged(w, shot), sfx ? 9 : 0);
        EXPECT_EQ(w.get(c + ".shoots"), "0");
    }
}

TEST_P(Robber, AnOfficerKilledCountsForTheRobberAndTheKillTargetWins) {
    const Robbery& r = GetParam();
    TestWorld w = mission(r.scene, "ROBBER");
    nearlyRobbed(w, r);
    w.run("step 1");
    w.run("call /RobberMission/SWATS/SWAT0.AI.GetHit 110 0; step 1");
    EXPECT_EQ(w.get("@PlayerStats.kills"), "1");
    EXPECT_EQ(w.get("@PlayerStats.maxKills"), std::to_string(r.swats));
    w.run("set @PlayerStats.kills " + std::to_string(r.swats - 1) + "; wait 3");
    EXPECT_EQ(w.get("/Canvas/MissionPassed.active"), "false");
    w.run("set @PlayerStats.kills " + std::to_string(r.swats) + "; wait 3");
    EXPECT_EQ(w.get("/Canvas/MissionPassed.active"), "true");
}

INSTANTIATE_TEST_SUITE_P(Banks, Robber, ::testing::Values(kRobbery1, kRobbery2),
                         [](const auto& p) { return std::string(p.param.scene == kBank ? "bank" : "bank2"); });

// One row of a wave table: what the test does, then what must hold.
struct Wave {
    const char* does;             // console commands run before the row's steps
    int event;                    // the controller's event after them
    std::vector<int> shownBots;   // shown now
    std::vector<int> sentBots;    // walking to their checkpoints
    std::vector<int> hiddenBots;  // still waiting
};

// Plays a wave table from the event after the crew member's death (robber side) or after the
// intro (cop side). The player is made hard to kill so the shown bots' fire cannot end the test.
void playWaves(TestWorld& w, const std::string& controller, const std::string& group, const std::vector<Wave>& table) {
    w.run("set @PlayerStats.health 1000000");
    for (const Wave& row : table) {
        SCOPED_TRACE(row.does);
        w.run(std::string(row.does) + "; step 3");
        EXPECT_EQ(w.get(controller + ".currentEvent"), std::to_string(row.event));
        for (int i : row.shownBots) EXPECT_TRUE(shown(w, group + std::to_string(i))) << i;
        for (int i : row.sentBots) EXPECT_TRUE(sent(w, group + std::to_string(i))) << i;
        for (int i : row.hiddenBots) EXPECT_FALSE(shown(w, group + std::to_string(i))) << i;
    }
}

// From the alarm to the waves: the loot taken, the player out of the vault, the crew member down.
void toTheWaves(TestWorld& w, const Robbery& r) {
    nearlyRobbed(w, r);
    w.run("step 1");
    put(w, "player", r.outside);
    ASSERT_GT(stepsUntil(w, [&] { return w.get(std::string(r.controller) + ".currentEvent") == "5"; }, 200), 0);
}

TEST(BankRobber, WavesFollowTheKillsAndTheStreetWaveWaitsForThePlayerAtTheStairs) {
    TestWorld w = mission(kBank, "ROBBER");
    toTheWaves(w, kRobbery1);
    // Shown with the loot: 0, 1 and 5; 0 was sent when the crew member fell.
    EXPECT_TRUE(shown(w, "/RobberMission/SWATS/SWAT1"));
    EXPECT_TRUE(shown(w, "/RobberMission/SWATS/SWAT5"));
    EXPECT_FALSE(sent(w, "/RobberMission/SWATS/SWAT1"));
    playWaves(w, "@BankRobberyRobber", "/RobberMission/SWATS/SWAT",
              {{"set @PlayerStats.kills 1", 6, {1, 5}, {1, 5}, {2, 3, 4, 10}},
               {"set @PlayerStats.kills 2", 7, {2, 3, 4, 10}, {}, {6, 7, 8}},
               // Six kills in the lobby: the street wave waits, however long.
               {"set @PlayerStats.kills 6; set @PlayerController.transform.position -6 0 2; step 200", 7, {}, {}, {6, 7, 8}},
               // At the stairs with five: still waiting.
               {"set @PlayerStats.kills 5; set @PlayerController.transform.position 0 0 16.8; step 50", 7, {}, {}, {6, 7, 8}},
               {"set @PlayerStats.kills 6", 8, {6, 7, 8}, {6, 7, 8}, {9}},
               {"set @PlayerStats.kills 9", 9, {9}, {9}, {11, 12}},
               {"set @PlayerStats.kills 11", 10, {11, 12}, {11, 12}, {13, 14}},
               {"set @PlayerStats.kills 12", 11, {13, 14}, {}, {}}});
    // 13 and 14 only stand guard behind the barriers.
    EXPECT_FALSE(sent(w, "/RobberMission/SWATS/SWAT13"));
    EXPECT_NEAR(glm::length(vec(w, "/RobberMission/SWATS/SWAT6.NavMeshAgent.destination") -
                            vec(w, "/RobberMission/Checkpoints/SWAT6.transform.position")),
                0, 0.5f);
}

TEST(BankRobber2, WavesFollowTheKillsAndTheBackDoorWaveWaitsForSomeoneDownTheStairs) {
    TestWorld w = mission(kBank2, "ROBBER");
    toTheWaves(w, kRobbery2);
    // Shown with the loot: 0 to 3; 0 and 1 sent when the crew member fell.
    for (int i : {0, 1}) EXPECT_TRUE(sent(w, "/RobberMission/SWATS/SWAT" + std::to_string(i))) << i;
    for (int i : {2, 3}) EXPECT_TRUE(shown(w, "/RobberMission/SWATS/SWAT" + std::to_string(i))) << i;
    const float stairsZ = vec(w, "/Level/Marks/Stairs.transform.position").z;
    ASSERT_FLOAT_EQ(stairsZ, 15.65f);
    w.run("set /RobberMission/Ally.AI.currentCommand stay");
    playWaves(w, "@BankRobberyRobber2", "/RobberMission/SWATS/SWAT",
              {{"set @PlayerStats.kills 3", 6, {4, 5}, {4, 5}, {6, 7, 8}},
               {"set @PlayerStats.kills 5", 7, {6, 7, 8}, {}, {9, 10}},
               // Both up in the banking hall, short of the stairs: the wave waits.
               {"set @PlayerController.transform.position -6 0 10; call /RobberMission/Ally.NavMeshAgent.Warp \"-7 0 10\"; "
                "set @PlayerStats.kills 8; step 100",
                7, {}, {}, {9, 10}},
               // The ally down on the stairs is enough.
               {"call /RobberMission/Ally.NavMeshAgent.Warp \"-9 -1 16\"", 8, {9, 10}, {9}, {11, 12, 13}},
               {"set @PlayerStats.kills 11", 9, {11, 12, 13}, {}, {14, 15, 16}},
               {"set @PlayerStats.kills 14", 10, {14, 15, 16}, {14}, {17}},
               {"set @PlayerStats.kills 15", 11, {15, 16}, {15, 16}, {17}},
               {"set @PlayerStats.kills 16", 12, {17}, {}, {}}});
    EXPECT_FALSE(sent(w, "/RobberMission/SWATS/SWAT10"));
}

// The second bank's vault box: 5.8 <= x <= 29, 17.5 < z < 34.5, on the vault's floor.
struct VaultSpot {
    const char* where;
    Vec3 at;
    bool inside;
};
inline void PrintTo(const VaultSpot& s, std::ostream* os) { *os << s.where; }
class Bank2Vault : public ::testing::TestWithParam<VaultSpot> {};

TEST_P(Bank2Vault, RobbingCountsOnlyInsideTheVaultBox) {
    const VaultSpot& s = GetParam();
    TestWorld w = mission(kBank2, "ROBBER");
    skipIntro(w);
    w.run("set /RobberMission/Ally.AI.currentCommand stay");
    put(w, "/RobberMission/Ally", kRobbery2.allyInVault);
    put(w, "player", s.at);
    w.run("step 1");
    // The test reads the feet where the step left them, so check them against the box too.
    const Vec3 feet = vec(w, "@PlayerController.transform.position");
    const bool inBox = feet.x >= 5.8f && feet.x <= 29 && feet.z > 17.5f && feet.z < 34.5f;
    ASSERT_EQ(inBox, s.inside) << feet.x << " " << feet.z;
    EXPECT_EQ(w.get("@BankRobberyRobber2.robbing"), s.inside ? "true" : "false");
    EXPECT_EQ(num(w, "@BankRobberyRobber2.stolenMoney"), s.inside ? kLootPerStep : 0);
}

INSTANTIATE_TEST_SUITE_P(Bank2, Bank2Vault,
                         ::testing::Values(VaultSpot{"in_the_door", {5.5f, -1.5f, 25.5f}, false},
                                           VaultSpot{"just_inside_the_door", {6.3f, -1.5f, 25.5f}, true},
                                           VaultSpot{"far_corner", {28.5f, -1.5f, 34}, true},
                                           VaultSpot{"vault_hall", {0, -1.5f, 25.5f}, false}),
                         [](const auto& p) { return std::string(p.param.where); });

// ---- the cop side ---------------------------------------------------------------------------

struct CopIntro {
    const char* scene;
    const char* controller;
    const char* objective;
    int robbers;
};
const CopIntro kCop1{kBank, "@BankRobberyCop", "目标:\\n劫匪全副武装，你的团队无法对付他们！\\n通过清除强盗银行来帮助您的团队.",
                     15};
const CopIntro kCop2{kBank2, "@BankRobberyCop2", "目标:\\n劫匪全副武装，你的团队无法对付他们！\\n通过清除强盗银行来帮助您的团队。",
                     17};
inline void PrintTo(const CopIntro& c, std::ostream* os) { *os << c.scene; }
class Cop : public ::testing::TestWithParam<CopIntro> {};

TEST_P(Cop, TheIntroShowsTheOfficersFallingThenTheRobbersComeOut) {
    const CopIntro& k = GetParam();
    TestWorld w = mission(k.scene, "SWAT");
    const std::string c = k.controller;
    w.run("set /CopMission/Ally.AI.inactive true");  // so that every kill below is the intro's
    EXPECT_EQ(w.get(c + ".currentEvent"), "1");
    EXPECT_EQ(w.get("/Player.active"), "false");
    EXPECT_EQ(w.get("@PlayerStats.Team"), "SWAT");
    EXPECT_EQ(w.get("@PlayerStats.maxKills"), std::to_string(k.robbers));
    EXPECT_TRUE(shown(w, "/CopMission/SecurityCamera1"));
    EXPECT_EQ(view(w), "/CopMission/SecurityCamera1");
    for (int i = 0; i < k.robbers; ++i)
        EXPECT_EQ(shown(w, "/CopMission/Robbers/Robber" + std::to_string(i)), i <= 4) << i;
    EXPECT_EQ(w.get("/CopMission/SWATS/SWAT0.AI.shooting"), "true");

    auto event = [&](const char* e) { return [&w, c, e] { return w.get(c + ".currentEvent") == e; }; };
    EXPECT_NEAR(stepsUntil(w, event("2"), 400) * 0.02f, 3.5f, 0.03f);
    EXPECT_EQ(view(w), "/CopMission/SecurityCamera2");
    EXPECT_EQ(w.get("/CopMission/SWATS/SWAT1.AI.shooting"), "true");
    // The robbers' fire is heard through the intro.
    const std::string shot = "sound weapons/rifle/fire /CopMission/Gunfire";
    EXPECT_GT(logged(w, shot), 10);
    EXPECT_NEAR(stepsUntil(w, event("3"), 600) * 0.02f, 6, 0.03f);
    EXPECT_EQ(w.get("/Player.active"), "true");
    EXPECT_EQ(view(w), "/Player/PlayerCamera");
    EXPECT_NEAR(stepsUntil(w, event("4"), 100) * 0.02f, 1, 0.03f);
    EXPECT_LE(num(w, "/CopMission/SWATS/SWAT0.AI.health"), 0);
    EXPECT_GT(num(w, "/CopMission/SWATS/SWAT1.AI.health"), 0);
    EXPECT_NEAR(stepsUntil(w, event("5"), 100) * 0.02f, 0.5f, 0.03f);
    EXPECT_LE(num(w, "/CopMission/SWATS/SWAT1.AI.health"), 0);
    EXPECT_EQ(w.get("@PlayerStats.kills"), "0");  // the officers are the player's own side
    EXPECT_TRUE(sent(w, "/CopMission/Robbers/Robber0"));
    EXPECT_TRUE(sent(w, "/CopMission/Robbers/Robber1"));
    EXPECT_EQ(w.get("@Music.audioSource.clip"), "music/mission");
    // One more second of fire after the first officer fell, then silence.
    w.run("wait 1");
    const int shots = logged(w, shot);
    w.run("wait 2");
    EXPECT_EQ(logged(w, shot), shots);
}

TEST_P(Cop, SkipDuringTheFirstCameraBringsThePlayerInAndTheOfficerStillFallsASecondLater) {
    const CopIntro& k = GetParam();
    TestWorld w = mission(k.scene, "SWAT");
    const std::string c = k.controller;
    w.run("step 30; click \"Skip\"; step 1");
    EXPECT_EQ(w.get(c + ".currentEvent"), "3");
    EXPECT_EQ(w.get("/Player.active"), "true");
    EXPECT_FALSE(shown(w, "/CopMission/SecurityCamera1"));
    EXPECT_FALSE(shown(w, "/CopMission/SecurityCamera2"));
    const int steps = stepsUntil(w, [&] { return num(w, "/CopMission/SWATS/SWAT0.AI.health") <= 0; }, 100);
    EXPECT_NEAR(steps * 0.02f, 1, 0.03f);
}

TEST_P(Cop, TheObjectiveStaysUntilTheSecondKillThenFadesInASecond) {
    const CopIntro& k = GetParam();
    TestWorld w = mission(k.scene, "SWAT");
    const std::string c = k.controller;
    const std::string text = std::string("\"") + k.objective + "\"";
    w.run("set @PlayerStats.health 1000000; set /CopMission/Ally.AI.inactive true");
    skipIntro(w);
    for (const char* kills : {"0", "1"}) {
        w.run(std::string("set @PlayerStats.kills ") + kills + "; wait 3");
        EXPECT_EQ(w.get(c + ".objFade"), "1") << kills;
        EXPECT_TRUE(drawn(w, text + " info 18 MiddleCenter 1 1 1 1")) << kills;
    }
    w.run("set @PlayerStats.kills 2; wait 0.5");
    EXPECT_LT(num(w, c + ".objFade"), 0.6f);
    EXPECT_TRUE(drawn(w, text));
    w.run("wait 0.6");
    EXPECT_FALSE(drawn(w, text));
}

TEST_P(Cop, ARobberKilledCountsForTheCop) {
    const CopIntro& k = GetParam();
    TestWorld w = mission(k.scene, "SWAT");
    skipIntro(w);
    w.run("call /CopMission/Robbers/Robber2.AI.GetHit 110 0; step 1");
    EXPECT_EQ(w.get("@PlayerStats.kills"), "1");
    // A second fatal hit on the same robber adds nothing.
    w.run("call /CopMission/Robbers/Robber2.AI.GetHit 110 0; step 1");
    EXPECT_EQ(w.get("@PlayerStats.kills"), "1");
}

INSTANTIATE_TEST_SUITE_P(Banks, Cop, ::testing::Values(kCop1, kCop2),
                         [](const auto& p) { return std::string(p.param.scene == kBank ? "bank" : "bank2"); });

// After the intro: the player in, both officers down, the first two robbers out.
// The ally is told to hold still and hold fire, so that only the test's kills count.
void pastTheIntro(TestWorld& w, const std::string& controller) {
    w.run("set /CopMission/Ally.AI.currentCommand stay; set /CopMission/Ally.AI.inactive true");
    skipIntro(w);
    ASSERT_GT(stepsUntil(w, [&] { return w.get(controller + ".currentEvent") == "5"; }, 200), 0);
}

TEST(BankCop, WavesFollowTheKillsAndTheFrontWaveWaitsForTheStairs) {
    TestWorld w = mission(kBank, "SWAT");
    pastTheIntro(w, "@BankRobberyCop");
    playWaves(w, "@BankRobberyCop", "/CopMission/Robbers/Robber",
              {{"set @PlayerStats.kills 4", 5, {}, {}, {5, 6, 8}},
               {"set @PlayerStats.kills 5", 6, {5, 6, 8}, {5, 6}, {7}},
               // Seven kills inside: robber 7 waits for the player or the ally at the stairs.
               {"set @PlayerStats.kills 7; step 200", 6, {}, {}, {7}},
               {"call /CopMission/Ally.NavMeshAgent.Warp \"0 0 15\"", 7, {7}, {7}, {9}},
               {"set @PlayerStats.kills 8", 8, {9}, {9}, {10, 11, 12, 14}},
               {"set @PlayerStats.kills 10", 9, {10, 11, 12, 14}, {}, {13}},
               {"set @PlayerStats.kills 13", 10, {13}, {}, {}}});
    EXPECT_FALSE(sent(w, "/CopMission/Robbers/Robber8"));
    EXPECT_FALSE(sent(w, "/CopMission/Robbers/Robber13"));
    w.run("set @PlayerStats.kills 15; wait 3");
    EXPECT_EQ(w.get("/Canvas/MissionPassed.active"), "true");
}

TEST(BankCop, TwoRobbersFallingInOneStepStillBringTheNextWave) {
    TestWorld w = mission(kBank, "SWAT");
    pastTheIntro(w, "@BankRobberyCop");
    w.run("set @PlayerStats.health 1000000; set @PlayerStats.kills 5; step 1");
    ASSERT_EQ(w.get("@BankRobberyCop.currentEvent"), "6");
    w.run("set @PlayerStats.kills 7; set @PlayerController.transform.position 0 0 15; step 1");
    ASSERT_EQ(w.get("@BankRobberyCop.currentEvent"), "7");
    // Eight is skipped: a grenade took two at once.
    w.run("set @PlayerStats.kills 9; step 1");
    EXPECT_EQ(w.get("@BankRobberyCop.currentEvent"), "8");
    EXPECT_TRUE(sent(w, "/CopMission/Robbers/Robber9"));
}

TEST(BankCop2, WavesFollowTheKillsAndTheVaultHallWaveWaitsForSomeoneDownTheStairs) {
    TestWorld w = mission(kBank2, "SWAT");
    pastTheIntro(w, "@BankRobberyCop2");
    playWaves(w, "@BankRobberyCop2", "/CopMission/Robbers/Robber",
              {{"set @PlayerStats.kills 3", 6, {4}, {4}, {5, 6, 7}},
               // Four kills up in the hall: the vault hall's crew waits.
               {"set @PlayerStats.kills 4; set @PlayerController.transform.position -6 0 10; step 100", 6, {}, {}, {5, 6, 7}},
               {"set @PlayerController.transform.position -9 -1 16", 7, {5, 6, 7}, {5}, {8, 9, 10}},
               {"set @PlayerStats.kills 7", 8, {}, {}, {8, 9, 10}},
               {"set @PlayerStats.kills 8", 9, {8, 9, 10}, {}, {11, 12, 16}},
               {"set @PlayerStats.kills 11", 10, {11, 12, 16}, {11}, {13, 14, 15}},
               {"set @PlayerStats.kills 12", 11, {12}, {12}, {13, 14, 15}},
               {"set @PlayerStats.kills 13", 12, {13, 14, 15}, {13, 14}, {}}});
    EXPECT_FALSE(sent(w, "/CopMission/Robbers/Robber15"));
    w.run("set @PlayerStats.kills 16; wait 3");
    EXPECT_EQ(w.get("/Canvas/MissionPassed.active"), "false");
    w.run("set @PlayerStats.kills 17; wait 3");
    EXPECT_EQ(w.get("/Canvas/MissionPassed.active"), "true");
}

// ---- the second bank's building -------------------------------------------------------------

TestWorld building(const char* scene = kBank2) {
    TestWorld w(offline());
    w.bootToMenu();
    w.run(std::string("set @PlayerSettings.team NONE; load \"") + scene + "\"; frames 1");
    return w;
}

Vec3 mark(TestWorld& w, const char* name) { return vec(w, std::string("/Level/Marks/") + name + ".transform.position"); }

TEST(Bank2Scene, TheVaultsWallsStandOnItsBoxAndTheStairsLieBeforeIt) {
    TestWorld w = building();
    EXPECT_EQ(w.get("/Level/Marks/VaultMin.transform.position"), "5.8 -1.5 17.5");
    EXPECT_EQ(w.get("/Level/Marks/VaultMax.transform.position"), "29 -1.5 34.5");
    auto& physics = w->part<engine::PhysicsWorld>();
    constexpr std::uint32_t kNotPlayer = ~(1u << 8);
    // From above the gold and the deposit boxes, level with the door's lintel.
    const Vec3 from{17.4f, 2.5f, 26};
    struct Ray { Vec3 dir; const char* wall; float distance; };
    for (const Ray& r : {Ray{{-1, 0, 0}, "VaultWest", 11.6f}, Ray{{1, 0, 0}, "VaultEast", 11.6f},
                         Ray{{0, 0, -1}, "VaultSouth", 8.5f}, Ray{{0, 0, 1}, "VaultNorth", 8.5f}}) {
        auto hit = physics.raycast(from, r.dir, 100, kNotPlayer);
        ASSERT_TRUE(hit) << r.wall;
        EXPECT_EQ(hit->object->name.rfind(r.wall, 0), 0u) << hit->object->name;
        EXPECT_NEAR(hit->distance, r.distance, 1e-3f) << r.wall;
    }
    // The stairs' z parts the banking hall from the vault hall: the vault lies past it.
    const Vec3 stairs = mark(w, "Stairs");
    EXPECT_LT(stairs.z, 17.5f);
    EXPECT_GT(stairs.z, mark(w, "PlayerStart").z);
}

TEST(Bank2Scene, OnePathJoinsTheStreetTheHallTheVaultAndTheAlley) {
    TestWorld w = building();
    auto& nav = w->part<engine::NavMesh>();
    ASSERT_TRUE(nav.ready());
    const Vec3 start = mark(w, "PlayerStart");
    for (const char* to : {"VaultInside", "RearDoor", "StaffDoor", "Entrance"}) {
        std::vector<Vec3> corners;
        ASSERT_TRUE(nav.findPath(start, mark(w, to), corners)) << to;
        EXPECT_LT(glm::length(corners.back() - mark(w, to)), 0.6f) << to;
    }
    std::vector<Vec3> corners;
    ASSERT_TRUE(nav.findPath(start, {0, -0.45f, -10}, corners));  // the front street
    EXPECT_LT(glm::length(corners.back() - Vec3(0, -0.45f, -10)), 0.6f);
}

// A fall out of the level puts the player back at y = 0 in this mission: wherever the mesh
// lets anyone stand, that height is on or above the floor with the body's height clear.
TEST(Bank2Scene, EveryPlaceToStandLiesAtOrBelowThePutBackHeight) {
    TestWorld w = building();
    auto& nav = w->part<engine::NavMesh>();
    auto& physics = w->part<engine::PhysicsWorld>();
    ASSERT_TRUE(nav.ready());
    constexpr std::uint32_t kStatic = 0b11;
    const Vec3 start = mark(w, "PlayerStart");
    // A grid over the street, the building and the alley, and the doorways by their marks.
    std::vector<std::pair<float, float>> places;
    for (float x = -39; x <= 43; x += 1.5f)
        for (float z = -17; z <= 55; z += 1.5f) places.emplace_back(x, z);
    for (const char* door : {"VaultDoor", "RearDoor", "StaffDoor", "Entrance", "Stairs"})
        places.emplace_back(mark(w, door).x, mark(w, door).z - 0.2f);
    int tested = 0;
    for (auto [x, z] : places) {
        // A place on the mesh right under (x, z) that a walk from the start reaches.
        auto p = nav.samplePosition({x, -0.75f, z}, 1.0f);
        if (!p || std::abs(p->position.x - x) > 0.01f || std::abs(p->position.z - z) > 0.01f) continue;
        std::vector<Vec3> path;
        if (!nav.findPath(start, p->position, path) || glm::length(path.back() - p->position) > 0.1f) continue;
        ++tested;
        EXPECT_LE(p->position.y, 0.05f) << x << " " << z;
        // Down from the body's middle the first thing is the floor, at or below y = 0; up
        // from the feet nothing within a body's height.
        auto down = physics.raycast({x, 0.9f, z}, {0, -1, 0}, 10, kStatic);
        ASSERT_TRUE(down) << x << " " << z;
        EXPECT_GE(down->distance, 0.88f) << x << " " << z << " " << down->object->path();
        auto up = physics.raycast({x, 0.02f, z}, {0, 1, 0}, 1.8f, kStatic);
        EXPECT_FALSE(up) << x << " " << z << " " << (up ? up->object->path() : "");
    }
    EXPECT_GT(tested, 500);
}

TEST(Bank2Scene, TheThreeSecondBankScenesShareOneGeometry) {
    auto geometry = [](TestWorld& w) {
        std::ostringstream out;
        for (auto& o : w->objects()) {
            if (o->isDestroyed() || o->path().rfind("/Level", 0) != 0) continue;
            const Vec3 p = o->transform.position();
            out << o->path() << " " << p.x << " " << p.y << " " << p.z << " " << o->tag << " " << o->layer << "\n";
        }
        return out.str();
    };
    TestWorld w = building();
    const std::string single = geometry(w);
    EXPECT_EQ(w.run("find Light"), "/Level/Light\n");
    EXPECT_EQ(w.run("find CopSpawn").size() > 0 && w.run("find RobberSpawn").size() > 0, true);
    for (const char* scene : {"MP Bank Robbery 2", "TDM Bank 2"}) {
        w.run(std::string("load \"") + scene + "\"; frames 1");
        EXPECT_EQ(geometry(w), single) << scene;
    }
}

}  // namespace
