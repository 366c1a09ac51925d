#pragma once
// The local first-person player: touches (or, without touch controls, the named axes and
// buttons) become walking, looking, firing, reloading, weapon changes, grenade throws, drone
// piloting and ally commands. It moves the body with the character controller, blends the
// weapon and camera animations, plays footsteps, puts back a player who fell out of the level
// and draws the touch controls, the crosshair and the warnings in every GUI pass.
//
// The weapon half (fire control, reloads, weapon changes, hits, auto-aim) is in
// player_weapons.cpp; the touch and key models in player_input.cpp.
//
// A player object that lacks a clip, picture, object or template the controller needs fails
// its scene's (or template's) load, naming the file, the object and what is missing
// (validate), so nothing breaks at the first frame that would use it.
//
// Online play (multiplayerObject) goes through the small OnlineSeam below, which the networked
// avatar fills in; with a hook empty, that online branch does nothing more than its offline part.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/rigidbody.h"
#include "game/core/player_settings.h"
#include "game/player/bot.h"
#include "game/player/online_match.h"
#include "game/player/weapon_info.h"

namespace game {

class PlayerStats;
class HUD;
class MPPlayerSettings;
class DroneController;

class PlayerController final : public engine::Behaviour {
public:
    // ---- references ----
    engine::Ref<PlayerSettings> playerSettings;          // tag "Player Settings"
    engine::Ref<OnlineMatch> multiplayerManager;  // tag "Multiplayer Manager"
    engine::Ref<PlayerStats> playerStats;                // scene
    engine::Ref<HUD> playerHud;                          // scene
    engine::Ref<MPPlayerSettings> mpPlayerSettings;      // scene, online only (the avatar)
    engine::Ref<Bot> teamAI;                              // the ally writes itself here
    engine::Ref<engine::CharacterController> charCont;
    engine::Ref<engine::AudioSource> audio;   // footsteps, grenade throw
    engine::Ref<engine::AudioSource> waudio;  // weapon sounds, on WeaponsParent
    engine::ObjRef playerCamera;              // scene: the first-person camera, a child
    engine::Ref<engine::Animation> canimation;
    engine::ObjRef weapsAnimationsParent;     // scene
    engine::Ref<engine::Animation> wanimation;
    engine::ObjRef WeaponsParent;             // scene: sways with looking
    engine::Ref<engine::Animation> cwanimation;  // the current weapon model's "Fire" and "Reload"
    engine::ObjRef directionalLight;          // tag "Light"

    // ---- mode flags (scene) ----
    bool spectatePlayer = false;
    bool multiplayerObject = false;
    bool mobileVersion = true;
    bool controllerEnabled = true;

    // ---- touch layout ----
    engine::Asset<engine::Picture> joystickTexture, droneJoystick, shootingTex;
    float joystickSize = 256;
    engine::Vec4 joystickRect{20, 20, 256, 256};  // (left, bottom, width, height), touch space
    float sjoystickSize = 192;
    engine::Vec4 shootingRect{0, 0, 0, 0};
    std::array<int, 10> touchOwner{};  // by finger id: -1 free, 1 stick, 2 look
    int shootingFinger = -1;
    bool rotating = false;
    bool shooting = false;
    float lastChatTouch = 0;

    // ---- look ----
    engine::Quat cameraRot = engine::kIdentity;
    engine::Quat playerRot = engine::kIdentity;
    float rotationX = 0;
    float rotationY = 0;

    // ---- movement ----
    float movementSpeed = 6;
    float gravity = 20;
    float currentSpeed = 1;
    engine::Vec3 moveDirection{0, 0, 0};
    float horizontal = 0;
    float vertical = 0;
    std::array<engine::Asset<engine::SoundClip>, 5> footstepSounds;
    float footstepRate = 0.35f;
    float lastFootstep = 0;
    bool idle = false;
    bool walking = false;
    bool multiplayerFix = false;

    // ---- weapons ----
    std::vector<WeaponInfo> weaponList;  // scene
    int currentWeaponIndex = 0;          // currentWeapon() is weaponList[currentWeaponIndex]
    engine::Asset<engine::Picture> crosshair, crosshairHit;
    float crossRecoil = 0;
    float crossHit = 0;
    float lastShot = 0;
    bool muzzleActive = false;
    engine::Asset<engine::Template> blood, hitDust;
    float changingWeapon = -1;
    bool shotgunReloading = false;
    bool firstBullet = false;
    bool flameFirst = true;
    engine::Asset<engine::Template> flame;
    float teamKillWarning = 0;
    engine::ObjRef lastEnemySpotted, enemySpotted;
    engine::Ref<Bot> enemyAI;
    float lastEnemyST = 0;

