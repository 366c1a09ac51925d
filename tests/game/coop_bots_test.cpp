// The online bots of a co-operative game, on a dedicated server with two clients over real ENet
// on 127.0.0.1: the bots the server makes take the same places and ids on every peer and wait
// hidden until released; a released bot walks on the server and is seen walking on the clients;
// it shoots the players; hits on it reach every peer, which each run its death and count the
// kill; the server refuses hits no honest player sends; a dead player watches while the other
// plays on, and when every player is dead the game is lost.
//
// The bank's co-operative scene holds only the location here: each peer adds the cop side's
// controller (its robber bot places), the spawn points and the avatar, as the scene's own
// set-up would.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/net/network.h"
#include "engine/physics/collider.h"
#include "game/bots/mp_ai.h"
#include "game/bots/mp_ai_spawn.h"
#include "game/multiplayer/coop_controller.h"
#include "game/player/mp_player_settings.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"
#include "game/register.h"
#include "multiplayer_support.h"

namespace {

using namespace game_tests;
using engine::CallMode;
using game::GameType;
using game::MPAI;

// The cop side's controller as far as the bots need it: the robber places, the bots on them,
// and the bots made when every player has the scene.
class TestCoopController final : public engine::Behaviour, public game::CoopController {
public:
    std::vector<engine::ObjRef> Robbers;
    std::vector<engine::ObjRef> RobberAI = std::vector<engine::ObjRef>(game::OnlineMatch::kMaxBots);
    const engine::Template* mpEnemy = nullptr;
    bool started = false;

    void CreateMultiplayerAI() override {
        for (size_t i = 0; i < Robbers.size(); ++i)
            world().part<engine::Network>().instantiate(*mpEnemy, {-20, 0, 0}, engine::eulerToQuat({0, 30, 0}), 0);
    }
    void EnableAI(int) override {}
    void matchStarted() override { started = true; }
    std::vector<engine::ObjRef>* enemyBotPlaces() override { return &Robbers; }
    void botRegistered(int index, engine::Object& bot) override { RobberAI[static_cast<size_t>(index)] = &bot; }

