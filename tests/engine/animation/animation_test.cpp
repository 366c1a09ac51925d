// Animation clips in real worlds stepped frame by frame: timing, wrap modes and speed, transform
// tracks, cross-fades, unknown clips, and the load errors of bad clip definitions.
#include <gtest/gtest.h>

#include <fstream>

#include "animation_world.h"
#include "engine/core/world.h"
#include "support/log_records.h"

using namespace engine;
using animation_test::WeaponScene;

namespace {

// One frame's share of a second. Expected clip times are written as frames times this, so 29
// frames come to 0.483 s, just short of a 0.5 s clip.
constexpr float kFrame = 1.0f / 60.0f;

// Counts in the log of the world it is given, so a test can require that a message came exactly
// once and not only that it came.
int countRecords(World& w, const std::string& line) { return testing_support::timesLogged(w.log(), line); }

}  // namespace

// Each row plays one clip for a number of frames and states whether it still plays and where its
// time stands. The once rows stop one or two frames either side of the 0.5 s length, so rounding
// in the summed frame times cannot decide the result.
TEST(Animation, ClipTimeFollowsWrapModeSpeedAndGameTime) {
    struct Case {
        const char* clip;
        float speed;
        float timeScale;
        int frames;
        bool playing;
        // Expected time within the clip, after speed and wrapping are applied; a once clip that
        // has ended reads 0 again.
        float time;
    };
    // At speed 2, 14 frames advance the clip by 28 frame steps (0.467 s, still playing) and 16
    // frames by 32 (0.533 s, over). The looped clip after 45 frames has run 0.75 s and reads 0.25
    // s, one 0.5 s round taken off. The clamped clip after a full second stays at its end, 0.5 s,
    // and still counts as playing.
    for (const Case& c : {Case{"WeaponLoadOut", 1, 1, 29, true, 29 * kFrame},
                          Case{"WeaponLoadOut", 1, 1, 31, false, 0},  // a once clip stops and rewinds
                          Case{"WeaponLoadOut", 2, 1, 14, true, 28 * kFrame},
                          Case{"WeaponLoadOut", 2, 1, 16, false, 0},
                          Case{"WeaponLoadOut", 1, 0, 100, true, 0},  // paused game time freezes it
                          Case{"Looped", 1, 1, 45, true, 0.25f},
                          Case{"Clamped", 1, 1, 60, true, 0.5f}}) {
        // A new scene for each row, so no clip time, speed or time scale carries over from the row
        // before.
        WeaponScene s;
        auto& anim = s.get<Animation>("/Player/WeaponsParent");
        ASSERT_TRUE(anim.isPlaying("Idle"));  // the default clip
        s.w->time().timeScale = c.timeScale;
        anim.play(c.clip);
        // The speed is set on a clip that already plays. No frame has run since play, so the whole
        // run goes at the new speed.
        anim.setSpeed(c.clip, c.speed);
        // Checked before any frame runs: play stops the other clips within the call, not at the
        // next update.
        EXPECT_FALSE(anim.isPlaying("Idle")) << "Play stops the others";
        s.w.frames(c.frames);
        const std::string what = std::string(c.clip) + " speed " + std::to_string(c.speed) + " after " +
                                 std::to_string(c.frames) + " frames";
        EXPECT_EQ(anim.isPlaying(c.clip), c.playing) << what;
        EXPECT_EQ(anim.isPlayingAny(), c.playing) << what;
        // state gives a null pointer for a clip the component doesn't have, so this line relies on
        // each row naming a clip of the scene.
        EXPECT_NEAR(anim.state(c.clip)->time, c.time, 1e-4) << what;
    }
}

TEST(Animation, AOnceClipStopsInTheFrameItsLengthOfGameTimeHasPassed) {
    // Game code waits on clip lengths ("now - start > length"); the clip must agree with it.
    WeaponScene s;
    auto& anim = s.get<Animation>("/Player/WeaponsParent");
    const float length = anim.clip("WeaponLoadOut").length;
    ASSERT_FLOAT_EQ(length, 0.5f);
    anim.play("WeaponLoadOut");
    // Taken straight after play with no frame between, so the difference to now is exactly the
    // game time the clip has had.
    const float started = s.now();
    int frames = 0;
    // The limit of 100 frames ends the loop if the clip should fail to stop; the check on the
    // frame count below then reports it.
    while (anim.isPlaying("WeaponLoadOut") && frames < 100) {
        // Runs at the top of the loop, while the clip is still playing: it must not be seen
        // playing once more than its length has passed.
        EXPECT_LT(s.now() - started, length + 1e-4f);
        s.w.frames(1);
        ++frames;
    }
    EXPECT_GE(s.now() - started, length - 1e-4f);
    // 0.5 s is 30 frames. One more is allowed because the summed frame times may fall a hair short
    // of the length at frame 30.
    EXPECT_LE(frames, 31);
}

