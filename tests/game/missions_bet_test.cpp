// "Bet Robbery" on its real scene: both sides driven through the console from the menu, the
// player and the ally put where a test needs them, kills set the way a fight would leave them.
// Bot numbers, marks and routes are those of docs/levels/bet.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/navigation/navigation.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render/renderer.h"
#include "support.h"

using namespace game_tests;
using engine::Vec3;

namespace {

constexpr const char* kRobber = "@BetRobberyRobber";
constexpr const char* kCop = "@BetRobberyCop";
constexpr const char* kCrackLabel = "Break";
constexpr const char* kObjectiveStart = "目标:\n有传言说这个投注中心财力十足.\n让我们看看这是否属实，也许我们会致富.";
constexpr const char* kObjectiveCrack = "新目标:\n您的伴侣试图打开保险箱!\n掩护他并杀死所有来的警察!";
constexpr const char* kObjectiveOpen = "新目标:\n保险箱是开着的!\n去帮你的伙伴偷东西!";
constexpr const char* kObjectiveEscape = "新目标:\n抢劫完毕!\n逃出这里!";
constexpr const char* kObjectiveFailed = "新目标:\n抢劫失败!\n你的伙伴已经死了!";
constexpr const char* kCopObjective = "目标:\n劫匪全副武装，你的团队无法对付他们!\n帮助你的团队并杀死所有强盗.";
constexpr const char* kRefusal = "你不能独自抢劫，呼叫你的队友";

const Vec3 kAtTheGlassDoor{1, -2.1f, -2.6f};   // on the landing, in front of the door
const Vec3 kOnTheStreet{8, -3.49f, 4};         // well away from it
const Vec3 kCrackPlace{-14.70338f, -2.098885f, -25.36485f};
const Vec3 kInTheSafeRoom{-17.8f, -2.1f, -23.6f};
const Vec3 kPartnerInTheSafeRoom{-18.8f, -2.1f, -25.2f};
const Vec3 kBehindTheCounter{-9, -2.1f, -24.5f};  // out of the safe room, west of checkpoint 2

float num(TestWorld& w, const std::string& path) { return std::stof(w.get(path)); }
int event(TestWorld& w, const char* controller) { return std::stoi(w.get(std::string(controller) + ".currentEvent")); }
bool shown(TestWorld& w, const std::string& path) { return w.get(path + ".activeInHierarchy") == "true"; }
bool walking(TestWorld& w, const std::string& path) { return w.get(path + ".NavMeshAgent.hasPath") == "true"; }
float health(TestWorld& w, const std::string& path) { return num(w, path + ".AI.health"); }
std::string at(Vec3 p) {
    return engine::formatFloat(p.x) + " " + engine::formatFloat(p.y) + " " + engine::formatFloat(p.z);
}
Vec3 position(TestWorld& w, const std::string& path) {
    return {num(w, path + ".transform.position.x"), num(w, path + ".transform.position.y"),
            num(w, path + ".transform.position.z")};
}

std::string swat(int i) { return "/RobberMission/SWATS/SWAT" + std::to_string(i); }
std::string robber(int i) { return "/CopMission/Robbers/Robber" + std::to_string(i); }
std::string truck(int i) { return "/RobberMission/Trucks/Truck" + std::to_string(i); }
constexpr const char* kPartner = "/RobberMission/Ally";

TestWorld inBet(const char* side, int difficulty = 2) {
    TestWorld w(offline());
    w.bootToMenu();
    w.run(std::string("set @PlayerSettings.team ") + side + "; set @PlayerSettings.difficulty " +
          std::to_string(difficulty) + "; load \"Bet Robbery\"");
    return w;
}

void putPlayer(TestWorld& w, Vec3 p) { w.run("set @PlayerController.transform.position " + at(p)); }
void putAlly(TestWorld& w, const std::string& side, Vec3 p) { w.run("set /" + side + "/Ally.transform.position " + at(p)); }

int stepsUntilEvent(TestWorld& w, const char* controller, int target, int limit) {
    for (int n = 0; n < limit; ++n) {
        if (event(w, controller) == target) return n;
        w.run("step 1");
    }
    return event(w, controller) == target ? limit : -1;
}

std::string escapedForGui(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}
bool drawn(TestWorld& w, const std::string& text) {
    return w.run("gui").find("\"" + escapedForGui(text) + "\"") != std::string::npos;
}

int logged(TestWorld& w, const std::string& record) {
    const auto& records = w->log().records();
    return static_cast<int>(std::count(records.begin(), records.end(), record));
}

// The robber side with the intro skipped, the player on the street.
TestWorld robbersOnTheStreet(int difficulty = 2) {
    TestWorld w = inBet("ROBBER", difficulty);
    w.run("click \"Skip\"; step 1");
    return w;
}

// The glass broken from the landing: the cracking (event 4) has begun.
TestWorld robbersCracking(int difficulty = 2) {
    TestWorld w = robbersOnTheStreet(difficulty);
    putPlayer(w, kAtTheGlassDoor);
    w.run(std::string("step 1; click \"") + kCrackLabel + "\"; step 1");
    return w;
}

// The safe open (four kills), player and partner in the safe room until the loot is complete.
TestWorld robbersWithTheLoot() {
    TestWorld w = robbersCracking();
    w.run("set @PlayerStats.kills 4; step 1");
    putPlayer(w, kInTheSafeRoom);
    putAlly(w, "RobberMission", kPartnerInTheSafeRoom);
    w.run("set @PlayerStats.health 100; step 1112");
    return w;
}

}  // namespace

// ---- the scene --------------------------------------------------------------------------------