    static void describe(engine::Describe<TestCoopController>& d) { d.state("Robbers", &TestCoopController::Robbers); }
    static constexpr const char* kType = "TestCoopController";
};

const engine::Registry& coopRegistry() {
    static const engine::Registry r = [] {
        engine::Registry reg;
        engine::registerEngineTypes(reg);
        game::registerGameTypes(reg);
        reg.add<TestCoopController>();
        return reg;
    }();
    return r;
}

// The game's assets with "MP Bank Robbery" holding only the bank's location.
const std::filesystem::path& bareBankAssets() {
    namespace fs = std::filesystem;
    static testing_support::TempDir dir;
    static const bool made = [] {
        const fs::path real = KORVANE_ASSET_DIR, fixture = fs::path(KORVANE_GAME_TEST_ASSETS) / "coop";
        const auto linkEntries = [](const fs::path& from, const fs::path& to, const std::string& except) {
            fs::create_directories(to);
            for (const auto& e : fs::directory_iterator(from))
                if (e.path().filename() != except) fs::create_symlink(e.path(), to / e.path().filename());
        };
        linkEntries(real, dir.path(), "scenes");
        linkEntries(real / "scenes", dir.path() / "scenes", "multiplayer");
        linkEntries(real / "scenes" / "multiplayer", dir.path() / "scenes" / "multiplayer", "coop_bank.json");
        fs::create_symlink(fixture / "scenes" / "coop_bank.json", dir.path() / "scenes" / "multiplayer" / "coop_bank.json");
        return true;
    }();
    (void)made;
    return dir.path();
}

TestWorldOptions coopOptions() {
    TestWorldOptions o = offline();
    o.registry = &coopRegistry();
    o.assetDir = bareBankAssets();
    return o;
}

// The fifteen robber places of the bank's cop side; the first stands a few metres in front of
// the players' spawn points, in their sight.
const std::vector<engine::Vec3> kPlaces{
    {-4, 0, 9},       {8, 0, -4.5},  {12.5, 0, -9},  {22, 0, -10},    {-4.5, 0, -10},
    {-16, 0, -25},    {12.5, 0, -20}, {-25, -0.6, 27.5}, {9, 0, -25}, {30, -0.6, 33},
    {-20, -0.6, 33},  {20, -0.6, 33}, {5.5, 0, 12.9}, {-25, -0.6, 22.5}, {-10, 0, 13.2}};
const std::vector<engine::Vec3> kSpawns{{-6, 0, 2}, {-4.6, 0, 2}};

// What the scene's own set-up does on each peer once it has loaded.
TestCoopController& setUpScene(TestWorld& w) {
    engine::Object* mission = w->createObject("CopMission");
    auto* controller = mission->addComponent<TestCoopController>();
    controller->mpEnemy = w->assets().templ("bots/mp_robber");
    for (size_t i = 0; i < kPlaces.size(); ++i) {
        engine::Object* place = w->createObject("Robber" + std::to_string(i), mission);
        place->transform.setPosition(kPlaces[i]);
        place->addComponent<game::MPAISPAWN>();
        controller->Robbers.emplace_back(place);
    }
    auto& m = manager(w);
    m.bankRobberyCop = mission;
    m.spawnLocations.clear();
    for (engine::Vec3 p : kSpawns) {
        engine::Object* spawn = w->createObject("Spawn");
        spawn->transform.setPosition(p);
        m.spawnLocations.emplace_back(spawn);
    }
    m.playerPrefab = engine::Asset<engine::Template>(w->assets().templ("avatars/swat"));
    if (net(w).isServer()) m.allowSceneTemplates();
    return *controller;
}

// Runs `frames` frames of every world (game time, whatever the machine's load).
void stepFrames(const std::vector<TestWorld*>& worlds, int frames) {
    for (int i = 0; i < frames; ++i)
        for (TestWorld* w : worlds) w->frames(1);
}

MPAI* bot(TestWorld& w, int id) {
    const auto& bots = manager(w).mpAI;
    return bots[static_cast<size_t>(id)] ? bots[static_cast<size_t>(id)]->getComponent<MPAI>() : nullptr;
}

game::MPPlayerSettings* ownAvatar(TestWorld& w) {
    for (engine::Object* o : w->findAllWithTag("Player"))
        if (auto* a = o->getComponent<game::MPPlayerSettings>(); a && a->isMine()) return a;
    return nullptr;
}

game::PlayerStats& statsOf(TestWorld& w) { return *ownAvatar(w)->object().getComponent<game::PlayerStats>(); }

// Two players in the bank's co-operative game, from the scene's arrival to the match's start,
// through the server's bots and both clients' reports that they have them.
struct CoopGame {
    std::unique_ptr<TestWorld> server = makeServer(GameType::Coop, 1, {{"PlayerSettings.difficulty", "3"}}, coopOptions());
    std::unique_ptr<TestWorld> ann = makeClient("Ann", "uid-ann", coopOptions());
    std::unique_ptr<TestWorld> bob = makeClient("Bob", "uid-bob", coopOptions());
    std::vector<TestWorld*> all{server.get(), ann.get(), bob.get()};
    std::vector<TestWorld*> clients{ann.get(), bob.get()};

