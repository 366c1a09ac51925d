#include "game/core/music.h"

#include "engine/core/world.h"

namespace game {

void Music::awake() { object().dontDestroyOnLoad(); }

PlayerSettings* Music::profile() {
    // The boot scene's load reaches the music before any start has run, so the profile is
    // looked up when first needed as well as at start.
    if (!playerSettings)
        if (engine::Object* o = world().findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    return playerSettings.get();
}

void Music::start() { profile(); }

void Music::update() {
    PlayerSettings* ps = profile();
    if (!ps || !audioSource) return;
    if (ps->musicEnabled && !audioSource->isPlaying() && clevel == kMainMenu) audioSource->play();
    if (!ps->musicEnabled && audioSource->isPlaying()) audioSource->stop();
}

void Music::onSceneLoaded(int buildIndex) {
    clevel = buildIndex;
    if (!audioSource) return;
    audioSource->stop();
    PlayerSettings* ps = profile();
    if (buildIndex == kMainMenu && ps && ps->musicEnabled) {
        audioSource->clip = mainMusic;
        audioSource->volume = 1;
        audioSource->play();
    }
}

}  // namespace game
