/*
 * Keeps a sound source's clock in unscaled time and, if the world has an audio output, plays the
 * clip there too. The position is the clip seconds banked in playedBefore_ plus the time since
 * startedAt_ times the pitch. pause banks, unPause restarts the count, and the voice follows but
 * never drives the clock.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_output.h"
#include "engine/core/world.h"

namespace engine {

void AudioSource::play() {
    if (!clip) return;
    playing_ = true;
    paused_ = false;
    startedAt_ = world().time().unscaledTimeExact();
    playedBefore_ = 0;
    // Copied so that the clock keeps this length even if `clip` is changed while playing.
    length_ = clip->length;
    world().log().record("sound " + clip->name + " " + object().path());
    voice_.reset();
    if (auto* out = world().findPart<AudioOutput>()) voice_ = out->start(*clip.get(), settings(1));
}

void AudioSource::playOneShot(const Asset<SoundClip>& oneShot, float volumeScale) {
    if (!oneShot) return;
    world().log().record("sound " + oneShot->name + " " + object().path());
    if (auto* out = world().findPart<AudioOutput>()) {
        VoiceSettings s = settings(volumeScale);
        s.loop = false;
        out->startOneShot(*oneShot.get(), s);
    }
}

VoiceSettings AudioSource::settings(float volumeScale) const {
    // Non-finite volumes count as silence, since clamp would let NaN through.
    const float v = mute || !std::isfinite(volume) || !std::isfinite(volumeScale) ? 0.f : volume * volumeScale;
    return VoiceSettings{std::clamp(v, 0.f, 1.f), pitch, loop};
}

void AudioSource::stop() {
    playing_ = false;
    paused_ = false;
    voice_.reset();
}

bool AudioSource::isSounding() const { return voice_ && voice_->sounding(); }

double AudioSource::clipPosition() const {
    if (!playing_) return 0;
    const double rate = pitch > 0 && std::isfinite(pitch) ? pitch : 0.0;
    if (paused_) return playedBefore_;
    // At pitch 2, three seconds after a start the position is 6.
    return playedBefore_ + (world().time().unscaledTimeExact() - startedAt_) * rate;
}

void AudioSource::pause() {
    if (!playing_ || paused_ || !isPlaying()) return;
    // Must come before paused_ is set, after which clipPosition returns only the banked value.
    playedBefore_ = clipPosition();
    paused_ = true;
    if (voice_) voice_->pause();
}

void AudioSource::unPause() {
    if (!playing_ || !paused_) return;
    paused_ = false;
    startedAt_ = world().time().unscaledTimeExact();
    if (voice_) voice_->resume();
}

bool AudioSource::isPlaying() const {
    if (!playing_ || paused_) return false;
    if (loop) return true;
    return clipPosition() < length_;
}

float AudioSource::time() const {
    if (!playing_) return 0;
    const double at = clipPosition();
    // A 4 second loop at position 10 reports 2.
    if (loop && length_ > 0) return static_cast<float>(std::fmod(at, static_cast<double>(length_)));
    return static_cast<float>(std::min(at, static_cast<double>(length_)));
}

}  // namespace engine
