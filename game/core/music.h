#pragma once
// The music player (tag "Music"): the menu music plays in the main menu while music is on; the
// mission controllers switch the same source to the mission music at their own moments.
#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "game/core/player_settings.h"

namespace game {

class Music final : public engine::Behaviour {
public:
    engine::Ref<PlayerSettings> playerSettings;
    engine::Asset<engine::SoundClip> mainMusic;
    engine::Asset<engine::SoundClip> missionMusic;
    engine::Ref<engine::AudioSource> audioSource;
    int clevel = -1;

    static constexpr int kMainMenu = 2;

    void awake() override;
    void start() override;
    void update() override;
    void onSceneLoaded(int buildIndex) override;

    static void describe(engine::Describe<Music>& d) {
        d.field("playerSettings", &Music::playerSettings)
            .field("mainMusic", &Music::mainMusic)
            .field("missionMusic", &Music::missionMusic)
            .field("audioSource", &Music::audioSource)
            .state("clevel", &Music::clevel);
    }
    static constexpr const char* kType = "Music";

private:
    PlayerSettings* profile();
};

}  // namespace game