TEST(Animation, AFireClipFromTheSharedFileKicksTheModelAndReturnsIt) {
    WeaponScene s;
    auto& anim = s.get<Animation>("/Player/Rifle");
    // The component sits on the Rifle while its track moves the child Model, so the results are
    // read from the child's transform.
    Transform& model = s.at("/Player/Rifle/Model").transform;
    ASSERT_TRUE(anim.hasClip("Fire"));
    ASSERT_TRUE(anim.hasClip("Reload"));
    EXPECT_FALSE(anim.hasClip("Walk"));
    EXPECT_FALSE(anim.isPlayingAny());  // no default clip

    anim.play("Fire");
    s.w.frames(3);  // 0.05 s: the top of the kick
    EXPECT_NEAR(model.localPosition.z, 0.4f, 1e-3);
    EXPECT_NEAR(model.localPosition.y, -0.1f, 1e-5);
    // Angles read back in 0 to 360, so a turn of -6 degrees shows as 354.
    EXPECT_NEAR(model.localEulerAngles().x, 354.0f, 0.05);  // muzzle up by 6 degrees

    // Play of a clip that plays goes on; stopping first starts it over.
    anim.play("Fire");
    // Were the second play to restart the clip, its time would be 0.05 s here and not 0.1 s.
    s.w.frames(3);
    EXPECT_NEAR(anim.state("Fire")->time, 0.1f, 1e-4);
    // 0.05 s past the top of the kick the model has come a third of the way back from 0.4 to its
    // rest at 0.5, which fits a return that takes 0.15 s.
    EXPECT_NEAR(model.localPosition.z, 0.4f + 0.1f / 3, 1e-3);
    anim.stop();
    anim.play("Fire");
    s.w.frames(3);
    EXPECT_NEAR(anim.state("Fire")->time, 0.05f, 1e-4);

    // With the 3 frames since the restart this makes 13, or 0.217 s, enough for the clip to end
    // and set the model back to rest.
    s.w.frames(10);
    EXPECT_FALSE(anim.isPlaying("Fire"));
    EXPECT_NEAR(model.localPosition.z, 0.5f, 1e-5);
    // The size of the turn is compared and not its Euler angles, because a tiny negative turn
    // would read as nearly 360 degrees.
    EXPECT_NEAR(glm::angle(model.localRotation), 0.0f, 1e-3);
    // Once stopped, the clip leaves the model to the game.
    model.localPosition = {1, 2, 3};
    // A stopped clip that still wrote its pose would overwrite the position within these frames.
    // Nothing else should touch it, hence the exact comparison that follows.
    s.w.frames(2);
    EXPECT_EQ(model.localPosition, Vec3(1, 2, 3));
}

