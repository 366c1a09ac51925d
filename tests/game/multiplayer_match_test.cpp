// A running team match on a dedicated team server with clients over real ENet on 127.0.0.1:
// hits and their fire interval, deaths and kill credit, the best player, both ends of a
// match, the server's refusals of claims it cannot believe, the movement check, the local
// player's shots and grenades, and the kills posted to the real web service. The match and its arena are
// in team_match_support.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/physics/rigidbody.h"
#include "game/multiplayer/tdm_level.h"
#include "game/player/grenade.h"
#include "game/player/mp_player_settings.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"
#include "team_match_support.h"
#include "support/run_process.h"
#include "web_process.h"

namespace {

namespace fs = std::filesystem;
using namespace game_tests;
using engine::CallMode;
using engine::PeerHandle;
using engine::ViewId;
using game::GameType;
using game::MPPlayerSettings;
using game::Teams;

// ---- hits and deaths -----------------------------------------------------------------------

// With one player a side, Bob's death ends the match 4 s later, the robbers winning with Bob's
// killer the best player; the best player gets a drone when he next spawns.
TEST(MultiplayerMatch, TheLastSwatDeathEndsTheMatchFourSecondsLaterAndTheBestPlayerGetsADroneNextTime) {
    Match m({{"Ann", Teams::ROBBER}, {"Bob", Teams::SWAT}});
    const ViewId ann = m.avatar(0), bob = m.avatar(1);
    m.hits(0, 1, 25, 3);
    EXPECT_FLOAT_EQ(m.health(1).health, 25);
    EXPECT_FLOAT_EQ(m.entry(1).health, 25);
    EXPECT_EQ(m.entry(1).lastDamager, m.handle(0));

    m.claim(0, m.avatar(1), 25);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return !m.entry(1).alive; }));
    const float died = (*m.server)->time().time();
    EXPECT_EQ(m.entry(0).kills, 1);
    EXPECT_EQ(m.entry(1).team, Teams::NONE);
    EXPECT_EQ(m.host().aliveTeamPlayers, (std::array<int, 2>{0, 1}));
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.hasLine(0, "2 5 Bob was killed by Ann") && m.hasLine(1, "2 5 Bob was killed by Ann"); }));

    ASSERT_TRUE(stepUntil(m.all(), [&] { return !m.host().matchStarted; }));
    // Seen a frame after each: 200 fixed steps.
    EXPECT_NEAR((*m.server)->time().time() - died, 4.0f, 0.05f);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.matchEnd(0) && m.matchEnd(1); }));
    EXPECT_EQ(*m.matchEnd(1), (std::pair<int, std::string>{1, "Ann"}));
    EXPECT_EQ(m.host().rewardDrone, m.handle(0));
    // Every player is without a side and without an avatar; each client's match is over.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m.entry(i).team, Teams::NONE);
        EXPECT_EQ(m.entry(i).kills, 0);
        EXPECT_FALSE(manager(m.p(i)).matchStarted);
        EXPECT_EQ(manager(m.p(i)).tdmLevel->bestPlayer, "Ann");
    }
    EXPECT_EQ(m.entry(0).globalKills, 1);
    EXPECT_EQ(m.host().matchesWon, 1);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return !m.avatarOn(m.p(1), ann) && !m.avatarOn(*m.server, bob); }));

    // The next match: Ann's new avatar comes with a drone, Bob's without.
    m.chooseSide(0, Teams::ROBBER);
    m.chooseSide(1, Teams::SWAT);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.everyoneStands(); }, 30));
    const auto droneOf = [&](size_t i) {
        MPPlayerSettings* mine = m.avatarOn(m.p(i), m.avatar(i));
        return mine ? mine->object().getComponent<game::PlayerController>()->drone : -1;
    };
    ASSERT_TRUE(stepUntil(m.all(), [&] { return droneOf(0) == 1; }));
    EXPECT_EQ(droneOf(1), 0);
}

// Self-damage is allowed, and a death by one's own hand is one's own kill.
TEST(MultiplayerMatch, APlayerWhoKillsHimselfIsCreditedAndTheKillLineNamesHimTwice) {
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}, {"Cy", Teams::ROBBER}});
    m.hits(1, 1, 40, 3);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return !m.entry(1).alive; }));
    EXPECT_EQ(m.entry(1).kills, 1);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.hasLine(0, "2 5 Bob was killed by Bob"); }));
    // Cy still stands for the robbers: the match goes on.
    m.stepSeconds(5);
    EXPECT_TRUE(m.host().matchStarted);
    EXPECT_EQ(m.host().gameOverTimer2, 0);
}