    CoopGame() {
        join(*ann, *server);
        join(*bob, *server, {ann.get()});
        auto& h = host();
        net(*server).rpc(*h.nView, "LoadCoopLevel", CallMode::All, {game::coopSceneName(1), h.lastLevelPrefix + 1});
        const bool loaded = stepUntil(all, [&] {
            for (TestWorld* w : all)
                if ((*w)->sceneName() != "MP Bank Robbery") return false;
            return true;
        }, 120);
        EXPECT_TRUE(loaded);
        for (TestWorld* w : all) setUpScene(*w);
        // Each client's scene has loaded (its controller reports it when its waiting time ends).
        for (TestWorld* c : clients) {
            auto& n = net(*c);
            n.rpc(*manager(*c).nView, "PlayerReady", CallMode::Server, {1, profile(*c).multiplayerName, n.me(), 2});
        }
        EXPECT_TRUE(stepUntil(all, [&] { return ownAvatar(*ann) && ownAvatar(*bob) && avatarsKnown(); }, 180));
    }
    game::MultiplayerManager& host() { return manager(*server); }
    // Every bot on every peer has both avatars among its targets.
    bool avatarsKnown() {
        for (TestWorld* w : all)
            for (const auto& ref : manager(*w).mpAI)
                if (auto* b = ref ? ref->getComponent<MPAI>() : nullptr; b && (!b->Enemies[0] || !b->Enemies[1]))
                    return false;
        return true;
    }
    // Releases bot `id` on every peer, as the controller's EnableAI does.
    void release(int id) {
        for (TestWorld* w : all) bot(*w, id)->activate();
    }
};

TEST(CoopBots, EveryPeerHasTheServersBotsOnTheSamePlacesHiddenUntilReleased) {
    CoopGame game;
    for (TestWorld* w : game.all) {
        SCOPED_TRACE((*w)->sceneName() + (net(*w).isServer() ? " on the server" : " on a client"));
        auto* controller = manager(*w).bankRobberyCop->getComponent<TestCoopController>();
        for (int i = 0; i < static_cast<int>(kPlaces.size()); ++i) {
            MPAI* b = bot(*w, i);
            ASSERT_NE(b, nullptr) << i;
            EXPECT_EQ(b->id, i);
            EXPECT_EQ(controller->RobberAI[static_cast<size_t>(i)].get(), &b->object());
            EXPECT_FALSE(b->isActive);
            EXPECT_FALSE(controller->Robbers[static_cast<size_t>(i)]->getComponent<game::MPAISPAWN>()->free);
            EXPECT_EQ(b->object().parent(), controller->Robbers[static_cast<size_t>(i)].get());
            // Out of sight above its place.
            EXPECT_NEAR(b->transform().position().y - kPlaces[static_cast<size_t>(i)].y, MPAI::kHidden, 0.01f);
        }
        // The bank's cop side: 25 at place 8, 40 at place 9, else 30, not seeking.
        EXPECT_EQ(bot(*w, 8)->shootingDistance, 25);
        EXPECT_EQ(bot(*w, 9)->shootingDistance, 40);
        EXPECT_EQ(bot(*w, 3)->shootingDistance, 30);
        EXPECT_FALSE(bot(*w, 3)->seeking);
    }
    // Each client said once that it had all its bots (the copy on place 14 tells it), and the
    // match started on that: every player spawned.
    EXPECT_TRUE(game.host().gameStarted);
    for (TestWorld* c : game.clients) EXPECT_TRUE(manager(*c).bankRobberyCop->getComponent<TestCoopController>()->started);
    // Nothing of a waiting bot is streamed.
    for (TestWorld* c : game.clients)
        for (int i = 0; i < static_cast<int>(kPlaces.size()); ++i)
            EXPECT_EQ(bot(*c, i)->currentPosition, (engine::Vec3{0, 0, 0})) << i;
}

TEST(CoopBots, AReleasedBotWalksOnTheServerAndIsSeenWalkingOnTheClients) {
    CoopGame game;
    const int id = 5;  // far from the players
    game.release(id);
    MPAI& onServer = *bot(*game.server, id);
    onServer.Enemies.fill(nullptr);  // nobody to look for: it only walks
    const engine::Vec3 from = onServer.transform().position();
    EXPECT_NEAR(from.y, kPlaces[id].y, 0.5f);  // down at its place
    onServer.StartWalking(from + engine::Vec3{0, 0, 6});

    // Each client's copy runs while the server's walks.
    int runningSeen = 0;
    ASSERT_TRUE(stepUntil(game.all, [&] {
        for (TestWorld* c : game.clients) {
            MPAI& b = *bot(*c, id);
            if (b.currentAction == MPAI::kActionRunning && b.currentAnim == MPAI::kRunning && b.animation->isPlaying("BOT_Run"))
                runningSeen |= c == game.ann.get() ? 1 : 2;
        }
        return engine::distance(onServer.transform().position(), from) > 3 && onServer.currentAnim == MPAI::kIdle;
    }, 120));
    EXPECT_EQ(runningSeen, 3);
    // When it has arrived and stands, each client's copy stands where it stands, facing its way.
    stepFrames(game.all, 90);
    for (TestWorld* c : game.clients) {
        MPAI& b = *bot(*c, id);
        EXPECT_LT(engine::distance(b.transform().position(), onServer.transform().position()), 0.1f);
        EXPECT_LT(engine::angleBetween(b.transform().forward(), onServer.transform().forward()), 2.0f);
        EXPECT_EQ(b.currentAction, MPAI::kActionIdle);
        EXPECT_GT(engine::distance(b.transform().position(), from), 3);
    }
}

TEST(CoopBots, AReleasedBotShootsAPlayerItSeesAndTheServerTellsThePlayerHisDamage) {
    CoopGame game;
    game.release(0);  // a few metres in front of the spawn points
    bool firingSeen = false;
    TestWorld* hurtFirst = nullptr;
    float firstLoss = 0;
    ASSERT_TRUE(stepUntil(game.all, [&] {
        for (TestWorld* c : game.clients) {
            firingSeen = firingSeen || bot(*c, 0)->currentAction == MPAI::kActionFiring;
            if (!hurtFirst && statsOf(*c).health < 100) {
                hurtFirst = c;
                firstLoss = 100 - statsOf(*c).health;
            }
        }
        return firingSeen && hurtFirst;
    }, 120));
    // The clients' copies showed the burst. The first hit of a normal game costs 8 or 9 (less
    // what the health has grown back in a frame).
    EXPECT_TRUE(std::abs(firstLoss - 8) < 0.1f || std::abs(firstLoss - 9) < 0.1f) << firstLoss;
    TestWorld& hurt = *hurtFirst;
    // The hurt player's health reaches the others through his avatar.
    TestWorld& other = &hurt == game.ann.get() ? *game.bob : *game.ann;
    ASSERT_TRUE(stepUntil(game.all, [&] {
        for (engine::Object* o : other->findAllWithTag("Player"))
            if (auto* a = o->getComponent<game::MPPlayerSettings>(); a && !a->isMine() && a->currentHealth < 100) return true;
        return false;
    }));
    // The bot keeps at it: the players fall, one hit after another, and with both down the
    // game is over.
    ASSERT_TRUE(stepUntil(game.all, [&] { return game.host().exitReason != game::ServerExit::None; }, 240));
    EXPECT_EQ(game.host().exitReason, game::ServerExit::CoopGameEnded);
    EXPECT_EQ(game.host().alivePlayers, 0);
}

TEST(CoopBots, HitsOnABotReachEveryPeerWhichEachRunsItsDeathAndCountsTheKill) {
    CoopGame game;
    const int id = 3;
    game.release(id);
    auto* controller = ownAvatar(*game.ann)->object().getComponent<game::PlayerController>();
    const float damage = controller->weaponList[0].weaponDamage;
    using BotHit = game::PlayerController::OnlineSeam::BotHit;
    int shots = 0;
    while (bot(*game.ann, id)->health > 0) {
        // What a bullet on the bot's collider does on the shooter's peer.
        EXPECT_EQ(controller->onlineSeam.damageAI(bot(*game.ann, id)->object(), damage, 0.1f), BotHit::Damaged);
        ++shots;
        stepFrames(game.all, 3);
    }
    ASSERT_TRUE(stepUntil(game.all, [&] {
        return bot(*game.server, id)->currentAnim == MPAI::kDead && bot(*game.bob, id)->currentAnim == MPAI::kDead;
    }));
    for (TestWorld* w : game.all) {
        SCOPED_TRACE(net(*w).isServer() ? "server" : "client");
        EXPECT_FLOAT_EQ(bot(*w, id)->health, 100 - damage * static_cast<float>(shots));
        EXPECT_EQ(manager(*w).coopKills, 1);
        EXPECT_FALSE(bot(*w, id)->object().getComponent<engine::CapsuleCollider>()->enabled());
    }
    EXPECT_EQ(game.host().matchRefusals.oversizedDamage + game.host().matchRefusals.notAnEnemyBot, 0);
    // A dead bot takes no more hits from a player, and the kill is not counted twice.
    EXPECT_EQ(controller->onlineSeam.damageAI(bot(*game.ann, id)->object(), damage, 0.1f), BotHit::NoBot);
    stepFrames(game.all, 30);
    for (TestWorld* w : game.all) EXPECT_EQ(manager(*w).coopKills, 1);
    // Ten seconds later it is gone on every peer.
    ASSERT_TRUE(stepUntil(game.all, [&] {
        for (TestWorld* w : game.all)
            if (bot(*w, id)) return false;
        return true;
    }, 180));
}

// Ann's grenades, landed 4 m from her toward a released bot: the server's copy of the blast
// hurts it by the blast's distance, and the same hit reaches every peer's copy; a stun grenade
// holds it still on the server, where its brain runs.
TEST(CoopBots, AGrenadeBlastHurtsABotOnEveryPeerAndAStunHoldsItStill) {
    CoopGame game;
    const int id = 0;  // in front of the players' spawn points
    game.release(id);
    stepFrames(game.all, 10);
    const engine::Vec3 at = bot(*game.server, id)->transform().position();
    const engine::Vec3 from = ownAvatar(*game.ann)->transform().position();
    const engine::Vec3 toward = glm::normalize(engine::Vec3{at.x - from.x, 0, at.z - from.z});
    const auto throwAt = [&](const char* templ) {
        const auto& templates = (*game.ann)->assets();
        return net(*game.ann).instantiate(*templates.templ(templ), from + toward * 4.0f + engine::Vec3{0, 0.3f, 0},
                                          engine::kIdentity, 1);
    };
    ASSERT_TRUE(throwAt("weapons/stun_online"));
    ASSERT_TRUE(stepUntil(game.all, [&] { return bot(*game.server, id)->takeABreak > 0; }, 120));
    EXPECT_FLOAT_EQ(bot(*game.server, id)->health, 100) << "a stun hurts nobody";

    ASSERT_TRUE(throwAt("weapons/grenade_online"));
    ASSERT_TRUE(stepUntil(game.all, [&] { return bot(*game.server, id)->health < 100; }, 120));
    const float health = bot(*game.server, id)->health;
    EXPECT_LT(health, 100 - (130 - 10 * 4.0f)) << "a blast a few metres away";
    ASSERT_TRUE(stepUntil(game.all, [&] {
        for (TestWorld* c : game.clients)
            if (bot(*c, id)->health != health) return false;
        return true;
    }));
    EXPECT_EQ(game.host().matchRefusals.oversizedDamage + game.host().matchRefusals.notAnEnemyBot, 0);
}

TEST(CoopBots, TheServerRefusesHitsOnBotsThatNoHonestPlayerClaims) {
    CoopGame game;
    const int id = 3;
    game.release(id);
    auto& refusals = game.host().matchRefusals;
    struct Case {
        const char* what;
        int id;
        float damage, revtime;
        std::int64_t game::MatchRefusals::*counter;
    };
    const Case cases[] = {
        {"more than a shot or a grenade deals", id, 131, 0.1f, &game::MatchRefusals::oversizedDamage},
        {"a hit reaction longer than any weapon's", id, 10, 5, &game::MatchRefusals::oversizedDamage},
        {"a place without a bot", 30, 10, 0.1f, &game::MatchRefusals::notAnEnemyBot},
        {"no place at all", -1, 10, 0.1f, &game::MatchRefusals::notAnEnemyBot},
    };
    auto& n = net(*game.bob);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t before = refusals.*c.counter;
        n.rpc(*manager(*game.bob).nView, "DamageAI", CallMode::Server, {c.id, c.damage, c.revtime});
        ASSERT_TRUE(stepUntil(game.all, [&] { return refusals.*c.counter == before + 1; }));
        stepFrames(game.all, 12);
        EXPECT_EQ(bot(*game.server, id)->health, 100);
        EXPECT_EQ(bot(*game.ann, id)->health, 100);
    }
    // Straight to the other peers, past the server, is not a way a client may send it.
    const auto refusedBefore = net(*game.server).counters().refused;
    n.rpc(*manager(*game.bob).nView, "DamageAI", CallMode::Others, {id, 10.0f, 0.1f});
    ASSERT_TRUE(stepUntil(game.all, [&] { return net(*game.server).counters().refused > refusedBefore; }));
    stepFrames(game.all, 12);
    EXPECT_EQ(bot(*game.ann, id)->health, 100);

