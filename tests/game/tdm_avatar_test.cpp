// The team match's avatars as the game makes them: two players on a dedicated team server over
// real ENet on 127.0.0.1 pick their sides, the match starts, each spawns the avatar template
// of its side on one of its side's spawn points, and each sees the other's body play the clip
// its speed calls for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "game/player/mp_player_settings.h"
#include "game/player/player_controller.h"
#include "game/multiplayer/tdm_level.h"
#include "multiplayer_support.h"

namespace {

using namespace game_tests;
using engine::CallMode;
using engine::Vec3;
using game::MPPlayerSettings;
using game::Teams;

// On the match screen, which keeps the client's side.
void chooseSide(TestWorld& client, Teams side) {
    client->findComponent<game::TDMLevel>()->SelectTeam(side == Teams::SWAT ? 1 : 2);
}

// This peer's copy of the avatar that `owner` plays, or null.
MPPlayerSettings* avatarOf(TestWorld& peer, TestWorld& owner) {
    for (auto& o : peer->objects()) {
        auto* v = o->getComponent<engine::NetworkView>();
        if (v && !o->isDestroyed() && v->owner == net(owner).me())
            if (auto* a = o->getComponent<MPPlayerSettings>()) return a;
    }
    return nullptr;
}

bool standsOnASpawnOf(TestWorld& w, const std::string& tag, Vec3 p) {
    for (engine::Object* s : w->findAllWithTag(tag))
        if (glm::length(s->transform.position() - p) < 0.2f) return true;
    return false;
}

struct Match {
    std::unique_ptr<TestWorld> server = makeServer(game::GameType::TDM, 1);
    std::unique_ptr<TestWorld> ann = makeClient("Ann", "uid-ann"), bob = makeClient("Bob", "uid-bob");
    std::vector<TestWorld*> all() { return {server.get(), ann.get(), bob.get()}; }

