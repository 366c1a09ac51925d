// The six co-operative scenes as the game loads them, each played from either side: the side's
// controller and level set-up switched on, four spawn points on the navigation mesh, a place for
// every bot the side's script wakes, each with a checkpoint, and the ways from the spawn points
// to every place, checkpoint and objective open to a walking player.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/navigation/navigation.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "game/bots/mp_ai_rules.h"
#include "game/bots/mp_ai_spawn.h"
#include "game/missions/level_settings.h"
#include "game/missions/online_missions.h"
#include "game/multiplayer/multiplayer_manager.h"
#include "support.h"

namespace {

using namespace game_tests;
using engine::Vec3;
using game::Teams;

struct CoopSide {
    const char* scene;
    int buildIndex;
    int mission;
    Teams team;
};
void PrintTo(const CoopSide& s, std::ostream* os) { *os << s.scene << (s.team == Teams::SWAT ? " cop" : " robber"); }

const CoopSide kSides[] = {
    {"MP Bank Robbery", 10, 1, Teams::SWAT},     {"MP Bank Robbery", 10, 1, Teams::ROBBER},
    {"MP Casino Robbery", 11, 2, Teams::SWAT},   {"MP Casino Robbery", 11, 2, Teams::ROBBER},
    {"MP City Robbery", 12, 3, Teams::SWAT},     {"MP City Robbery", 12, 3, Teams::ROBBER},
    {"MP Museum Robbery", 13, 4, Teams::SWAT},   {"MP Museum Robbery", 13, 4, Teams::ROBBER},
    {"MP Bank Robbery 2", 14, 5, Teams::SWAT},   {"MP Bank Robbery 2", 14, 5, Teams::ROBBER},
    {"MP Bet Robbery", 15, 6, Teams::SWAT},      {"MP Bet Robbery", 15, 6, Teams::ROBBER},
};

std::string at(Vec3 p) {
    std::ostringstream out;
    out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return out.str();
}

class CoopScenes : public ::testing::TestWithParam<CoopSide> {
protected:
    TestWorld w{offline()};
    game::OnlineMission* controller = nullptr;

    void SetUp() override {
        w.bootToMenu();
        auto& m = *w->findComponent<game::MultiplayerManager>();
        m.team = GetParam().team;
        m.mission = GetParam().mission;
        w.run(std::string("load \"") + GetParam().scene + "\"; frames 2");
        ASSERT_EQ(w.run("scene"), std::string(GetParam().scene) + " " + std::to_string(GetParam().buildIndex) + "\n");
        const char* settings = GetParam().team == Teams::SWAT ? "/CopSettings" : "/RobberSettings";
        engine::Object* o = w->findByPath(settings);
        ASSERT_NE(o, nullptr);
        controller = o->getComponent<game::OnlineMission>();
        ASSERT_NE(controller, nullptr);
    }
    game::MultiplayerManager& manager() { return *w->findComponent<game::MultiplayerManager>(); }
};

// Only the side being played runs: its controller is the manager's for this mission and side,
// and the other side's objects stay switched off.
TEST_P(CoopScenes, TheSidesControllerRunsAndRegistersWithTheManager) {
    EXPECT_TRUE(controller->isActiveAndEnabled());
    EXPECT_EQ(manager().coopController(), static_cast<game::CoopController*>(controller));
    const bool cop = GetParam().team == Teams::SWAT;
    EXPECT_TRUE(w->findByPath(cop ? "/CopMission" : "/RobberMission")->activeInHierarchy());
    EXPECT_FALSE(w->findByPath(cop ? "/RobberMission" : "/CopMission")->activeInHierarchy());
    EXPECT_FALSE(w->findByPath(cop ? "/RobberSettings" : "/CopSettings")->activeInHierarchy());
    EXPECT_EQ(controller->currentEvent, game::OnlineMission::kFirstWait);
    auto* settings = controller->object().getComponent<game::LevelSettings>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->mpPlayer);
    EXPECT_TRUE(settings->mpEnemy) << "no bot template for the server to make";
    EXPECT_EQ(manager().playerPrefab.get(), settings->mpPlayer.get());
    EXPECT_NE(w->findWithTag("Chat"), nullptr);
    EXPECT_EQ(manager().chat.get(), w->findWithTag("Chat"));
    EXPECT_TRUE(controller->SecurityCamera1 && controller->SecurityCamera1->activeInHierarchy());
}

// Every place the bots may claim exists, with its checkpoint, and every bot a script event
// wakes has its place; so does the place whose bot tells a client it has all of them.
TEST_P(CoopScenes, EveryBotIndexHasAPlaceWithACheckpoint) {
    const Teams botSide = GetParam().team == Teams::SWAT ? Teams::ROBBER : Teams::SWAT;
    const int last = game::lastBotPlace(GetParam().mission, botSide);
    std::vector<engine::ObjRef>* places = controller->enemyBotPlaces();
    ASSERT_NE(places, nullptr);
    ASSERT_EQ(static_cast<int>(places->size()), last + 1);
    for (int i = 0; i <= last; ++i) {
        engine::Object* p = (*places)[static_cast<size_t>(i)].get();
        ASSERT_NE(p, nullptr) << "place " << i;
        auto* spawn = p->getComponent<game::MPAISPAWN>();
        ASSERT_NE(spawn, nullptr) << p->path();
        EXPECT_TRUE(spawn->free) << p->path();
        EXPECT_TRUE(spawn->checkpoint) << p->path();
    }
    for (const auto& [event, bots] : controller->botGroups())
        for (int i : bots) EXPECT_LE(i, last) << "event " << event << " wakes bot " << i << ", which has no place";
}

