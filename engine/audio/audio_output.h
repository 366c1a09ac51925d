#pragma once
// Where sound sources send their clips when a world has a sound device. With none installed
// (the default: headless, servers, tests) sources keep their clocks and log, and stay silent.
#include <memory>

#include "engine/core/assets.h"
#include "engine/core/world.h"

namespace engine {

// One clip sounding on the device; destroying it silences it.
class Voice {
public:
    virtual ~Voice() = default;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Still audible on the device (not ended, paused or taken by another sound).
    virtual bool sounding() const = 0;
};

struct VoiceSettings {
    float volume = 1;  // 0..1
    float pitch = 1;   // playback rate
    bool loop = false;
};

class AudioOutput : public WorldPart {
public:
    // Null when the clip cannot be played (no file, no free channel): the source stays silent.
    virtual std::shared_ptr<Voice> start(const SoundClip& clip, const VoiceSettings& settings) = 0;
    // A one-shot: the output keeps it until it ends.
    virtual void startOneShot(const SoundClip& clip, const VoiceSettings& settings) = 0;
};

}  // namespace engine
