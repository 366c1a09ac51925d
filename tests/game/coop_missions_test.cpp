// The online missions on a dedicated co-operative server with two clients over real ENet on
// 127.0.0.1: the scene's start up to "StartMatch", the vault that robs only with every player
// inside and refuses what a player cannot claim, and each side's script from its opening to its
// win, walked by the players' avatars along the navigation mesh at a runner's pace and driven
// by the kill count the peers keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/navigation/navigation.h"
#include "game/bots/mp_ai.h"
#include "game/missions/mp_bet_robber.h"
#include "game/missions/mp_city_robber.h"
#include "game/missions/online_missions.h"
#include "game/player/player_stats.h"
#include "multiplayer_support.h"

namespace {

using namespace game_tests;
using engine::CallMode;
using engine::Vec3;
using game::GameType;
using game::OnlineMission;
using game::Teams;

constexpr float kWalkSpeed = 4.5f;  // under the run speed the server's movement check allows

// A co-operative server of one mission and side with two players, moved from the lobby into the
// mission's scene at once (the lobby's countdown is the lobby's tests'), up to the match's start.
struct CoopGame {
    std::unique_ptr<TestWorld> server;
    std::vector<std::unique_ptr<TestWorld>> players;

    CoopGame(int mission, Teams team) {
        server = makeServer(GameType::Coop, mission, {{"MultiplayerManager.team", team == Teams::SWAT ? "SWAT" : "ROBBER"}});
        for (const char* name : {"Ann", "Bob"}) {
            std::vector<TestWorld*> others;
            for (auto& p : players) others.push_back(p.get());
            players.push_back(makeClient(name, std::string("uid-") + name));
            join(*players.back(), *server, others);
        }
        net(*server).rpc(*host().nView, "LoadCoopLevel", CallMode::All, {game::coopSceneName(mission), host().lastLevelPrefix + 1});
        EXPECT_TRUE(step([&] {
            for (TestWorld* w : all())
                if (!manager(*w).matchStarted || !side(*w) || side(*w)->nextEventIn > 1e6f) return false;
            return host().serverTimeout > 0;
        }, 120)) << "the match never started";
    }

    std::vector<TestWorld*> all() {
        std::vector<TestWorld*> out{server.get()};
        for (auto& p : players) out.push_back(p.get());
        return out;
    }
    game::MultiplayerManager& host() { return manager(*server); }
    TestWorld& p(size_t i) { return *players[i]; }
    static OnlineMission* side(TestWorld& w) { return dynamic_cast<OnlineMission*>(manager(w).coopController()); }
    OnlineMission& onServer() { return *side(*server); }
    template <class T>
    T& onServer() { return *dynamic_cast<T*>(side(*server)); }
    bool step(const std::function<bool()>& done, double seconds = 60) { return stepUntil(all(), done, seconds); }
    void stepSeconds(float seconds) {
        const float until = (*server)->time().time() + seconds;
        step([&] { return (*server)->time().time() >= until; });
    }
    // Every peer's script at `ev` (or past it when `orLater`).
    bool everyoneAt(int ev) {
        for (TestWorld* w : all())
            if (!side(*w) || side(*w)->currentEvent != ev) return false;
        return true;
    }
    bool reach(int ev, double seconds = 60) { return step([&] { return everyoneAt(ev); }, seconds); }