// Two hits within one fire interval: the first reaches the victim. A hit on a team mate is
// dropped but takes the shooter's slot.
TEST(MultiplayerMatch, OneHitPerFireIntervalAndAFriendlyHitTakesTheSlot) {
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}, {"Cy", Teams::SWAT}});
    m.claim(1, m.avatar(0), 20);
    m.claim(1, m.avatar(0), 20);  // the same frame: within the M4's 0.1 s
    m.stepSeconds(0.5);
    EXPECT_FLOAT_EQ(m.health(0).health, 80);

    m.claim(2, m.avatar(0), 20);  // Cy on Ann, his team mate
    m.claim(2, m.avatar(1), 20);  // on Bob at once after: the slot was spent
    m.stepSeconds(0.5);
    EXPECT_FLOAT_EQ(m.health(0).health, 80);
    EXPECT_FLOAT_EQ(m.health(1).health, 100);
    m.claim(2, m.avatar(1), 20);
    m.stepSeconds(0.5);
    EXPECT_FLOAT_EQ(m.health(1).health, 80);
    EXPECT_EQ(m.entry(1).lastDamager, m.handle(2));
}

// The best player: the registry in order, the first to the most kills; none with a kill
// leaves "-" and the drone with nobody (the server's own handle).
TEST(MultiplayerMatch, TheBestPlayerIsTheFirstWithTheMostKills) {
    struct Case {
        std::vector<int> kills;
        std::string best;
        int rewarded;  // the index of the rewarded player; -1 nobody
    };
    const Case cases[] = {
        {{2, 3, 3}, "Bob", 1},
        {{3, 3, 1}, "Ann", 0},
        {{0, 0, 1}, "Cy", 2},
        {{0, 0, 0}, "-", -1},
    };
    auto server = makeServer(GameType::TDM, 1, {}, arena());
    server->frames(2);  // the scene's screen has started
    auto& host = manager(*server);
    for (const char* name : {"Ann", "Bob", "Cy"}) {
        game::PlayersList p;
        p.pName = name;
        p.playerNetwork = PeerHandle{static_cast<int>(200 + host.playersList.size())};
        host.playersList.push_back(p);
    }
    for (const Case& c : cases) {
        for (size_t i = 0; i < 3; ++i) host.playersList[i].kills = c.kills[i];
        host.getBestPlayerName();
        EXPECT_EQ(host.tdmLevel->bestPlayer, c.best);
        EXPECT_EQ(host.rewardDrone, c.rewarded < 0 ? net(*server).me() : host.playersList[static_cast<size_t>(c.rewarded)].playerNetwork);
    }
}

// No kill in 176 s: the match ends 4 s later with no winner, no best player and no reward.
// After its 60th match the server ends.
TEST(MultiplayerMatch, AMatchWithoutAKillEndsByTimeWithNoWinnerAndTheSixtiethEndsTheServer) {
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}});
    m.host().matchesWon = 59;
    const float start = m.host().gameOverTimer;
    // Three minutes of play in frames of a quarter second (the game's own steps stay 0.02 s).
    for (int frame = 0; frame < 1000 && !m.matchEnd(0); ++frame)
        for (TestWorld* w : m.all()) (*w)->frame(0.25);
    ASSERT_TRUE(m.matchEnd(0).has_value());
    EXPECT_EQ(*m.matchEnd(0), (std::pair<int, std::string>{-1, "-"}));
    const float ended = (*m.server)->time().time();
    EXPECT_GT(ended - start, 180.0f);
    EXPECT_LT(ended - start, 180.6f);
    EXPECT_EQ(m.host().rewardDrone, net(*m.server).me());
    // "MatchEnd" has gone out, then the server ends.
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.host().exitReason != game::ServerExit::None; }));
    EXPECT_EQ(m.host().exitReason, game::ServerExit::TdmMatchLimit);
}

// A running match's last living SWAT player leaves: the robbers win.
TEST(MultiplayerMatch, TheLastLivingMemberLeavingLosesTheMatchForHisSide) {
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}, {"Cy", Teams::ROBBER}});
    manager(m.p(0)).Disconnect();
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.matchEnd(1).has_value(); }, 20));
    EXPECT_EQ(*m.matchEnd(1), (std::pair<int, std::string>{1, "-"}));
    EXPECT_EQ(m.host().exitReason, game::ServerExit::None);
}

// ---- what the server does not believe ------------------------------------------------------

