// A running team match on a dedicated team server with clients over real ENet on 127.0.0.1:
// hits and their fire interval, deaths and kill credit, the best player, both ends of a
// match, the server's refusals of claims it cannot believe, the movement check, the local
// player's shots, and the kills posted to the real web service.
//
// So that players stand where a test puts them, these worlds play "TDM Bank" on a small arena
// (tests/game/assets/match: a floor and three spawn points a side) with the game's own avatars.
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
#include "multiplayer_support.h"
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

// The game's assets with "TDM Bank" replaced by the arena.
const fs::path& matchAssets() {
    static testing_support::TempDir dir;
    static const bool made = [] {
        const fs::path real = KORVANE_ASSET_DIR, fixture = fs::path(KORVANE_GAME_TEST_ASSETS) / "match";
        const auto linkEntries = [](const fs::path& from, const fs::path& to, const std::vector<std::string>& except) {
            fs::create_directories(to);
            for (const auto& e : fs::directory_iterator(from))
                if (std::find(except.begin(), except.end(), e.path().filename().string()) == except.end())
                    fs::create_symlink(e.path(), to / e.path().filename());
        };
        linkEntries(real, dir.path(), {"scenes"});
        linkEntries(real / "scenes", dir.path() / "scenes", {"multiplayer"});
        linkEntries(real / "scenes" / "multiplayer", dir.path() / "scenes" / "multiplayer", {"tdm_bank.json"});
        fs::create_symlink(fixture / "scenes" / "tdm_arena.json", dir.path() / "scenes" / "multiplayer" / "tdm_bank.json");
        return true;
    }();
    (void)made;
    return dir.path();
}

// A web service that takes a team server's pulses and knows no player, for the matches that
// need nothing more of it (a server whose pulses fail three times ends after 30 s).
class PulseTaker {
public:
    PulseTaker() {
        server_.set_keep_alive_max_count(1);  // no idle connection to wait out when it stops
        server_.Get("/masterserver.php", [](const httplib::Request&, httplib::Response& res) { res.set_content("1succes", "text/plain"); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PulseTaker() {
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

TestWorldOptions arena(std::map<std::string, std::string> more = {}) {
    TestWorldOptions o = offline();
    o.assetDir = matchAssets();
    for (auto& [k, v] : more) o.overrides[k] = v;
    return o;
}

// The calls a client's manager handed on to the match screen, by name.
struct Forwarded {
    std::vector<std::pair<std::string, std::vector<engine::net::Value>>> calls;
    explicit Forwarded(TestWorld& client) {
        manager(client).forwardCall = [this](const std::string& call, const std::vector<engine::net::Value>& args) {
            calls.emplace_back(call, args);
        };
    }
    const std::vector<engine::net::Value>* last(const std::string& call) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->first == call) return &it->second;
        return nullptr;
    }
};

// A team server and its players, each with a side; the match runs once every avatar stands.
struct Match {
    std::unique_ptr<TestWorld> server;
    std::vector<std::unique_ptr<TestWorld>> players;
    std::vector<std::unique_ptr<Forwarded>> seen;
    std::vector<std::vector<std::string>> chat;  // each player's chat lines: "CHAT COLOR TEXT"

    std::unique_ptr<PulseTaker> web;

    Match(std::vector<std::pair<std::string, Teams>> sides, std::map<std::string, std::string> serverSettings = {}) {
        if (!serverSettings.count("PlayerSettings.db_Address")) {
            web = std::make_unique<PulseTaker>();
            serverSettings["PlayerSettings.db_Address"] = web->base();
        }
        server = makeServer(GameType::TDM, 1, {}, arena(std::move(serverSettings)));
        chat.resize(sides.size());
        for (size_t i = 0; i < sides.size(); ++i) {
            const std::string& name = sides[i].first;
            std::vector<TestWorld*> others;
            for (auto& pl : players) others.push_back(pl.get());
            players.push_back(makeClient(name, "uid-" + name, arena()));
            join(*players.back(), *server, others);
            seen.push_back(std::make_unique<Forwarded>(*players.back()));
            manager(*players.back()).addChatLine = [this, i](int c, const std::string& text, int color) {
                chat[i].push_back(std::to_string(c) + " " + std::to_string(color) + " " + text);
            };
        }
        for (size_t i = 0; i < sides.size(); ++i) chooseSide(i, sides[i].second);
        EXPECT_TRUE(stepUntil(all(), [&] { return everyoneStands(); }, 30));
    }

    std::vector<TestWorld*> worlds() {
        std::vector<TestWorld*> out{server.get()};
        for (auto& p : players) out.push_back(p.get());
        return out;
    }
    std::vector<TestWorld*> all() { return worlds(); }
    TestWorld& p(size_t i) { return *players[i]; }
    game::MultiplayerManager& host() { return manager(*server); }
    PeerHandle handle(size_t i) { return net(p(i)).me(); }
    game::PlayersList& entry(size_t i) { return *host().GetPlayerInfo(handle(i)); }

    // On the match screen, which keeps the client's side between its refreshes.
    void chooseSide(size_t i, Teams side) { p(i)->findComponent<game::TDMLevel>()->SelectTeam(game::teamCode(side)); }
    bool everyoneStands() {
        if (!host().matchStarted) return false;
        for (auto& pl : host().playersList)
            if (pl.team != Teams::NONE && !pl.spawnCounted) return false;
        return true;
    }
    // Player i's avatar: its id, and its copy on a peer.
    ViewId avatar(size_t i) {
        engine::Object* o = entry(i).mpPlayerSettings.get();
        return o ? o->getComponent<engine::NetworkView>()->viewID : ViewId{};
    }
    MPPlayerSettings* avatarOn(TestWorld& w, ViewId id) {
        engine::NetworkView* v = net(w).find(id);
        return v ? v->object().getComponent<MPPlayerSettings>() : nullptr;
    }
    game::PlayerStats& health(size_t i) { return *p(i)->part<game::OnlineLink>().myPlayerStats; }

    // Player i claims a hit on an avatar, as its shots do.
    void claim(size_t shooter, ViewId victim, float damage) {
        net(p(shooter)).rpc(*manager(p(shooter)).nView, "DamageTDMPlayer", CallMode::Server, {handle(shooter), victim, damage});
    }
    void stepSeconds(double seconds) {
        const float until = (*server)->time().time() + static_cast<float>(seconds);
        stepUntil(all(), [&] { return (*server)->time().time() >= until; }, 60);
    }
    // Claims spaced by more than any fire interval, each seen by the server before the next.
    void hits(size_t shooter, size_t victim, float damage, int n) {
        for (int k = 0; k < n; ++k) {
            claim(shooter, avatar(victim), damage);
            stepSeconds(0.9);
        }
    }
    bool hasLine(size_t i, const std::string& line) {
        return std::find(chat[i].begin(), chat[i].end(), line) != chat[i].end();
    }
    // The "MatchEnd" player i received: winner and best player.
    std::optional<std::pair<int, std::string>> matchEnd(size_t i) {
        const auto* args = seen[i]->last("MatchEnd");
        if (!args) return std::nullopt;
        return std::pair{std::get<int>((*args)[0]), std::get<std::string>((*args)[1])};
    }
};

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
