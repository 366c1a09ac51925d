#include "game/bots/ai.h"

namespace game {

void AI::GetHit(float damage, float /*revtime*/) {
    // A dead bot keeps taking damage; nothing else happens to it.
    health -= damage;
}

void AI::StartWalking(engine::Vec3 dest) { destination = dest; }

void AI::describe(engine::Describe<AI>& d) {
    d.field("Team", &AI::Team)
        .field("health", &AI::health)
        .field("friendly", &AI::friendly)
        .field("currentCommand", &AI::currentCommand)
        .field("cpRotation", &AI::cpRotation)
        .state("destination", &AI::destination)
        .method("GetHit", &AI::GetHit)
        .method("StartWalking", &AI::StartWalking);
}

}  // namespace game
