// The single-player bot on its own fixture (tests/game/assets/ai): the real player template and
// the game's bot templates on a floor, an ally beside the player, one robber in the open ahead
// and one behind a wall. Each test switches off the bots it does not need before the first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/navigation/navigation.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/collider.h"
#include "game/bots/ai.h"
#include "game/core/hud.h"
#include "game/core/player_settings.h"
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

const fs::path kFixtures = fs::path(__FILE__).parent_path() / "assets" / "ai";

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

    std::unique_ptr<TestWorld> w;
};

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

}  // namespace