// Each refused claim changes nothing: no health lost on either side, no slot taken, no damager.
TEST(MultiplayerMatch, ClaimsTheServerCannotBelieveAreRefusedAndCountedWithoutAChange) {
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}, {"Cy", Teams::ROBBER}});
    auto& r = m.host().matchRefusals;
    const auto unchanged = [&](size_t victim) {
        EXPECT_FLOAT_EQ(m.entry(victim).health, 100);
        EXPECT_FLOAT_EQ(m.health(victim).health, 100);
        EXPECT_EQ(m.entry(victim).lastDamager, PeerHandle{});
    };
    // More than one shot of the M4 (25, or 40.1 with incendiary bullets) can deal, and less
    // than nothing.
    m.claim(1, m.avatar(0), 41);
    m.claim(1, m.avatar(0), -30);
    m.stepSeconds(0.5);
    unchanged(0);
    EXPECT_EQ(r.oversizedDamage, 2);
    EXPECT_EQ(m.entry(1).lastShoot, 0);
    EXPECT_EQ(m.entry(1).damageStrikes, 2);
    // The manager's own identity is no avatar.
    m.claim(1, m.host().nView->viewID, 10);
    m.stepSeconds(0.5);
    EXPECT_EQ(r.notAnAvatar, 1);
    EXPECT_EQ(m.entry(1).damageStrikes, 3);

    // A fallen shooter deals nothing (not a strike: his last shots may still be on their way).
    m.hits(2, 2, 40, 3);
    ASSERT_FALSE(m.entry(2).alive);
    m.claim(2, m.avatar(0), 20);
    m.stepSeconds(0.5);
    unchanged(0);
    EXPECT_EQ(r.deadShooter, 1);
    EXPECT_EQ(m.entry(2).damageStrikes, 0);

    // A death naming someone else is refused by the network; Ann stands.
    const auto refusedBefore = net(*m.server).counters().refused;
    net(m.p(1)).rpc(*manager(m.p(1)).nView, "OnPlayerDeath", CallMode::All, {m.handle(0)});
    m.stepSeconds(0.5);
    EXPECT_EQ(net(*m.server).counters().refused, refusedBefore + 1);
    EXPECT_TRUE(m.entry(0).alive);
    EXPECT_EQ(m.host().aliveTeamPlayers[0], 1);
}

// A client that ignores the hits the server forwards still dies by the server's count: the
// kill is credited, the body falls on the server and goes, and the match ends.
TEST(MultiplayerMatch, AClientIgnoringItsDamageStillDies) {
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}});
    m.p(0)->part<game::OnlineLink>().myPlayerStats = nullptr;  // Ann's client takes no hit
    const ViewId ann = m.avatar(0);
    m.hits(1, 0, 25, 4);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return !m.entry(0).alive; }));
    EXPECT_EQ(m.entry(1).kills, 1);
    EXPECT_EQ(m.avatarOn(*m.server, ann)->currentAnim, MPPlayerSettings::kDead);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.matchEnd(1).has_value(); }));
    EXPECT_EQ(*m.matchEnd(1), (std::pair<int, std::string>{1, "Bob"}));
    EXPECT_FALSE(m.avatarOn(m.p(0), ann));
}

// Past the strikes allowed, the shooter is expelled and his id is refused from then on.
TEST(MultiplayerMatch, AShooterPastTheStrikesIsExpelled) {
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}, {"Cy", Teams::ROBBER}});
    for (int k = 0; k < m.host().damageStrikesBeforeKick; ++k) m.claim(1, m.avatar(0), 500);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return warningShown(m.p(1), 5); }));
    EXPECT_EQ(m.host().kickedPlayers, (std::vector<std::string>{"uid-Bob"}));
    EXPECT_EQ(m.host().matchRefusals.cheatersKicked, 1);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return !m.host().GetPlayerInfo(m.handle(1)); }));
    EXPECT_FLOAT_EQ(m.entry(0).health, 100);
}

// ---- the movement check --------------------------------------------------------------------

// The owner moves its avatar straight along x at `speed` metres a second for `seconds`. With
// `lag`, its stream goes quiet for 2 s of every 3 (then the newest position arrives), and
// besides, every 3 s one message is held 2 s, the ones after it waiting behind it so that they
// arrive bunched.
void run(Match& m, size_t i, float speed, double seconds, bool lag) {
    const ViewId id = m.avatar(i);
    ASSERT_NE(m.avatarOn(m.p(i), id), nullptr);
    const float start = (*m.server)->time().time();
    auto& sender = net(m.p(i));
    float last = m.p(i)->time().time();
    double nextSpike = last + 1.5;
    if (lag)
        sender.sendDelay = [&] {
            const double t = m.p(i)->time().time();
            if (t < nextSpike) return 0.0;
            nextSpike = t + 3;
            return 2.0;
        };
    stepUntil(m.all(), [&] {
        const float t = m.p(i)->time().time();
        if (auto* a = m.avatarOn(m.p(i), id)) a->transform().translate({speed * (t - last), 0, 0});
        last = t;
        const float elapsed = (*m.server)->time().time() - start;
        if (lag) sender.setSendingEnabled(0, std::fmod(elapsed, 3.0f) >= 2.0f);
        return elapsed >= seconds || warningShown(m.p(i), 5);
    }, 120);
    sender.setSendingEnabled(0, true);
    sender.sendDelay = nullptr;
}