TEST(BetScene, TheSideInTheProfileSwitchesOnOnlyItsHalf) {
    struct Case {
        const char* side;
        bool cop;
    };
    for (const Case c : {Case{"ROBBER", false}, Case{"SWAT", true}}) {
        SCOPED_TRACE(c.side);
        TestWorld w = inBet(c.side);
        EXPECT_EQ(w.get(std::string(kCop) + ".enabled"), c.cop ? "true" : "false");
        EXPECT_EQ(w.get(std::string(kRobber) + ".enabled"), c.cop ? "false" : "true");
        EXPECT_EQ(shown(w, "/CopMission"), c.cop);
        EXPECT_EQ(shown(w, "/CopsUI"), c.cop);
        EXPECT_EQ(shown(w, "/RobberMission"), !c.cop);
        EXPECT_EQ(shown(w, "/RobbersUI"), !c.cop);
        EXPECT_EQ(w.get("@PlayerStats.Team"), c.cop ? "SWAT" : "ROBBER");
    }
}

TEST(BetScene, EveryBotCanWalkToItsCheckpointAndThePartnerToTheSafe) {
    for (const char* side : {"ROBBER", "SWAT"}) {
        SCOPED_TRACE(side);
        TestWorld w = inBet(side);
        auto& nav = w->part<engine::NavMesh>();
        ASSERT_TRUE(nav.ready()) << nav.lastError();
        const bool robbers = std::string(side) == "ROBBER";
        const int count = 15;
        for (int i = 0; i < count; ++i) {
            const std::string bot = robbers ? swat(i) : robber(i);
            const std::string cp = w.get(bot + ".AI.navCheckpoint");
            if (cp == "null") continue;
            std::vector<Vec3> corners;
            ASSERT_TRUE(nav.findPath(position(w, bot), position(w, cp), corners)) << bot;
            EXPECT_LT(glm::length(corners.back() - position(w, cp)), 0.5f) << bot << " stops short of " << cp;
        }
        if (robbers) {
            // From the street in front of the betting centre, through the hall and the inner door.
            std::vector<Vec3> corners;
            ASSERT_TRUE(nav.findPath(kOnTheStreet, kCrackPlace, corners));
            EXPECT_LT(glm::length(corners.back() - kCrackPlace), 0.5f);
        }
    }
}

TEST(BetScene, WhereverAPlayerCanStandYZeroIsAboveTheFloorAndClearOfSolids) {
    // A player who falls out of the world is put back at y 0 here: everywhere the navigation
    // mesh has standing room below y 0, nothing solid may be within a player's height above y 0.
    TestWorld w = inBet("ROBBER");
    auto& nav = w->part<engine::NavMesh>();
    ASSERT_TRUE(nav.ready());
    auto& physics = w->part<engine::PhysicsWorld>();
    physics.syncTransforms();
    // Walls and furniture; the doors and trucks move, and where they stand no player can be.
    const std::uint32_t solids = 0b11;
    int places = 0;
    for (float x = -57.5f; x < 34; x += 1) {
        for (float z = -27.5f; z < 46; z += 1) {
            const auto hit = nav.samplePosition({x, -2.8f, z}, 1.0f);
            if (!hit || hit->position.y > 0) continue;
            const Vec3 p = hit->position;
            if (std::hypot(p.x - x, p.z - z) > 0.3f) continue;
            // Only where a player can get to: the mesh also has islands a player cannot reach.
            std::vector<Vec3> route;
            if (!nav.findPath(kOnTheStreet, p, route) || glm::length(route.back() - p) > 0.3f) continue;
            ++places;
            // The player's height at y 0 may meet only what a player standing on the floor there
            // meets already (a wall the mesh edge comes close to): nothing that hangs over it.
            auto touched = [&](float bottom) {
                std::vector<engine::Collider*> all;
                for (float h : {0.3f, 0.9f, 1.5f})
                    for (engine::Collider* c : physics.overlapSphere({p.x, bottom + h, p.z}, 0.3f, solids))
                        all.push_back(c);
                return all;
            };
            const auto standing = touched(p.y);
            for (engine::Collider* c : touched(0))
                EXPECT_NE(std::find(standing.begin(), standing.end(), c), standing.end())
                    << "(" << p.x << ", " << p.z << "): " << c->object().path() << " over the floor";
            const auto floor = physics.raycast({p.x, 0, p.z}, {0, -1, 0}, 5, solids);
            ASSERT_TRUE(floor.has_value()) << p.x << ", " << p.z;
            EXPECT_NEAR(floor->point.y, p.y, 0.45f) << p.x << ", " << p.z;  // steps are ramps to the mesh
        }
    }
    EXPECT_GT(places, 2000);  // the street, the side streets, the hall, the rooms and the platform
}

// Two opaque boxes with a face in the same outer plane of the building, facing the same way,
// flicker through each other where they overlap: the floor slab and the ceiling stop inside
// the walls, so each point of the front, back and side faces belongs to one box only.
TEST(BetScene, TheBuildingsOuterFacesBelongToOneBoxEach) {
    TestWorld w = inBet("ROBBER");
    struct Face {
        std::string name;
        engine::Bounds box;
    };
    std::vector<Face> boxes;
    for (auto& o : w->objects()) {
        const auto* r = o->getComponent<engine::ShapeRenderer>();
        if (!r || r->shape != engine::Shape::Cube || r->color.a < 1 || !o->activeInHierarchy()) continue;
        if (std::abs(glm::dot(o->transform.rotation(), engine::kIdentity)) < 0.9999f) continue;  // upright boxes only
        boxes.push_back({o->path(), r->bounds()});
    }
    ASSERT_GT(boxes.size(), 50u);
    // x = -20.312 and 12.3 (west and east), z = -27.442 and -4.0 (back and front).
    struct Plane { int axis; float at; int facing; };
    for (auto p : {Plane{0, -20.312f, -1}, {0, 12.3f, 1}, {2, -27.442f, -1}, {2, -4.0f, 1}}) {
        std::vector<const Face*> on;
        for (const Face& f : boxes) {
            const float side = p.facing > 0 ? f.box.max()[p.axis] : f.box.min()[p.axis];
            if (std::abs(side - p.at) < 1e-3f) on.push_back(&f);
        }
        EXPECT_GT(on.size(), 1u) << "no walls found in the plane " << p.at;
        for (size_t i = 0; i < on.size(); ++i)
            for (size_t j = i + 1; j < on.size(); ++j) {
                float area = 1;
                for (int k = 0; k < 3; ++k)
                    if (k != p.axis)
                        area *= std::max(0.0f, std::min(on[i]->box.max()[k], on[j]->box.max()[k]) -
                                                   std::max(on[i]->box.min()[k], on[j]->box.min()[k]));
                EXPECT_LT(area, 1e-4f) << on[i]->name << " and " << on[j]->name << " share " << area << " m² of the plane " << p.at;
            }
    }
}

