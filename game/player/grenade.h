#pragma once
// A thrown grenade: a physics body that bounces with a sound and, after its fuse of 200 fixed
// steps, explodes. A fragmentation grenade (type 1) hurts players and hostile bots within 12
// units that it can see; a stun grenade (type 2) blinds players by how directly they face it
// and makes hostile bots stand still. Either way the explosion effect stays behind and the
// grenade goes.
//
// Grenades, explosions and smoke live on layer 13 (kLayer): the sight rays ignore it, and a
// grenade does not collide with players (layer 8), so it leaves the thrower's body freely. The
// rule is made as a grenade wakes: its template lists the behaviour before the body, so that
// the rule holds when the body joins the physics inside the thrower.
//
// A component's "type" key names its type in scene and template files, so `type` goes by
// "grenadeType" there and in the console, as a light's type goes by "lightType".
//
// Online play (multiplayer) goes through the OnlineSeam below, which the match fills in when the
// grenade is created over the network (OnlineMatch::grenadeCreated). With its hooks empty an
// online grenade flies, bounces and explodes on this peer but hurts and blinds no one, since
// every one of those decisions belongs to a particular peer. The thrower's copy is a physics
// body and streams its pose; every other copy is moved by that stream alone.
#include <cstdint>
#include <functional>

#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/net/network.h"
#include "game/core/player_settings.h"
#include "game/player/online_match.h"

namespace game {

class Grenade final : public engine::Behaviour, public engine::NetworkListener, public engine::NetworkStreamed {
public:
    static constexpr int kFragmentation = 1, kStun = 2;
    static constexpr int kLayer = 13;       // grenades and effects; the sight rays ignore it
    static constexpr int kPlayerLayer = 8;
    static constexpr float kBlastRadius = 12;  // fragmentation damage reaches below this distance

    int type = kFragmentation;  // template: 1 fragmentation, 2 stun
    float lifeTime = 4;         // the fuse, counted down per fixed step
    engine::Asset<engine::Template> explosionPrefab;  // with an AudioSource
    engine::Asset<engine::Template> grenadeSmoke;     // after a fragmentation blast
    engine::Ref<engine::AudioSource> audio;
    engine::Asset<engine::SoundClip> collideSound;    // the bounce
    engine::Asset<engine::SoundClip> stunSound;       // the bang a blinded player hears
    bool multiplayer = false;                         // template: the online template
    engine::Ref<engine::NetworkView> nView;       // online: the object's network identity
    engine::Ref<OnlineMatch> multiplayerManager;  // tag "Multiplayer Manager"
    engine::Ref<PlayerSettings> playerSettings;          // tag "Player Settings"
    // The last values of the online state stream (position, rotation), written by the
    // networking layer on the peers that did not throw the grenade.
    engine::Vec3 currentPosition{0, 0, 0};
    engine::Quat currentRotation = engine::kIdentity;

    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onCollisionEnter(const engine::Collision& collision) override;
    void onDestroy() override;
    void onNetworkInstantiate() override;
    // The state stream: position, then rotation.
    void writeStream(engine::net::StreamWriter& out) override;
    bool readStream(engine::net::StreamReader& in) override;
    void applyStream() override;

    // The blast: the effects, then players and bots, then the grenade goes. Once only.
    void Explode();

    // The blinding of a player by a stun blast: a degrees between where the player faces and
    // the blast, d units away. 0: no effect.
    static float stunBlinding(float angle, float distance);

    // What online play asks of the networking layer: the grenade's network identity (nView)
    // and the remote calls its blast sends. Every hook may be empty.
    struct OnlineSeam {
        std::function<bool()> isMine;  // nView: this peer threw the grenade
        std::function<bool()> isServer;
        // A fragmentation hit on a player object: "DamageTDMPlayer" to the server when it
        // carries a live avatar.
        std::function<void(engine::Object& player, float damage)> damageTDMPlayer;
        // The player object is this peer's own player (its identity is owned here).
        std::function<bool(engine::Object& player)> ownsPlayer;
        // On the server, a bot of the other side than the manager's team: MPAI.GetHit and
        // "DamageAI" to the other peers; MPAI.takeABreak for a stun.
        std::function<void(engine::Object& bot, float damage)> damageMPAI;
        std::function<void(engine::Object& bot, float seconds)> stunMPAI;
        // Removes the buffered remote calls of a network group.
        std::function<void(int group)> removeRPCs;
        // This copy has exploded (its players and bots are done), and this copy is gone; the
        // server decides the thrower's damage claims on its own copy's blast.
        std::function<void()> exploded;
        std::function<void()> gone;
    };
    OnlineSeam onlineSeam;

    static void describe(engine::Describe<Grenade>& d);
    static constexpr const char* kType = "Grenade";

private:
    bool sfx() const { return playerSettings && playerSettings->sfxEnabled; }
    bool mine() const { return !multiplayer || !onlineSeam.isMine || onlineSeam.isMine(); }
    engine::Object* spawn(const engine::Asset<engine::Template>& t);
    // The sight ray from above the blast toward a target; true when its first hit bears `tag`.
    bool sees(engine::Object& target, const char* tag) const;
    void blastPlayers(engine::Object* explosion);
    void blastBots();

    std::int64_t lastFuseStep_ = 0;  // the last fixed step the fuse has counted
    float flightSendRate_ = 0;       // the identity's stream rate while the grenade moves
    struct Pose {
        engine::Vec3 position{0, 0, 0};
        engine::Quat rotation = engine::kIdentity;
    } incoming_;  // a stream update read, applied once whole
};

}  // namespace game