TEST(MultiplayerMatch, MovingAtThreeTimesTheRunSpeedIsExpelledAndALagBunchedRunIsNot) {
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}, {"Cy", Teams::ROBBER}});
    // The fastest honest move (a diagonal stick, about 1.17 x the 6 m/s run) through lag
    // spikes of 2 s: never detected.
    run(m, 1, 7, 12, true);
    EXPECT_EQ(m.host().matchRefusals.implausibleMoves, 0);
    EXPECT_EQ(m.avatarOn(*m.server, m.avatar(1))->timesDetected, 0);

    run(m, 0, 18, 20, false);
    EXPECT_TRUE(warningShown(m.p(0), 5));
    EXPECT_EQ(m.host().kickedPlayers, (std::vector<std::string>{"uid-Ann"}));
    EXPECT_EQ(m.host().matchRefusals.implausibleMoves, MPPlayerSettings::kCheckDetectionsToExpel);
}

// ---- the local player's shots --------------------------------------------------------------

float flatDistance(engine::Vec3 a, engine::Vec3 b) { return glm::length(engine::Vec2{a.x - b.x, a.z - b.z}); }

// The player and his camera look along +z, and his look stays there.
void aimAlongZ(MPPlayerSettings& avatar) {
    auto& c = *avatar.object().getComponent<game::PlayerController>();
    avatar.transform().setRotation(engine::kIdentity);
    c.playerCamera->transform.localRotation = engine::kIdentity;
    c.playerRot = c.cameraRot = engine::kIdentity;
}

// Bob's own controller fires at Ann standing in front of him: the hit goes to the server as a
// claim and Ann's health takes it; a shotgun's pellets on her arrive as one hit.
TEST(MultiplayerMatch, TheLocalPlayersShotsAtAnAvatarReachItsHealthThroughTheServer) {
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}});
    MPPlayerSettings* bob = m.avatarOn(m.p(1), m.avatar(1));
    MPPlayerSettings* annOnBob = m.avatarOn(m.p(1), m.avatar(0));
    ASSERT_TRUE(bob && annOnBob);
    // Ann 4 m in front of Bob, who looks along +z.
    bob->transform().setPosition({0, 0, 0});
    auto& controller = *bob->object().getComponent<game::PlayerController>();
    if (auto* a = m.avatarOn(m.p(0), m.avatar(0))) a->transform().setPosition({0, 0, 4});
    ASSERT_TRUE(stepUntil(m.all(), [&] { return flatDistance(annOnBob->transform().position(), {0, 0, 4}) < 0.05f; }));

    aimAlongZ(*bob);
    controller.firstBullet = true;
    controller.BulletHit();
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.health(0).health < 100; }));
    EXPECT_FLOAT_EQ(m.health(0).health, 100 - controller.currentWeapon().weaponDamage);

    // The shotgun (weapon 2) at point-blank range: its pellets' sum in one claim.
    m.stepSeconds(1);
    controller.currentWeaponIndex = 2;
    net(m.p(1)).rpc(*bob->nView, "ChangeBWeapon", CallMode::Others, {2});
    m.stepSeconds(0.5);
    if (auto* a = m.avatarOn(m.p(0), m.avatar(0))) a->transform().setPosition({0, 0, 1});
    ASSERT_TRUE(stepUntil(m.all(), [&] { return flatDistance(annOnBob->transform().position(), {0, 0, 1}) < 0.05f; }));
    const float before = m.health(0).health;
    aimAlongZ(*bob);
    controller.firstBullet = true;
    controller.BulletHit();
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.health(0).health < before; }));
    const float pellet = controller.currentWeapon().weaponDamage;
    EXPECT_GT(before - m.health(0).health, pellet * 1.5f);
    EXPECT_EQ(m.host().matchRefusals.oversizedDamage, 0);
}

// ---- grenades --------------------------------------------------------------------------------

// Players stand at (x, z) facing `yaw` degrees (0 along +z), each moved by his own peer; true
// once every peer sees every one of them there.
struct Place {
    size_t player;
    float x, z, yaw;
};
bool stand(Match& m, const std::vector<Place>& places) {
    for (const Place& p : places) {
        MPPlayerSettings* a = m.avatarOn(m.p(p.player), m.avatar(p.player));
        if (!a) return false;
        auto& c = *a->object().getComponent<game::PlayerController>();
        a->transform().setPosition({p.x, a->transform().position().y, p.z});
        c.playerRot = engine::eulerToQuat({0, p.yaw, 0});
        a->transform().setRotation(c.playerRot);
        c.cameraRot = engine::kIdentity;
        c.playerCamera->transform.localRotation = engine::kIdentity;
    }
    const bool settled = stepUntil(m.all(), [&] {
        for (const Place& p : places)
            for (auto* w : m.worlds())
                if (MPPlayerSettings* copy = m.avatarOn(*w, m.avatar(p.player));
                    !copy || flatDistance(copy->transform().position(), {p.x, 0, p.z}) > 0.1f)
                    return false;
        return true;
    });
    for (const Place& p : places)
        for (auto* w : m.worlds())
            if (MPPlayerSettings* copy = m.avatarOn(*w, m.avatar(p.player)); copy && !settled) {
                const engine::Vec3 at = copy->transform().position();
                ADD_FAILURE() << "player " << p.player << " at " << at.x << " " << at.y << " " << at.z << ", not " << p.x << " " << p.z;
            }
    return settled;
}

