#include "engine/audio/audio_source.h"

#include <cmath>

#include "engine/core/world.h"

namespace engine {

void AudioSource::play() {
    if (!clip) return;
    playing_ = true;
    paused_ = false;
    startedAt_ = world().time().unscaledTimeExact();
    playedBefore_ = 0;
    length_ = clip->length;
    world().log().record("sound " + clip->name + " " + object().path());
}

void AudioSource::playOneShot(const Asset<SoundClip>& oneShot, float) {
    if (!oneShot) return;
    world().log().record("sound " + oneShot->name + " " + object().path());
}

void AudioSource::stop() {
    playing_ = false;
    paused_ = false;
}

double AudioSource::clipPosition() const {
    if (!playing_) return 0;
    const double rate = pitch > 0 && std::isfinite(pitch) ? pitch : 0.0;
    if (paused_) return playedBefore_;
    return playedBefore_ + (world().time().unscaledTimeExact() - startedAt_) * rate;
}

void AudioSource::pause() {
    if (!playing_ || paused_ || !isPlaying()) return;
    playedBefore_ = clipPosition();
    paused_ = true;
}

void AudioSource::unPause() {
    if (!playing_ || !paused_) return;
    paused_ = false;
    startedAt_ = world().time().unscaledTimeExact();
}

bool AudioSource::isPlaying() const {
    if (!playing_ || paused_) return false;
    if (loop) return true;
    return clipPosition() < length_;
}

float AudioSource::time() const {
    if (!playing_) return 0;
    const double at = clipPosition();
    if (loop && length_ > 0) return static_cast<float>(std::fmod(at, static_cast<double>(length_)));
    return static_cast<float>(std::min(at, static_cast<double>(length_)));
}

}  // namespace engine
