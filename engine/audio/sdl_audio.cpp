/*
 * Plays sound clips through one SDL2_mixer device shared by the worlds of the process. Switching
 * sound on opens the device and hands it to the world's audio part, which loads a clip at the
 * wanted pitch, plays it on a free channel and returns a voice that controls it. Voices hold their
 * clip and clips hold the device, so the device outlasts them whatever order they are dropped in.
 */
#include "engine/audio/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "engine/audio/audio_output.h"
#include "engine/audio/mixer_api.h"
#include "engine/core/world.h"

namespace engine {
namespace {

constexpr int kChannels = 32;

// The mixer library, opened once for the process by the first device.
audio::MixerApi& mixer() {
    static audio::MixerApi api;
    return api;
}

// The mixer is one per process, so worlds share one opening of it; it closes when the last
// world, voice or clip holding it goes.
class Device {
public:
    static std::shared_ptr<Device> open(std::string& error) {
        static std::weak_ptr<Device> shared;
        // The weak pointer finds an open device without keeping it open; once the last owner goes,
        // the next call opens it again.
        if (auto d = shared.lock()) return d;
        if (!mixer().library.isOpen() && !mixer().load(error)) return nullptr;
        if (mixer().sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = mixer().sdl.GetError();
            return nullptr;
        }
        // Asks for 22050 Hz, 16-bit stereo in buffers of 1024 frames, about 46 ms each. On failure
        // the audio subsystem started above is shut again, after the error text is read.
        if (mixer().OpenAudio(22050, AUDIO_S16SYS, 2, 1024) != 0) {
            error = mixer().sdl.GetError();
            mixer().sdl.QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        auto d = std::shared_ptr<Device>(new Device);
        mixer().AllocateChannels(kChannels);
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        // The device may settle on something other than what was asked for, so the real format is
        // kept for sixteenBitStereo.
        mixer().QuerySpec(&frequency, &format, &channels);
        d->format_ = format;
        d->channels_ = channels;
        shared = d;
        return d;
    }
    ~Device() {
        mixer().HaltChannel(-1);
        mixer().CloseAudio();
        mixer().sdl.QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Which voice last started on each channel, so a voice never stops or reports a sound
    // that took its channel over.
    const void*& owner(int channel) { return owners_[static_cast<std::size_t>(channel)]; }
    bool sixteenBitStereo() const { return format_ == AUDIO_S16SYS && channels_ == 2; }

private:
    Device() : owners_(kChannels, nullptr) {}
    std::vector<const void*> owners_;
    Uint16 format_ = 0;
    int channels_ = 0;
};

// A loaded clip; freed before the device closes.
struct Clip {
    std::shared_ptr<Device> device;
    Mix_Chunk* chunk = nullptr;
    std::vector<Uint8> samples;  // owned here when the chunk was made from a resampled copy
    ~Clip() {
        // For a chunk made by QuickLoad_RAW this frees only the chunk; the bytes go with samples,
        // which is destroyed after this body and before device.
        if (chunk) mixer().FreeChunk(chunk);
    }
};

class SdlVoice final : public Voice {
public:
    SdlVoice(std::shared_ptr<Clip> clip, int channel) : clip_(std::move(clip)), channel_(channel) {
        clip_->device->owner(channel_) = this;
    }
    // Dropping a voice cuts its sound off, so whoever started it must keep it for as long as it
    // should be heard.
    ~SdlVoice() override {
        if (mine()) {
            mixer().HaltChannel(channel_);
            clip_->device->owner(channel_) = nullptr;
        }
    }
    void pause() override {
        if (mine()) mixer().Pause(channel_);
    }
    void resume() override {
        if (mine()) mixer().Resume(channel_);
    }
    // SDL2_mixer counts a paused channel as playing, hence the separate test.
    bool sounding() const override { return mine() && mixer().Playing(channel_) && !mixer().Paused(channel_); }

private:
    bool mine() const { return clip_->device->owner(channel_) == this; }
    std::shared_ptr<Clip> clip_;
    int channel_;
};

// A copy of a 16-bit stereo chunk played `rate` times faster, by linear interpolation.
std::vector<Uint8> resample(const Mix_Chunk& chunk, double rate) {
    const std::size_t frames = chunk.alen / 4;
    // A rate of 2 turns 1000 frames into 500, a rate of 0.5 into 2000. A chunk with no frames
    // gives none here either, so the loop that uses frames - 1 does not run.
    const auto outFrames = static_cast<std::size_t>(static_cast<double>(frames) / rate);
    std::vector<Sint16> in(frames * 2);
    std::memcpy(in.data(), chunk.abuf, frames * 4);
    std::vector<Uint8> out(outFrames * 4);
    for (std::size_t i = 0; i < outFrames; ++i) {
        const double at = static_cast<double>(i) * rate;
        // At rate 1.5, output frame 1 reads position 1.5: j is 1, k is 2 and f is 0.5, halfway
        // between them. At the last frame k stays equal to j.
        const auto j = std::min(frames - 1, static_cast<std::size_t>(at));
        const auto k = std::min(frames - 1, j + 1);
        const double f = at - static_cast<double>(j);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const auto v = static_cast<Sint16>(std::lround(in[j * 2 + ch] * (1 - f) + in[k * 2 + ch] * f));
            std::memcpy(&out[(i * 2 + ch) * 2], &v, 2);
        }
    }
    return out;
}

class SdlAudio final : public AudioOutput {
public:
    explicit SdlAudio(World& world) : world_(world) {}

