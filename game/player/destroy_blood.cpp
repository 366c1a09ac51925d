/*
 * Plays an effect's sound if the settings allow it, then schedules the object's removal.
 */
#include "game/player/destroy_blood.h"

#include "engine/core/world.h"

namespace game {

void destroyBlood::start() {
    auto& w = world();
    if (audio) {
        if (engine::Object* o = w.findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
        // A missing settings object counts as sound off.
        if (playerSettings && playerSettings->sfxEnabled) audio->play();
        else audio->setEnabled(false);
    }
    w.destroy(&object(), destroyTime);
}

}  // namespace game