// Player i turns where he stands (a move of a few metres at most: the server's movement check
// allows the tests' other moves only so many).
bool turn(Match& m, size_t i, float yaw) {
    const engine::Vec3 at = m.avatarOn(m.p(i), m.avatar(i))->transform().position();
    return stand(m, {{i, at.x, at.z, yaw}});
}

std::vector<engine::Object*> live(TestWorld& w, const std::string& name) {
    std::vector<engine::Object*> out;
    for (auto& o : w->objects())
        if (o->name == name && !o->isDestroyed()) out.push_back(o.get());
    return out;
}

game::PlayerController& controllerOf(Match& m, size_t i) {
    return *m.avatarOn(m.p(i), m.avatar(i))->object().getComponent<game::PlayerController>();
}

// Steps until player 0's grenade (named `name`) has exploded on every peer; `beforeBlast` runs
// once its copy on the thrower's peer is `fuseLeft` seconds from the end, stopped where it has
// rolled to (as by a wall), so that the players can stand around it. Which worlds saw an
// explosion appear as their copy of the grenade went (none on the server) comes back, each player's blinding right
// after his own copy exploded, and where the players stood on the thrower's peer when his copy
// exploded there.
struct BlastSeen {
    std::vector<bool> exploded;    // per world, server first
    std::vector<float> flash;      // per player
    std::vector<float> distances;  // per player, from the thrower's blast
};
BlastSeen throwAndWatch(Match& m, const std::string& name, float fuseLeft, const std::function<void(engine::Vec3)>& beforeBlast) {
    BlastSeen seen;
    const auto worlds = m.worlds();
    seen.exploded.assign(worlds.size(), false);
    seen.flash.assign(m.players.size(), -1);
    std::vector<bool> watched(worlds.size(), false);
    bool prepared = false;
    EXPECT_TRUE(stepUntil(worlds, [&] {
        for (size_t k = 0; k < worlds.size(); ++k) {
            const auto copies = live(*worlds[k], name);
            if (copies.empty() || watched[k]) continue;
            // Each copy tells when it explodes, its explosion already made; the server's copy
            // makes none (nobody sees it there) and goes on to its own hook.
            auto* g = copies[0]->getComponent<game::Grenade>();
            const bool thrower = worlds[k] == &m.p(0);
            g->onlineSeam.exploded = [&m, &seen, g, k, thrower, w = worlds[k], then = g->onlineSeam.exploded] {
                seen.exploded[k] = live(*w, "Explosion").empty() == (k == 0);
                if (k > 0) seen.flash[k - 1] = controllerOf(m, k - 1).showFlash;
                if (thrower)
                    for (size_t i = 0; i < m.players.size(); ++i)
                        seen.distances.push_back(engine::distance(g->transform().position(), m.avatarOn(m.p(0), m.avatar(i))->transform().position()));
                if (then) then();
            };
            watched[k] = true;
        }
        const auto mine = live(m.p(0), name);
        if (!mine.empty() && !prepared && mine[0]->getComponent<game::Grenade>()->lifeTime <= fuseLeft) {
            prepared = true;
            auto* body = mine[0]->getComponent<engine::Rigidbody>();
            body->setVelocity({0, 0, 0});
            body->isKinematic = true;
            beforeBlast(mine[0]->transform.position());
        }
        return std::all_of(seen.exploded.begin(), seen.exploded.end(), [](bool b) { return b; });
    }, 30));
    return seen;
}

