#pragma once
// The online bot of a co-operative game. The server creates one over the network per bot place
// of the mission's other side, so every peer has the same bots; each copy claims the first free
// place (MPAISPAWN) of the running controller, takes that place's index as its id, and waits
// out of sight above it until the controller releases it (activate).
//
// The server runs the brain: it picks the nearest player's avatar it can see, walks its
// navigation agent, turns and fires bursts whose odds and damage come from mp_ai_rules, and
// tells a hit player through the match (DamagePlayer). It streams its pose and what it is doing
// (idle, running, firing, hit); the clients replay that. Hits on a bot are applied on every peer
// (the shooter's, then "DamageAI" on the others), so each peer runs its death and counts its
// kill itself. A `local` bot runs its brain wherever it is, without players to look for.
#include <array>
#include <string>

#include "engine/animation/animation.h"
#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/navigation/navigation.h"
#include "engine/net/network.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/physics_world.h"
#include "game/core/player_settings.h"
#include "game/player/mp_player_settings.h"
#include "game/player/online_bot.h"
#include "game/player/online_match.h"

namespace game {

class MPAI final : public OnlineBot, public engine::NetworkStreamed {
public:
    static constexpr int kEnemySlots = 4;
    // currentAnim: what the body shows.
    enum Anim : int { kDead = 0, kIdle = 1, kRunning = 2, kFiring = 3, kHit = 4 };
    // currentAction: what the stream tells the replicas.
    enum Action : int { kActionIdle = 0, kActionRunning = 1, kActionFiring = 2, kActionHit = 4 };

    engine::Ref<PlayerSettings> playerSettings;  // tag "Player Settings"
    engine::Ref<engine::Animation> animation;
    engine::Ref<engine::AudioSource> audio;
    engine::ObjRef Enemy;  // the avatar it aims at, or none
    float reactionTime = 0.2f;
    float shootingDistance = 60;  // sight ray length; with the mission's place it picks the odds
    float fireRate = 0.1f;
    engine::Asset<engine::SoundClip> shotSound;
    engine::Ref<engine::ParticleSystem> muzzleFlash;
    bool muzzleActive = false;
    float lastShot = -1;
    bool shooting = false;
    bool seeking = false;
    int shoots = 0;
    engine::Ref<engine::NavMeshAgent> navAgent;
    engine::ObjRef navCheckpoint;
    float lastSearch = 0;
    int currentAnim = kIdle;
    float lastHit = -1;
    float hitTime = 0;
    float spottedTime = -1;
    float sHit = 0;
    std::array<engine::Asset<engine::SoundClip>, 5> footstepSounds;
    float footstepRate = 0.35f;
    float lastFootstep = 0;

    bool local = false;  // template: runs its brain on any peer, never looks for players
    engine::Ref<OnlineMatch> multiplayerManager;  // tag "Multiplayer Manager"
    engine::Vec3 currentPosition{0, 0, 0};        // clients: the last streamed local position
    engine::Quat currentRotation = engine::kIdentity;
    int currentAction = kActionIdle;
    std::array<engine::ObjRef, kEnemySlots> Enemies;  // the players' avatars, in arrival order
    std::array<engine::Ref<MPPlayerSettings>, kEnemySlots> mpPlayerSettings;
    engine::Ref<MPPlayerSettings> currentMpPlayerSettings;
    float startShootingTime = -1;
    bool search = false;  // hunts: every 3 s walks to the players
    float lastCheckForPlayers = 0;
    int aiCreated = 0;  // the place index claimed at registration
    bool fullSpawned = false;

    static constexpr float kHidden = 1000;        // how far above its place a waiting bot stands
    static constexpr float kHuntEvery = 3;        // seconds between a hunting bot's walks
    static constexpr float kMuzzleTimeout = 3;    // a flash left on longer than this goes out
    static constexpr float kRemoveAfter = 10;     // seconds a dead bot lies before it goes
    static constexpr float kReplicaSmoothing = 20;  // per second, toward the streamed pose
    static constexpr int kBotsReceivedPlace = 14;   // the client's copy of this place reports ready

    // ---- lifecycle ----
    void start() override;
    void update() override;

    // ---- the state stream: local position, facing, action ----
    void writeStream(engine::net::StreamWriter& out) override;
    bool readStream(engine::net::StreamReader& in) override;
    void applyStream() override;
    bool streaming() const override;

    // ---- what scripts, players and the match call ----
    void GetHit(float damage, float revtime) override;
    void StartWalking(engine::Vec3 dest) override;
    void GoToCheckpoint();
    void AddEnemy(engine::Object& enemy) override;
    void SetEnemy(int slot) override;
    void HideEnemy() override;
    void activate() override;
    void CheckForPlayers();
    void AIAnimations();

    // Where the brain runs: on the server, or anywhere for a local bot.
    bool runsBrain() const;
    bool registered() const { return registered_; }

    static void describe(engine::Describe<MPAI>& d);
    static constexpr const char* kType = "MPAI";

private:
    bool registered_ = false;
    bool placeRefused_ = false;  // every place was taken: this copy never takes part
    bool streamed_ = false;      // a pose has arrived (a replica moves only toward a real one)
    struct Incoming {
        engine::Vec3 position{0, 0, 0};
        float yaw = 0;
        int action = kActionIdle;
    } incoming_;

    engine::Network& net() const;
    float now() const;
    bool sfx() const { return playerSettings && playerSettings->sfxEnabled; }
    bool dead() const { return health <= 0 || currentAnim == kDead; }
    void findShared();
    void tryRegister();
    void brain();
    void replica();
    void muzzleTimeout();
    void sight();
    void fire();
    void burstStep();
    void resolveShot();
    void hunt();
    void stopAgent();
    void startMuzzle();
    void stopMuzzle();
    void playShot();
    void turnToward(engine::Vec3 point);
    void blendToward(engine::Quat rotation, float factor);
    std::optional<engine::RaycastHit> headRay(engine::Vec3 point) const;
};

}  // namespace game
