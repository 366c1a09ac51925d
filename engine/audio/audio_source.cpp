#include "engine/audio/audio_source.h"

#include "engine/core/world.h"

namespace engine {

void AudioSource::play() {
    if (!clip) return;
    playing_ = true;
    startedAt_ = world().time().unscaledTimeExact();
    length_ = clip->length;
    world().log().record("sound " + clip->name + " " + object().path());
}

void AudioSource::playOneShot(const Asset<SoundClip>& oneShot, float) {
    if (!oneShot) return;
    world().log().record("sound " + oneShot->name + " " + object().path());
}

void AudioSource::stop() { playing_ = false; }

bool AudioSource::isPlaying() const {
    if (!playing_) return false;
    if (loop) return true;
    return world().time().unscaledTimeExact() < startedAt_ + length_;
}

}  // namespace engine