TEST(BetScene, AFallenPlayerIsPutBackAtYZeroAndLandsOnTheFloor) {
    struct Case {
        const char* where;
        const char* side;  // the doorways are open on the cop side
        Vec3 p;
        float floor;
    };
    for (const Case c : {Case{"street", "ROBBER", {-30, -150, 6}, -3.49f},
                         Case{"hall", "ROBBER", {2, -150, -14}, -2.1f},
                         Case{"safe room", "ROBBER", {-16.5f, -150, -25.5f}, -2.1f},
                         Case{"platform", "ROBBER", {13.8f, -150, -16}, -2.1f},
                         Case{"inner doorway", "SWAT", {-12.75f, -150, -25.1f}, -2.1f},
                         Case{"safe doorway", "SWAT", {-15.46f, -150, -25.5f}, -2.1f}}) {
        SCOPED_TRACE(c.where);
        TestWorld w = inBet(c.side);
        w.run("click \"Skip\"; step 1");
        // The fall check waits while the loading screen's flag is up; the menu raised it for
        // this load and nothing in a single-player mission lowers it.
        w.run("set @Loading.showLoading false");
        putPlayer(w, c.p);
        w.run("step 2");
        EXPECT_NEAR(num(w, "/Player.transform.position.y"), 0, 0.3f);
        w.run("step 100");
        const Vec3 p = position(w, "/Player");
        EXPECT_NEAR(p.y, c.floor, 0.1f);
        EXPECT_NEAR(p.x, c.p.x, 0.1f);
        EXPECT_NEAR(p.z, c.p.z, 0.1f);
    }
}


// ---- the robber side ------------------------------------------------------------------------

TEST(BetRobber, TwoCameraViewsThenThePlayerEntersKeepingItsFacing) {
    TestWorld w = inBet("ROBBER");
    EXPECT_EQ(event(w, kRobber), 1);
    EXPECT_FALSE(shown(w, "/Player"));
    EXPECT_TRUE(shown(w, "/RobberMission/Cameras/SecurityCamera1"));
    EXPECT_FALSE(shown(w, "/RobberMission/Cameras/SecurityCamera2"));
    for (int i = 0; i < 15; ++i) EXPECT_FALSE(shown(w, swat(i))) << i;
    EXPECT_TRUE(drawn(w, "Skip"));
    EXPECT_NEAR(stepsUntilEvent(w, kRobber, 2, 200), 125, 2);  // 2.5 s
    EXPECT_FALSE(shown(w, "/RobberMission/Cameras/SecurityCamera1"));
    EXPECT_TRUE(shown(w, "/RobberMission/Cameras/SecurityCamera2"));
    EXPECT_NEAR(stepsUntilEvent(w, kRobber, 3, 400), 300, 2);  // 6 s
    EXPECT_FALSE(shown(w, "/RobberMission/Cameras/SecurityCamera2"));
    EXPECT_TRUE(shown(w, "/Player"));
    EXPECT_NEAR(num(w, "/Player.transform.eulerAngles.y"), 243, 1e-3f);
    EXPECT_NEAR(num(w, "/Player.transform.eulerAngles.x"), 0, 1e-3f);
    w.run("frames 1");
    EXPECT_FALSE(drawn(w, "Skip"));
    EXPECT_TRUE(drawn(w, kObjectiveStart));
    EXPECT_FALSE(shown(w, "/RobbersUI/CrackButton"));  // the door is 12 m away
}

TEST(BetRobber, SkipDuringTheFirstCameraBringsThePlayerInAtTheNextStep) {
    TestWorld w = inBet("ROBBER");
    w.run("step 10; click \"Skip\"");
    EXPECT_FALSE(shown(w, "/RobberMission/Cameras/SecurityCamera1"));
    w.run("step 1");
    EXPECT_EQ(event(w, kRobber), 3);
    EXPECT_TRUE(shown(w, "/Player"));
    EXPECT_FALSE(shown(w, "/RobberMission/Cameras/SecurityCamera2"));
    EXPECT_FALSE(drawn(w, "Skip"));
}

