#pragma once
// A sound source. With no sound device (headless, tests) the null backend plays nothing but
// keeps time: a clip plays for its length (forever when looping) and every start is recorded
// as "sound CLIP OBJECT".
#include "engine/core/assets.h"
#include "engine/core/object.h"

namespace engine {

class AudioSource final : public Component {
public:
    Asset<SoundClip> clip;
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;

    void play();
    void playOneShot(const Asset<SoundClip>& oneShot, float volumeScale = 1);
    void stop();
    bool isPlaying() const;

    static void describe(Describe<AudioSource>& d) {
        d.field("clip", &AudioSource::clip)
            .field("volume", &AudioSource::volume)
            .field("loop", &AudioSource::loop)
            .field("playOnAwake", &AudioSource::playOnAwake)
            .property("isPlaying", &AudioSource::isPlaying)
            .method("Play", &AudioSource::play)
            .method("Stop", &AudioSource::stop);
    }
    static constexpr const char* kType = "AudioSource";

private:
    bool playing_ = false;
    double startedAt_ = 0;
    float length_ = 0;
};

}  // namespace engine
