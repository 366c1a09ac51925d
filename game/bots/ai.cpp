#include "game/bots/ai.h"

#include "game/player/player_stats.h"

namespace game {

// The decision loop arrives with the bots; until then a bot stands, takes damage and walks
// where it is sent.
void AI::start() {}
void AI::update() {}
void AI::LoadEnemies() {}
void AI::AIAnimations() {}

void AI::GetHit(float damage, float /*revtime*/) { health -= damage; }

void AI::StartWalking(engine::Vec3 dest) {
    if (!navAgent || !navAgent->enabled()) return;
    navAgent->SetDestination(dest);
    navAgent->Resume();
    currentAnim = 2;
}

void AI::GoToCheckpoint() {
    if (!navCheckpoint) return;
    seeking = false;
    StartWalking(navCheckpoint->transform.position());
    currentAnim = 2;
}

void AI::describe(engine::Describe<AI>& d) {
    d.field("Team", &AI::Team)
        .field("Enemy", &AI::Enemy)
        .state("AIEnemy", &AI::AIEnemy)
        .state("playerStats", &AI::playerStats)
        .state("AIStats", &AI::AIStats)
        .field("health", &AI::health)
        .field("reactionTime", &AI::reactionTime)
        .field("shootingDistance", &AI::shootingDistance)
        .field("inactive", &AI::inactive)
        .field("fireRate", &AI::fireRate)
        .field("shotSound", &AI::shotSound)
        .field("muzzleFlash", &AI::muzzleFlash)
        .field("follow", &AI::follow)
        .field("efollow", &AI::efollow)
        .field("friendly", &AI::friendly)
        .field("currentCommand", &AI::currentCommand)
        .field("navCheckpoint", &AI::navCheckpoint)
        .field("cpRotation", &AI::cpRotation)
        .field("footstepSounds", &AI::footstepSounds)
        .field("footstepRate", &AI::footstepRate)
        .field("takeABreak", &AI::takeABreak)
        .field("enemiesParent", &AI::enemiesParent)
        .state("navAgent", &AI::navAgent)
        .state("currentAnim", &AI::currentAnim)
        .state("shooting", &AI::shooting)
        .state("seeking", &AI::seeking)
        .state("spottedTime", &AI::spottedTime)
        .state("lastShot", &AI::lastShot)
        .state("enemyToAttack", &AI::enemyToAttack)
        .method("GetHit", &AI::GetHit)
        .method("StartWalking", &AI::StartWalking)
        .method("GoToCheckpoint", &AI::GoToCheckpoint)
        .method("LoadEnemies", &AI::LoadEnemies);
}

}  // namespace game