    engine::Object* avatar(size_t i) {
        game::PlayerStats* stats = p(i)->part<game::OnlineLink>().myPlayerStats.get();
        return stats ? &stats->object() : nullptr;
    }
    bool spawned() { return avatar(0) && avatar(1); }
    // The bots may shoot: the players of these tests do not die of it.
    void toughen() {
        for (size_t i = 0; i < players.size(); ++i)
            if (auto* stats = p(i)->part<game::OnlineLink>().myPlayerStats.get()) stats->health = 1e9f;
    }
    // Every peer has counted `n` kills.
    void kills(int n) {
        for (TestWorld* w : all()) manager(*w).coopKills = n;
        stepSeconds(0.1f);
    }
    // Player i walks along the navigation mesh to `target` at a runner's pace, the others
    // stepping with it; false when there is no way there.
    bool walk(size_t i, Vec3 target) {
        engine::Object* me = avatar(i);
        if (!me) return false;
        auto& mesh = p(i)->part<engine::NavMesh>();
        std::vector<Vec3> corners;
        const Vec3 start = me->transform.position();
        const auto from = mesh.samplePosition(start, 3), to = mesh.samplePosition(target, 3);
        if (!from || !to || !mesh.findPath(from->position, to->position, corners)) return false;
        const float lift = start.y - from->position.y;  // the avatar's origin over the floor
        for (const Vec3& corner : corners) {
            for (;;) {
                Vec3 at = me->transform.position();
                Vec3 d{corner.x - at.x, 0, corner.z - at.z};
                const float left = glm::length(d);
                const float stride = kWalkSpeed / 60;
                if (left <= stride) {
                    me->transform.setPosition({corner.x, corner.y + lift, corner.z});
                    for (TestWorld* w : all()) w->frames(1);
                    break;
                }
                at += d * (stride / left);
                if (const auto floor = mesh.samplePosition(at, 2)) at.y = floor->position.y + lift;
                me->transform.setPosition(at);
                for (TestWorld* w : all()) w->frames(1);
            }
        }
        return true;
    }
    bool walkBoth(Vec3 target) { return walk(0, target) && walk(1, target + Vec3{1, 0, 0}); }
    static Vec3 centre(const game::GroundBox& b) { return {(b.minX + b.maxX) / 2, 0, (b.minZ + b.maxZ) / 2}; }
    static Vec3 at(const engine::ObjRef& mark) { return mark->transform.position(); }
    // The robbers' money on every peer, a few steps short of the vault's target.
    void nearlyRobbed() {
        for (TestWorld* w : all()) side(*w)->stolenMoney = OnlineMission::kLootTarget - 5 * OnlineMission::kLootPerStep;
    }
    bool passed() { return step([&] { return host().missionPassed; }, 30); }
};

// ---- the vault -----------------------------------------------------------------------------------

// The money starts only when the last player is inside, and stops everywhere as soon as one
// leaves; a report sent twice, from a player nowhere near the vault, or from no player at all
// changes nothing.
TEST(CoopVault, RobbingStartsWithTheLastPlayerInsideAndStopsWhenOneLeaves) {
    CoopGame g(1, Teams::ROBBER);
    ASSERT_TRUE(g.spawned());
    g.toughen();
    const game::GroundBox vault = g.onServer<game::MPBankRobberyROBBER>().vault();
    const Vec3 inside = CoopGame::centre(vault);

    ASSERT_TRUE(g.walk(0, inside));
    ASSERT_TRUE(g.step([&] { return g.host().playersInSafe == 1; }, 10));
    g.stepSeconds(0.5f);
    for (TestWorld* w : g.all()) {
        EXPECT_FALSE(CoopGame::side(*w)->robbing);
        EXPECT_EQ(CoopGame::side(*w)->stolenMoney, 0);
    }
    // Ann says it again, by hand: still one player inside.
    auto& ann = net(g.p(0));
    ann.rpc(*manager(g.p(0)).nView, "OnPlayerEnterSafe", CallMode::Server);
    ann.rpc(*manager(g.p(0)).nView, "OnPlayerEnterSafe", CallMode::Server);
    g.stepSeconds(0.5f);
    EXPECT_EQ(g.host().playersInSafe, 1);
    EXPECT_FALSE(g.onServer().robbing);
    // Bob, far from the vault, claims to be in: refused and counted.
    const int refused = g.host().safeRefused;
    net(g.p(1)).rpc(*manager(g.p(1)).nView, "OnPlayerEnterSafe", CallMode::Server);
    ASSERT_TRUE(g.step([&] { return g.host().safeRefused == refused + 1; }, 10));
    EXPECT_EQ(g.host().playersInSafe, 1);
    EXPECT_FALSE(g.onServer().robbing);

    // Bob walks in: now everyone robs, and the money grows on every peer.
    ASSERT_TRUE(g.walk(1, inside + Vec3{1.5f, 0, 0}));
    ASSERT_TRUE(g.step([&] {
        for (TestWorld* w : g.all())
            if (!CoopGame::side(*w)->robbing) return false;
        return true;
    }, 10));
    EXPECT_EQ(g.host().playersInSafe, 2);
    g.stepSeconds(1);
    for (TestWorld* w : g.all()) EXPECT_GT(CoopGame::side(*w)->stolenMoney, 40 * OnlineMission::kLootPerStep) << (*w)->sceneName();

    // Ann walks out: the money stops everywhere and stays.
    ASSERT_TRUE(g.walk(0, {inside.x, inside.y, vault.maxZ + 4}));
    ASSERT_TRUE(g.step([&] {
        for (TestWorld* w : g.all())
            if (CoopGame::side(*w)->robbing) return false;
        return true;
    }, 10));
    EXPECT_EQ(g.host().playersInSafe, 1);
    std::vector<float> money;
    for (TestWorld* w : g.all()) money.push_back(CoopGame::side(*w)->stolenMoney);
    g.stepSeconds(1);
    for (size_t k = 0; k < money.size(); ++k) EXPECT_EQ(CoopGame::side(*g.all()[k])->stolenMoney, money[k]);
    EXPECT_EQ(g.onServer().currentEvent, OnlineMission::kMatchRuns) << "the loot is not in: the script waits";
}

// ---- each side to its win --------------------------------------------------------------------------

struct SidePlay {
    const char* name;
    int mission;
    Teams team;
    std::function<void(CoopGame&)> play;  // from the match's start to the win
};
void PrintTo(const SidePlay& s, std::ostream* os) { *os << s.name; }

// The vault robberies: both players in until the loot is in, both out, the alarm's burst.
void robTheVault(CoopGame& g) {
    const Vec3 inside = CoopGame::centre(dynamic_cast<game::OnlineRobber&>(g.onServer()).vault());
    ASSERT_TRUE(g.walkBoth(inside));
    ASSERT_TRUE(g.step([&] { return g.onServer().robbing; }, 10));
    g.nearlyRobbed();
    ASSERT_TRUE(g.step([&] { return g.onServer().stolenMoney >= OnlineMission::kLootTarget; }, 10));
    ASSERT_TRUE(g.walkBoth(g.at(g.onServer().enemyBotPlaces()->front())));
    ASSERT_TRUE(g.reach(5, 20)) << "the alarm never came: at " << g.onServer().currentEvent;
}

const SidePlay kSides[] = {
    {"BankCop", 1, Teams::SWAT, [](CoopGame& g) {
         ASSERT_TRUE(g.reach(5, 20));
         g.kills(5);
         ASSERT_TRUE(g.reach(6));
         g.kills(7);
         ASSERT_TRUE(g.walk(0, g.at(g.onServer().stairs)));
         ASSERT_TRUE(g.reach(7, 10));
         g.kills(8);
         ASSERT_TRUE(g.reach(8, 10));
         g.kills(10);
         ASSERT_TRUE(g.reach(9, 10));
         g.kills(13);
         ASSERT_TRUE(g.reach(10, 10));
         g.kills(15);
     }},
    {"BankRobber", 1, Teams::ROBBER, [](CoopGame& g) {
         robTheVault(g);
         g.kills(1);
         ASSERT_TRUE(g.reach(6, 10));
         g.kills(2);
         ASSERT_TRUE(g.reach(7, 10));
         g.kills(6);
         ASSERT_TRUE(g.walk(0, g.at(g.onServer().stairs)));
         ASSERT_TRUE(g.reach(8, 10));
         g.kills(9);
         ASSERT_TRUE(g.reach(9, 10));
         g.kills(11);
         ASSERT_TRUE(g.reach(10, 10));
         g.kills(12);
         ASSERT_TRUE(g.reach(11, 10));
         g.kills(15);
     }},
};

class CoopSides : public ::testing::TestWithParam<SidePlay> {};

TEST_P(CoopSides, ThePlayersWinTheMission) {
    CoopGame g(GetParam().mission, GetParam().team);
    ASSERT_TRUE(g.step([&] { return g.spawned(); }, 20)) << "the players never came in";
    g.toughen();
    GetParam().play(g);
    ASSERT_TRUE(g.passed()) << "the server's script ended at event " << g.onServer().currentEvent;
    for (size_t i = 0; i < g.players.size(); ++i)
        EXPECT_TRUE(g.step([&] { return manager(g.p(i)).missionPassed || manager(g.p(i)).serverRestarting; }, 10));
}

INSTANTIATE_TEST_SUITE_P(Missions, CoopSides, ::testing::ValuesIn(kSides), [](const auto& p) { return std::string(p.param.name); });

}  // namespace