TEST(BetRobber, TheCrackButtonShowsOnlyAtTheGlassDoorAndOneTapBreaksTheGlassOnce) {
    TestWorld w = robbersOnTheStreet();
    const int adsBefore = logged(w, "ad ADShowNative 108");
    const std::string button = "/RobbersUI/CrackButton";
    struct Visit {
        Vec3 p;
        bool near;
    };
    // 2.5 m from the door, then 3.5 m, then back at 2.5 m (inside the hall this time).
    for (const Visit v : {Visit{kAtTheGlassDoor, true}, Visit{{1, -2.6f, -0.65f}, false}, Visit{kOnTheStreet, false},
                          Visit{{1, -2.1f, -6.6f}, true}}) {
        putPlayer(w, v.p);
        w.run("step 1");
        EXPECT_EQ(shown(w, button), v.near) << at(v.p);
    }
    EXPECT_EQ(event(w, kRobber), 3);
    EXPECT_TRUE(shown(w, "/Level/Doors/FirstDoor"));

    w.run(std::string("click \"") + kCrackLabel + "\"; frames 1");
    EXPECT_EQ(event(w, kRobber), 4);
    EXPECT_FALSE(shown(w, button));
    EXPECT_FALSE(shown(w, "/Level/Doors/FirstDoor"));
    EXPECT_TRUE(shown(w, "/Level/Doors/FirstDoorBroken"));
    EXPECT_EQ(w.get("/Level/Doors/FirstDoorBroken.ParticleSystem.isPlaying"), "true");
    // The hidden button cannot be tapped; shown again by force and pressed, it breaks nothing more.
    w.runFailing(std::string("click \"") + kCrackLabel + "\"");
    w.run("set " + button + ".active true; click " + button + "; call " + kRobber + ".CrackGlass; step 5");
    w.run("set " + button + ".active false");
    EXPECT_EQ(event(w, kRobber), 4);
    EXPECT_EQ(logged(w, "sound effects/glass_break /Level/Doors/FirstDoorBroken"), 1);
    EXPECT_EQ(logged(w, "sound effects/alarm /Level/Alarm"), 1);
    EXPECT_EQ(logged(w, "ad ADShowNative 108") - adsBefore, 1);
    EXPECT_EQ(w.get("/Music.AudioSource.clip"), "music/mission");
    EXPECT_EQ(w.get("/Music.AudioSource.volume"), "0.1");
    // Walking back to the door does not bring the button back.
    putPlayer(w, kAtTheGlassDoor);
    w.run("step 2");
    EXPECT_FALSE(shown(w, button));
}

TEST(BetRobber, WithSoundEffectsOffTheGlassAndTheBellAreSilent) {
    TestWorld w = inBet("ROBBER");
    w.run("set @PlayerSettings.sfxEnabled false; click \"Skip\"; step 1");
    putPlayer(w, kAtTheGlassDoor);
    w.run(std::string("step 1; click \"") + kCrackLabel + "\"; step 1");
    EXPECT_EQ(event(w, kRobber), 4);
    EXPECT_TRUE(shown(w, "/Level/Doors/FirstDoorBroken"));
    EXPECT_EQ(logged(w, "sound effects/glass_break /Level/Doors/FirstDoorBroken"), 0);
    EXPECT_EQ(logged(w, "sound effects/alarm /Level/Alarm"), 0);
}

TEST(BetRobber, ThePartnerStopsFightingWalksToTheSafeAndOpensTheInnerDoorOnTheWay) {
    TestWorld w = robbersCracking();
    EXPECT_EQ(w.get(std::string(kRobber) + ".TEAMAI"), kPartner);
    EXPECT_EQ(w.get(std::string(kPartner) + ".AI.friendly"), "false");
    EXPECT_EQ(w.get(std::string(kPartner) + ".AI.inactive"), "true");
    EXPECT_TRUE(walking(w, kPartner));
    const std::string cp = w.get(std::string(kPartner) + ".AI.navCheckpoint");
    EXPECT_LT(glm::length(position(w, cp) - kCrackPlace), 1e-3f);
    EXPECT_EQ(w.get(std::string(kRobber) + ".doorOpen"), "false");
    EXPECT_NEAR(num(w, "/Level/Doors/SecondDoor.transform.localEulerAngles.y"), 0, 1e-3f);

    // The real walk: through the hall, behind the counter, through the inner door.
    bool opened = false;
    for (int i = 0; i < 1500 && walking(w, kPartner); ++i) {
        w.run("step 1");
        if (w.get(std::string(kRobber) + ".doorOpen") == "true" && !opened) {
            opened = true;
            EXPECT_LT(glm::length(position(w, kPartner) - Vec3{-12.70938f, -1.70261f, -24.64622f}), 3.0f);
        }
    }
    EXPECT_TRUE(opened);
    const Vec3 p = position(w, kPartner);
    EXPECT_LT(std::hypot(p.x - kCrackPlace.x, p.z - kCrackPlace.z), 0.6f);
    EXPECT_EQ(w.get(std::string(kRobber) + ".doorOpen"), "false");
    EXPECT_NEAR(num(w, "/Level/Doors/SecondDoor.transform.localEulerAngles.y"), 66, 1e-3f);
    EXPECT_EQ(event(w, kRobber), 4);  // nobody has come yet: the partner is still at it
}

TEST(BetRobber, TheInnerDoorSwingsAt500DegreesASecondAndStopsAt66) {
    TestWorld w = robbersCracking();
    w.run(std::string("set ") + kRobber + ".doorOpen true; frames 3");
    EXPECT_NEAR(num(w, "/Level/Doors/SecondDoor.transform.localEulerAngles.y"), 500.0f * 3 / 60, 0.05f);
    w.run("frames 10");
    EXPECT_NEAR(num(w, "/Level/Doors/SecondDoor.transform.localEulerAngles.y"), 66, 1e-3f);
    EXPECT_EQ(w.get(std::string(kRobber) + ".doorOpen"), "false");
}

