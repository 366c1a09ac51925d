/*
 * Draws two deadlines in start() and polls the world clock against them in update(). A deadline is
 * overwritten with -1 as it fires, so each acts once.
 */
#include "game/missions/police_sound.h"

#include "engine/core/world.h"

namespace game {

void PoliceSound::start() {
    if (engine::Object* o = world().findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    const float now = static_cast<float>(world().time().time());
    startTime = now + world().random().range(0.0f, 1.0f);
    stopTime = startTime + 12;
}

void PoliceSound::update() {
    const float now = static_cast<float>(world().time().time());
    auto* source = object().getComponent<engine::AudioSource>();
    if (startTime != -1 && now >= startTime) {
        startTime = -1;
        // The start deadline is spent even with effects switched off, so enabling them later does
        // not begin the siren midway.
        if (playerSettings && playerSettings->sfxEnabled && source) source->play();
    }
    if (stopTime != -1 && now >= stopTime) {
        stopTime = -1;
        if (source) source->stop();
    }
}

}  // namespace game