    // ---- grenades ----
    int grenade = 1;
    int stun = 1;
    engine::Asset<engine::Template> grenadePrefab, stunPrefab;
    engine::Asset<engine::SoundClip> grenadeThrowSound;
    float grenadeForce = 0;
    float stunForce = 0;
    float showFlash = 0;
    engine::Asset<engine::Picture> flashTexture;  // the plain white cover of the stun flash; none: a plain rectangle

    // ---- drone ----
    int drone = 0;  // 0 none, 1 available, 2 in flight
    float droneTouchHolding = 0;
    engine::Asset<engine::Template> dronePrefab;
    engine::Ref<engine::Rigidbody> droneBody;
    engine::ObjRef droneGun, droneModel, droneCamera;
    engine::Ref<engine::ParticleSystem> droneMuzzle;
    engine::Ref<engine::AudioSource> droneAudio;
    engine::Asset<engine::SoundClip> droneGunSound, droneNoAmmo;
    engine::Ref<DroneController> droneController;
    bool droneActive = false;
    float droneflaX = 0;
    float droneflaY = 0;
    float dronePitch = 65;
    int droneAmmo = 0;
    float droneWarning = 0;

    static constexpr const char* kTeamKillText = "This is not your enemy! Cease fire!";
    static constexpr const char* kDroneSpaceText = "Not enough space to deploy here!";
    // How far from the camera a world button can be pressed with the use key: the jewellery
    // shop's top shelf is 5 m up and is reached from the middle of the shop.
    static constexpr float kUseReach = 7;

    // ---- lifecycle ----
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onGUI() override;

    // ---- body animation ----
    void AnimationController();
    void StartIdleAnimation();
    void StartWalkingAnimation();

    // ---- weapons (player_weapons.cpp) ----
    WeaponInfo& currentWeapon() { return weaponList[static_cast<size_t>(currentWeaponIndex)]; }
    const WeaponInfo& currentWeapon() const { return weaponList[static_cast<size_t>(currentWeaponIndex)]; }
    bool hasWeapon() const { return currentWeaponIndex >= 0 && currentWeaponIndex < static_cast<int>(weaponList.size()); }
    void ShootingController();
    void ReloadWeapon();
    void ChangeWeapon(int step);
    void BulletHit();
    engine::Vec3 GetBulletDirection(int alice);
    void Recoiling();
    void AutoAim();
    void StopMuzzle();  // the muzzle effects stop a little after the last shot
    int usableWeapons() const;
    int nextWeaponIndex(bool forRemoteCall) const;

    // ---- grenades (player_grenades.cpp) ----
    void ThrowGrenade(int type);
    // ---- the drone (player_drone.cpp) ----
    void CreateDrone();   // the launch, from the drone button or key while one is available
    void DisableDrone();  // the recall; also when the drone reports itself down
    void DroneRecoiling();
    // The look while piloting: a drag of `delta` pixels over `dt` seconds.
    void droneLook(engine::Vec2 delta, float dt);
    // A look step's yaw in degrees as it turns the drone, and a gun pitch kept in its range.
    static float droneTurn(float yaw);
    static float droneGunPitch(float pitch);
    static constexpr float kDroneSpace = 1.7f;        // free height above the player to launch
    // The drone starts this far above the top of the player's capsule (at least kDroneSpace above
    // his feet): its body and hanging gun reach 0.13 m below its centre, and a hand's breadth
    // keeps them off his head. The launch needs free room up to the drone's top, 0.12 m above.
    static constexpr float kDroneOverHead = 0.23f, kDroneTop = 0.12f;
    // Where the drone starts above the player's feet.
    float droneLaunchHeight() const;
    static constexpr int kDroneAmmo = 200;
    static constexpr float kDroneFireInterval = 0.1f;
    static constexpr float kDroneDamage = 15;

    // The loader's check, once references are resolved: false with what is missing.
    bool validate(std::string& error) const;