TEST(BetRobber, ThePoliceCountdownBringsTruckZeroThenTruckOneWithTheirOfficers) {
    TestWorld w = robbersCracking();
    // The countdown of 30 seconds is 1500 fixed steps.
    const int steps = 1500;
    w.run("step " + std::to_string(steps - 2));  // one step of the cracking has run already
    EXPECT_GT(num(w, std::string(kRobber) + ".countDown"), 0);
    EXPECT_FALSE(shown(w, truck(0)));
    w.run("step 1");
    EXPECT_LE(num(w, std::string(kRobber) + ".countDown"), 0);
    w.run("step 1");
    EXPECT_EQ(w.get(std::string(kRobber) + ".countDown"), "999");
    EXPECT_TRUE(shown(w, truck(0)));
    EXPECT_FALSE(shown(w, truck(1)));
    EXPECT_EQ(w.get(std::string(kRobber) + ".trucksMoveStep[0]"), "1");
    EXPECT_FALSE(shown(w, swat(0)));
    // 37 m at 10 m/s to z 5.
    const float z0 = num(w, truck(0) + ".transform.position.z");
    w.run("step 1");
    EXPECT_NEAR(z0 - num(w, truck(0) + ".transform.position.z"), 0.2f, 1e-3f);
    for (int i = 0; i < 200 && w.get(std::string(kRobber) + ".trucksMoveStep[0]") == "1"; ++i) w.run("step 1");
    EXPECT_EQ(w.get(std::string(kRobber) + ".trucksMoveStep[0]"), "2");
    EXPECT_LE(num(w, truck(0) + ".transform.position.z"), 5);
    EXPECT_GT(num(w, truck(0) + ".transform.position.z"), 4.7f);
    EXPECT_NEAR(num(w, truck(0) + ".transform.position.x"), -49.6f, 1e-3f);
    EXPECT_TRUE(walking(w, swat(0)));
    EXPECT_TRUE(walking(w, swat(1)));
    EXPECT_TRUE(shown(w, truck(1)));
    EXPECT_FALSE(shown(w, swat(2)));
    // Truck 1: 37 m at 15 m/s.
    w.run("step 130");
    EXPECT_EQ(w.get(std::string(kRobber) + ".trucksMoveStep[1]"), "2");
    EXPECT_NEAR(num(w, truck(1) + ".transform.position.x"), 23.5f, 1e-3f);
    EXPECT_TRUE(walking(w, swat(2)));
    EXPECT_TRUE(walking(w, swat(3)));
    EXPECT_FALSE(shown(w, swat(4)));
}

TEST(BetRobber, TheCountdownIsShownOnlyOnceTheObjectiveWindowHasFaded) {
    TestWorld w = robbersCracking();
    w.run("frames 1");
    EXPECT_TRUE(drawn(w, kObjectiveCrack));
    const std::string gui = w.run("gui");
    EXPECT_EQ(gui.find("距离警察到达还有几秒钟!"), std::string::npos);
    w.run(std::string("set ") + kRobber + ".objFade 0.01; set " + kRobber + ".countDown 12.5; frames 2");
    EXPECT_FALSE(drawn(w, kObjectiveCrack));
    EXPECT_TRUE(drawn(w, "12 距离警察到达还有几秒钟!"));
    const std::string line = [&] {
        std::string all = w.run("gui");
        const size_t at = all.find("12 距离警察到达还有几秒钟!");
        const size_t start = all.rfind('\n', at) + 1;
        return all.substr(start, all.find('\n', at) - start);
    }();
    EXPECT_NE(line.find("label 0 680 1280 300"), std::string::npos) << line;
    EXPECT_NE(line.find("1 0 0 1"), std::string::npos) << line;  // red
}

TEST(BetRobber, FourKillsBeforeTheTimerOpenTheSafeAtOnce) {
    TestWorld w = robbersCracking();
    const float crackLeft = num(w, std::string(kRobber) + ".crackTime");
    EXPECT_GT(crackLeft, 100);
    w.run("set @PlayerStats.kills 3; step 5");
    EXPECT_EQ(event(w, kRobber), 4);
    w.run("set @PlayerStats.kills 4; step 1");
    EXPECT_EQ(event(w, kRobber), 666);
    EXPECT_EQ(w.get(std::string(kPartner) + ".AI.friendly"), "true");
    EXPECT_EQ(w.get(std::string(kPartner) + ".AI.inactive"), "false");
    EXPECT_EQ(w.get(std::string(kRobber) + ".safeDoorOpen"), "true");
    EXPECT_NEAR(num(w, std::string(kRobber) + ".objFade"), 30, 0.05f);  // less this frame's fade
    // 300 degrees a second: 80 degrees in 16 frames, no further.
    const float started = num(w, "/Level/Doors/SafeDoor.transform.localEulerAngles.y");
    w.run("frames 5");
    EXPECT_NEAR(num(w, "/Level/Doors/SafeDoor.transform.localEulerAngles.y") - started, 25, 0.05f);
    w.run("frames 10");
    EXPECT_NEAR(num(w, "/Level/Doors/SafeDoor.transform.localEulerAngles.y"), 80, 1e-3f);
    EXPECT_EQ(w.get(std::string(kRobber) + ".safeDoorOpen"), "false");
    EXPECT_TRUE(drawn(w, kObjectiveOpen));
}

TEST(BetRobber, TheCrackingTimeRunningOutOpensTheSafeWithNoKills) {
    TestWorld w = robbersCracking();
    w.run(std::string("set ") + kRobber + ".crackTime 0.05; step 2");
    EXPECT_EQ(event(w, kRobber), 4);
    w.run("step 1");
    EXPECT_EQ(event(w, kRobber), 666);
}

TEST(BetRobber, ThePartnerDyingDuringTheCrackingFailsTheMission) {
    TestWorld w = robbersCracking();
    w.run("step 100");
    w.run(std::string("call ") + kPartner + ".AI.GetHit 150 0; step 1");
    EXPECT_EQ(event(w, kRobber), 555);
    EXPECT_EQ(w.get("@PlayerStats.kills"), "-999");
    EXPECT_NEAR(num(w, std::string(kRobber) + ".objFade"), 30, 0.05f);  // less this frame's fade
    w.run("frames 1");
    EXPECT_TRUE(drawn(w, kObjectiveFailed));
    // Nothing moves on: not the timer, not the kills (the partner was on the player's side).
    const std::string crack = w.get(std::string(kRobber) + ".crackTime");
    w.run("set @PlayerStats.health 100; wait 2.2");
    EXPECT_EQ(w.get(std::string(kRobber) + ".crackTime"), crack);
    EXPECT_EQ(event(w, kRobber), 555);
    EXPECT_EQ(w.get("/Canvas/GameOver.active"), "true");
    EXPECT_EQ(w.get("/Canvas/MissionPassed.active"), "false");
}

