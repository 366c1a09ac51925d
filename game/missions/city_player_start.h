#pragma once
// The jewellery street's one player serves both sides, and each side brings him in at its own
// end of the street: both controllers move him to their start mark while he is hidden.
#include "engine/core/object.h"
#include "game/player/player_controller.h"

namespace game {

inline void placePlayerAt(engine::Object& player, const engine::Object& mark) {
    const float yaw = mark.transform.eulerAngles().y;
    player.transform.setPosition(mark.transform.position());
    player.transform.setEulerAngles({0, yaw, 0});
    // The controller turns the body toward its own look target every frame: that moves too.
    if (auto* pc = player.getComponent<PlayerController>()) {
        pc->playerRot = engine::eulerToQuat({0, yaw, 0});
        pc->rotationY = yaw;
    }
}

}  // namespace game