    // A grenade's worth from a living player is a hit like any other, on every peer.
    n.rpc(*manager(*game.bob).nView, "DamageAI", CallMode::Server, {id, 60.0f, 0.0f});
    ASSERT_TRUE(stepUntil(game.all, [&] { return bot(*game.ann, id)->health == 40; }));
    EXPECT_EQ(bot(*game.server, id)->health, 40);

    // A player who has fallen shoots no more.
    game.host().DamagePlayer(net(*game.bob).me(), 150);
    ASSERT_TRUE(stepUntil(game.all, [&] {
        auto* entry = game.host().GetPlayerInfo(net(*game.bob).me());
        auto* avatar = entry->mpPlayerSettings->getComponent<game::MPPlayerSettings>();
        return !entry->alive && avatar->currentHealth <= 0;
    }));
    const std::int64_t dead = refusals.deadShooter;
    n.rpc(*manager(*game.bob).nView, "DamageAI", CallMode::Server, {id, 10.0f, 0.1f});
    ASSERT_TRUE(stepUntil(game.all, [&] { return refusals.deadShooter == dead + 1; }));
    stepFrames(game.all, 12);
    EXPECT_EQ(bot(*game.ann, id)->health, 40);
    EXPECT_EQ(bot(*game.server, id)->health, 40);
    EXPECT_TRUE(game.host().kickedPlayers.empty());  // three strikes are not five
}