// The players come in on the navigation mesh, and can walk from there to every bot's place and
// checkpoint and to the side's objectives; the bots walk from their places to their checkpoints.
TEST_P(CoopScenes, FourSpawnPointsOnTheMeshFromWhichEveryPlaceAndObjectiveIsReachable) {
    auto& mesh = w->part<engine::NavMesh>();
    const auto& spawns = manager().spawnLocations;
    ASSERT_EQ(spawns.size(), 4u);
    auto onMesh = [&](Vec3 p, const std::string& what) -> std::optional<Vec3> {
        const auto hit = mesh.samplePosition(p, 1.5f);
        EXPECT_TRUE(hit.has_value()) << what << " " << at(p) << " is off the mesh";
        if (!hit) return std::nullopt;
        EXPECT_LT(glm::length(Vec3{hit->position.x - p.x, 0, hit->position.z - p.z}), 0.6f) << what << " " << at(p);
        return hit->position;
    };
    auto reachable = [&](Vec3 from, Vec3 to, const std::string& what) {
        std::vector<Vec3> corners;
        ASSERT_TRUE(mesh.findPath(from, to, corners)) << what << ": no path from " << at(from) << " to " << at(to);
        const Vec3 end = corners.back();
        EXPECT_LT(glm::length(Vec3{end.x - to.x, 0, end.z - to.z}), 0.6f)
            << what << ": the way from " << at(from) << " ends at " << at(end) << ", short of " << at(to);
    };
    std::vector<Vec3> starts;
    for (const auto& s : spawns) {
        ASSERT_TRUE(s);
        if (auto p = onMesh(s->transform.position(), "spawn point " + s->path())) starts.push_back(*p);
    }
    ASSERT_EQ(starts.size(), 4u);
    for (const auto& place : *controller->enemyBotPlaces()) {
        const auto start = onMesh(place->transform.position(), "place " + place->path());
        const auto* spawn = place->getComponent<game::MPAISPAWN>();
        const auto mark = onMesh(spawn->checkpoint->transform.position(), "checkpoint of " + place->path());
        if (!start || !mark) continue;
        reachable(*start, *mark, "the bot of " + place->path());
        reachable(starts.front(), *start, "a player to " + place->path());
    }
    std::vector<std::pair<std::string, Vec3>> objectives;
    for (const engine::ObjRef* m : {&controller->stairs, &controller->checkpoint1, &controller->checkpoint2,
                                    &controller->checkpoint3, &controller->checkpoint4})
        if (*m) objectives.emplace_back((*m)->path(), (*m)->transform.position());
    for (const auto& m : controller->checkpoints) objectives.emplace_back(m->path(), m->transform.position());
    if (auto* robber = dynamic_cast<game::OnlineRobber*>(controller); robber && robber->hasVault()) {
        const game::GroundBox v = robber->vault();
        const Vec3 centre{(v.minX + v.maxX) / 2, starts.front().y, (v.minZ + v.maxZ) / 2};
        const auto inside = mesh.samplePosition(centre, 3);
        ASSERT_TRUE(inside.has_value()) << "the vault's floor is off the mesh";
        EXPECT_TRUE(v.contains(inside->position)) << at(inside->position);
        objectives.emplace_back("the vault", inside->position);
    }
    for (const auto& [name, p] : objectives) {
        const auto floor = mesh.samplePosition(p, 2.5f);
        ASSERT_TRUE(floor.has_value()) << name << " " << at(p) << " is nowhere near the mesh";
        for (const Vec3& s : starts) reachable(s, floor->position, "a player to " + name);
    }
}

// A player comes in standing free: nothing solid where a spawn point puts the body (a parked
// truck over one held its player in place for the whole game).
TEST_P(CoopScenes, NothingSolidStandsWhereASpawnPointPutsAPlayer) {
    auto& physics = w->part<engine::PhysicsWorld>();
    physics.syncTransforms();
    constexpr float kBodyRadius = 0.4f;  // the avatar's character controller
    for (const auto& s : manager().spawnLocations) {
        ASSERT_TRUE(s);
        const Vec3 feet = s->transform.position();
        for (float height : {0.5f, 0.9f, 1.4f})
            for (const engine::Collider* c : physics.overlapSphere(feet + Vec3{0, height, 0}, kBodyRadius))
                ADD_FAILURE() << "spawn point " << s->path() << " " << at(feet) << " stands in " << c->object().path();
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, CoopScenes, ::testing::ValuesIn(kSides), [](const auto& p) {
    std::string n = p.param.scene;
    n.erase(std::remove_if(n.begin(), n.end(), [](char c) { return c == ' '; }), n.end());
    return n + (p.param.team == Teams::SWAT ? "Cop" : "Robber");
});

}  // namespace
