// The single-player bot on its own fixture (tests/game/assets/ai): the real player template and
// the game's bot templates on a floor, an ally beside the player, one robber in the open ahead
// and one behind a wall. Each test switches off the bots it does not need before the first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/navigation/navigation.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/collider.h"
#include "game/bots/ai.h"
#include "game/player/hud.h"
#include "game/player/player_controller.h"
#include "game/player/player_stats.h"
#include "support/test_world.h"

namespace {

namespace fs = std::filesystem;
using game::AI;
using Cmd = game::AI::friendlyCommands;
using testing_support::TempDir;
using testing_support::TestWorld;
using testing_support::TestWorldOptions;

const fs::path kFixtures = fs::path(KORVANE_GAME_TEST_ASSETS) / "ai";

// The fixture's build list and scenes over the game's own templates, clips and catalogues, so the
// bots under test are the ones the missions place.
const fs::path& assetDir() {
    static TempDir dir;
    static const bool linked = [] {
        for (const char* own : {"build_list.json", "scenes"}) fs::create_symlink(kFixtures / own, dir.path() / own);
        for (const char* game : {"templates", "animations", "sounds.json", "pictures.json", "input_map.json"})
            fs::create_symlink(fs::path(KORVANE_ASSET_DIR) / game, dir.path() / game);
        return true;
    }();
    (void)linked;
    return dir.path();
}

struct RangeOptions {
    int difficulty = 2;
    std::uint64_t seed = 1;
    // Objects switched off before anything starts.
    std::vector<std::string> without;
};

class Range {
public:
    explicit Range(const RangeOptions& o = {}) {
        TestWorldOptions t;
        t.assetDir = assetDir();
        t.seed = o.seed;
        t.overrides["PlayerSettings.difficulty"] = std::to_string(o.difficulty);
        w = std::make_unique<TestWorld>(t);
        for (const std::string& path : o.without) object(path).setActive(false);
    }