// Left alone at the safe (the player hiding in the staff room), the partner is found by the
// SWAT from the trucks: one of them comes behind the counter within sight of the inner door,
// and the mission is lost in play.
TEST(BetRobber, ThePartnerLeftAloneIsFoundByTheSwatFromTheTrucks) {
    TestWorld w = robbersCracking(1);
    putPlayer(w, {-18, -2.1f, -6});
    w.run(std::string("set ") + kRobber + ".countDown 0.02");  // the police at once
    int steps = 0;
    while (event(w, kRobber) == 4 && steps < 6000) {
        w.run("step 50");
        steps += 50;
    }
    EXPECT_EQ(event(w, kRobber), 555);
    EXPECT_LE(health(w, kPartner), 0);
    EXPECT_GT(num(w, "@PlayerStats.health"), 0);
}

TEST(BetRobber, ThePartnerDyingAfterTheSafeIsOpenChangesNothing) {
    TestWorld w = robbersCracking();
    w.run("set @PlayerStats.kills 4; step 1");
    ASSERT_EQ(event(w, kRobber), 666);
    w.run(std::string("call ") + kPartner + ".AI.GetHit 150 0; set @PlayerStats.health 100; step 150");
    EXPECT_EQ(event(w, kRobber), 666);
    EXPECT_EQ(w.get("@PlayerStats.kills"), "4");
    EXPECT_EQ(w.get("/Canvas/GameOver.active"), "false");
}

TEST(BetRobber, TheSafeRoomIsItsBoxWithItsEdgesAndThePlayerAloneIsRefused) {
    TestWorld w = robbersCracking();
    w.run("set @PlayerStats.kills 4; step 1");
    ASSERT_EQ(event(w, kRobber), 666);
    putAlly(w, "RobberMission", kBehindTheCounter);
    struct Case {
        Vec3 p;
        bool inside;
    };
    // Put there and tested at once (positions, not walks: the corners are in furniture).
    for (const Case c : {Case{{-20.012f, -2.1f, -27.142f}, true}, Case{{-15.612f, -2.1f, -21.657f}, true},
                         Case{{-17.8f, -2.1f, -24.0f}, true}, Case{{-15.55f, -2.1f, -24.0f}, false},
                         Case{{-17.8f, -2.1f, -21.6f}, false}, Case{{-17.8f, -2.1f, -27.2f}, false}}) {
        w.run("set @HUD.bigInfoT 0; set @PlayerStats.health 100");
        putPlayer(w, c.p);
        w.run("step 1");  // the safe room's test sees the position before the player moves
        EXPECT_EQ(num(w, "@HUD.bigInfoT") > 0, c.inside) << at(c.p);
        if (c.inside) {
            EXPECT_EQ(w.get("@HUD.bigInfo"), kRefusal);
        }
        EXPECT_EQ(w.get(std::string(kRobber) + ".stolenMoney"), "0");
    }
}

TEST(BetRobber, ThePartnerFollowingThePlayerIntoTheSafeRoomComesRightInside) {
    // The cash rack hides the room's north-west corner from the door: the partner, who stops
    // within 4 m of a player it can see, walks all the way in (real paths, the real bot).
    TestWorld w = robbersCracking();
    w.run("set @PlayerStats.kills 4; step 1");
    ASSERT_EQ(event(w, kRobber), 666);
    putAlly(w, "RobberMission", kCrackPlace);
    putPlayer(w, position(w, "/Level/Marks/SafeLoot"));
    int steps = 0;
    while (steps < 400 && w.get(std::string(kRobber) + ".robbing") != "true") {
        w.run("set @PlayerStats.health 100; step 10");
        steps += 10;
    }
    EXPECT_EQ(w.get(std::string(kRobber) + ".robbing"), "true");
    const Vec3 p = position(w, kPartner);
    EXPECT_LE(p.x, -16.0f) << at(p);  // well inside, not on the threshold
    EXPECT_GT(num(w, std::string(kRobber) + ".stolenMoney"), 0);
}

