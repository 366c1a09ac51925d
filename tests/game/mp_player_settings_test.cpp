// The networked avatar between a server World and two client Worlds over real ENet sockets on
// 127.0.0.1 (tests/game/assets/avatar: an arena at eleven build positions, one avatar template
// per side with a body, two weapons and a camera). A small match behaviour stands in for the
// multiplayer manager, so what is checked is the avatar and the network alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/gui/gui.h"
#include "engine/net/network.h"
#include "game/core/player_settings.h"
#include "game/player/mp_player_settings.h"
#include "game/player/online_match.h"
#include "game/register.h"
#include "support/log_records.h"
#include "support/test_world.h"

namespace {

namespace fs = std::filesystem;
using engine::CallMode;
using engine::Vec3;
using game::MPPlayerSettings;
using game::Teams;
using testing_support::TempDir;
using testing_support::TestWorld;

// The match as the avatar sees it, recording whose avatars the server heard of.
class TestMatch final : public game::OnlineMatch {
public:
    std::vector<int> avatarOwners;
    int ownEnded = 0;
    void avatarCreated(engine::PeerHandle owner, engine::Object&) override { avatarOwners.push_back(owner.id); }
    void awake() override {
        ownAvatarEnded = [this] { ++ownEnded; };
    }
    static void describe(engine::Describe<TestMatch>&) {}
    static constexpr const char* kType = "TestMatch";
};

const engine::Registry& registry() {
    static const engine::Registry r = [] {
        engine::Registry reg;
        engine::registerEngineTypes(reg);
        game::registerGameTypes(reg);
        reg.add<TestMatch>();
        return reg;
    }();
    return r;
}

// The arena's build list, scenes, templates and clips beside the game's catalogues.
const fs::path& arenaAssets() {
    static TempDir dir;
    static const bool linked = [] {
        const fs::path fixture = fs::path(KORVANE_GAME_TEST_ASSETS) / "avatar";
        for (const char* n : {"build_list.json", "scenes", "templates", "animations"})
            fs::create_symlink(fixture / n, dir.path() / n);
        for (const char* n : {"sounds.json", "pictures.json", "input_map.json"})
            fs::create_symlink(fs::path(KORVANE_ASSET_DIR) / n, dir.path() / n);
        return true;
    }();
    (void)linked;
    return dir.path();
}

std::unique_ptr<TestWorld> makeWorld(const std::string& name) {
    testing_support::TestWorldOptions o;
    o.assetDir = arenaAssets();
    o.registry = &registry();
    o.overrides["PlayerSettings.db_Address"] = "http://127.0.0.1:1/";
    auto w = std::make_unique<TestWorld>(o);
    w->frames(2);
    w->world().findComponent<game::PlayerSettings>()->multiplayerName = name;
    return w;
}

engine::Network& net(TestWorld& w) { return w->part<engine::Network>(); }
TestMatch& match(TestWorld& w) { return *w->findComponent<TestMatch>(); }
int sounds(TestWorld& w, const std::string& clip) {
    return testing_support::recordsCounted(w->log(), "sound " + clip + " ");
}

bool stepUntil(const std::vector<TestWorld*>& worlds, const std::function<bool()>& done, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        for (TestWorld* w : worlds) w->frames(1);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return done();
}
void step(const std::vector<TestWorld*>& worlds, int frames) {
    for (int i = 0; i < frames; ++i) {
        for (TestWorld* w : worlds) w->frames(1);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

// A server and two joined clients, Alice (a) and Bob (b), in a match of one kind.
struct Session {
    std::unique_ptr<TestWorld> server = makeWorld("server"), a = makeWorld("Alice"), b = makeWorld("Bob");

    explicit Session(game::GameType type = game::GameType::TDM) {
        for (TestWorld* w : all()) match(*w).gameType = type;
        auto& host = net(*server);
        using T = engine::ClientCallRule::Through;
        host.allowClientCall("SetPlayerName", {T::OwnIdentity, {CallMode::All}, -1});
        for (const char* m : {"StartShooting", "StopShooting", "StartReloading", "ChangeBWeapon"})
            host.allowClientCall(m, {T::OwnIdentity, {CallMode::Others}, -1});
        host.allowClientTemplate("avatar_swat");
        host.allowClientTemplate("avatar_robber");
        std::string error;
        EXPECT_TRUE(host.initializeServer(8, 0, &error)) << error;
        for (TestWorld* c : {a.get(), b.get()}) {
            EXPECT_TRUE(net(*c).connect("127.0.0.1", host.port(), &error)) << error;
            EXPECT_TRUE(stepUntil(all(), [&] { return net(*c).isClient(); }));
        }
    }
    std::vector<TestWorld*> all() { return {server.get(), a.get(), b.get()}; }

    // The owner creates its avatar over the network; it is there once every peer has it.
    MPPlayerSettings& spawn(TestWorld& owner, const char* templ, Vec3 at, engine::Quat rotation = engine::kIdentity) {
        std::string error;
        engine::Object* o = net(owner).instantiate(*owner->assets().templ(templ), at, rotation, 0, &error);
        EXPECT_NE(o, nullptr) << error;
        MPPlayerSettings& mine = *o->getComponent<MPPlayerSettings>();
        EXPECT_TRUE(stepUntil(all(), [&] {
            for (TestWorld* w : all())
                if (!on(*w, mine)) return false;
            return true;
        }));
        step(all(), 3);  // every copy has started
        return mine;
    }
    // The copy of an avatar on another peer; null when it is not (or no longer) there.
    static MPPlayerSettings* on(TestWorld& w, engine::ViewId id) {
        engine::NetworkView* v = net(w).find(id);
        return v ? v->object().getComponent<MPPlayerSettings>() : nullptr;
    }
    static MPPlayerSettings* on(TestWorld& w, MPPlayerSettings& avatar) {
        return on(w, avatar.object().getComponent<engine::NetworkView>()->viewID);
    }
};

TEST(MPPlayerSettings, MovingBodiesRunOrWalkAtTheSpeedOfTheirSideAndStick) {
    struct Case {
        Teams team;
        float stick;
        int anim;
        float clipSpeed;
    };
    const Case cases[] = {
        {Teams::ROBBER, 0.2f, MPPlayerSettings::kRunning, 0.6f},  // clamped up from 0.3
        {Teams::ROBBER, 1.0f, MPPlayerSettings::kRunning, 1.1f},
        {Teams::SWAT, 0.2f, MPPlayerSettings::kWalking, 1.0f},
        {Teams::SWAT, 0.59f, MPPlayerSettings::kWalking, 1.39f},
        {Teams::SWAT, 0.6f, MPPlayerSettings::kRunning, 0.7f},
        {Teams::SWAT, 0.7f, MPPlayerSettings::kRunning, 0.8f},
    };
    for (const Case& c : cases) {
        int anim = 0;
        float speed = 0;
        MPPlayerSettings::moveAnimation(c.team, c.stick, anim, speed);
        EXPECT_EQ(anim, c.anim) << c.stick;
        EXPECT_NEAR(speed, c.clipSpeed, 1e-5) << c.stick;
    }
}

// What the owner streams drives the body on the server and on the other client.
TEST(MPPlayerSettings, RemoteBodiesFollowTheStreamAndStandIdleOnceStopped) {
    Session s;
    MPPlayerSettings& cop = s.spawn(*s.a, "avatar_swat", {0, 0, 0});
    MPPlayerSettings& robber = s.spawn(*s.b, "avatar_robber", {0, 0, 30});
    EXPECT_TRUE(cop.mainCamera->activeInHierarchy());
    EXPECT_FALSE(cop.body->activeInHierarchy());
    MPPlayerSettings& copOnB = *Session::on(*s.b, cop);
    EXPECT_FALSE(copOnB.mainCamera->activeInHierarchy());
    EXPECT_TRUE(copOnB.body->activeInHierarchy());
    EXPECT_EQ(match(*s.server).avatarOwners, (std::vector<int>{1, 2}));
    EXPECT_TRUE(match(*s.a).avatarOwners.empty());

    struct Case {
        MPPlayerSettings* owner;
        TestWorld* ownerWorld;
        float stick;
        const char* clip;
        float clipSpeed;
    };
    const Case cases[] = {
        {&robber, s.b.get(), 0.2f, "BOT_Run", 0.6f},
        {&cop, s.a.get(), 0.2f, "BOT_Walk", 1.0f},
        {&cop, s.a.get(), 0.7f, "BOT_Run", 0.8f},
    };
    for (const Case& c : cases) {
        c.owner->currentSpeed = c.stick;
        for (TestWorld* viewer : s.all()) {
            if (viewer == c.ownerWorld) continue;
            MPPlayerSettings& remote = *Session::on(*viewer, *c.owner);
            const bool seen = stepUntil(s.all(), [&] {
                c.owner->transform().translate({0, 0, 0.05f});
                auto* state = remote.bodyAnimation->state(c.clip);
                return remote.currentAnim != MPPlayerSettings::kIdle && state && state->enabled &&
                       std::abs(state->speed - c.clipSpeed) < 0.01f;
            });
            EXPECT_TRUE(seen) << c.clip << " at " << c.stick << ": anim " << remote.currentAnim;
        }
    }

    // A jump away at stick 0: the body is still sliding toward the new point, but stands.
    cop.currentSpeed = 0;
    MPPlayerSettings& remote = *Session::on(*s.b, cop);
    ASSERT_TRUE(stepUntil(s.all(), [&] { return remote.currentSpeed == 0; }));
    cop.transform().translate({0, 0, 8});
    ASSERT_TRUE(stepUntil(s.all(), [&] { return glm::length(remote.currentPosition - cop.transform().position()) < 0.1f; }));
    step(s.all(), 2);
    EXPECT_GT(glm::length(remote.transform().position() - remote.currentPosition), 0.5f);
    EXPECT_EQ(remote.currentAnim, MPPlayerSettings::kIdle);
}

TEST(MPPlayerSettings, EveryPeerNamesEachAvatarAndANameForAnotherIdIsIgnored) {
    Session s;
    MPPlayerSettings& alice = s.spawn(*s.a, "avatar_swat", {0, 0, 0});
    MPPlayerSettings& bob = s.spawn(*s.b, "avatar_robber", {0, 0, 5});
    const auto named = [&](MPPlayerSettings& avatar, const std::string& name) {
        for (TestWorld* w : s.all())
            if (Session::on(*w, avatar)->playerName != name) return false;
        return true;
    };
    ASSERT_TRUE(stepUntil(s.all(), [&] { return named(alice, "Alice") && named(bob, "Bob"); }));

    // Alice's client names Bob's id through her own avatar, then renames herself: once the
    // second call has arrived everywhere, the first has too.
    net(*s.a).rpc(*alice.nView, "SetPlayerName", CallMode::All, {std::string("Mallory"), bob.nView->viewID});
    net(*s.a).rpc(*alice.nView, "SetPlayerName", CallMode::All, {std::string("Alice2"), alice.nView->viewID});
    ASSERT_TRUE(stepUntil(s.all(), [&] { return named(alice, "Alice2"); }));
    EXPECT_TRUE(named(bob, "Bob"));
}

// A player's death reaches every peer through the stream; in a team match the server removes
// the avatar everywhere after five seconds of fixed steps.
TEST(MPPlayerSettings, ARemoteDeathFallsOnEveryPeerAndTheServerRemovesTheAvatarAfterFiveSeconds) {
    Session s;
    MPPlayerSettings& alice = s.spawn(*s.a, "avatar_swat", {0, 0, 0});
    const engine::ViewId id = alice.nView->viewID;
    const auto& profileA = *s.a->world().findComponent<game::PlayerSettings>();
    ASSERT_TRUE(profileA.isPlaying);

    alice.currentHealth = 0;
    const auto fallen = [&](TestWorld& w) {
        MPPlayerSettings* m = Session::on(w, alice);
        return m && m->currentAnim == MPPlayerSettings::kDead;
    };
    ASSERT_TRUE(stepUntil(s.all(), [&] { return fallen(*s.server) && fallen(*s.b); }));
    const float fellAt = s.server->world().time().time();
    EXPECT_TRUE(fallen(*s.a));
    EXPECT_FALSE(profileA.isPlaying);
    for (TestWorld* w : {s.server.get(), s.b.get()})
        EXPECT_TRUE(Session::on(*w, alice)->bodyAnimation->isPlaying("BOT_Die"));

    // Late stream values and calls do not raise a dead body.
    MPPlayerSettings& onB = *Session::on(*s.b, alice);
    onB.StartShooting();
    EXPECT_FALSE(onB.shooting);

    ASSERT_TRUE(stepUntil(s.all(), [&] { return net(*s.server).find(id) == nullptr; }));
    const float removedAfter = s.server->world().time().time() - fellAt;
    EXPECT_GT(removedAfter, 4.9f);
    EXPECT_LT(removedAfter, 5.2f);
    EXPECT_TRUE(stepUntil(s.all(), [&] { return !net(*s.a).find(id) && !net(*s.b).find(id); }));
    EXPECT_EQ(match(*s.a).ownEnded, 1);
    EXPECT_EQ(match(*s.b).ownEnded, 0);
}

TEST(MPPlayerSettings, ADeadCoopPlayerIsDisabledButStays) {
    Session s(game::GameType::Coop);
    for (TestWorld* w : s.all()) match(*w).alivePlayers = 1;
    MPPlayerSettings& alice = s.spawn(*s.a, "avatar_swat", {0, 0, 0});
    alice.currentHealth = 0;
    ASSERT_TRUE(stepUntil(s.all(), [&] {
        for (TestWorld* w : s.all())
            if (!Session::on(*w, alice)->dead) return false;
        return true;
    }, 20));
    for (TestWorld* w : s.all()) {
        MPPlayerSettings& m = *Session::on(*w, alice);
        EXPECT_FALSE(m.enabled());
        EXPECT_FALSE(m.body->activeInHierarchy());
        EXPECT_FALSE(m.mainCamera->activeInHierarchy());
    }
}

// Remote firing as other peers hear it: an automatic weapon every fire interval until the
// stop, a shotgun once per start.
TEST(MPPlayerSettings, RemoteFiringSoundsOncePerIntervalOrOncePerShotgunStart) {
    Session s;
    MPPlayerSettings& alice = s.spawn(*s.a, "avatar_swat", {0, 0, 0});
    MPPlayerSettings& onB = *Session::on(*s.b, alice);
    auto& a = net(*s.a);

    a.rpc(*alice.nView, "StartShooting", CallMode::Others);
    ASSERT_TRUE(stepUntil(s.all(), [&] { return onB.shooting; }));
    EXPECT_TRUE(onB.currentWeapon()->muzzleFlash->isPlaying());
    step(s.all(), 60);  // one second: about ten shots at 0.1 s
    a.rpc(*alice.nView, "StopShooting", CallMode::Others);
    ASSERT_TRUE(stepUntil(s.all(), [&] { return !onB.shooting; }));
    const int rifle = sounds(*s.b, "weapons/rifle/fire");
    EXPECT_GE(rifle, 8);
    EXPECT_LE(rifle, 12);
    step(s.all(), 30);
    EXPECT_EQ(sounds(*s.b, "weapons/rifle/fire"), rifle);

    a.rpc(*alice.nView, "ChangeBWeapon", CallMode::Others, {1});
    ASSERT_TRUE(stepUntil(s.all(), [&] { return onB.currentWeaponIndex == 1; }));
    EXPECT_FALSE(onB.weaponList[0].weaponTransform->activeInHierarchy());
    EXPECT_TRUE(onB.weaponList[1].weaponTransform->activeInHierarchy());
    EXPECT_EQ(sounds(*s.b, "weapons/shotgun/ready"), 1);
    for (int start = 1; start <= 2; ++start) {
        a.rpc(*alice.nView, "StartShooting", CallMode::Others);
        ASSERT_TRUE(stepUntil(s.all(), [&] { return sounds(*s.b, "weapons/shotgun/fire") == start; }));
        step(s.all(), 120);  // two seconds: more than two fire intervals
        EXPECT_EQ(sounds(*s.b, "weapons/shotgun/fire"), start);
    }
    // An index past the list keeps the weapon in hand.
    a.rpc(*alice.nView, "ChangeBWeapon", CallMode::Others, {7});
    a.rpc(*alice.nView, "StartReloading", CallMode::Others);
    ASSERT_TRUE(stepUntil(s.all(), [&] { return sounds(*s.b, "weapons/shotgun/reload") == 1; }));
    EXPECT_EQ(onB.currentWeaponIndex, 1);
}

// Bob looks along +z at Alice, then along +x at her behind the arena's wall (x 20, z -3 .. 3).
TEST(MPPlayerSettings, NameLabelsShowOnlyOnClientsWhenTheFirstHitIsThatAvatar) {
    Session s;
    MPPlayerSettings& bob = s.spawn(*s.b, "avatar_robber", {0, 0, 0});
    MPPlayerSettings& alice = s.spawn(*s.a, "avatar_swat", {8, 0, 10});

    const auto labels = [](TestWorld& w) {
        std::vector<engine::DrawCommand> out;
        for (const auto& c : w->part<engine::Gui>().drawList())
            if (c.kind == engine::DrawCommand::Kind::Label) out.push_back(c);
        return out;
    };
    ASSERT_TRUE(stepUntil(s.all(), [&] { return Session::on(*s.b, alice)->playerName == "Alice" && !labels(*s.b).empty(); }));
    const auto shown = labels(*s.b);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Alice");
    EXPECT_NEAR(shown[0].color.b, 1, 1e-5);
    EXPECT_NEAR(shown[0].color.g, 0.28f, 1e-5);
    EXPECT_TRUE(labels(*s.server).empty());
    EXPECT_TRUE(labels(*s.a).empty());  // Bob is behind Alice's back

    alice.transform().setPosition({30, 0, 0});
    bob.transform().setRotation(engine::eulerToQuat({0, 90, 0}));
    ASSERT_TRUE(stepUntil(s.all(), [&] {
        return glm::length(Session::on(*s.b, alice)->transform().position() - Vec3{30, 0, 0}) < 0.05f;
    }));
    step(s.all(), 3);
    EXPECT_TRUE(labels(*s.b).empty());
}

// Avatars leave a client that loads a scene where no match is played; the server keeps them.
TEST(MPPlayerSettings, AvatarsLeaveAClientOnTheMenuScenesAndTheLobby) {
    Session s;
    const engine::ViewId alice = s.spawn(*s.a, "avatar_swat", {0, 0, 0}).nView->viewID;
    const engine::ViewId bob = s.spawn(*s.b, "avatar_robber", {0, 0, 5}).nView->viewID;
    std::string error;
    ASSERT_TRUE(s.b->world().loadScene(4, error)) << error;
    step(s.all(), 2);
    EXPECT_NE(Session::on(*s.b, alice), nullptr);
    ASSERT_TRUE(s.server->world().loadScene(9, error)) << error;
    step(s.all(), 2);
    EXPECT_NE(Session::on(*s.server, alice), nullptr);
    for (int position : {9, 1}) {
        TestWorld& w = position == 9 ? *s.b : *s.a;
        ASSERT_TRUE(w->loadScene(position, error)) << error;
        step(s.all(), 2);
        EXPECT_EQ(Session::on(w, alice), nullptr) << position;
        EXPECT_EQ(Session::on(w, bob), nullptr) << position;
    }
}

}  // namespace