    Match() {
        join(*ann, *server);
        join(*bob, *server, {ann.get()});
        chooseSide(*ann, Teams::SWAT);
        chooseSide(*bob, Teams::ROBBER);
        // The match starts 5 s after both sides have a player; then each spawns.
        EXPECT_TRUE(stepUntil(all(), [&] {
            for (TestWorld* peer : all())
                for (TestWorld* owner : {ann.get(), bob.get()})
                    if (!avatarOf(*peer, *owner)) return false;
            return true;
        }, 30));
        stepUntil(all(), [] { return false; }, 0.05);  // every copy has started
    }
};

TEST(TeamAvatars, EachSideSpawnsItsOwnBodyOnItsSpawnPointsAndTheOthersSeeIt) {
    Match m;
    struct Side {
        TestWorld* owner;
        TestWorld* other;
        Teams team;
        const char* templ;
        const char* spawnTag;
    };
    for (const Side& s : {Side{m.ann.get(), m.bob.get(), Teams::SWAT, "avatars/swat", "TDMCopSpawn"},
                          Side{m.bob.get(), m.ann.get(), Teams::ROBBER, "avatars/robber", "TDMRobberSpawn"}}) {
        SCOPED_TRACE(s.templ);
        MPPlayerSettings* mine = avatarOf(*s.owner, *s.owner);
        MPPlayerSettings* theirs = avatarOf(*s.other, *s.owner);
        ASSERT_TRUE(mine && theirs);
        EXPECT_EQ(mine->Team, s.team);
        EXPECT_EQ(mine->object().tag, "Player");
        EXPECT_TRUE(standsOnASpawnOf(*s.owner, s.spawnTag, mine->transform().position())) << "spawned off its side's points";
        // The owner plays through the camera with the local player's behaviours; the other
        // peer sees the body, with the first weapon in hand.
        EXPECT_TRUE(mine->mainCamera->activeInHierarchy());
        EXPECT_FALSE(mine->body->activeInHierarchy());
        EXPECT_TRUE(mine->object().getComponent<game::PlayerController>()->enabled());
        EXPECT_FALSE(theirs->mainCamera->activeInHierarchy());
        EXPECT_TRUE(theirs->body->activeInHierarchy());
        EXPECT_FALSE(theirs->object().getComponent<game::PlayerController>()->enabled());
        ASSERT_EQ(theirs->weaponList.size(), 6u);
        for (size_t i = 0; i < theirs->weaponList.size(); ++i)
            EXPECT_EQ(theirs->weaponList[i].weaponTransform->activeInHierarchy(), i == 0) << theirs->weaponList[i].name;
        EXPECT_EQ(theirs->playerName, s.owner == m.ann.get() ? "Ann" : "Bob");
        ASSERT_TRUE(theirs->bodyAnimation);
        for (const char* clip : {"BOT_Idle", "BOT_Run", "BOT_Walk", "BOT_Fire", "BOT_Die"})
            EXPECT_TRUE(theirs->bodyAnimation->hasClip(clip)) << clip;
    }
    // The server knows each player's avatar.
    for (TestWorld* owner : {m.ann.get(), m.bob.get()})
        EXPECT_EQ(manager(*m.server).GetPlayerInfo(net(*owner).me())->mpPlayerSettings.get(),
                  &avatarOf(*m.server, *owner)->object());
}

// The owner's stick deflection and movement reach the other peer, whose copy of the body runs
// or walks at the clip speed of its side's rule, stands idle once stopped and falls when the
// owner's health runs out.
TEST(TeamAvatars, RemoteBodiesPlayTheClipTheirSpeedCallsFor) {
    Match m;
    struct Case {
        TestWorld* owner;
        TestWorld* viewer;
        float stick;
        const char* clip;
        float clipSpeed;
    };
    const Case cases[] = {
        {m.bob.get(), m.ann.get(), 0.2f, "BOT_Run", 0.6f},   // a robber runs at any speed
        {m.bob.get(), m.ann.get(), 1.0f, "BOT_Run", 1.1f},
        {m.ann.get(), m.bob.get(), 0.2f, "BOT_Walk", 1.0f},  // a SWAT officer walks below 0.6
        {m.ann.get(), m.bob.get(), 0.7f, "BOT_Run", 0.8f},
        {m.ann.get(), m.bob.get(), 0.0f, "BOT_Idle", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " at " + std::to_string(c.stick));
        ASSERT_TRUE(avatarOf(*c.owner, *c.owner) && avatarOf(*c.viewer, *c.owner));
        MPPlayerSettings& mine = *avatarOf(*c.owner, *c.owner);
        // The test moves the owner's avatar itself, as the controller would. The stream
        // carries the stick in steps of 1/255.
        mine.object().getComponent<game::PlayerController>()->setEnabled(false);
        mine.currentSpeed = c.stick;
        MPPlayerSettings* theirs = avatarOf(*c.viewer, *c.owner);
        const Vec3 start = mine.transform().position();
        int frame = 0;
        const bool played = stepUntil(m.all(), [&] {
            mine.transform().setPosition(start + Vec3{0.02f * static_cast<float>(++frame % 50) * (c.stick > 0 ? 1.f : 0.f), 0, 0});
            const engine::AnimationState* st = theirs->bodyAnimation->state(c.clip);
            return frame > 30 && theirs->bodyAnimation->isPlaying(c.clip) && st && std::abs(st->speed - c.clipSpeed) < 0.01f &&
                   st->weight > 0.99f;
        });
        EXPECT_TRUE(played) << "current anim " << theirs->currentAnim << " health " << mine.currentHealth << " at "
                            << (*c.owner)->time().time();
        mine.transform().setPosition(start);
    }

    // Ann's health runs out: Bob's copy of her falls and is not moved again.
    ASSERT_TRUE(avatarOf(*m.ann, *m.ann) && avatarOf(*m.bob, *m.ann));
    avatarOf(*m.ann, *m.ann)->currentHealth = 0;
    MPPlayerSettings* annOnBob = avatarOf(*m.bob, *m.ann);
    ASSERT_TRUE(stepUntil(m.all(), [&] { return annOnBob->bodyAnimation->isPlaying("BOT_Die"); }));
    EXPECT_EQ(annOnBob->currentAnim, MPPlayerSettings::kDead);
}

// What the owner's weapon does shows on the other peer's copy: the muzzle flash of the weapon
// in hand and its shots on the body's sound source, the model of a newly chosen weapon with its
// ready sound, and footsteps while the body runs.
TEST(TeamAvatars, RemoteShotsWeaponChangesAndFootstepsPlayOnTheBody) {
    Match m;
    MPPlayerSettings& bob = *avatarOf(*m.bob, *m.bob);
    MPPlayerSettings* bobOnAnn = avatarOf(*m.ann, *m.bob);
    ASSERT_TRUE(bobOnAnn);
    const auto sounds = [&](const std::string& clip) {
        return testing_support::recordsCounted((*m.ann)->log(), "sound " + clip + " ");
    };
    auto& bobNet = net(*m.bob);

    bobNet.rpc(*bob.nView, "StartShooting", CallMode::Others, {});
    ASSERT_TRUE(stepUntil(m.all(), [&] { return sounds("weapons/rifle/fire") >= 3; }));
    EXPECT_TRUE(bobOnAnn->weaponList[0].muzzleFlash->isPlaying());
    bobNet.rpc(*bob.nView, "StopShooting", CallMode::Others, {});
    ASSERT_TRUE(stepUntil(m.all(), [&] { return !bobOnAnn->shooting; }));
    EXPECT_FALSE(bobOnAnn->weaponList[0].muzzleFlash->isPlaying());

    bobNet.rpc(*bob.nView, "ChangeBWeapon", CallMode::Others, {2});
    ASSERT_TRUE(stepUntil(m.all(), [&] { return bobOnAnn->currentWeaponIndex == 2; }));
    EXPECT_FALSE(bobOnAnn->weaponList[0].weaponTransform->activeSelf());
    EXPECT_TRUE(bobOnAnn->weaponList[2].weaponTransform->activeInHierarchy());
    EXPECT_EQ(bobOnAnn->weaponList[2].name, "Shotgun");
    EXPECT_EQ(sounds("weapons/shotgun/ready"), 1);
    // The shotgun fires once per start.
    bobNet.rpc(*bob.nView, "StartShooting", CallMode::Others, {});
    ASSERT_TRUE(stepUntil(m.all(), [&] { return sounds("weapons/shotgun/fire") == 1 && !bobOnAnn->shooting; }));

    // Running about, the body's footsteps sound from the five clips.
    bob.object().getComponent<game::PlayerController>()->setEnabled(false);
    bob.currentSpeed = 1;
    const Vec3 start = bob.transform().position();
    int frame = 0;
    ASSERT_TRUE(stepUntil(m.all(), [&] {
        bob.transform().setPosition(start + Vec3{0.03f * static_cast<float>(++frame % 40), 0, 0});
        return testing_support::recordsCounted((*m.ann)->log(), "sound player/footstep_") >= 3;
    }));
}

}  // namespace