// Ann throws with her own controller; every peer sees her grenade fly and explode, and Bob and
// Cy, near the blast, end with the health her copy's blast dealt them, the same on every peer
// and by the server's count. The server keeps nothing of the grenade once it is gone.
TEST(MultiplayerMatch, AThrownGrenadeExplodesOnEveryPeerAndItsVictimsHealthIsTheSameEverywhere) {
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}, {"Cy", Teams::ROBBER}});
    ASSERT_TRUE(turn(m, 0, 0));
    const auto buffered = net(*m.server).bufferedCount();
    auto& ann = controllerOf(m, 0);
    ann.grenadeForce = 0.5f;  // a short wind-up: it lands a few metres ahead
    ann.ThrowGrenade(1);
    EXPECT_EQ(ann.grenade, 0);
    EXPECT_EQ(manager(m.p(0)).grenadeGroup, 1);

    std::map<size_t, float> expected;  // victim -> health by the thrower's blast
    // Two seconds before the blast its victims stand beside the grenade, far from its thrower.
    const BlastSeen seen = throwAndWatch(m, "Grenade", 2, [&](engine::Vec3 g) {
        EXPECT_TRUE(stand(m, {{1, g.x + 7, g.z + 1, 0}, {2, g.x - 6, g.z + 3, 0}}));
    });
    for (size_t k = 0; k < seen.exploded.size(); ++k) EXPECT_TRUE(seen.exploded[k]) << "world " << k;
    ASSERT_EQ(seen.distances.size(), 3u);
    for (size_t v : {1u, 2u}) {
        ASSERT_LT(seen.distances[v], 12) << v;
        expected[v] = 100 - (130 - 10 * seen.distances[v]);
    }
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.health(1).health < 100 && m.health(2).health < 100; }));
    // The streams carry the new health to every peer.
    const auto agreed = [&] {
        for (size_t v : {1u, 2u})
            for (size_t k = 0; k < m.players.size(); ++k)
                if (std::fabs(m.avatarOn(m.p(k), m.avatar(v))->currentHealth - m.health(v).health) > 0.5f) return false;
        return true;
    };
    stepUntil(m.all(), agreed, 5);
    for (auto [v, health] : expected) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(m.health(v).health, health, 1.5);
        EXPECT_FLOAT_EQ(m.entry(v).health, m.health(v).health);
        for (size_t k = 0; k < m.players.size(); ++k) {
            if (k == v) continue;
            EXPECT_NEAR(m.avatarOn(m.p(k), m.avatar(v))->currentHealth, m.health(v).health, 0.5) << "on " << k;
        }
        EXPECT_EQ(m.entry(v).lastDamager, m.handle(0));
    }
    EXPECT_GT(seen.distances[0], 12);
    EXPECT_FLOAT_EQ(m.health(0).health, 100);  // out of her own blast's reach
    EXPECT_EQ(m.host().matchRefusals.cheatersKicked, 0);
    const auto& r = m.host().matchRefusals;
    EXPECT_EQ(r.unknownGrenade + r.repeatedGrenadeVictim + r.grenadeOutOfReach + r.oversizedDamage, 0);
    EXPECT_EQ(net(*m.server).bufferedCount(), buffered);
}

// Ann's stun grenade blinds Bob, who faces it, on his own peer, and not Cy beside it, who looks
// away; nobody else is blinded, the thrower included.
TEST(MultiplayerMatch, AStunGrenadeBlindsThePlayerWhoFacesItAndNotOneWhoLooksAway) {
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}, {"Cy", Teams::ROBBER}});
    ASSERT_TRUE(turn(m, 0, 0));
    auto& ann = controllerOf(m, 0);
    ann.stunForce = 0.5f;
    ann.ThrowGrenade(2);
    EXPECT_EQ(ann.stun, 0);
    EXPECT_EQ(manager(m.p(0)).stunGroup, 1);
    // Ann turns her back to it, Bob looks straight at it, Cy beside it looks away.
    const BlastSeen seen = throwAndWatch(m, "StunGrenade", 2.5f, [&](engine::Vec3 g) {
        EXPECT_TRUE(turn(m, 0, 180));
        EXPECT_TRUE(stand(m, {{1, g.x, g.z + 8, 180}, {2, g.x + 6, g.z, 90}}));
    });
    for (size_t k = 0; k < seen.exploded.size(); ++k) EXPECT_TRUE(seen.exploded[k]) << "world " << k;
    EXPECT_EQ(seen.flash, (std::vector<float>{0, 8, 0}));
    EXPECT_EQ(controllerOf(m, 2).showFlash, 0);
    EXPECT_EQ(controllerOf(m, 0).showFlash, 0);
    for (size_t v = 0; v < 3; ++v) EXPECT_FLOAT_EQ(m.health(v).health, 100);
}

