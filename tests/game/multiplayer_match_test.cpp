// A running team match on a dedicated team server with clients over real ENet on 127.0.0.1:
// hits and their fire interval, deaths and kill credit, the best player, both ends of a
// match, the server's refusals of claims it cannot believe, the movement check, the local
// player's shots, and the kills posted to the real web service. The match and its arena are
// in team_match_support.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/multiplayer/tdm_level.h"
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