    // What online play asks of the networking layer. Every call site checks the hook and does
    // nothing without it.
    struct OnlineSeam {
        // "StartShooting", "StopShooting", "StartReloading" through the avatar, to the other peers.
        std::function<void(const char* method)> sendToOthers;
        std::function<void(int weaponIndex)> changeBWeapon;          // "ChangeBWeapon"
        std::function<void()> markActive;                            // the manager's inactivity = now
        // A bullet on a bot: the bot's MPAI takes the hit here and "DamageAI" goes to the
        // other peers. Returns what happened.
        enum class BotHit { NoBot, SameTeam, Damaged };
        std::function<BotHit(engine::Object& bot, float damage, float revtime)> damageAI;
        // A bullet on a "Civilian" or "Player" object: DamageTDMPlayer when it carries a live avatar.
        std::function<void(engine::Object& hit, float damage)> damageTDMPlayer;
        // A bullet on a "Drone" object: "DamageDrone" to the server when its drone is alive.
        std::function<void(engine::Object& drone, float damage)> damageDrone;
        std::function<void(float speed)> setAvatarSpeed;             // the avatar's currentSpeed
        std::function<void()> disconnect;                            // MultiplayerManager.Disconnect
        std::function<void()> toggleChat;                            // chat.ChatInput on or off
        std::function<void(engine::Object& player)> registerPlayer;  // the co-op controller's Player
        // A grenade created over the network at (position, rotation) in network group `group`
        // (the manager's grenadeGroup or stunGroup, already counted); the object, or null.
        std::function<engine::Object*(const engine::Template& prefab, engine::Vec3 position, engine::Quat rotation,
                                      int group)>
            createGrenade;
        // The drone created over the network at (position, rotation) in a new drone group; the
        // object, or null.
        std::function<engine::Object*(const engine::Template& prefab, engine::Vec3 position, engine::Quat rotation)>
            createDrone;
    };
    OnlineSeam onlineSeam;

    static void describe(engine::Describe<PlayerController>& d);
    static constexpr const char* kType = "PlayerController";

private:
    // The overlay and the health behaviour, reached only here (player_links.cpp).
    static void describeLinks(engine::Describe<PlayerController>& d);
    void hudPause();
    bool hudShowingCommands() const;
    void hudSetCommands(bool show);
    void hudGrenadeHold(int which);
    void hudMessage(const char* text, float seconds);
    bool statsTeam(Teams& team) const;
    void statsAttackedBy(Bot& bot);
    // player_input.cpp
    // Where the touch controls lie this frame, in touch space (bottom-left origin).
    struct TouchLayout {
        float guiScale = 0.5f;             // the profile's GUIResolution
        float screenW = 0, screenH = 0;
        float halfW = 0, halfH = 0;        // whole-pixel halves of the screen
        float ammoRowHeight = 0;           // the ammunition counter's row, by magazine size
        float ammoRowWidth = 0;
        float grenadeRowBottom = 0;        // the grenade, stun and drone buttons' lower edge
        float stickSize = 0;
    };
    // What the touches held this frame (a button lifted after a hold throws).
    struct HeldThisFrame {
        bool grenade = false, stun = false;
    };
    static constexpr int kFreeFinger = -1, kStickFinger = 1, kLookFinger = 2;  // touchOwner's roles
    void touchModel();
    TouchLayout touchLayout() const;
    void forgetLiftedFingers(const std::vector<engine::Touch>& touches);
    bool touchControlButtons(const engine::Touch& touch, const TouchLayout& at, HeldThisFrame& held);
    void touchCommandPanel(engine::Vec2 p, const TouchLayout& at);
    void touchStickLookFire(const engine::Touch& touch, int& role);
    void afterTouches(const HeldThisFrame& held);
    void keyModel();
    void keyLook(float mouseX, float mouseY);
    void keyActions();
    // The use key or a click on the world button under the crosshair, within reach: true
    // when one was pressed.
    bool pressWorldButtonAtCrosshair();
    bool clickTookButton_ = false;  // the primary button pressed a world button: no shot until it is let go
    void lookStep(engine::Vec2 delta, float dt);
    void swayToward(engine::Vec3 euler, float blend);
    void command(Bot::friendlyCommands c);
    // player_drone.cpp
    bool droneLost() const;  // the drone in flight reports itself down, or is gone
    void turnDrone(float yaw);
    void droneKeyLook(float mouseX, float mouseY);
    void droneFlight(float dt);
    void droneFire();
    void droneMuzzleStop();
    // player_controller.cpp
    void movement(float dt);
    void putBackFallen();
    void footsteps();
    void drawWarning(const char* text, float W, float H);
    static float clipLength(engine::Animation* a, const char* name);
    bool sfx() const;
    bool online() const { return multiplayerObject; }
    float now() const;
    int missionNumber() const;
    Teams playerTeam() const;
    engine::Transform* aimCamera() const;
    void stopEffects(WeaponInfo& w);
    void startMuzzle(WeaponInfo& w);
    bool isOwn(const engine::Object* o) const;
    engine::Object* spawnAt(const engine::Asset<engine::Template>& t, engine::Vec3 point, engine::Quat rotation);
};

}  // namespace game