TEST(CoopBots, ADeadPlayerWatchesWhileTheOtherPlaysOnAndWhenBothAreDeadTheGameIsLost) {
    CoopGame game;
    auto& host = game.host();
    host.DamagePlayer(net(*game.ann).me(), 150);
    ASSERT_TRUE(stepUntil(game.all, [&] {
        return host.alivePlayers == 1 && manager(*game.ann).alivePlayers == 1 && manager(*game.bob).alivePlayers == 1;
    }));
    EXPECT_FALSE(host.GetPlayerInfo(net(*game.ann).me())->alive);
    // Her death told twice counts once.
    net(*game.ann).rpc(*manager(*game.ann).nView, "OnPlayerDeath", CallMode::All, {net(*game.ann).me()});
    stepFrames(game.all, 30);
    for (TestWorld* w : game.all) EXPECT_EQ(manager(*w).alivePlayers, 1);

    // Five seconds after her fall she watches through a spectator where she fell; her avatar
    // is switched off on every peer, and the game goes on.
    game::MPPlayerSettings* annAvatar = ownAvatar(*game.ann);
    ASSERT_TRUE(stepUntil(game.all, [&] { return annAvatar->dead; }, 120));
    const engine::ViewId annView = annAvatar->nView->viewID;
    game::PlayerController* spectator = nullptr;
    for (engine::Object* o : (*game.ann)->findAllWithTag("Player"))
        if (auto* c = o->getComponent<game::PlayerController>(); c && c->spectatePlayer) spectator = c;
    ASSERT_NE(spectator, nullptr);
    EXPECT_EQ(manager(*game.ann).mpPlayerCamera.get(), spectator->playerCamera.get());
    EXPECT_LT(engine::distance(spectator->transform().position(), annAvatar->transform().position()), 0.5f);
    EXPECT_FALSE(profile(*game.ann).isPlaying);
    for (TestWorld* w : {game.server.get(), game.bob.get()}) {
        engine::NetworkView* view = net(*w).find(annView);
        ASSERT_NE(view, nullptr);
        auto* remote = view->object().getComponent<game::MPPlayerSettings>();
        // The others learn of her fall from her stream, a moment after her own peer.
        ASSERT_TRUE(stepUntil(game.all, [&] { return remote->dead; }, 120));
        EXPECT_FALSE(remote->enabled());
        EXPECT_FALSE(remote->body->activeSelf());
        for (engine::Object* o : (*w)->findAllWithTag("Player")) {
            auto* c = o->getComponent<game::PlayerController>();
            EXPECT_FALSE(c && c->spectatePlayer);  // only her own peer has her spectator
        }
    }
    EXPECT_EQ(host.exitReason, game::ServerExit::None);
    EXPECT_FALSE(manager(*game.bob).gameOver);

    // Bob falls too: four seconds later the game is lost on every peer.
    host.DamagePlayer(net(*game.bob).me(), 150);
    ASSERT_TRUE(stepUntil(game.all, [&] { return manager(*game.bob).alivePlayers == 0; }));
    const double fell = (*game.bob)->time().time();
    ASSERT_TRUE(stepUntil(game.all, [&] { return manager(*game.bob).gameOver && manager(*game.ann).gameOver; }, 120));
    EXPECT_NEAR((*game.bob)->time().time() - fell, 4.0, 0.2);
    ASSERT_TRUE(stepUntil(game.all, [&] { return host.exitReason != game::ServerExit::None; }, 120));
    EXPECT_EQ(host.exitReason, game::ServerExit::CoopGameEnded);
    EXPECT_FALSE(manager(*game.bob).missionPassed);
}

