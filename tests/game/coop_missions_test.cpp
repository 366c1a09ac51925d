// The online missions on a dedicated co-operative server with two clients over real ENet on
// 127.0.0.1: the scene's start up to "StartMatch", the vault that robs only with every player
// inside and refuses what a player cannot claim, and each side's script from its opening to its
// win, walked by the players' avatars along the navigation mesh at a runner's pace and driven
// by the kill count the peers keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/navigation/navigation.h"
#include "engine/ui/widgets.h"
#include "game/bots/mp_ai.h"
#include "game/bots/mp_ai_rules.h"
#include "game/missions/mp_bet_robber.h"
#include "game/missions/mp_city_robber.h"
#include "game/missions/online_missions.h"
#include "game/player/mp_player_settings.h"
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

    // `clients`: how the players' games are set up (touch controls unless it says otherwise);
    // `serverSettings`: scene settings of the server's own.
    CoopGame(int mission, Teams team, int playerCount = 2, TestWorldOptions clients = offline(),
             std::map<std::string, std::string> serverSettings = {}) {
        // The bots' shots never hit at difficulty 0: the walks here take their time.
        serverSettings["MultiplayerManager.team"] = team == Teams::SWAT ? "SWAT" : "ROBBER";
        serverSettings["PlayerSettings.difficulty"] = "0";
        server = makeServer(GameType::Coop, mission, serverSettings);
        const char* names[] = {"Ann", "Bob"};
        for (int k = 0; k < playerCount; ++k) {
            const char* name = names[k];
            std::vector<TestWorld*> others;
            for (auto& p : players) others.push_back(p.get());
            players.push_back(makeClient(name, std::string("uid-") + name, clients));
            join(*players.back(), *server, others);
        }
        // The mission and side as the lobby's buttons set them, told by the server to everyone.
        net(*server).rpc(*host().nView, "Client_UpdateGameInfo", CallMode::All,
                         {std::string("-"), mission, game::teamCode(team), std::string()});
        EXPECT_TRUE(step([&] {
            for (TestWorld* w : all())
                if (manager(*w).mission != mission || manager(*w).team != team) return false;
            return true;
        }, 10)) << state();
        net(*server).rpc(*host().nView, "LoadCoopLevel", CallMode::All, {game::coopSceneName(mission), host().lastLevelPrefix + 1});
        EXPECT_TRUE(step([&] {
            for (TestWorld* w : all())
                if (!manager(*w).matchStarted || !side(*w) || side(*w)->nextEventIn > 1e6f) return false;
            return host().serverTimeout > 0;
        }, 120)) << "the match never started: " << state();
    }

    // What each peer is at, for a failure's message.
    std::string state() {
        std::string out;
        for (TestWorld* w : all()) {
            auto& m = manager(*w);
            out += (*w)->sceneName() + " mission " + std::to_string(m.mission) + " started " + std::to_string(m.matchStarted) +
                   " ready " + std::to_string(m.readyPlayers) + " over " + std::to_string(m.gameOver) + " alive " + std::to_string(m.alivePlayers) + " event " +
                   (side(*w) ? std::to_string(side(*w)->currentEvent) : std::string("-")) + "; ";
        }
        return out;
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
    bool spawned() {
        for (size_t i = 0; i < players.size(); ++i)
            if (!avatar(i)) return false;
        return true;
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
    // Every player walks there (side by side).
    bool walkAll(Vec3 target) {
        for (size_t i = 0; i < players.size(); ++i)
            if (!walk(i, target + Vec3{static_cast<float>(i), 0, 0})) return false;
        return true;
    }
    static Vec3 centre(const game::GroundBox& b) { return {(b.minX + b.maxX) / 2, 0, (b.minZ + b.maxZ) / 2}; }
    static Vec3 at(const engine::ObjRef& mark) { return mark->transform.position(); }
    // The robbers' money on every peer, a few steps short of the vault's target.
    void nearlyRobbed() {
        for (TestWorld* w : all()) side(*w)->stolenMoney = OnlineMission::kLootTarget - 5 * OnlineMission::kLootPerStep;
    }
    bool passed() { return step([&] { return host().missionPassed; }, 30); }
    // Where player 0 stands and the script is, for a failure's message.
    std::string situation() {
        const Vec3 p0 = avatar(0) ? avatar(0)->transform.position() : Vec3{0, 0, 0};
        return ": player 0 at " + std::to_string(p0.x) + " " + std::to_string(p0.y) + " " + std::to_string(p0.z) + ", " + state();
    }
    Vec3 spawnPoint() { return at(manager(p(0)).spawnLocations.front()); }
};

// ---- the in-match chat ----------------------------------------------------------------------------

// The chat opens with T as in a team match; its send button comes and goes with the input
// (left on the screen it sat under the crosshair and took a shot's click) and sends the typed
// line to everyone.
TEST(CoopChat, TOpensTheInputWhoseSendButtonSendsTheLine) {
    TestWorldOptions desktop = offline();
    desktop.overrides["PlayerController.mobileVersion"] = "false";  // keys and mouse
    CoopGame g(1, Teams::SWAT, 2, desktop);
    ASSERT_TRUE(g.step([&] { return g.spawned(); }, 20));
    TestWorld& ann = g.p(0);
    auto shown = [&](const char* path) {
        engine::Object* o = ann->findByPath(path);
        return o && o->activeInHierarchy();
    };
    EXPECT_FALSE(shown("/Chat/Input/Send"));
    g.stepSeconds(1.5f);  // T opens the chat at most once a second
    ann.run("key down t");
    ann.frames(1);
    ann.run("key up t");
    ASSERT_TRUE(shown("/Chat/Input/Send"));
    ann.run("type /Chat/Input/Field hold the door");
    ann.run("click /Chat/Input/Send");
    auto newest = [](TestWorld& w) { return w->findByPath("/Chat/Lines/Line0")->getComponent<engine::Label>()->text; };
    EXPECT_TRUE(g.step([&] { return newest(g.p(1)) == "Ann: hold the door" && newest(ann) == "Ann: hold the door"; }, 5))
        << newest(g.p(1));
    EXPECT_FALSE(shown("/Chat/Input/Send"));

    // Fallen while Bob plays on, she watches through a spectator, and T still opens the chat.
    auto* annAvatar = g.avatar(0)->getComponent<game::MPPlayerSettings>();
    g.host().DamagePlayer(net(ann).me(), 150);
    ASSERT_TRUE(g.step([&] { return annAvatar->dead; }, 30));
    g.stepSeconds(1.5f);
    ann.run("key down t");
    ann.frames(1);
    ann.run("key up t");
    EXPECT_TRUE(shown("/Chat/Input/Send"));
}

// ---- every bot awake ----------------------------------------------------------------------------

// A load measurement's server setting: every bot group of the mission wakes as the match
// starts, on every peer, and a bot the script later releases again stays where it is; the bots
// that belong to no group sleep on.
TEST(CoopEveryBotAwake, EveryGroupWakesOnEveryPeerAtTheStart) {
    CoopGame g(4, Teams::ROBBER, 2, offline(), {{"LevelSettings.everyBotAwake", "true"}});
    std::set<int> grouped;
    for (const auto& [event, bots] : g.onServer().botGroups()) grouped.insert(bots.begin(), bots.end());
    const auto botOn = [](TestWorld& w, int i) {
        const auto& ref = manager(w).mpAI[static_cast<size_t>(i)];
        return ref ? ref->getComponent<game::MPAI>() : nullptr;
    };
    ASSERT_TRUE(g.step([&] {
        for (TestWorld* w : g.all())
            for (int i : grouped)
                if (!botOn(*w, i) || !botOn(*w, i)->isActive) return false;
        return true;
    }, 5)) << g.state();
    for (TestWorld* w : g.all())
        for (int i = 0; i <= game::lastBotPlace(4, Teams::SWAT); ++i)
            if (!grouped.count(i)) {
                EXPECT_FALSE(botOn(*w, i) && botOn(*w, i)->isActive) << i;
            }
    game::MPAI& first = *botOn(*g.server, 0);
    first.transform().localPosition = {1, 0, 0};
    g.onServer().EnableAI(3);  // the script's release of the vault's guards
    EXPECT_EQ(first.transform().localPosition, (Vec3{1, 0, 0}));
}

// ---- the vault -----------------------------------------------------------------------------------

// The money starts only when the last player is inside, and stops everywhere as soon as one
// leaves; a report sent twice, from a player nowhere near the vault, or from no player at all
// changes nothing.
TEST(CoopVault, RobbingStartsWithTheLastPlayerInsideAndStopsWhenOneLeaves) {
    CoopGame g(1, Teams::ROBBER);
    ASSERT_TRUE(g.spawned());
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
    int players;  // the banks are played by two, so that each trigger is relayed to a client
    std::function<void(CoopGame&)> play;  // from the match's start to the win
};
void PrintTo(const SidePlay& s, std::ostream* os) { *os << s.name; }

// The vault robberies: both players in until the loot is in, both out, the alarm's burst.
void robTheVault(CoopGame& g, int after = 5) {
    const Vec3 inside = CoopGame::centre(dynamic_cast<game::OnlineRobber&>(g.onServer()).vault());
    ASSERT_TRUE(g.walkAll(inside));
    ASSERT_TRUE(g.step([&] { return g.onServer().robbing; }, 10));
    g.nearlyRobbed();
    ASSERT_TRUE(g.step([&] { return g.onServer().stolenMoney >= OnlineMission::kLootTarget; }, 10));
    // Back to where they came in, out of the vault.
    ASSERT_TRUE(g.walkAll(g.spawnPoint()));
    // The way back may cross the next trigger already: the script is at `after` or past it.
    ASSERT_TRUE(g.step([&] { return g.onServer().currentEvent >= after && g.onServer().currentEvent < 1000; }, 20))
        << "the script never went on: at " << g.onServer().currentEvent;
}

// Kills to `n`, then the script at `ev` everywhere.
#define KILLS_TO(g, n, ev)              \
    do {                                \
        (g).kills(n);                   \
        ASSERT_TRUE((g).reach(ev, 10)); \
    } while (0)
// Player 0 walks to `where`, then the script at `ev` everywhere.
#define WALK_TO(g, where, ev)                    \
    do {                                         \
        ASSERT_TRUE((g).walk(0, where)) << #where; \
        ASSERT_TRUE((g).reach(ev, 10)) << #where << (g).situation(); \
    } while (0)

Vec3 mark(const std::vector<engine::ObjRef>& marks, int i) { return CoopGame::at(marks[static_cast<size_t>(i)]); }

const SidePlay kSides[] = {
    {"BankCop", 1, Teams::SWAT, 2, [](CoopGame& g) {
         ASSERT_TRUE(g.reach(5, 20));
         KILLS_TO(g, 5, 6);
         g.kills(7);
         WALK_TO(g, g.at(g.onServer().stairs), 7);
         KILLS_TO(g, 8, 8);
         KILLS_TO(g, 10, 9);
         KILLS_TO(g, 13, 10);
         g.kills(15);
     }},
    {"BankRobber", 1, Teams::ROBBER, 2, [](CoopGame& g) {
         robTheVault(g);
         KILLS_TO(g, 1, 6);
         KILLS_TO(g, 2, 7);
         g.kills(6);
         WALK_TO(g, g.at(g.onServer().stairs), 8);
         KILLS_TO(g, 9, 9);
         KILLS_TO(g, 11, 10);
         KILLS_TO(g, 12, 11);
         g.kills(15);
     }},
    {"CasinoCop", 2, Teams::SWAT, 1, [](CoopGame& g) {
         ASSERT_TRUE(g.reach(5, 20));
         KILLS_TO(g, 2, 6);
         KILLS_TO(g, 4, 7);
         KILLS_TO(g, 6, 8);
         g.kills(7);
         WALK_TO(g, g.at(g.onServer().stairs), 9);
         KILLS_TO(g, 10, 10);
         KILLS_TO(g, 12, 11);
         KILLS_TO(g, 13, 12);
         g.kills(15);
     }},
    {"CasinoRobber", 2, Teams::ROBBER, 1, [](CoopGame& g) {
         robTheVault(g);
         KILLS_TO(g, 1, 6);
         KILLS_TO(g, 3, 7);
         KILLS_TO(g, 5, 8);
         KILLS_TO(g, 6, 9);
         KILLS_TO(g, 9, 10);
         WALK_TO(g, g.at(g.onServer().stairs), 11);
         KILLS_TO(g, 12, 12);
         g.kills(15);
     }},
    {"CityCop", 3, Teams::SWAT, 1, [](CoopGame& g) {
         ASSERT_TRUE(g.reach(6, 20));
         const float z = g.spawnPoint().z;
         WALK_TO(g, Vec3(93, 0, z), 7);
         WALK_TO(g, Vec3(75, 0, z), 8);
         WALK_TO(g, Vec3(71, 0, z), 9);
         WALK_TO(g, Vec3(67, 0, z), 10);
         WALK_TO(g, Vec3(57, 0, z), 11);
         WALK_TO(g, Vec3(33, 0, z), 12);
         KILLS_TO(g, 12, 13);
         g.kills(15);
     }},
    {"CityRobber", 3, Teams::ROBBER, 1, [](CoopGame& g) {
         // The players come in inside the shop: the robbery starts at once.
         ASSERT_TRUE(g.reach(game::MPCityRobberyROBBER::kRobbery, 20));
         auto& shop = dynamic_cast<game::MPCityRobberyROBBER&>(*CoopGame::side(g.p(0)));
         for (int piece = 0; piece < 20; ++piece) {
             ASSERT_TRUE(g.step([&] { return static_cast<bool>(shop.stealButtonId); }, 5)) << "no button over piece " << piece;
             shop.StealJewelryS();
             ASSERT_TRUE(g.step([&] { return g.onServer<game::MPCityRobberyROBBER>().jStolen == piece + 1; }, 5));
         }
         ASSERT_TRUE(g.reach(8, 10));
         KILLS_TO(g, 1, 9);
         WALK_TO(g, g.at(g.onServer().checkpoint1), 11);
         const float z = g.at(g.onServer().checkpoint1).z;
         WALK_TO(g, Vec3(36, 0, z), 12);
         KILLS_TO(g, 7, 13);
         WALK_TO(g, Vec3(56, 0, z), 14);
         WALK_TO(g, Vec3(81, 0, z), 15);
         WALK_TO(g, Vec3(97, 0, z), 16);
         g.kills(15);
     }},
    {"MuseumCop", 4, Teams::SWAT, 1, [](CoopGame& g) {
         ASSERT_TRUE(g.reach(5, 20));
         const auto& marks = g.onServer().checkpoints;
         g.kills(1);
         WALK_TO(g, mark(marks, 2) + Vec3(-2, 0, 0), 6);
         g.kills(4);
         WALK_TO(g, mark(marks, 4), 7);
         WALK_TO(g, mark(marks, 5) + Vec3(-2, 0, 0), 8);
         g.kills(15);
     }},
    {"MuseumRobber", 4, Teams::ROBBER, 1, [](CoopGame& g) {
         robTheVault(g);
         const auto& marks = g.onServer().checkpoints;
         WALK_TO(g, mark(marks, 1) + Vec3(0, 0, 0.5f), 7);
         WALK_TO(g, Vec3(-45, 0, 0), 8);
         WALK_TO(g, mark(marks, 4) + Vec3(1, 0, 0.5f), 10);
         WALK_TO(g, Vec3(-2.5f, 0, 0), 13);
     }},
    {"Bank2Cop", 5, Teams::SWAT, 1, [](CoopGame& g) {
         ASSERT_TRUE(g.reach(5, 20));
         KILLS_TO(g, 3, 6);
         g.kills(4);
         WALK_TO(g, g.at(g.onServer().stairs) + Vec3(0, 0, 1), 7);
         KILLS_TO(g, 7, 8);
         KILLS_TO(g, 8, 9);
         KILLS_TO(g, 11, 10);
         KILLS_TO(g, 12, 11);
         KILLS_TO(g, 13, 12);
         g.kills(17);
     }},
    {"Bank2Robber", 5, Teams::ROBBER, 1, [](CoopGame& g) {
         robTheVault(g);
         KILLS_TO(g, 3, 6);
         KILLS_TO(g, 5, 7);
         g.kills(8);
         WALK_TO(g, g.at(g.onServer().stairs) + Vec3(0, 0, -3), 8);
         KILLS_TO(g, 11, 9);
         KILLS_TO(g, 14, 10);
         KILLS_TO(g, 15, 11);
         KILLS_TO(g, 16, 12);
         g.kills(18);
     }},
    {"BetCop", 6, Teams::SWAT, 1, [](CoopGame& g) {
         ASSERT_TRUE(g.reach(5, 20));
         g.kills(2);
         WALK_TO(g, g.at(g.onServer().checkpoint1), 7);
         KILLS_TO(g, 8, 8);
         KILLS_TO(g, 10, 9);
         KILLS_TO(g, 13, 10);
         g.kills(15);
     }},
    {"BetRobber", 6, Teams::ROBBER, 1, [](CoopGame& g) {
         using Bet = game::MPBetRobberyROBBER;
         ASSERT_TRUE(g.reach(Bet::kAtTheGlass, 20));
         auto& ann = dynamic_cast<Bet&>(*CoopGame::side(g.p(0)));
         ASSERT_TRUE(g.walk(0, g.at(ann.firstDoor) + Vec3(0, 0, -1.5f)));
         ASSERT_TRUE(g.step([&] { return ann.crackButton->activeSelf(); }, 5)) << "no button by the glass door";
         ann.CrackGlass();
         ASSERT_TRUE(g.reach(Bet::kGlassBroken, 10));
         WALK_TO(g, Bet::kInnerDoor, Bet::kAtTheSafe);
         ASSERT_TRUE(g.walk(0, g.at(ann.safeDoor) + Vec3(1.5f, 0, 0)));
         ASSERT_TRUE(g.step([&] { return ann.hackButton->activeSelf(); }, 5)) << "no button by the safe";
         ann.StartUnlocking();
         ASSERT_TRUE(g.reach(Bet::kUnlocking, 10));
         // The minute's unlocking, shortened on every peer.
         for (TestWorld* w : g.all()) dynamic_cast<Bet&>(*CoopGame::side(*w)).crackTime = 0.5f;
         ASSERT_TRUE(g.reach(Bet::kSafeOpen, 10));
         robTheVault(g, 9);
         if (g.onServer().currentEvent == 9) WALK_TO(g, g.at(g.onServer().checkpoint2) + Vec3(1, 0, 0), 10);
         ASSERT_TRUE(g.reach(10, 10));
         KILLS_TO(g, 6, 11);
         WALK_TO(g, g.at(g.onServer().checkpoint3) + Vec3(1, 0, 0), 12);
         g.kills(15);
     }},
};

class CoopSides : public ::testing::TestWithParam<SidePlay> {};

TEST_P(CoopSides, ThePlayersWinTheMission) {
    CoopGame g(GetParam().mission, GetParam().team, GetParam().players);
    ASSERT_TRUE(g.step([&] { return g.spawned(); }, 20)) << "the players never came in";
    GetParam().play(g);
    ASSERT_TRUE(g.passed()) << "the server's script ended at event " << g.onServer().currentEvent;
    // The operator's log says how the game ended, whichever way the side's script passes it.
    EXPECT_EQ(testing_support::timesLogged((*g.server)->log(), "debug server: match end: mission passed"), 1);
    for (size_t i = 0; i < g.players.size(); ++i)
        EXPECT_TRUE(g.step([&] { return manager(g.p(i)).missionPassed || manager(g.p(i)).serverRestarting; }, 10));
}

INSTANTIATE_TEST_SUITE_P(Missions, CoopSides, ::testing::ValuesIn(kSides), [](const auto& p) { return std::string(p.param.name); });

// ---- what the server believes of the players ----------------------------------------------------

// A player's claim that he reached a place of the script ("ChangeEvent") moves the script only
// when it is the place the script comes to next and the server sees his living avatar there:
// the museum's robbers' win, a place two events on, a place before its kill, a place where the
// claimant is not, and claims beyond the few held at once are refused, counted, logged by name,
// and reach no other peer. Walking out of the hall after the first kill still moves everyone on,
// and the same place claimed again is let go quietly. A second avatar while the first lives is
// refused too.
TEST(CoopClaims, AnEventChangeTheScriptCannotTakeNextIsRefusedAndTheHonestOneMovesEveryone) {
    CoopGame g(4, Teams::SWAT);
    ASSERT_TRUE(g.step([&] { return g.spawned(); }, 20));
    ASSERT_TRUE(g.reach(5, 20));
    auto& refused = g.host().matchRefusals.eventChanges;
    const auto claim = [&](size_t who, int ev) {
        net(g.p(who)).rpc(*manager(g.p(who)).nView, "ChangeEvent", CallMode::Others, {ev});
    };
    struct Case {
        const char* what;
        int ev;
        const char* why;
    };
    const Case cases[] = {
        {"the robbers' win, no place of this script", 1009, "the script cannot take that event next"},
        {"the place after the next", 1001, "the script cannot take that event next"},
        {"no event at all", -1, "the script cannot take that event next"},
        {"the next place, before its first kill", 1000, "his avatar is not where that event's place is"},
    };
    for (const Case& c : cases) claim(0, c.ev);
    claim(0, 1009);  // one more than the server holds at once
    ASSERT_TRUE(g.step([&] { return refused == 1; }, 5));
    EXPECT_TRUE(logged(*g.server, "debug server: event 1009 claimed by Ann refused: too many claims at once"));
    g.stepSeconds(2.5f);
    EXPECT_EQ(refused, 5);
    for (const Case& c : cases)
        EXPECT_TRUE(logged(*g.server, "debug server: event " + std::to_string(c.ev) + " claimed by Ann refused: " + c.why)) << c.what;
    EXPECT_TRUE(g.everyoneAt(5)) << g.state();

    // The kill is in, but Bob still stands in the hall.
    g.kills(1);
    claim(1, 1000);
    g.stepSeconds(2.5f);
    EXPECT_EQ(refused, 6);
    EXPECT_TRUE(g.everyoneAt(5)) << g.state();

    // Ann walks out of the hall: her own trigger moves every peer on. The same place claimed
    // again (two players there at once) is late, not false: it changes nothing and counts nothing.
    WALK_TO(g, mark(g.onServer().checkpoints, 2) + Vec3(-2, 0, 0), 6);
    claim(1, 1000);
    g.stepSeconds(2.5f);
    EXPECT_EQ(refused, 6);
    EXPECT_TRUE(g.everyoneAt(6)) << g.state();

    // A second avatar while Ann's lives would give her a fresh life: it comes to be nowhere else.
    const engine::ViewId first = g.avatar(0)->getComponent<engine::NetworkView>()->viewID;
    engine::Object* second = net(g.p(0)).instantiate(*manager(g.p(0)).playerPrefab.get(), g.avatar(0)->transform.position(),
                                                     engine::kIdentity, 0);
    ASSERT_TRUE(second);
    const engine::ViewId secondId = second->getComponent<engine::NetworkView>()->viewID;
    g.stepSeconds(0.5f);
    EXPECT_EQ(g.host().matchRefusals.avatarWhileAlive, 1);
    EXPECT_TRUE(logged(*g.server, "debug server: avatar of Ann refused: a new avatar while his avatar lives"));
    for (TestWorld* w : {g.server.get(), &g.p(1)}) EXPECT_EQ(net(*w).find(secondId), nullptr);
    const engine::Object* kept = g.host().GetPlayerInfo(net(g.p(0)).me())->mpPlayerSettings.get();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->getComponent<engine::NetworkView>()->viewID, first);
}


}  // namespace
