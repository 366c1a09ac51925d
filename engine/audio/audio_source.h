#pragma once
// A sound source. With no sound device (headless, tests) the null backend plays nothing but
// keeps time: a clip plays for its length divided by its pitch (forever when looping), in real
// time, stopping the clock while paused; every start, one-shots included, is recorded as
// "sound CLIP OBJECT". A muted source still plays (and is recorded); it is only silent.
// When the world has a sound device (enableSdlAudio) the clip is heard too; the clock above
// still decides isPlaying, so game logic runs the same with or without a device.
#include <memory>

#include "engine/core/assets.h"
#include "engine/core/object.h"

namespace engine {

class Voice;
struct VoiceSettings;

class AudioSource final : public Component {
public:
    Asset<SoundClip> clip;
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;
    float pitch = 1;          // playback rate; 0 or less holds the clip still
    bool mute = false;
    float spatialBlend = 0;   // 0 flat, 1 fully placed in the world

    // Starts the clip from its beginning.
    void play();
    // Plays a clip once over whatever plays, without touching `clip` or isPlaying.
    void playOneShot(const Asset<SoundClip>& oneShot, float volumeScale = 1);
    void playOnce(const Asset<SoundClip>& oneShot, float volumeScale = 1) { playOneShot(oneShot, volumeScale); }
    void stop();
    void pause();
    void unPause();
    bool isPlaying() const;
    bool isPaused() const { return playing_ && paused_; }
    // Seconds into the clip (wrapped when looping); 0 when stopped.
    float time() const;
    // Heard on the sound device right now; always false with no device.
    bool isSounding() const;

    static void describe(Describe<AudioSource>& d) {
        d.field("clip", &AudioSource::clip)
            .field("volume", &AudioSource::volume)
            .field("loop", &AudioSource::loop)
            .field("playOnAwake", &AudioSource::playOnAwake)
            .field("pitch", &AudioSource::pitch)
            .field("mute", &AudioSource::mute)
            .field("spatialBlend", &AudioSource::spatialBlend)
            .property("isPlaying", &AudioSource::isPlaying)
            .property("isPaused", &AudioSource::isPaused)
            .property("time", &AudioSource::time)
            .method("Play", &AudioSource::play)
            .method("Stop", &AudioSource::stop)
            .method("Pause", &AudioSource::pause)
            .method("UnPause", &AudioSource::unPause);
    }
    static constexpr const char* kType = "AudioSource";

private:
    VoiceSettings settings(float volumeScale) const;
    double clipPosition() const;  // seconds of the clip played, at the clip's own rate

    bool playing_ = false;
    bool paused_ = false;
    double startedAt_ = 0;    // real time the clock last (re)started
    double playedBefore_ = 0; // clip seconds played before that
    float length_ = 0;
    std::shared_ptr<Voice> voice_;  // the clip on the device; dropping it silences it
};

}  // namespace engine