// What the server does not believe of grenades: a creation far from its thrower or beyond a
// life's grenade, and claims for a grenade that is not the claimant's fragmentation grenade, for
// more than a blast deals, for one victim twice, or on a victim beyond its reach. None changes
// anything; a claim that comes before the server's own copy has exploded waits for that blast.
TEST(MultiplayerMatch, GrenadeClaimsAndCreationsTheServerCannotBelieveAreRefusedWithoutAChange) {
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}, {"Cy", Teams::ROBBER}});
    ASSERT_TRUE(stand(m, {{0, 0, 0, 0}, {1, 3, 0, 0}, {2, 30, 0, 0}}));
    auto& r = m.host().matchRefusals;
    const auto& templates = m.p(0)->assets();
    // Ann's grenades, made as her throw makes them; her own copy claims nothing by itself here.
    const auto create = [&](const char* templ, engine::Vec3 at = {0, 0.1f, 0}) -> engine::Object* {
        engine::Object* o = net(m.p(0)).instantiate(*templates.templ(templ), at, engine::kIdentity, 1);
        if (o) o->getComponent<game::Grenade>()->onlineSeam.damageTDMPlayer = nullptr;
        return o;
    };
    // A grenade that starts across the arena from Ann is no throw of hers, and costs her none.
    engine::Object* far = create("weapons/grenade_online", {12, 0.1f, 0});
    ASSERT_NE(far, nullptr);
    const ViewId farId = far->getComponent<engine::NetworkView>()->viewID;
    m.stepSeconds(0.5);
    EXPECT_EQ(r.grenadeFarFromThrower, 1);
    const auto& records = (*m.server)->log().records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const std::string& line) {
                  return line.rfind("debug server: grenade of Ann refused: a grenade created 11.", 0) == 0 && line.ends_with(" m from its thrower");
              }), 1);
    for (TestWorld* w : {m.server.get(), &m.p(1), &m.p(2)}) EXPECT_EQ(net(*w).find(farId), nullptr);
    EXPECT_EQ(m.entry(0).grenadesThrown, 0);

    engine::Object* grenade = create("weapons/grenade_online");
    engine::Object* stun = create("weapons/stun_online");
    ASSERT_TRUE(grenade && stun);
    const ViewId grenadeId = grenade->getComponent<engine::NetworkView>()->viewID;
    const ViewId stunId = stun->getComponent<engine::NetworkView>()->viewID;
    ASSERT_TRUE(stepUntil(m.all(), [&] { return net(*m.server).find(grenadeId) && net(*m.server).find(stunId); }));

    // A second fragmentation grenade in one life comes to be nowhere else.
    const auto refused = net(*m.server).counters().refused;
    const auto buffered = net(*m.server).bufferedCount();
    engine::Object* second = create("weapons/grenade_online");
    ASSERT_NE(second, nullptr);
    const ViewId secondId = second->getComponent<engine::NetworkView>()->viewID;
    m.stepSeconds(0.5);
    EXPECT_EQ(r.grenadesBeyondCount, 1);
    EXPECT_EQ(net(*m.server).counters().refused, refused + 1);
    EXPECT_EQ(net(*m.server).bufferedCount(), buffered);
    for (TestWorld* w : {m.server.get(), &m.p(1), &m.p(2)}) EXPECT_EQ(net(*w).find(secondId), nullptr);
    EXPECT_EQ(m.entry(0).grenadesThrown, 1);
    EXPECT_EQ(m.entry(0).stunsThrown, 1);

    const auto claim = [&](size_t who, ViewId g, size_t victim, float damage) {
        net(m.p(who)).rpc(*manager(m.p(who)).nView, "DamageTDMPlayerByGrenade", CallMode::Server,
                          {m.handle(who), g, m.avatar(victim), damage});
    };
    // Ann's honest claim on Bob, 3 m from her grenade, before the server's copy has exploded.
    claim(0, grenadeId, 1, 60);
    claim(0, ViewId{4242}, 1, 10);    // no grenade of hers
    claim(1, grenadeId, 2, 10);       // Bob names Ann's grenade
    claim(0, stunId, 1, 10);          // a stun grenade deals nothing
    claim(0, grenadeId, 2, 130.5f);   // more than any blast
    claim(0, grenadeId, 1, 60);       // Bob a second time
    claim(0, grenadeId, 2, 20);       // Cy, 30 m away
    m.stepSeconds(1);
    EXPECT_FLOAT_EQ(m.entry(1).health, 100);  // the blast has not come yet on the server
    EXPECT_EQ(r.unknownGrenade, 3);
    EXPECT_EQ(r.oversizedDamage, 1);
    EXPECT_EQ(r.repeatedGrenadeVictim, 1);
    EXPECT_EQ(m.entry(0).damageStrikes, 3);
    EXPECT_EQ(m.entry(1).damageStrikes, 1);

    ASSERT_TRUE(stepUntil(m.all(), [&] { return !net(*m.server).find(grenadeId); }));
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.health(1).health < 100; }));
    EXPECT_FLOAT_EQ(m.health(1).health, 40);
    EXPECT_FLOAT_EQ(m.entry(1).health, 40);
    EXPECT_EQ(m.entry(1).lastDamager, m.handle(0));
    EXPECT_EQ(r.grenadeOutOfReach, 1);
    m.stepSeconds(0.5);
    EXPECT_FLOAT_EQ(m.health(2).health, 100);
    EXPECT_FLOAT_EQ(m.entry(2).health, 100);
    EXPECT_EQ(m.entry(2).lastDamager, PeerHandle{});
    EXPECT_FLOAT_EQ(m.health(0).health, 100);
    EXPECT_EQ(m.entry(0).lastShoot, 0);  // a grenade takes no slot of the weapon in hand
    // Once gone, a grenade's claims are still judged against its blast: Bob again is refused.
    claim(0, grenadeId, 1, 60);
    m.stepSeconds(0.5);
    EXPECT_EQ(r.repeatedGrenadeVictim, 2);
    EXPECT_FLOAT_EQ(m.entry(1).health, 40);
}

// ---- avatars ---------------------------------------------------------------------------------