TEST(BetRobber, TogetherInTheSafeRoomTheyTakeTheLootThenTheEscapeBegins) {
    TestWorld w = robbersCracking();
    w.run("set @PlayerStats.kills 4; step 1");
    putPlayer(w, kInTheSafeRoom);
    putAlly(w, "RobberMission", kPartnerInTheSafeRoom);
    w.run("set @PlayerStats.health 100; step 1111");
    EXPECT_EQ(w.get(std::string(kRobber) + ".stolenMoney"), "1999800");
    EXPECT_EQ(event(w, kRobber), 666);
    EXPECT_TRUE(drawn(w, "正在抢劫!\n请稍等"));
    EXPECT_FALSE(shown(w, truck(2)));
    w.run("step 1");
    EXPECT_EQ(w.get(std::string(kRobber) + ".stolenMoney"), "2001600");  // 1112 x 1800
    EXPECT_EQ(event(w, kRobber), 6);
    EXPECT_TRUE(shown(w, truck(2)));
    EXPECT_TRUE(shown(w, truck(3)));
    EXPECT_EQ(w.get(std::string(kPartner) + ".AI.navCheckpoint"), "/Level/Marks/Checkpoint1");
    w.run("step 50");
    EXPECT_EQ(event(w, kRobber), 6);  // both still inside
    EXPECT_EQ(w.get(std::string(kRobber) + ".stolenMoney"), "2001600");
    EXPECT_TRUE(drawn(w, "抢劫完毕!\n逃离这里"));
    EXPECT_TRUE(drawn(w, kObjectiveEscape));  // the window is still up: the escape, not the cracking
    EXPECT_FALSE(drawn(w, kObjectiveCrack));
    EXPECT_FALSE(shown(w, swat(4)));

    putPlayer(w, kBehindTheCounter);
    w.run("set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kRobber), 777);
    EXPECT_NEAR(num(w, std::string(kRobber) + ".objFade"), 30, 0.05f);  // less this frame's fade
    EXPECT_TRUE(walking(w, swat(4)));
    EXPECT_TRUE(walking(w, swat(5)));
    EXPECT_FALSE(shown(w, swat(6)));
    w.run("frames 1");
    EXPECT_TRUE(drawn(w, kObjectiveEscape));
}

TEST(BetRobber, TheEscapeWavesComeByCheckpointsAndKillsAndTheObjectiveStaysTheEscape) {
    TestWorld w = robbersWithTheLoot();
    putPlayer(w, kBehindTheCounter);
    putAlly(w, "RobberMission", kBehindTheCounter);
    w.run("set @PlayerStats.health 100; step 1");
    ASSERT_EQ(event(w, kRobber), 777);
    // Checkpoint 2 is at x -2 in the hall: the player walking east behind the counter passes it.
    w.run("set @PlayerStats.kills 7; step 5");
    EXPECT_EQ(event(w, kRobber), 777);
    EXPECT_FALSE(shown(w, swat(6)));
    putPlayer(w, {-1.9f, -2.1f, -24.5f});
    w.run("set @PlayerStats.kills 5; set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kRobber), 7);
    for (int i : {6, 7, 8}) EXPECT_TRUE(walking(w, swat(i))) << i;
    EXPECT_FALSE(shown(w, swat(9)));
    w.run("set @PlayerStats.kills 6; set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kRobber), 8);
    EXPECT_TRUE(shown(w, swat(9)));
    EXPECT_TRUE(shown(w, swat(10)));
    EXPECT_FALSE(walking(w, swat(9)));
    w.run("frames 1");
    EXPECT_TRUE(drawn(w, kObjectiveEscape));  // never the cracking objective again
    EXPECT_FALSE(drawn(w, kObjectiveCrack));
    // Checkpoint 3 is outside the fire exit (x 13); the ally reaching it is enough.
    w.run("set @PlayerStats.health 100; step 20");
    EXPECT_EQ(event(w, kRobber), 8);
    EXPECT_FALSE(shown(w, swat(11)));
    putAlly(w, "RobberMission", {13.8f, -2.1f, -8});
    w.run("set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kRobber), 9);
    for (int i : {11, 12, 13, 14}) EXPECT_TRUE(shown(w, swat(i))) << i;
    EXPECT_TRUE(walking(w, swat(11)));
    EXPECT_TRUE(walking(w, swat(12)));
    EXPECT_FALSE(walking(w, swat(13)));
    EXPECT_FALSE(walking(w, swat(14)));
}

TEST(BetRobber, KillingSwatOfficersCountsAndFifteenWin) {
    TestWorld w = robbersCracking();
    w.run("set " + swat(0) + ".active true; step 1; call " + swat(0) + ".AI.GetHit 150 0; step 1");
    EXPECT_EQ(w.get("@PlayerStats.kills"), "1");
    w.run("set @PlayerStats.kills 15; set @PlayerStats.health 100; wait 2.1");
    EXPECT_EQ(w.get("/Canvas/MissionPassed.active"), "true");
    EXPECT_EQ(w.get("/Canvas/GameOver.active"), "false");
}

// ---- the cop side ---------------------------------------------------------------------------

TEST(BetCop, TheRobbersAreInsideTheGlassIsBrokenAndTheDoorsStandOpen) {
    TestWorld w = inBet("SWAT");
    EXPECT_FALSE(shown(w, "/Level/Doors/FirstDoor"));
    EXPECT_TRUE(shown(w, "/Level/Doors/FirstDoorBroken"));
    EXPECT_NEAR(num(w, "/Level/Doors/SecondDoor.transform.localEulerAngles.y"), 66, 1e-3f);
    EXPECT_NEAR(num(w, "/Level/Doors/SafeDoor.transform.localEulerAngles.y"), 80, 1e-3f);
    EXPECT_TRUE(shown(w, robber(0)));
    EXPECT_TRUE(shown(w, robber(1)));
    for (int i = 2; i < 15; ++i) EXPECT_FALSE(shown(w, robber(i))) << i;
    // The open doors let a player through: from the hall into the safe room.
    auto& physics = w->part<engine::PhysicsWorld>();
    physics.syncTransforms();
    struct Way {
        Vec3 from;
        float length;
    };
    // Behind the counter through the inner door into the corridor; from the corridor into the safe room.
    for (const auto [from, length] : {Way{{-10, -1, -24.9f}, 4.5f}, Way{{-14, -1, -25.2f}, 3.0f}}) {
        const auto hit = physics.sphereCast(from, 0.4f, {-1, 0, 0}, length, 0b111);
        EXPECT_FALSE(hit.has_value()) << at(from) << " hits " << (hit ? hit->object->path() : "");
    }
}

TEST(BetCop, TheIntroShowsTwoOfficersFallThenThePlayerEntersAndTwoRobbersAdvance) {
    TestWorld w = inBet("SWAT");
    EXPECT_EQ(event(w, kCop), 1);
    EXPECT_FALSE(shown(w, "/Player"));
    EXPECT_TRUE(shown(w, "/CopMission/Cameras/SecurityCamera1"));
    w.run("step 1");
    EXPECT_EQ(w.get("/CopMission/SWATS/SWAT0.AI.shooting"), "true");
    EXPECT_NEAR(stepsUntilEvent(w, kCop, 2, 200), 125, 2);  // 2.5 s
    EXPECT_TRUE(shown(w, "/CopMission/Cameras/SecurityCamera2"));
    EXPECT_EQ(w.get("/CopMission/SWATS/SWAT1.AI.shooting"), "true");
    EXPECT_NEAR(stepsUntilEvent(w, kCop, 3, 400), 300, 2);  // 6 s
    EXPECT_TRUE(shown(w, "/Player"));
    EXPECT_FALSE(shown(w, "/CopMission/Cameras/SecurityCamera2"));
    EXPECT_NEAR(num(w, "/Player.transform.eulerAngles.y"), 0, 1e-3f);
    EXPECT_NEAR(stepsUntilEvent(w, kCop, 4, 100), 50, 2);  // 1 s
    EXPECT_LE(health(w, "/CopMission/SWATS/SWAT0"), 0);
    EXPECT_GT(health(w, "/CopMission/SWATS/SWAT1"), 0);
    EXPECT_NEAR(stepsUntilEvent(w, kCop, 5, 100), 25, 2);  // 0.5 s
    EXPECT_LE(health(w, "/CopMission/SWATS/SWAT1"), 0);
    EXPECT_TRUE(walking(w, robber(0)));
    EXPECT_TRUE(walking(w, robber(1)));
    EXPECT_EQ(w.get("@PlayerStats.kills"), "0");  // the fallen officers are on the player's side
    EXPECT_EQ(w.get("/Music.AudioSource.clip"), "music/mission");
    EXPECT_GT(logged(w, "sound weapons/rifle/fire /CopMission/ShootingSounds"), 10);
}

TEST(BetCop, TheIntroGunfireStopsASecondAfterTheSecondOfficerFalls) {
    TestWorld w = inBet("SWAT");
    w.run("click \"Skip\"; step 1");
    ASSERT_GE(stepsUntilEvent(w, kCop, 5, 200), 0);
    w.run("wait 1.1");
    const int shots = logged(w, "sound weapons/rifle/fire /CopMission/ShootingSounds");
    w.run("wait 3");
    EXPECT_EQ(logged(w, "sound weapons/rifle/fire /CopMission/ShootingSounds"), shots);
}

TEST(BetCop, TheObjectiveStaysUntilTheSecondKillThenFades) {
    TestWorld w = inBet("SWAT");
    w.run("click \"Skip\"; step 1");
    ASSERT_GE(stepsUntilEvent(w, kCop, 5, 200), 0);
    w.run("set @PlayerStats.kills 1; set @PlayerStats.health 100; wait 3");
    EXPECT_TRUE(drawn(w, kCopObjective));
    EXPECT_EQ(w.get(std::string(kCop) + ".objFade"), "1");
    w.run("set @PlayerStats.kills 2; set @PlayerStats.health 100; wait 1.1");
    EXPECT_FALSE(drawn(w, kCopObjective));
}

TEST(BetCop, TheRobbersComeInWavesByKillsAndByCheckpointOne) {
    TestWorld w = inBet("SWAT");
    w.run("click \"Skip\"; step 1");
    ASSERT_GE(stepsUntilEvent(w, kCop, 5, 200), 0);
    putPlayer(w, {1, -2.1f, -5.5f});  // just inside the door, east of checkpoint 1
    putAlly(w, "CopMission", {2, -2.1f, -5.5f});
    struct Wave {
        int kills, event;
        std::vector<int> shownNow, sentNow, stillHidden;
    };
    w.run("set @PlayerStats.kills 2; set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kCop), 6);
    for (int i : {2, 3, 4, 11}) EXPECT_TRUE(shown(w, robber(i))) << i;
    EXPECT_TRUE(walking(w, robber(4)));
    EXPECT_TRUE(walking(w, robber(11)));
    EXPECT_FALSE(walking(w, robber(2)));
    EXPECT_FALSE(shown(w, robber(5)));
    // Kills alone do not bring the staff room's robbers: the player must reach checkpoint 1.
    w.run("set @PlayerStats.kills 9; set @PlayerStats.health 100; step 10");
    EXPECT_EQ(event(w, kCop), 6);
    putPlayer(w, {-4.1f, -2.1f, -9});
    w.run("set @PlayerStats.kills 4; set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kCop), 7);
    for (int i : {5, 6, 7}) EXPECT_TRUE(walking(w, robber(i))) << i;
    const std::vector<Wave> waves = {
        {7, 7, {}, {}, {8, 9}}, {8, 8, {8, 9}, {8, 9}, {10, 12}}, {10, 9, {10, 12}, {10, 12}, {13, 14}},
        {12, 9, {}, {}, {13, 14}}, {13, 10, {13, 14}, {}, {}},
    };
    for (const Wave& wave : waves) {
        SCOPED_TRACE(wave.kills);
        w.run("set @PlayerStats.kills " + std::to_string(wave.kills) + "; set @PlayerStats.health 100; step 1");
        EXPECT_EQ(event(w, kCop), wave.event);
        for (int i : wave.shownNow) EXPECT_TRUE(shown(w, robber(i))) << i;
        for (int i : wave.sentNow) EXPECT_TRUE(walking(w, robber(i))) << i;
        for (int i : wave.stillHidden) EXPECT_FALSE(shown(w, robber(i))) << i;
    }
    EXPECT_FALSE(walking(w, robber(13)));
}

TEST(BetCop, TheAllyReachingCheckpointOneReleasesTheStaffRoom) {
    TestWorld w = inBet("SWAT");
    w.run("click \"Skip\"; step 1");
    ASSERT_GE(stepsUntilEvent(w, kCop, 5, 200), 0);
    w.run("set @PlayerStats.kills 2; set @PlayerStats.health 100; step 1");
    ASSERT_EQ(event(w, kCop), 6);
    putAlly(w, "CopMission", {-4.0f, -2.1f, -8});  // on checkpoint 1's x: "at or west of it"
    w.run("set @PlayerStats.health 100; step 1");
    EXPECT_EQ(event(w, kCop), 7);
}

TEST(BetCop, KillingARobberCountsAndFifteenWin) {
    TestWorld w = inBet("SWAT");
    w.run("click \"Skip\"; step 1");
    w.run("call " + robber(0) + ".AI.GetHit 150 0; step 1");
    EXPECT_EQ(w.get("@PlayerStats.kills"), "1");
    w.run("set @PlayerStats.kills 15; set @PlayerStats.health 100; wait 2.1");
    EXPECT_EQ(w.get("/Canvas/MissionPassed.active"), "true");
}