    void attach(std::shared_ptr<Device> device, std::filesystem::path dir) {
        device_ = std::move(device);
        dir_ = std::move(dir);
    }

    std::shared_ptr<Voice> start(const SoundClip& clip, const VoiceSettings& s) override {
        // Written as a negation so that NaN is refused along with zero and negative pitches.
        if (!(s.pitch > 0) || !std::isfinite(s.pitch)) return nullptr;  // a held clip makes no sound
        auto c = load(clip.name, s.pitch);
        if (!c) return nullptr;
        const int channel = mixer().PlayChannel(-1, c->chunk, s.loop ? -1 : 0);
        if (channel < 0 || channel >= kChannels) return nullptr;  // every channel busy: this one is dropped
        // A channel keeps the volume of its last sound, so it is set at every start: 0.5 becomes
        // 64 of 128.
        mixer().Volume(channel, static_cast<int>(std::lround(std::clamp(s.volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
        return std::make_shared<SdlVoice>(std::move(c), channel);
    }

    void startOneShot(const SoundClip& clip, const VoiceSettings& s) override {
        std::erase_if(oneShots_, [](const std::shared_ptr<Voice>& v) { return !v->sounding(); });
        // The list is what keeps the voice alive; without it the sound would be cut off at once.
        if (auto v = start(clip, s)) oneShots_.push_back(std::move(v));
    }

private:
    std::shared_ptr<Clip> load(const std::string& name, float pitch) {
        // Rates are kept to hundredths so a pitch that drifts does not fill the cache.
        const int hundredths = std::clamp(static_cast<int>(std::lround(pitch * 100)), 10, 1000);
        // A pitch of 1.234 becomes 123 here; 0.05 is raised to 10 and 20 is lowered to 1000.
        const auto key = std::make_pair(name, hundredths);
        if (auto it = clips_.find(key); it != clips_.end()) return it->second;
        // Names are remembered without their pitch, so a file that cannot be loaded is tried and
        // logged once.
        if (failed_.count(name)) return nullptr;
        std::shared_ptr<Clip> c;
        if (hundredths == 100) {
            const auto path = dir_ / "sounds" / (name + ".wav");
            Mix_Chunk* chunk = mixer().LoadWAV(path.string().c_str());
            if (!chunk) {
                failed_.insert(name);
                world_.log().diagnostic("sound: cannot load " + path.string() + ": " + mixer().sdl.GetError());
                return nullptr;
            }
            c = std::make_shared<Clip>();
            c->device = device_;
            c->chunk = chunk;
        } else {
            // Other pitches are made from the clip at pitch 1, which takes the branch above, so
            // this goes one level deep.
            auto base = load(name, 1);
            if (!base) return nullptr;
            if (!device_->sixteenBitStereo()) return base;  // another device format: played at its own rate
            c = std::make_shared<Clip>();
            c->device = device_;
            c->samples = resample(*base->chunk, hundredths / 100.0);
            // QuickLoad_RAW points at the bytes without copying them, so samples must not be
            // resized from here on.
            c->chunk = mixer().QuickLoad_RAW(c->samples.data(), static_cast<Uint32>(c->samples.size()));
            if (!c->chunk) return base;
        }
        clips_[key] = c;
        return c;
    }

    World& world_;
    std::shared_ptr<Device> device_;
    std::filesystem::path dir_;
    std::map<std::pair<std::string, int>, std::shared_ptr<Clip>> clips_;
    std::set<std::string> failed_;
    std::vector<std::shared_ptr<Voice>> oneShots_;
};

}  // namespace

bool enableSdlAudio(World& world, const std::filesystem::path& generatedDir) {
    if (world.findPart<AudioOutput>()) return true;
    std::string error;
    auto device = Device::open(error);
    if (!device) {
        world.log().diagnostic("sound: no audio device (" + error + "), playing silence");
        return false;
    }
    world.part<SdlAudio>().attach(std::move(device), generatedDir);
    return true;
}

}  // namespace engine