TEST(Animation, CrossFadeBlendsWeightsAndTracksOverTheFade) {
    WeaponScene s;
    auto& anim = s.get<Animation>("/Player/WeaponsParent");
    Transform& model = s.at("/Player/WeaponsParent/Model").transform;
    EXPECT_FLOAT_EQ(model.localPosition.y, 0);  // Idle holds it at 0, Walk at 1

    anim.crossFade("Walk", 0.3f);
    // Speed changes how fast the clip runs, not how fast it fades in. After 9 frames (0.15 s) the
    // 0.3 s fade is half done at weight 0.5, while Walk's own time is only 0.075 s.
    anim.setSpeed("Walk", 0.5f);  // walking at half stick
    s.w.frames(9);
    EXPECT_TRUE(anim.isPlaying("Idle"));
    EXPECT_TRUE(anim.isPlaying("Walk"));
    EXPECT_NEAR(anim.state("Walk")->weight, 0.5f, 1e-3);
    EXPECT_NEAR(anim.state("Idle")->weight, 0.5f, 1e-3);
    // The mix of both tracks by weight: 0.5 x 0 from Idle plus 0.5 x 1 from Walk.
    EXPECT_NEAR(model.localPosition.y, 0.5f, 1e-3);
    EXPECT_NEAR(anim.state("Walk")->time, 9 * kFrame * 0.5f, 1e-4);

    // 19 frames in all, 0.317 s, so the fade is over: the clip faded out has stopped and is no
    // longer merely at weight 0.
    s.w.frames(10);
    EXPECT_FALSE(anim.isPlaying("Idle"));
    EXPECT_FLOAT_EQ(anim.state("Walk")->weight, 1);
    EXPECT_FLOAT_EQ(model.localPosition.y, 1);
    EXPECT_EQ(anim.playingClips(), std::vector<std::string>{"Walk"});

    // Fading back from the middle of a fade still takes the whole fade length.
    anim.crossFade("Idle", 0.1f);
    // 0.05 s into a 0.1 s fade, so both clips are near half weight when the direction turns round.
    s.w.frames(3);
    anim.crossFade("Walk", 0.1f);
    // 5 frames are 0.083 s, inside the new 0.1 s fade, and the 2 after them bring it to 0.117 s. A
    // fade that only covered the remaining half weight would be over after 3 frames, and Idle
    // would already have stopped here.
    s.w.frames(5);
    EXPECT_TRUE(anim.isPlaying("Idle"));
    s.w.frames(2);
    EXPECT_FALSE(anim.isPlaying("Idle"));
    EXPECT_FLOAT_EQ(model.localPosition.y, 1);

    // A clip with no track for a property shares it with the pose the object started from.
    anim.play("WeaponLoadOut");
    anim.crossFade("Walk", 0.3f);
    // The model stood at y = 1 when the fade began, but the clip without a position track counts
    // with the starting pose, y = 0. At half weight that gives 0.5 x 0 + 0.5 x 1 = 0.5; counting
    // with the current position would leave it at 1.
    s.w.frames(9);
    EXPECT_NEAR(model.localPosition.y, 0.5f, 1e-3);

    // The states come in the order the clips are listed.
    std::vector<std::string> names;
    for (auto& st : anim.states()) names.push_back(st.name);
    // All the component's clips have a state, whether they are playing or not.
    EXPECT_EQ(names, (std::vector<std::string>{"Idle", "Walk", "WeaponLoadOut", "WeaponLoadIn", "Clamped", "Looped"}));
}

TEST(Animation, ADisabledAnimationStandsStillAndGoesOnWhenEnabled) {
    WeaponScene s;
    auto& anim = s.get<Animation>("/Player/WeaponsParent");
    anim.play("WeaponLoadOut");
    s.w.frames(6);
    anim.setEnabled(false);
    // One second, twice the clip's length: if time still ran while disabled, the clip would have
    // ended by the time it is enabled.
    s.w.frames(60);
    anim.setEnabled(true);
    EXPECT_TRUE(anim.isPlaying("WeaponLoadOut"));
    s.w.frames(6);
    // Only the 6 frames before and the 6 after count. Enabling neither restarts the clip nor
    // catches up on the time missed.
    EXPECT_NEAR(anim.state("WeaponLoadOut")->time, 12 * kFrame, 1e-4);
}

TEST(Animation, AnUnknownClipIsLoggedOnceAndChangesNothing) {
    WeaponScene s;
    auto& anim = s.get<Animation>("/Player/WeaponsParent");
    anim.play("Nope");
    anim.crossFade("Nope");
    anim.stop("Nope");
    EXPECT_FALSE(anim.isPlaying("Nope"));
    EXPECT_EQ(anim.state("Nope"), nullptr);
    // An unknown name gives a clip of length 0, not an error, so code that waits for the clip's
    // length does not wait at all.
    EXPECT_FLOAT_EQ(anim.clip("Nope").length, 0);
    anim.setSpeed("Nope", 3);
    // The same mistake by way of the console, to show that it shares the one log record with the
    // calls made from code.
    s.w.run("call /Player/WeaponsParent.Animation.Play Nope; frames 2");
    EXPECT_TRUE(anim.isPlaying("Idle"));
    // Play, cross-fade, stop, the queries, the speed change and the console call all used the
    // name, yet a single record stands for them.
    EXPECT_EQ(countRecords(*s.w, "debug Animation '/Player/WeaponsParent' has no clip 'Nope'"), 1);
    EXPECT_EQ(s.w.get("/Player/WeaponsParent.Animation.playingClips"), "Idle");
    // 20 frames are 0.333 s, longer than the 0.2 s fade, so Walk is the only clip left playing.
    s.w.run("call /Player/WeaponsParent.Animation.CrossFade Walk 0.2; frames 20");
    EXPECT_EQ(s.w.get("/Player/WeaponsParent.Animation.playingClips"), "Walk");
}

