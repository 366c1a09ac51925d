#pragma once
// The single-player bot: every computer-controlled fighter of a mission scene, the hostile cops
// or robbers the player fights and the one ally that fights beside the player and takes the
// player's commands. Each frame it looks for a target by ray casts at a throttled rate, walks
// with its navigation agent, turns toward its target, fires bursts whose hit chance depends on
// distance, weapon class and difficulty, reacts to hits and dies.
//
// Mission controllers steer it only through a few fields (navCheckpoint, inactive, follow,
// efollow, friendly, Enemy, the object's active flag) and GoToCheckpoint / GetHit.
#include <array>
#include <optional>
#include <string>

#include "engine/animation/animation.h"
#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/navigation/navigation.h"
#include "engine/particles/particle_system.h"
#include "engine/physics/physics_world.h"
#include "game/core/player_settings.h"
#include "game/core/teams.h"
#include "game/player/bot.h"

namespace game {

class PlayerStats;

class AI final : public Bot {
public:
    static constexpr int kEnemySlots = 35;

    engine::Ref<PlayerSettings> playerSettings;  // tag "Player Settings"
    engine::Ref<engine::Animation> animation;
    engine::Ref<engine::AudioSource> audio;
    engine::ObjRef Enemy;        // the human player's body: the target, or for the ally the one it follows
    engine::ObjRef AIEnemy;      // hostile bots only: the ally (set by the ally's LoadEnemies)
    engine::Ref<PlayerStats> playerStats;
    engine::Ref<AI> AIStats;     // hostile bots only: the ally's behaviour
    float reactionTime = 0.3f;
    float shootingDistance = 100;  // sight ray length; 70, 100, 110, 120 pick a weapon class
    bool inactive = false;
    float fireRate = 0.1f;
    engine::Asset<engine::SoundClip> shotSound;
    engine::Ref<engine::ParticleSystem> muzzleFlash;
    bool muzzleActive = false;
    float lastShot = 0;
    bool shooting = false;
    bool seeking = false;
    bool follow = false;
    bool efollow = false;
    float pauseFollow = 0;
    int shoots = 0;
    engine::Ref<engine::NavMeshAgent> navAgent;
    engine::ObjRef navCheckpoint;
    int currentAnim = 1;  // 0 dead, 1 idle, 2 running, 3 firing (SWAT), 4 hit
    float lastHit = -1;
    float hitTime = 0;
    float spottedTime = -1;
    float sHit = 0;
    std::array<engine::Asset<engine::SoundClip>, 5> footstepSounds;
    float footstepRate = 0.35f;
    float lastFootstep = 0;
    engine::ObjRef enemiesParent;                 // ally only
    std::array<engine::ObjRef, kEnemySlots> enemies;  // ally only, in child order
    engine::ObjRef enemyToAttack;
    float lastSearch = 0;
    std::string BOT_HitAnimName = "BOT_Hit";
    std::string BOT_IdleAnimName = "BOT_Idle";
    std::string BOT_RunAnimName = "BOT_Run";
    std::string BOT_DieAnimName = "BOT_Die";
    std::string BOT_FireAnimName = "BOT_Fire";

    void start() override;
    void update() override;

    void LoadEnemies();
    void StartWalking(engine::Vec3 dest) override;
    void GoToCheckpoint();
    // Damage from any source; revtime is the recovery time the hit costs the bot.
    void GetHit(float damage, float revtime) override;
    void AIAnimations();

    // The loader's check: a burst needs a time between its steps.
    bool validate(std::string& error) const;

    static void describe(engine::Describe<AI>& d);
    static constexpr const char* kType = "AI";

private:
    float now() const;
    bool sfx() const;
    int difficulty() const;
    bool dead() const { return health <= 0 || currentAnim == 0; }
    void matchClipNames();
    void stopAgent();
    void startMuzzle();
    void stopMuzzle();
    // The first hit of a ray of length shootingDistance from the bot's head toward `point`.
    std::optional<engine::RaycastHit> headRay(engine::Vec3 point) const;
    std::optional<engine::RaycastHit> rayFrom(engine::Vec3 origin, engine::Vec3 point) const;
    engine::Object* target() const;  // enemyToAttack, else Enemy
    void turnToward(engine::Vec3 point);
    void blendToward(engine::Quat rotation, float factor);
    // The loop's steps that have more than a line or two.
    bool followStep();  // false: the frame ends here
    void goAndHelp(Bot& attacker);
    void hostileSearch();
    void allySearch();
    void coverOrder();
    void fire();
    void resolveShot();
    void forgetTarget();
    void say(const char* text, float seconds);
};

}  // namespace game
