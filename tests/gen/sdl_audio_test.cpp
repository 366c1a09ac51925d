// The SDL2_mixer backend on SDL's dummy device (which consumes sound in real time), and the
// fall-back to silence when no device opens.
#include <gtest/gtest.h>
#include <SDL_mixer.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/audio/audio_source.h"
#include "engine/audio/sdl_audio.h"
#include "support/test_world.h"
#include "support/log_records.h"

namespace {

using testing_support::TestWorld;
using Clock = std::chrono::steady_clock;

// Plays real generated clips through the mixer backend and compares three views of the same sound:
// the source's clock (isPlaying), its audible state (isSounding) and the mixer's own channel
// count. Each test picks the SDL driver through the environment, makes a world, enables the
// backend and only then builds a Speaker and plays it. Timed tests let real time pass, because the
// device consumes sound at its own pace. Log records show which sounds were started and which
// complaints were made.
int countRecords(engine::World& w, const std::string& prefix) { return testing_support::recordsCounted(w.log(), prefix); }

// Holds plain pointers into the world, so neither may be used once the object has been destroyed.
// The object's name is what puts "/Speaker" at the end of the sound records.
struct Speaker {
    explicit Speaker(engine::World& w, const char* clip) {
        object = w.createObject("Speaker");
        source = object->addComponent<engine::AudioSource>();
        source->clip = engine::Asset<engine::SoundClip>(w.assets().sound(clip));
    }
    engine::Object* object;
    engine::AudioSource* source;
};

// Runs frames of real time until `seconds` have passed since `from`.
void runUntil(TestWorld& w, Clock::time_point from, double seconds) {
    auto last = Clock::now();
    // Time is measured from a fixed start, so marks such as 1.4 and 2.8 in successive calls do not
    // add up. Each frame gets the time that really passed, sleep overrun included, which keeps the
    // world's clock in step with the device.
    while (std::chrono::duration<double>(Clock::now() - from).count() < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto now = Clock::now();
        w->frame(std::chrono::duration<double>(now - last).count());
        last = now;
    }
}

TEST(SdlAudio, AGeneratedClipSoundsForAboutItsLengthOnTheDummyDevice) {
    // Has to be set before the backend opens the device. Each test sets it with overwrite on,
    // since the environment outlives a test and one of them names a driver that does not exist.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TestWorld w({.loadFirstScene = false});
    ASSERT_TRUE(engine::enableSdlAudio(*w, KORVANE_GENERATED_DIR));
    Speaker s(*w, "weapons/rifle/reload");  // 2 s
    ASSERT_TRUE(s.source->clip);
    const auto start = Clock::now();
    s.source->play();
    EXPECT_EQ(countRecords(*w, "sound weapons/rifle/reload /Speaker"), 1);
    EXPECT_TRUE(s.source->isSounding());
    // Both marks keep well clear of the 2 s end, 0.6 s before and 0.8 s after, so a slow machine
    // does not upset the result.
    runUntil(w, start, 1.4);
    EXPECT_TRUE(s.source->isPlaying());
    EXPECT_TRUE(s.source->isSounding());
    runUntil(w, start, 2.8);
    EXPECT_FALSE(s.source->isPlaying());
    EXPECT_FALSE(s.source->isSounding());
    // Channel -1 asks the mixer how many channels are busy in all.
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(countRecords(*w, "debug sound"), 0) << "the clip loaded and played without complaint";
}

TEST(SdlAudio, StopPauseAndDestroyingTheObjectSilenceALoop) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TestWorld w({.loadFirstScene = false});
    ASSERT_TRUE(engine::enableSdlAudio(*w, KORVANE_GENERATED_DIR));
    Speaker s(*w, "player/footstep_1");  // 0.3 s, looped
    s.source->loop = true;
    const auto start = Clock::now();
    s.source->play();
    runUntil(w, start, 0.8);
    EXPECT_TRUE(s.source->isSounding()) << "a loop goes on past its length";
    s.source->pause();
    EXPECT_FALSE(s.source->isSounding());
    s.source->unPause();
    EXPECT_TRUE(s.source->isSounding());
    s.source->stop();
    EXPECT_FALSE(s.source->isSounding());
    EXPECT_EQ(Mix_Playing(-1), 0);

    s.source->play();
    s.source->playOneShot(s.source->clip);
    // The loop and the one-shot take a channel each, so the one-shot does not cut the loop off.
    EXPECT_EQ(Mix_Playing(-1), 2);
    w->destroy(s.object);
    w->frame(1.0 / 60);
    EXPECT_EQ(Mix_Playing(-1), 1) << "the loop went with its object; only the one-shot is left";
}

TEST(SdlAudio, AClipAtTwicePitchEndsInHalfTheTime) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TestWorld w({.loadFirstScene = false});
    ASSERT_TRUE(engine::enableSdlAudio(*w, KORVANE_GENERATED_DIR));
    Speaker s(*w, "weapons/rifle/reload");  // 2 s, so 1 s at pitch 2
    s.source->pitch = 2;
    const auto start = Clock::now();
    s.source->play();
    runUntil(w, start, 0.6);
    EXPECT_TRUE(s.source->isSounding());
    // At normal pitch the clip would still have 0.4 s to go here, so silence at 1.6 s shows that
    // pitch really shortens it.
    runUntil(w, start, 1.6);
    EXPECT_FALSE(s.source->isSounding());
    EXPECT_FALSE(s.source->isPlaying());
}

TEST(SdlAudio, WithNoDeviceTheWorldFallsBackToSilenceWithOneLine) {
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    TestWorld w({.loadFirstScene = false});
    EXPECT_FALSE(engine::enableSdlAudio(*w, KORVANE_GENERATED_DIR));
    EXPECT_EQ(countRecords(*w, "debug sound: no audio device"), 1);
    Speaker s(*w, "weapons/pistol/fire");
    s.source->play();
    EXPECT_TRUE(s.source->isPlaying()) << "the clock runs as with the null backend";
    EXPECT_FALSE(s.source->isSounding());
    EXPECT_EQ(countRecords(*w, "sound weapons/pistol/fire /Speaker"), 1);
}

TEST(SdlAudio, AMissingClipFileIsSilentAndSaidOnce) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TestWorld w({.loadFirstScene = false});
    testing_support::TempDir empty;
    ASSERT_TRUE(engine::enableSdlAudio(*w, empty.path()));
    Speaker s(*w, "weapons/pistol/fire");
    // Played twice on purpose: the device opens but the folder is empty, and the failed load must
    // be logged once, not once per play.
    s.source->play();
    s.source->play();
    EXPECT_TRUE(s.source->isPlaying());
    EXPECT_FALSE(s.source->isSounding());
    EXPECT_EQ(countRecords(*w, "debug sound: cannot load"), 1);
}

}  // namespace
