#pragma once
// The networked player avatar. Every online player is one avatar template that its owner
// creates over the network, so it exists on every peer under one identity. On the owner's peer
// it switches on the first-person camera and the local player's behaviours and streams the
// player's state; on every other peer it shows the body and drives it from that stream and the
// owner's calls: smoothed movement, run, walk, idle and death animations, footsteps, weapon
// changes, muzzle flashes and shot sounds, and the player's name above the head. It also runs
// the end of a dead player: the spectator in a co-operative game; in a team match the server
// removes the avatar (a new life is a new avatar) and the owner's match screen takes over.
#include <array>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/net/network.h"
#include "engine/render/renderer.h"
#include "game/core/player_settings.h"
#include "game/core/teams.h"
#include "game/player/online_match.h"
#include "game/player/weapon_info.h"

namespace game {

class MPPlayerSettings final : public engine::Behaviour, public engine::NetworkListener, public engine::NetworkStreamed {
public:
    enum Anim : int { kIdle = 1, kRunning = 2, kWalking = 3, kDead = 5 };

    engine::Ref<PlayerSettings> playerSettings;   // tag "Player Settings"
    engine::Ref<OnlineMatch> multiplayerManager;  // tag "Multiplayer Manager"
    engine::Ref<engine::NetworkView> nView;
    engine::ObjRef mainCamera;  // template: the first-person camera, on the owner's peer only
    engine::ObjRef body;        // template: the body model, on the other peers only
    engine::Ref<engine::Animation> bodyAnimation;
    engine::Ref<engine::AudioSource> audio;
    engine::Ref<engine::ShapeRenderer> playerSkin;  // template: what the name label's visibility asks
    engine::Asset<engine::Template> specPrefab;     // template: the spectator of a dead co-op player
    Teams Team = Teams::SWAT;

    engine::Vec3 currentPosition{0, 0, 0};
    engine::Quat currentRotation = engine::kIdentity;
    float currentSpeed = 0;     // the owner's stick deflection: 0, or 0.1 to 1
    float currentHealth = 100;
    engine::Vec3 lastPosition{0, 0, 0};
    int currentAnim = kIdle;
    float dieTime = -1;         // seconds since death, counted in fixed steps
    bool dead = false;          // the end of the death has run

    std::array<engine::Asset<engine::SoundClip>, 5> footstepSounds;
    float footstepRate = 0.35f;
    float lastFootstep = 0;

    std::vector<BWeaponInfo> weaponList;  // template: in the order of the player's own weapons
    int currentWeaponIndex = 0;
    bool shooting = false;
    bool muzzleActive = false;
    float lastShot = 0;
    float lastDisable = 0;
    std::string playerName;

    // The server's movement plausibility check on the streamed positions: a budget of metres
    // (deltaSpeed) that fills at kCheckSpeedMargin times the run speed and holds at most
    // kCheckBurstSeconds of it, so a lag spike's late updates (or a stalled frame) draw on what
    // the quiet time saved. Only horizontal distance counts: falls never do. A move past the
    // budget is one detection (at most one a second); kCheckDetectionsToExpel of them, with no
    // kCheckForgetSeconds clean between, expel the owner.
    bool cheater = false;
    int timesDetected = 0;
    float lastCheck = 0;                    // game time of the last checked update
    engine::Vec3 lastCheckPos{0, 0, 0};     // the position the budget was last drawn from
    engine::Vec3 curCheckPos{0, 0, 0};      // the newest streamed position
    float deltaSpeed = 0;                   // metres still allowed
    float lastDetected = -100;              // game time of the last detection

    // The fastest honest move is a diagonal stick at about 1.17 times the run speed.
    static constexpr float kCheckSpeedMargin = 1.75f;
    static constexpr float kCheckBurstSeconds = 3;
    static constexpr int kCheckDetectionsToExpel = 3;
    static constexpr float kCheckForgetSeconds = 30;
    static constexpr float kDefaultRunSpeed = 6;  // an avatar without a player controller

    static constexpr float kDeathSeconds = 5;   // from the fall to the end of the death
    static constexpr float kSmoothing = 10;     // per second, toward the streamed pose
    static constexpr float kLabelHeight = 1.4f;

    // ---- lifecycle ----
    void awake() override;
    void onNetworkInstantiate() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onGUI() override;
    void onSceneLoaded(int buildIndex) override;

    // ---- the state stream: position, rotation, stick, health ----
    void writeStream(engine::net::StreamWriter& out) override;
    bool readStream(engine::net::StreamReader& in) override;
    void applyStream() override;

    // ---- remote calls ----
    void SetPlayerName(std::string name, engine::ViewId vid);
    void StartShooting();
    void StopShooting();
    void StartReloading();
    void ChangeBWeapon(int weapon);
    void RewardDrone();

    // The server has counted this player's health down to 0 (a client may ignore its damage):
    // the body falls on the server now, and the server removes it when its death has run.
    void fallByServer();
    // The server moved the avatar itself (a spawn or a warp): the check starts from here.
    void warped();
    // The run speed the movement check allows for: the player controller's on this avatar.
    float runSpeed() const;

    BWeaponInfo* currentWeapon();
    bool isMine() const { return nView && nView->isMine(); }
    // The run and walk rule of a moving remote body: the animation and its clip speed.
    static void moveAnimation(Teams team, float speed, int& anim, float& clipSpeed);

    static void describe(engine::Describe<MPPlayerSettings>& d);
    static constexpr const char* kType = "MPPlayerSettings";

private:
    bool setUp_ = false;
    struct Incoming {
        engine::Vec3 position{0, 0, 0};
        engine::Quat rotation = engine::kIdentity;
        float speed = 0, health = 100;
    } incoming_;  // a stream update read, applied once the whole payload decoded
    engine::Network& net() const;
    bool sfx() const { return playerSettings && playerSettings->sfxEnabled; }
    float now() const;
    void findShared();
    void ownerSetUp(bool on);
    void remoteFiring();
    void bodyAnimationStep();
    void endOfDeath();
    void fall();
    void checkMovement();
    bool labelSeen(const engine::Camera& camera) const;
};

}  // namespace game
