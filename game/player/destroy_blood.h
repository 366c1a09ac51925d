#pragma once
// On blood splashes and similar effect objects: plays the effect's sound when sound effects are
// on, and removes the object `destroyTime` seconds after it starts.
#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "game/core/player_settings.h"

namespace game {

class destroyBlood final : public engine::Behaviour {
public:
    engine::Ref<engine::AudioSource> audio;  // may be none
    engine::Ref<PlayerSettings> playerSettings;
    float destroyTime = 0.5f;

    void start() override;

    static void describe(engine::Describe<destroyBlood>& d) {
        d.field("audio", &destroyBlood::audio)
            .state("playerSettings", &destroyBlood::playerSettings)
            .field("destroyTime", &destroyBlood::destroyTime);
    }
    static constexpr const char* kType = "destroyBlood";
};

}  // namespace game