    engine::World& world() { return w->world(); }
    engine::Object& object(const std::string& path) {
        engine::Object* o = world().findByPath(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    AI& bot(const std::string& path) { return *object(path).getComponent<AI>(); }
    AI& front() { return bot("/Robbers/Front"); }
    AI& hidden() { return bot("/Robbers/Hidden"); }
    AI& ally() { return bot("/Ally"); }
    engine::Object& player() { return object("/Player"); }
    game::PlayerStats& stats() { return *player().getComponent<game::PlayerStats>(); }
    game::PlayerController& controller() { return *player().getComponent<game::PlayerController>(); }
    game::HUD& hud() { return *player().getComponent<game::HUD>(); }
    float now() { return world().time().time(); }

    void frames(int n) { w->frames(n); }
    void seconds(float s) { frames(static_cast<int>(std::ceil(s * 60))); }
    // Runs frames until `done` holds, at most `limit` seconds; whether it held.
    template <class F>
    bool until(F done, float limit) {
        for (int i = 0; i < static_cast<int>(limit * 60); ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }
    // The shots a bot has fired so far: each plays its shot sound once.
    int shotsBy(const std::string& path) {
        const std::string record = "sound weapons/rifle/fire " + path;
        const auto& r = world().log().records();
        return static_cast<int>(std::count(r.begin(), r.end(), record));
    }

    // Tops the player's health up again, so a long fight never ends the mission.
    void keepPlayerAlive() {
        stats().health = 100;
        stats().totalMpDamage = 13;
    }
    // Sets a bot where the test wants it before anything starts.
    void place(const std::string& path, engine::Vec3 p) { object(path).transform.setPosition(p); }
    engine::Vec3 destinationOf(AI& bot) { return bot.navAgent->destination(); }

    std::unique_ptr<TestWorld> w;
};

float flat(engine::Vec3 a, engine::Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// ---- set-up -----------------------------------------------------------------------------------------

TEST(AI, ReactionTimeFollowsTheDifficultyAndTheAllyIsQuicker) {
    struct Case {
        int difficulty;
        float hostileLow, hostileHigh;
        float ally;
    } cases[] = {{1, 0.3f, 0.3f, 0.22f}, {2, 0.15f, 0.2f, 0.1f}, {3, 0.1f, 0.18f, 0.1f}};
    for (const Case& c : cases) {
        std::set<float> seen;
        for (std::uint64_t seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(testing::Message() << "difficulty " << c.difficulty << " seed " << seed);
            Range r({.difficulty = c.difficulty, .seed = seed});
            r.frames(1);
            for (AI* hostile : {&r.front(), &r.hidden()}) {
                EXPECT_GE(hostile->reactionTime, c.hostileLow - 1e-6f);
                EXPECT_LE(hostile->reactionTime, c.hostileHigh + 1e-6f);
                seen.insert(hostile->reactionTime);
            }
            EXPECT_FLOAT_EQ(r.ally().reactionTime, c.ally);
        }
        // Each hostile bot draws its own.
        EXPECT_EQ(seen.size() > 1, c.hostileHigh > c.hostileLow) << c.difficulty;
    }
}

TEST(AI, SetUpFindsTheClipsTheAllyAndTheEnemies) {
    Range r;
    r.frames(1);
    AI& ally = r.ally();
    EXPECT_EQ(r.controller().teamAI.get(), &ally);
    EXPECT_EQ(ally.enemies[0].get(), &r.object("/Robbers/Front"));
    EXPECT_EQ(ally.enemies[1].get(), &r.object("/Robbers/Hidden"));
    EXPECT_EQ(ally.enemies[2].get(), nullptr);
    for (AI* hostile : {&r.front(), &r.hidden()}) {
        EXPECT_EQ(hostile->AIEnemy.get(), &r.object("/Ally"));
        EXPECT_EQ(hostile->AIStats.get(), &ally);
        EXPECT_EQ(hostile->playerStats.get(), &r.stats());
        EXPECT_FLOAT_EQ(hostile->hitTime, hostile->animation->clip("BOT_Hit").length);
    }
    EXPECT_GE(ally.hitTime, 0.3f);
    EXPECT_LE(ally.hitTime, 0.5f);
}

TEST(AI, ClipNamesMatchClipsThatContainThem) {
    Range r({.without = {"/Ally", "/Robbers/Hidden"}});
    auto* anim = r.object("/Robbers/Front").getComponent<engine::Animation>();
    engine::AnimationClip run;
    run.name = "Robber_BOT_Run_Fast";
    run.length = 0.5f;
    run.wrap = engine::WrapMode::Loop;
    anim->addClip(run);
    r.frames(1);
    EXPECT_EQ(r.front().BOT_RunAnimName, "Robber_BOT_Run_Fast");
    EXPECT_EQ(r.front().BOT_IdleAnimName, "BOT_Idle");
}

TEST(AI, BotWithoutTimeBetweenBurstStepsFailsItsLoad) {
    Range r;
    const std::string error = r.w->runFailing("load \"No Fire Rate\"");
    EXPECT_NE(error.find("no_fire_rate.json"), std::string::npos) << error;
    EXPECT_NE(error.find("/Robber"), std::string::npos) << error;
    EXPECT_NE(error.find("fireRate must be above 0"), std::string::npos) << error;
    EXPECT_EQ(r.world().sceneName(), "Range");
}

// ---- sight --------------------------------------------------------------------------------------------

TEST(AI, HostileBotSpotsThePlayerInTheOpenButNotThroughAWall) {
    Range r({.without = {"/Ally"}});
    r.seconds(1);
    AI& front = r.front();
    AI& hidden = r.hidden();
    EXPECT_TRUE(front.shooting);
    EXPECT_TRUE(front.seeking);
    EXPECT_NE(front.spottedTime, -1);
    EXPECT_EQ(front.enemyToAttack.get(), &r.player());
    EXPECT_FALSE(hidden.shooting);
    EXPECT_EQ(hidden.spottedTime, -1);
    EXPECT_EQ(hidden.enemyToAttack.get(), nullptr);
    // Spotting tells the player's ally who is firing.
    EXPECT_EQ(r.stats().attackedBy.get(), &front);
    EXPECT_GT(r.stats().needHelp, 4);

    // The wall taken away, the other one sees the player too.
    r.object("/Wall").setActive(false);
    r.seconds(1);
    EXPECT_TRUE(hidden.shooting);
    EXPECT_EQ(hidden.enemyToAttack.get(), &r.player());
}

// ---- walking ------------------------------------------------------------------------------------------

TEST(AI, ReleasedBotRunsToItsCheckpointWithFootstepsAndStandsThere) {
    Range r({.without = {"/Ally", "/Robbers/Front"}});
    AI& bot = r.hidden();
    bot.inactive = true;  // walks without stopping to fight
    engine::Object& point = r.object("/Checkpoints/Point");
    bot.navCheckpoint = &point;
    r.frames(1);
    EXPECT_EQ(bot.cpRotation, point.transform.rotation());
    bot.GoToCheckpoint();
    EXPECT_EQ(bot.currentAnim, 2);
    r.frames(10);
    EXPECT_TRUE(bot.animation->isPlaying("BOT_Run"));
    const float from = r.now();
    ASSERT_TRUE(r.until([&] { return bot.currentAnim == 1; }, 15));
    const float walked = r.now() - from;
    EXPECT_LT(flat(bot.transform().position(), point.transform.position()), 0.6f);
    // A footstep every 0.35 s of the run, each one of the five.
    int steps = 0;
    for (const std::string& rec : r.world().log().records())
        if (rec.rfind("sound player/footstep_", 0) == 0 && rec.find("/Robbers/Hidden") != std::string::npos) ++steps;
    EXPECT_NEAR(steps, walked / 0.35f, 3);
    r.seconds(0.5f);
    EXPECT_TRUE(bot.animation->isPlaying("BOT_Idle"));
    EXPECT_LT(glm::length(bot.navAgent->velocity()), 1e-3f);
}

TEST(AI, BotTakingABreakHoldsFireAndStandsUntilItIsOver) {
    Range r({.without = {"/Ally", "/Robbers/Hidden"}});
    AI& bot = r.front();
    r.seconds(1.5f);
    ASSERT_GT(r.shotsBy("/Robbers/Front"), 0);
    r.keepPlayerAlive();
    bot.takeABreak = 1;
    const int shots = r.shotsBy("/Robbers/Front");
    r.seconds(0.95f);
    EXPECT_EQ(r.shotsBy("/Robbers/Front"), shots);
    EXPECT_EQ(bot.currentAnim, 1);
    r.keepPlayerAlive();
    r.seconds(1.5f);
    EXPECT_LE(bot.takeABreak, 0);
    EXPECT_GT(r.shotsBy("/Robbers/Front"), shots);
}

// A hostile bot sent after the player (`follow`) that fired and then lost sight of the player is
// itself the attacker the player needs help against: it comes after the player rather than stand
// where it is.
TEST(AI, FollowingBotThatLostSightOfThePlayerComesAfterThePlayer) {
    Range r({.without = {"/Ally", "/Robbers/Front"}});
    AI& bot = r.hidden();
    bot.follow = true;  // and not efollow: it looks for nobody while it follows
    r.frames(1);
    r.stats().needHelp = 5;
    r.stats().attackedBy = &bot;
    r.seconds(0.3f);
    EXPECT_EQ(bot.currentAnim, 2);
    EXPECT_LT(flat(r.destinationOf(bot), r.player().transform.position()), 0.75f);
}

// ---- bursts ----------------------------------------------------------------------------------------

// Shots per burst and the pause from the end of one burst to the first step of the next.
struct Bursts {
    std::vector<int> shots;
    std::vector<float> pauses;
};

Bursts watchBursts(Range& r, const std::string& path, float seconds) {
    AI& bot = r.bot(path);
    Bursts b;
    bool lit = false;
    float endedAt = -1;
    int shotsAtStart = 0;
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
        r.frames(1);
        r.keepPlayerAlive();
        if (bot.muzzleActive && !lit) {
            if (endedAt >= 0) b.pauses.push_back(r.now() - endedAt);
            shotsAtStart = r.shotsBy(path);
        } else if (!bot.muzzleActive && lit) {
            endedAt = r.now();
            b.shots.push_back(r.shotsBy(path) - shotsAtStart);
        }
        lit = bot.muzzleActive;
    }
    return b;
}

// At least three bursts of eight shots, each followed by `pause` seconds; then the first step
// waits one fireRate (0.1 s) more, and frames are 1/60 s.
void expectEightShotBursts(const Bursts& b, float pause) {
    ASSERT_GE(b.shots.size(), 3u);
    for (int n : b.shots) EXPECT_EQ(n, 8);
    for (float p : b.pauses) {
        EXPECT_GT(p, pause + 0.1f - 1e-4f);
        EXPECT_LE(p, pause + 0.1f + 1 / 60.0f + 1e-3f);
    }
}

TEST(AI, HostileBurstIsEightShotsThenAPauseOfSevenTenths) {
    Range r({.without = {"/Ally", "/Robbers/Hidden"}});
    expectEightShotBursts(watchBursts(r, "/Robbers/Front", 6), 0.7f);
}

TEST(AI, AllyBurstIsEightShotsThenAPauseOfHalfASecond) {
    Range r({.without = {"/Robbers/Hidden"}});
    // A target that neither fights back nor falls.
    r.front().inactive = true;
    r.front().health = 1e6f;
    expectEightShotBursts(watchBursts(r, "/Ally", 6), 0.5f);
    EXPECT_LT(r.front().health, 1e6f);  // and the shots land
}

// ---- hit chance and damage on the player ------------------------------------------------------------

struct Volley {
    int shots = 0;
    int hits = 0;
    std::set<int> damages;
};

// A hostile bot `distance` away fires `shots` times at the player. Bursts run one step a frame
// (fireRate below the frame time) so that many shots take few frames; the player's health is
// topped up after every frame, and every drop is one hit.
Volley volley(int difficulty, float shootingDistance, float distance, int shots) {
    Range r({.difficulty = difficulty, .seed = 7, .without = {"/Ally", "/Robbers/Hidden"}});
    r.place("/Robbers/Front", {0, 0, distance + 0.5f});
    AI& bot = r.front();
    bot.shootingDistance = shootingDistance;
    bot.fireRate = 0.001f;
    // Only the player's body and health take part; the controls and the overlay sit this out.
    r.controller().setEnabled(false);
    r.hud().setEnabled(false);
    Volley v;
    for (int i = 0; i < shots * 2 && v.shots < shots; ++i) {
        r.world().frame(0.005);
        const float health = r.stats().health;
        if (health < 100) {
            v.hits += 1;
            v.damages.insert(static_cast<int>(std::lround(100 - health)));
        }
        r.keepPlayerAlive();
        if (i % 256 == 0) v.shots = r.shotsBy("/Robbers/Front");
    }
    v.shots = r.shotsBy("/Robbers/Front");
    EXPECT_EQ(static_cast<int>(engine::distance(bot.transform().position(), r.player().transform.position())),
              static_cast<int>(distance));
    return v;
}

struct ChanceCase {
    const char* name;
    int difficulty;
    float shootingDistance;
    float distance;
    int oneIn;  // the hit chance is 1 / oneIn
};

void PrintTo(const ChanceCase& c, std::ostream* os) { *os << c.name; }

class HitChance : public testing::TestWithParam<ChanceCase> {};

// The chances of the weapon-class table, measured: the observed frequency within three standard
// deviations of 1/k, over enough shots that the neighbouring chances 1/(k-1) and 1/(k+1) lie
// five deviations away or more.
TEST_P(HitChance, MatchesTheTable) {
    const ChanceCase& c = GetParam();
    const double k = c.oneIn;
    const int shots = std::max(600, static_cast<int>(std::ceil(25 * (k - 1) * (k + 1) * (k + 1))));
    const Volley v = volley(c.difficulty, c.shootingDistance, c.distance, shots);
    ASSERT_GE(v.shots, shots);
    const double p = 1.0 / c.oneIn;
    const double observed = static_cast<double>(v.hits) / v.shots;
    EXPECT_NEAR(observed, p, 3 * std::sqrt(p * (1 - p) / v.shots)) << v.hits << " hits in " << v.shots;
}

INSTANTIATE_TEST_SUITE_P(
    AI, HitChance,
    testing::Values(ChanceCase{"Rifle110EasyNear", 1, 110, 5, 7}, ChanceCase{"Rifle110EasyFar", 1, 110, 60, 7},
                    ChanceCase{"Rifle110Normal", 2, 110, 12, 4}, ChanceCase{"Rifle110Hard", 3, 110, 12, 3},
                    ChanceCase{"Range100EasyNear", 1, 100, 5, 2}, ChanceCase{"Range100EasyMid", 1, 100, 15, 3},
                    ChanceCase{"Range100Easy25m", 1, 100, 25, 4}, ChanceCase{"Range100Normal25m", 2, 100, 25, 3},
                    ChanceCase{"Range100Hard25m", 3, 100, 25, 2}, ChanceCase{"Short70Easy25m", 1, 70, 25, 4},
                    ChanceCase{"Short70Normal", 2, 70, 5, 5}, ChanceCase{"Long120EasyNear", 1, 120, 10, 5},
                    ChanceCase{"Long120EasyFar", 1, 120, 45, 6}, ChanceCase{"Long120HardFar", 3, 120, 45, 3},
                    ChanceCase{"OtherNormal45m", 2, 90, 45, 4}, ChanceCase{"OtherHard65m", 3, 90, 65, 4}),
    [](const testing::TestParamInfo<ChanceCase>& i) { return std::string(i.param.name); });

TEST(AI, DamagePerHitOnThePlayerGrowsWithTheDifficulty) {
    struct Case {
        int difficulty;
        int most;
    } cases[] = {{1, 8}, {3, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        const Volley v = volley(c.difficulty, 100, 5, 1500);
        std::set<int> every;
        for (int d = 3; d <= c.most; ++d) every.insert(d);
        EXPECT_EQ(v.damages, every);
    }
}

// ---- being hit ------------------------------------------------------------------------------------

TEST(AI, BotShotByThePlayerRunsToThePlayerButNotWhenAGrenadeHitsIt) {
    struct Case {
        const char* what;
        float revtime;
        bool inactive;
        bool runs;
    } cases[] = {{"rifle bullet", 0.1f, false, true},
                 {"shotgun pellet", 1, false, true},
                 {"grenade", 0, false, false},
                 {"bullet on an inactive bot", 0.1f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Behind the wall the bot cannot see the player, so it is not firing.
        Range r({.without = {"/Ally", "/Robbers/Front"}});
        AI& bot = r.hidden();
        bot.inactive = c.inactive;
        r.seconds(0.5f);
        ASSERT_FALSE(bot.shooting);
        bot.GetHit(25, c.revtime);
        EXPECT_FLOAT_EQ(bot.health, 75);
        EXPECT_EQ(bot.currentAnim == 2, c.runs);
        if (c.runs) {
            EXPECT_LT(flat(r.destinationOf(bot), r.player().transform.position()), 0.75f);
        } else {
            EXPECT_EQ(bot.currentAnim, 4);  // the hit reaction
        }
    }
}

TEST(AI, FiringBotShotByThePlayerStandsAndFightsOn) {
    Range r({.without = {"/Ally", "/Robbers/Hidden"}});
    AI& bot = r.front();
    r.seconds(1);
    ASSERT_TRUE(bot.shooting);
    bot.GetHit(25, 0.1f);
    EXPECT_NE(bot.currentAnim, 2);
    EXPECT_TRUE(bot.shooting);
}

TEST(AI, HitReactionPlaysTheHitClipAndEndsAfterIt) {
    Range r({.without = {"/Ally", "/Robbers/Front"}});
    AI& bot = r.hidden();
    r.seconds(0.5f);
    bot.GetHit(10, 0);
    const float hitAt = r.now();
    r.frames(2);
    EXPECT_EQ(bot.currentAnim, 4);
    EXPECT_TRUE(bot.animation->isPlaying("BOT_Hit"));
    ASSERT_TRUE(r.until([&] { return bot.currentAnim != 4; }, 2));
    EXPECT_EQ(bot.currentAnim, 1);
    EXPECT_NEAR(r.now() - hitAt, bot.hitTime, 2 / 60.0f);
}

TEST(AI, DamageThatIsNotANumberIsDroppedAndTheDeadStayDead) {
    Range r({.without = {"/Ally", "/Robbers/Front"}});
    AI& bot = r.hidden();
    r.frames(1);
    bot.GetHit(std::nanf(""), 0.1f);
    bot.GetHit(std::numeric_limits<float>::infinity(), 0);
    bot.GetHit(10, std::nanf(""));
    EXPECT_FLOAT_EQ(bot.health, 100);
    EXPECT_EQ(bot.currentAnim, 1);
    bot.GetHit(110, 0);
    ASSERT_EQ(bot.currentAnim, 0);
    // Negative damage on the dead raises the number, not the bot.
    bot.GetHit(-50, 0.1f);
    EXPECT_FLOAT_EQ(bot.health, 40);
    r.seconds(1);
    EXPECT_EQ(bot.currentAnim, 0);
    EXPECT_FALSE(bot.shooting);
    EXPECT_FALSE(bot.navAgent->enabled());
    EXPECT_EQ(r.stats().kills, 1);
}

// ---- kills and death ---------------------------------------------------------------------------------

TEST(AI, EveryKillOfAHostileBotCountsOnceForThePlayer) {
    struct Case {
        const char* how;
        void (*kill)(Range&);
    } cases[] = {
        {"grenade", [](Range& r) { r.front().GetHit(130 - 10 * 2, 0); }},
        {"mission controller", [](Range& r) { r.front().GetHit(110, 0); }},
        {"bullets", [](Range& r) {
             for (int i = 0; i < 4; ++i) r.front().GetHit(25, 0.1f);
         }},
        {"the ally", [](Range& r) {
             r.front().inactive = true;
             EXPECT_TRUE(r.until([&] { return r.front().health <= 0; }, 30));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Range r({.without = {"/Robbers/Hidden"}});
        r.frames(1);
        r.keepPlayerAlive();
        c.kill(r);
        EXPECT_LE(r.front().health, 0);
        EXPECT_EQ(r.stats().kills, 1);
        r.front().GetHit(110, 0);  // a second fatal hit
        r.frames(1);
        EXPECT_EQ(r.stats().kills, 1);
    }
}

TEST(AI, DeathOfABotOfThePlayersSideOrWithoutAnEnemyCountsNothing) {
    Range r({.without = {"/Robbers/Front", "/Robbers/Hidden"}});
    r.frames(1);
    r.ally().GetHit(110, 0);
    EXPECT_EQ(r.ally().currentAnim, 0);
    EXPECT_EQ(r.stats().kills, 0);

    Range r2({.without = {"/Ally", "/Robbers/Hidden"}});
    r2.front().Enemy = nullptr;
    r2.frames(1);
    r2.front().GetHit(110, 0);
    EXPECT_EQ(r2.front().currentAnim, 0);
    EXPECT_EQ(r2.stats().kills, 0);
}

TEST(AI, DeadBotFallsStopsAndIsRemovedTenSecondsLater) {
    Range r({.without = {"/Ally", "/Robbers/Hidden"}});
    AI& bot = r.front();
    engine::Object& body = r.object("/Robbers/Front");
    r.seconds(1.5f);
    ASSERT_TRUE(bot.shooting);
    bot.GetHit(150, 0.1f);
    const float diedAt = r.now();
    EXPECT_EQ(bot.currentAnim, 0);
    EXPECT_FALSE(body.getComponent<engine::CapsuleCollider>()->enabled());
    EXPECT_FALSE(bot.navAgent->enabled());
    EXPECT_FALSE(bot.muzzleFlash->isPlaying());
    const int shots = r.shotsBy("/Robbers/Front");
    r.frames(2);
    EXPECT_TRUE(bot.animation->isPlaying("BOT_Die"));
    // Dead, it fires no more, walks nowhere and only takes the damage.
    bot.GetHit(10, 0.1f);
    EXPECT_FLOAT_EQ(bot.health, -60);
    EXPECT_EQ(bot.currentAnim, 0);
    r.seconds(9.5f - (r.now() - diedAt));
    EXPECT_EQ(r.shotsBy("/Robbers/Front"), shots);
    EXPECT_NE(r.world().findByPath("/Robbers/Front"), nullptr);
    r.seconds(0.6f);
    EXPECT_EQ(r.world().findByPath("/Robbers/Front"), nullptr);
}

// ---- fighting the ally ---------------------------------------------------------------------------------

TEST(AI, HostileBotFiringAtTheAllyHurtsItAndDrawsItOver) {
    Range r({.without = {"/Robbers/Hidden"}});
    AI& ally = r.ally();
    ally.inactive = true;  // it looks for nobody, so it has no target of its own
    ally.health = 1e6f;
    ASSERT_TRUE(r.until([&] { return r.front().enemyToAttack.get() == &r.object("/Ally") && ally.health < 1e6f; }, 10));
    // 10 x difficulty a hit, with a blood splash.
    EXPECT_FLOAT_EQ(std::fmod(1e6f - ally.health, 20), 0);
    EXPECT_NE(r.world().findWithTag("Untagged"), nullptr);
    EXPECT_EQ(ally.currentAnim, 2);
    EXPECT_LT(flat(r.destinationOf(ally), r.object("/Robbers/Front").transform.position()), 0.75f);
}

// ---- the ally and its commands ----------------------------------------------------------------------

// Presses one of the ally's command buttons the way the player does.
void command(Range& r, int n) {
    r.controller().mobileVersion = false;
    const std::string key = "\"Command " + std::to_string(n) + "\"";
    r.w->run("key down " + key + "; frames 1; key up " + key);
}

TEST(AI, AllyCloseToThePlayerInSightStaysAndFartherWalksToThePlayer) {
    struct Case {
        float distance;
        bool walks;
    } cases[] = {{3.5f, false}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        Range r({.without = {"/Robbers"}});
        r.place("/Ally", {c.distance, 0, 0});
        AI& ally = r.ally();
        r.seconds(0.3f);
        if (!c.walks) {
            EXPECT_EQ(ally.currentAnim, 1);
            EXPECT_TRUE(ally.navAgent->isStopped());
            r.seconds(1);
            EXPECT_NEAR(flat(ally.transform().position(), r.player().transform.position()), c.distance, 0.05f);
            continue;
        }
        EXPECT_EQ(ally.currentAnim, 2);
        EXPECT_LT(flat(r.destinationOf(ally), r.player().transform.position()), 0.75f);
        // It stops again once it is within reach.
        ASSERT_TRUE(r.until([&] { return ally.currentAnim == 1; }, 3));
        EXPECT_LE(flat(ally.transform().position(), r.player().transform.position()), 4.1f);
    }
}

TEST(AI, AllyGoesToHelpFromWhereItCanShootTheAttacker) {
    struct Case {
        const char* attacker;
        engine::Vec3 at;    // where the attacker stands
        bool alive;
        engine::Vec3 goes;  // where the ally goes; the ally's own place when it stays
        bool walks;
    } cases[] = {
        // Seen from both sides of the player: the left-hand probe wins.
        {"in the open", {0, 0, 12}, true, {-1.5f, 0, 0}, true},
        // Past the wall's end: only the right-hand probe sees it.
        {"seen from the right only", {-12, 0, 6}, true, {1.5f, 0, 0}, true},
        // Seen from neither: straight at the attacker.
        {"out of sight", {-12, 0, 0}, true, {-12, 0, 0}, true},
        // A dead attacker needs no answer; the ally keeps close.
        {"dead", {0, 0, 12}, false, {2, 0, -2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attacker);
        Range r({.without = {"/Robbers/Hidden"}});
        r.place("/Robbers/Front", c.at);
        AI& attacker = r.front();
        attacker.inactive = true;
        AI& ally = r.ally();
        ally.inactive = true;  // it looks for nobody of its own, so nothing is spotted
        r.frames(1);
        ally.currentCommand = Cmd::coverover;
        if (!c.alive) attacker.GetHit(110, 0);
        r.stats().needHelp = 5;
        r.stats().attackedBy = &attacker;
        r.seconds(0.3f);
        EXPECT_EQ(ally.currentAnim == 2, c.walks);
        if (c.walks) {
            EXPECT_LT(flat(r.destinationOf(ally), c.goes), 0.75f);
            // Helping ends a cover order.
            EXPECT_EQ(ally.currentCommand, Cmd::follow);
        } else {
            EXPECT_LT(flat(ally.transform().position(), c.goes), 0.05f);
            EXPECT_EQ(ally.currentCommand, Cmd::coverover);
        }
    }
}

TEST(AI, CoverSendsTheAllyToTheNearestLivingBotOrItsCheckpointOrSaysNegative) {
    struct Case {
        const char* what;
        bool checkpoint;
        bool hiddenShown;  // the nearer bot's object is active
        bool allDead;
        const char* goes;  // the object the ally walks to, or null for none
    } cases[] = {
        {"nearest living bot", false, true, false, "/Robbers/Hidden"},
        {"a bot not yet released is skipped with a checkpoint", true, false, false, "/Robbers/Front"},
        {"all dead, the checkpoint", true, true, true, "/Checkpoints/Point"},
        {"all dead, nowhere to go", false, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Range r;
        // Both robbers behind the wall, out of the ally's sight, holding fire.
        r.place("/Robbers/Front", {-12, 0, 4});
        r.front().inactive = r.hidden().inactive = true;
        AI& ally = r.ally();
        if (c.checkpoint) ally.navCheckpoint = &r.object("/Checkpoints/Point");
        r.frames(1);
        if (!c.hiddenShown) r.object("/Robbers/Hidden").setActive(false);
        if (c.allDead) r.front().GetHit(110, 0), r.hidden().GetHit(110, 0);
        command(r, 3);
        EXPECT_EQ(r.hud().bigInfo, "前面开路!");
        ASSERT_TRUE(r.until([&] { return ally.currentCommand != Cmd::cover; }, 1));
        if (c.goes) {
            EXPECT_EQ(ally.currentCommand, Cmd::coverover);
            EXPECT_EQ(ally.currentAnim, 2);
            EXPECT_LT(flat(r.destinationOf(ally), r.object(c.goes).transform.position()), 0.75f);
            EXPECT_EQ(r.hud().bigInfo, "前面开路!");
        } else {
            EXPECT_EQ(ally.currentCommand, Cmd::follow);
            EXPECT_EQ(r.hud().bigInfo, "<color=red>Negative!</color>");
            EXPECT_GT(r.hud().bigInfoT, 2 - 2 / 60.0f);
            EXPECT_LE(r.hud().bigInfoT, 2);
            // And it goes on following: the player walks off, the ally comes after.
            r.player().transform.setPosition({12, 0, -12});
            ASSERT_TRUE(r.until([&] { return ally.currentAnim == 2; }, 1));
            EXPECT_LT(flat(r.destinationOf(ally), {12, 0, -12}), 0.75f);
        }
    }
}

TEST(AI, FallingBackTheAllyHoldsFireUntilItIsBehindThePlayer) {
    Range r({.without = {"/Robbers/Hidden"}});
    r.front().inactive = true;
    r.front().health = 1e6f;
    r.place("/Ally", {10, 0, -10});
    AI& ally = r.ally();
    r.seconds(2);
    ASSERT_GT(r.shotsBy("/Ally"), 0);
    ASSERT_TRUE(ally.shooting);

    command(r, 4);
    EXPECT_EQ(ally.currentCommand, Cmd::fall);
    const int shots = r.shotsBy("/Ally");
    const engine::Vec3 behind = r.player().transform.position() - r.player().transform.forward();
    EXPECT_LT(flat(r.destinationOf(ally), behind), 0.75f);
    // The way back is long: Front stays in sight most of it, and not one shot is fired.
    for (int i = 0; i < 90; ++i) {
        r.frames(1);
        ASSERT_EQ(ally.currentCommand, Cmd::fall);
        EXPECT_FALSE(ally.muzzleActive);
    }
    EXPECT_FALSE(ally.shooting);
    EXPECT_EQ(ally.enemyToAttack.get(), nullptr);
    EXPECT_EQ(r.shotsBy("/Ally"), shots);
    // Arrived and idle, it follows again.
    ASSERT_TRUE(r.until([&] { return ally.currentCommand == Cmd::follow; }, 8));
    EXPECT_LT(flat(ally.transform().position(), behind), 1);
}

}  // namespace
