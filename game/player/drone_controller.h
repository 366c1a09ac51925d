#pragma once
// The reward drone of a team match: a small armed flying body that its pilot creates over the
// network and flies with the player's own controls (the piloting half is in player_drone.cpp),
// so it exists on every peer under one identity.
//
// On the pilot's peer it is a dynamic body without gravity that the controller pushes; its
// follow camera (`fcamera`, detached at launch) renders while nothing stands between it and
// the drone, and the gun camera takes over while a wall does, for at least 25 fixed steps. On
// every other peer it follows the pilot's stream. The server owns its health: hits claimed on
// it ("DamageDrone") are checked by the match, and the server alone decides that it is down,
// credits the kill and removes it 400 fixed steps after it was disabled (shot down, recalled,
// or its pilot fell).
//
// The pilot's own copy moves onto kOwnDroneLayer, which the rays of its own gun and camera
// pass, while every other copy stays on the template's layer where the players' shots hit it.
#include "engine/animation/animation.h"
#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/net/network.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/rigidbody.h"
#include "game/core/player_settings.h"
#include "game/player/online_match.h"

namespace game {

class DroneController final : public engine::Behaviour, public engine::NetworkListener, public engine::NetworkStreamed {
public:
    engine::Ref<PlayerSettings> playerSettings;   // tag "Player Settings"
    engine::Ref<OnlineMatch> multiplayerManager;  // tag "Multiplayer Manager"
    engine::ObjRef gun;          // template: the turret, pitched by the pilot
    engine::ObjRef model;        // template: the body model, tilted for show
    engine::ObjRef muzzleflash;  // template: a particle system and a renderer
    engine::ObjRef fcamera;      // template: the follow camera, detached at launch
    engine::ObjRef rcamera;      // template: the camera that renders, under fcamera or gun
    engine::Asset<engine::SoundClip> gunSound, droneNoAmmo, droneDown;
    engine::Ref<engine::AudioSource> audio;      // the rotor loop; muted unless sound effects are on
    engine::Ref<engine::Rigidbody> body;
    engine::Ref<engine::Animation> animation;    // the rotors
    engine::Asset<engine::Picture> bloodTex;     // the pilot's red hit overlay
    float hitTime = 0;
    bool droneDisabled = false;  // down, or not piloted from this peer
    float health = 100;
    float cameraPos = 0;         // 1 follow view, -1 gun view, between: returning from the gun view
    bool shooting = false;       // remote copies: the shot sounds
    float lastShot = 0;
    float dieTime = -1;          // seconds since disabling, counted in fixed steps; -1 running
    engine::Ref<engine::NetworkView> nView;
    engine::Vec3 currentPosition{0, 0, 0};
    engine::Quat currentRotation = engine::kIdentity;
    engine::Quat gunRotation = engine::kIdentity;

    static constexpr int kOwnDroneLayer = 2;
    // The gun's pitch, its local x: from 75 (down a little) to 150; 90 straight ahead.
    static constexpr float kGunPitchMin = 75, kGunPitchMax = 150, kGunLevel = 90;
    static constexpr float kMaxHealth = 100;
    static constexpr float kRemovalSeconds = 8;   // 400 fixed steps from disabling to removal
    static constexpr float kCameraReach = 2.5f;   // the ray from the drone toward its follow camera
    static constexpr float kGunViewReturn = 0.02f;  // per fixed step: 25 steps from -1 past -0.5
    static constexpr float kSmoothing = 10;       // per second, toward the streamed pose
    static constexpr float kShotSoundInterval = 0.1f;

    // ---- lifecycle ----
    void awake() override;
    void onNetworkInstantiate() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onGUI() override;
    void onSceneLoaded(int buildIndex) override;
    void onDestroy() override;

    // ---- the state stream: position, rotation, the gun's world rotation (as its pitch) ----
    void writeStream(engine::net::StreamWriter& out) override;
    bool readStream(engine::net::StreamReader& in) override;
    void applyStream() override;

    // ---- remote calls ----
    void DamageDrone(float dmg, engine::net::PeerHandle issuer);
    void DisableDrone();
    void UpdateDroneHealth(float hp);
    void StartShooting();
    void StopShooting();

    // ---- what the pilot's controller asks of its drone ----
    bool isMine() const { return nView && nView->isMine(); }
    // Down on this peer: shot down, recalled or its pilot fell. Remote copies are
    // droneDisabled from the start, so this is what tells whether one can still be hurt.
    bool isDown() const { return down_; }
    // At launch, on the pilot's peer: the follow camera on its own, the body on the pilot's layer.
    void launched();
    // The pilot called it back (or lost it): the cameras go, the body falls, the clock runs.
    void recalled();
    // Through the drone's identity: "StartShooting" and "StopShooting" to the other peers,
    // "DisableDrone" to the server.
    void sendToOthers(const char* method);
    void tellServerDisabled();
    // The gun's pitch as the pilot set it, and the gun's world rotation on a body turned so.
    float gunPitch() const;
    static engine::Quat gunWorld(engine::Quat body, float pitch);

    static void describe(engine::Describe<DroneController>& d);
    static constexpr const char* kType = "DroneController";

private:
    bool setUp_ = false;
    bool down_ = false;
    bool downSounded_ = false;
    int dieSteps_ = 0;
    struct Incoming {
        engine::Vec3 position{0, 0, 0};
        engine::Quat rotation = engine::kIdentity;
        float gunPitch = kGunLevel;
    } incoming_;
    engine::Network& net() const;
    bool sfx() const { return playerSettings && playerSettings->sfxEnabled; }
    float now() const;
    void findShared();
    void placeCamera();
    void showMuzzleRenderer(bool on);
    void dropCameras();
    void goDown();
};

}  // namespace game