// A player's avatar is taken when he has none living (each match's, once the last one's life is
// over); a second one while it lives would start a fresh life in the middle of one (full health,
// new grenades): it comes to be nowhere but on the cheat's peer, and the server keeps its
// account of the living one.
TEST(MultiplayerMatch, ANewAvatarIsTakenOnlyWhenThePlayersCurrentOneHasFallen) {
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}});
    const ViewId first = m.avatar(1);
    m.hits(0, 1, 25, 4);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return !m.host().matchStarted && m.matchEnd(0) && m.matchEnd(1); }, 30));
    ASSERT_TRUE(stepUntil(m.all(), [&] { return !m.avatarOn(*m.server, first); }));
    m.chooseSide(0, Teams::SWAT);
    m.chooseSide(1, Teams::ROBBER);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.everyoneStands(); }, 30));
    const ViewId bob = m.avatar(1);
    EXPECT_NE(bob, first);
    EXPECT_EQ(m.host().matchRefusals.avatarWhileAlive, 0);

    m.hits(0, 1, 25, 1);
    ASSERT_FLOAT_EQ(m.entry(1).health, 75);
    const engine::Vec3 at = m.avatarOn(m.p(1), bob)->transform().position();
    engine::Object* second = net(m.p(1)).instantiate(*m.p(1)->assets().templ("avatars/robber"), at, engine::kIdentity, 0);
    ASSERT_NE(second, nullptr);
    const ViewId secondId = second->getComponent<engine::NetworkView>()->viewID;
    m.stepSeconds(0.5);
    EXPECT_EQ(m.host().matchRefusals.avatarWhileAlive, 1);
    EXPECT_TRUE(logged(*m.server, "debug server: avatar of Bob refused: a new avatar while his avatar lives"));
    for (TestWorld* w : {m.server.get(), &m.p(0)}) EXPECT_EQ(net(*w).find(secondId), nullptr);
    EXPECT_EQ(m.avatar(1), bob);
    EXPECT_FLOAT_EQ(m.entry(1).health, 75);
    EXPECT_EQ(m.host().aliveTeamPlayers, (std::array<int, 2>{1, 1}));
}

// ---- the web service -----------------------------------------------------------------------

// A registered team server posts its players' kills at the match's end and reads the ranks
// back: Ann's 50th kill makes her level 2, and her side's list says so.
TEST(MultiplayerMatch, KillsArePostedToTheWebServiceAndTheRanksComeBack) {
    testing_support::TempDir dir;
    const std::string db = (dir.path() / "web.sqlite").string();
    auto reg = testing_support::runProcess({KORVANE_WEB_BINARY, "--db", db, "register-server", "--name", "Bank TDM", "--address",
                                            "127.0.0.1", "--port", "27015", "--type", "TDM", "--max-players", "10",
                                            "--version", "9"});
    ASSERT_EQ(reg.exitCode, 0) << reg.err;
    const auto value = [&](const std::string& key) {
        const auto at = reg.out.find(key + " ");
        return reg.out.substr(at + key.size() + 1, reg.out.find('\n', at) - at - key.size() - 1);
    };
    WebProcess web(db);
    ASSERT_GT(web.port(), 0);
    const std::string id = value("id"), secret = value("secret");
    {
        httplib::Client c("127.0.0.1", web.port());
        httplib::Headers h{{"X-Korvane-Server-Id", id}, {"X-Korvane-Server-Secret", secret}};
        auto res = c.Post("/post.php", h, httplib::Params{{"id", "uid-Ann"}, {"name", "Ann"}, {"kills", "49"}});
        ASSERT_TRUE(res);
        ASSERT_EQ(res->body, "1succes");
    }
    Match m({{"Ann", Teams::SWAT}, {"Bob", Teams::ROBBER}},
            {{"PlayerSettings.db_Address", web.base()}, {"MultiplayerManager.serverId", id},
             {"MasterServerTools.serverSecret", secret}});
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.entry(0).globalKills == 49; }));
    EXPECT_EQ(m.entry(0).rank, 1);

    m.hits(0, 1, 25, 4);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.matchEnd(0).has_value(); }));
    EXPECT_EQ(*m.matchEnd(0), (std::pair<int, std::string>{0, "Ann"}));
    ASSERT_TRUE(stepUntil(m.all(), [&] { return m.entry(0).rank == 2 && (*m.server)->http().inFlight() == 0; }));
    EXPECT_EQ(m.entry(0).globalKills, 50);
    EXPECT_EQ(m.entry(1).globalKills, 0);  // Bob has no kill: nothing posted for him

    httplib::Client c("127.0.0.1", web.port());
    auto res = c.Get("/getplayersdata.php?info=uid-Ann,uid-Bob,");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body.substr(0, res->body.find(';')), "uid-Ann,50,0");

    m.chooseSide(0, Teams::SWAT);
    ASSERT_TRUE(stepUntil(m.all(), [&] {
        const auto* args = m.seen[1]->last("Client_UpdateTeamsPlayers");
        return args && std::get<std::string>((*args)[0]) == "Ann,2,0,0;";
    }));
}

}  // namespace