TEST(CoopBots, ALocalBotRunsItsBrainWhereItIsLooksForNobodyAndFiresBeforeTheMatch) {
    TestWorld w(coopOptions());
    w.bootToMenu();
    auto& m = manager(w);
    m.team = game::Teams::SWAT;
    m.mission = 1;
    m.matchStarted = false;
    setUpScene(w);
    engine::Object* target = w->createObject("Avatar");
    target->tag = "Player";
    target->addComponent<game::MPPlayerSettings>();
    engine::Object* o = w->instantiate(*w->assets().templ("bots/mp_robber"), {0, 0, 0}, engine::kIdentity);
    MPAI& b = *o->getComponent<MPAI>();
    b.local = true;
    w.frames(1);
    ASSERT_TRUE(b.registered());
    EXPECT_EQ(b.id, 0);
    EXPECT_TRUE(b.navAgent->enabled());  // from the start, not only once released
    b.AddEnemy(*target);
    b.activate();
    w.frames(60);
    EXPECT_EQ(b.Enemy.get(), nullptr);  // it never chooses a target itself

    // Told to fire, it fires with no match running (a bot of the server's would not).
    b.shooting = true;
    b.spottedTime = static_cast<float>(w->time().time()) - 1;
    bool lit = false;
    for (int i = 0; i < 60 && !lit; ++i) {
        w.frames(1);
        lit = b.muzzleActive;
    }
    EXPECT_TRUE(lit);
    EXPECT_GT(b.shoots, 0);
}

}  // namespace