TEST(Animation, ClipsAddedByCodeDriveTheObjectItself) {
    WeaponScene s;
    Object* door = s.w->createObject("Door");
    auto* anim = door->addComponent<Animation>();
    AnimationClip open;
    open.name = "Open";
    open.length = 1;
    // An empty target means the object that holds the component. Rotation keys are Euler angles in
    // degrees, here y from 0 to 90 over the clip's one second.
    open.tracks.push_back({"", "localRotation", {{0, {0, 0, 0}}, {1, {0, 90, 0}}}});
    anim->addClip(open);
    anim->play("Open");
    // Half of the one-second clip, so the door is halfway, at 45 degrees.
    s.w.frames(30);
    EXPECT_NEAR(door->transform.localEulerAngles().y, 45.0f, 0.1);
    s.w.frames(40);
    EXPECT_FALSE(anim->isPlaying("Open"));
    // 70 frames run past the end. The clip has stopped, but the door keeps the pose of the last
    // key and doesn't swing back.
    EXPECT_NEAR(door->transform.localEulerAngles().y, 90.0f, 0.01);
}

// ---- bad clip definitions ----------------------------------------------------------------------

TEST(Animation, ABadClipDefinitionFailsTheLoadNamingFileObjectAndFault) {
    struct Case {
        const char* component;
        // A piece of the message that must appear in the error; the file and object names are
        // checked apart from it.
        const char* says;
    };
    // A clip without fault, used at the end of each round. Its last key lies exactly at the
    // length, 0.2, which shows that the end of the range is allowed.
    const char* good = R"({"name": "Fire", "length": 0.2, "tracks": [{"target": "Gun", "property": "localPosition",
                          "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 0.2, "value": [0, 0, 1]}]}]})";
    // Each row carries one fault. The misspelt "lenght" is meant: a field the loader doesn't know
    // fails the load and is not passed over. The last two rows name files written further down,
    // whose faults must be reported with the file's own path.
    for (const Case& c : {
             Case{R"({"type": "Animation", "clips": [{"name": "Fire", "length": 0.2, "tracks": [{"property": "position", "keys": [{"time": 0, "value": [0, 0, 0]}]}]}]})",
                  "unknown property 'position'"},
             Case{R"({"type": "Animation", "clips": [{"name": "Fire", "length": 0.2, "tracks": [{"property": "localScale", "keys": [{"time": 0.1, "value": [1, 1, 1]}, {"time": 0.05, "value": [1, 1, 1]}]}]}]})",
                  "keys must be in time order"},
             Case{R"({"type": "Animation", "clips": [{"name": "Fire", "length": 0.2, "tracks": [{"property": "localScale", "keys": [{"time": 0.3, "value": [1, 1, 1]}]}]}]})",
                  "time must lie in 0..0.2"},
             Case{R"({"type": "Animation", "clips": [{"name": "Fire", "length": 0.2, "tracks": [{"property": "localScale", "keys": [{"time": 0, "value": [1, 1]}]}]}]})",
                  "expected 3 values, got 2"},
             Case{R"({"type": "Animation", "clips": [{"name": "Fire", "length": 0.2, "tracks": [{"target": "Barrel", "property": "localScale", "keys": [{"time": 0, "value": [1, 1, 1]}]}]}]})",
                  "no object at './Barrel'"},
             Case{R"({"type": "Animation", "clips": [{"name": "Fire", "length": 0.2, "tracks": [{"target": "../Other", "property": "localScale", "keys": [{"time": 0, "value": [1, 1, 1]}]}]}]})",
                  "not a path below the object"},
             Case{R"({"type": "Animation", "clips": [{"name": "Fire", "length": 0}]})", "length must be above 0"},
             Case{R"({"type": "Animation", "clips": [{"length": 1}]})", "a clip needs a name"},
             Case{R"({"type": "Animation", "clips": [{"name": "Fire", "lenght": 1}]})", "unknown field"},
             Case{R"({"type": "Animation", "clips": [{"name": "Fire", "wrap": "Sometimes"}]})", "wrap"},
             Case{R"({"type": "Animation", "clips": [{"name": "Fire"}, {"name": "Fire"}]})", "clip 'Fire' is listed twice"},
             Case{R"({"type": "Animation", "clips": {"name": "Fire"}})", "expected a list"},
             Case{R"({"type": "Animation", "clipFile": "missing"})", "animations/missing.json"},
             Case{R"({"type": "Animation", "clipFile": "../scenes/bad"})", "is not a clip file name"},
             Case{R"({"type": "Animation", "clipFile": "broken"})", "animations/broken.json) clips[0]"},
             Case{R"({"type": "Animation", "clipFile": "notalist"})", "expected { \"clips\""},
         }) {
        testing_support::TempDir dir;
        auto write = [&](const std::string& file, const std::string& text) {
            std::filesystem::create_directories((dir.path() / file).parent_path());
            // The stream is a temporary that closes at the end of the statement, so the text is on
            // disk before a world reads it.
            std::ofstream(dir.path() / file) << text;
        };
        // Empty comes first in the list, and it is the scene the world must still be in after the
        // failed load of Bad.
        write("build_list.json", R"({"scenes": [{"name": "Empty", "file": "empty.json"}, {"name": "Bad", "file": "bad.json"}]})");
        write("empty.json", R"({"objects": [{"name": "Keep"}]})");
        write("animations/broken.json", std::string(R"({"clips": [{"name": "Fire", "length": 0.2, "tracks": [{"property": "scale", "keys": [{"time": 0, "value": [1, 1, 1]}]}]}]})"));
        write("animations/notalist.json", R"({"clip": []})");
        // Holder has a child named Gun and no other, so a track aimed at Gun resolves and one
        // aimed at Barrel does not.
        write("bad.json", std::string(R"({"objects": [{"name": "Holder", "children": [{"name": "Gun"}], "components": [)") +
                              c.component + "]}]}");
        testing_support::TestWorld w(animation_test::options(dir.path()));
        std::string error;
        EXPECT_FALSE(w->loadScene("Bad", error)) << c.component;
        EXPECT_NE(error.find("bad.json"), std::string::npos) << error;
        EXPECT_NE(error.find("object '/Holder'"), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << "expected '" << c.says << "' in: " << error;
        // A failed load leaves the scene that was there in place, name and objects both.
        EXPECT_EQ(w->sceneName(), "Empty");
        EXPECT_NE(w->findByPath("/Keep"), nullptr);

        // The same file with a sound clip loads, so each case fails for its own fault only.
        write("bad.json", std::string(R"({"objects": [{"name": "Holder", "children": [{"name": "Gun"}], "components": [{"type": "Animation", "clips": [)") +
                              good + "]}]}]}");
        // A second world, made after bad.json is rewritten, so nothing the first one read can
        // affect this load.
        testing_support::TestWorld ok(animation_test::options(dir.path()));
        EXPECT_TRUE(ok->loadScene("Bad", error)) << error;
    }
}

// A clip file is read once a world: every later object naming it shares those clips, and each
// still has its own tracks' targets checked.
TEST(Animation, AClipFileIsReadOnceAndEachUseChecksItsOwnTargets) {
    testing_support::TempDir dir;
    auto write = [&](const std::string& file, const std::string& text) {
        std::filesystem::create_directories((dir.path() / file).parent_path());
        std::ofstream(dir.path() / file) << text;
    };
    write("build_list.json", R"({"scenes": [{"name": "Doors", "file": "doors.json"}]})");
    write("animations/door.json", R"({"clips": [{"name": "Open", "length": 1, "tracks": [{"target": "Leaf",
          "property": "localRotation", "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 90, 0]}]}]}]})");
    // One component text for three objects: Front in the scene, Door in a template with a Leaf
    // child, and Frame in a template without one.
    const std::string door = R"({"type": "Animation", "clipFile": "door", "defaultClip": "Open"})";
    write("doors.json", R"({"objects": [{"name": "Front", "children": [{"name": "Leaf"}], "components": [)" + door + "]}]}");
    write("templates/door.json", R"({"object": {"name": "Door", "children": [{"name": "Leaf"}], "components": [)" + door + "]}}");
    write("templates/frame.json", R"({"object": {"name": "Frame", "components": [)" + door + "]}}");
    testing_support::TestWorld w(animation_test::options(dir.path()));
    std::string error;
    ASSERT_TRUE(w->loadScene("Doors", error)) << error;

    Object* back = w->instantiate(*w->assets().templ("door"), {0, 0, 5}, kIdentity, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->getComponent<Animation>()->clipFile.clips, w->findByPath("/Front")->getComponent<Animation>()->clipFile.clips);
    // By now the file has been read and used with success, but Frame has no Leaf. The targets are
    // checked for this object again, and instantiate returns null with the reason in error.
    EXPECT_EQ(w->instantiate(*w->assets().templ("frame"), {0, 0, 9}, kIdentity, &error), nullptr);
    EXPECT_NE(error.find("no object at './Leaf'"), std::string::npos) << error;
    EXPECT_NE(error.find("animations/door.json) clips[0]"), std::string::npos) << error;

    w.frames(31);
    // The default clip starts without a play call. It turns 1.5 degrees a frame, so the tolerance
    // of 2 leaves room for a frame more or less around the half-way point.
    EXPECT_NEAR(back->findChild("Leaf")->transform.localEulerAngles().y, 45.0f, 2.0f);
}
