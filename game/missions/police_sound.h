#pragma once
// The police siren of a mission scene: plays once, between 0 and 1 second after the scene
// starts, and stops 12 seconds after it began.
#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "game/core/player_settings.h"

namespace game {

class PoliceSound final : public engine::Behaviour {
public:
    engine::Ref<PlayerSettings> playerSettings;
    float startTime = -1;  // game times; -1 once done
    float stopTime = -1;

    void start() override;
    void update() override;

    static void describe(engine::Describe<PoliceSound>& d) {
        d.state("playerSettings", &PoliceSound::playerSettings)
            .state("startTime", &PoliceSound::startTime)
            .state("stopTime", &PoliceSound::stopTime);
    }
    static constexpr const char* kType = "PoliceSound";
};

}  // namespace game
