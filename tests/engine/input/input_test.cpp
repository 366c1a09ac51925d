// Input through the console in a real world: touch phases, finger ids and order, keys,
// buttons and axes that hold, the mapping file and its errors.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "probe.h"

using namespace engine;
using input_test::probeWorld;
using testing_support::TestWorld;

// The rows share one world and run in order, so each starts from the touches the row before it
// left. In the first three, the finger begins at 100 200, the delta 5 -2 moves it once, in the
// next frame, to 105 198, and it then stays there. A release and a new touch given before the same
// frame are spread over two: finger 1 is Ended at 60 40, then Began at 70 70.
TEST(Input, ATouchGoesThroughItsPhasesOneFrameAtATime) {
    struct Case { const char* command; const char* seen; };
    TestWorld w = probeWorld();
    for (auto c : {Case{"touch 3 100 200 5 -2; frames 1", "3 Began 100 200 d 0 0"},
                   {"frames 1", "3 Moved 105 198 d 5 -2"},
                   {"frames 1", "3 Stationary 105 198 d 0 0"},
                   {"frames 3", "3 Stationary 105 198 d 0 0"},  // held until released
                   {"release 3; frames 1", "3 Ended 105 198 d 0 0"},
                   {"frames 1", ""},
                   // A tap inside one frame is still Began, then Ended.
                   {"touch 4 10 20; release 4; frames 1", "4 Began 10 20 d 0 0"},
                   {"frames 1", "4 Ended 10 20 d 0 0"},
                   {"frames 1", ""},
                   // Touching a finger that is down moves it.
                   {"touch 1 50 50; frames 1; touch 1 60 40; frames 1", "1 Moved 60 40 d 10 -10"},
                   {"release 1; touch 1 70 70; frames 1", "1 Ended 60 40 d 0 0"},
                   {"frames 1", "1 Began 70 70 d 0 0"}}) {
        w.run(c.command);
        EXPECT_EQ(w.get("@InputProbe.touches"), c.seen) << c.command;
    }
    // The GUI pass saw the same touches as the frame callbacks.
    EXPECT_EQ(w.get("@InputProbe.guiTouches"), "1");
}

TEST(Input, FingersOutsideZeroToNineAreIgnoredAndCounted) {
    TestWorld w = probeWorld();
    // The ids -1, 10 and 2147483647 make up the three ignored touches. Fingers 9 and 0 are the two
    // ends of the accepted range, and 9 is listed first because it went down first.
    w.run("touch -1 5 5; touch 10 5 5; touch 2147483647 5 5; touch 9 5 5; touch 0 6 6; frames 1");
    EXPECT_EQ(w.get("@Input.touchCount"), "2");
    EXPECT_EQ(w.get("@Input.ignoredTouches"), "3");
    EXPECT_EQ(w.get("@InputProbe.touches"), "9 Began 5 5 d 0 0 | 0 Began 6 6 d 0 0");
}

TEST(Input, TouchesKeepTheOrderTheirFingersWentDown) {
    TestWorld w = probeWorld();
    w.run("touch 5 1 1; frames 1; touch 2 2 2; touch 8 3 3; frames 1");
    // The three ids joined as text: 5 from the earlier frame, then 2 and 8 in the order of their
    // commands.
    EXPECT_EQ(w.get("@Input.touches[0].fingerId") + w.get("@Input.touches[1].fingerId") + w.get("@Input.touches[2].fingerId"),
              "528");
    // Two frames are needed: in the first, finger 5 is still listed as Ended while 0 is Began. The
    // second drops 5 and leaves 0 at the end, although it has the lowest id.
    w.run("release 5; touch 0 4 4; frames 2");
    EXPECT_EQ(w.get("@InputProbe.touches"), "2 Stationary 2 2 d 0 0 | 8 Stationary 3 3 d 0 0 | 0 Stationary 4 4 d 0 0");
}

TEST(Input, KeysAndAxesHoldUntilChanged) {
    struct Case { const char* command; const char* horizontal; };
    TestWorld w = probeWorld();
    // Held keys and the set value carry over from row to row. With only left down the keys give
    // -1, a set 0.25 makes that -0.75, and the 0.25 remains once left is up. The set value 3 then
    // reads as 1.
    for (auto c : {Case{"key down d; frames 5", "1"},
                   {"key down left; frames 1", "0"},  // both sides held
                   {"key up d; frames 3", "-1"},
                   {"axis Horizontal 0.25; frames 4", "-0.75"},  // a set value adds to the keys
                   {"key up left; frames 1", "0.25"},
                   {"axis Horizontal 3; frames 1", "1"},  // a key axis stays within -1..1
                   {"axis Horizontal 0; frames 1", "0"}}) {
        w.run(c.command);
        EXPECT_EQ(w.get("@InputProbe.horizontal"), c.horizontal) << c.command;
    }
    EXPECT_EQ(w.get("@InputProbe.dKeyDowns"), "1");  // down for one frame, however long held

    // Mouse axes follow the mouse's movement in the frame, plus any held value.
    w.run("mouse 100 0; frames 1");
    EXPECT_EQ(w.get("@InputProbe.mouseX"), "50");
    w.run("frames 1");
    EXPECT_EQ(w.get("@InputProbe.mouseX"), "0");
    w.run("axis \"Mouse X\" 2; frames 3");
    // The 50 above and the 2 here show that a mouse axis is not limited to -1..1 as a key axis is.
    EXPECT_EQ(w.get("@InputProbe.mouseX"), "2");
}

TEST(Input, NamedButtonsFollowTheirKeys) {
    TestWorld w = probeWorld();
    // The button by name presses its first key, the primary mouse button.
    w.run("key down Fire1; frames 3");
    EXPECT_EQ(w.get("@InputProbe.fireHeld"), "true");
    EXPECT_EQ(w.get("@InputProbe.mouseDowns"), "1");
    // A second key of the same button neither presses nor releases it again.
    w.run("key down \"left ctrl\"; frames 1; key up Fire1; frames 2");
    // key up Fire1 lifts the mouse button, but left ctrl is still down, so the named button stays
    // held. It goes up with the last of its keys, which is why the counts below are one press and
    // one release.
    EXPECT_EQ(w.get("@InputProbe.fireHeld"), "true");
    // The upper-case spelling releases the key pressed as "left ctrl", so key names here do not
    // depend on case.
    w.run("key up \"LEFT CTRL\"; frames 2");
    EXPECT_EQ(w.get("@InputProbe.fireHeld"), "false");
    EXPECT_EQ(w.get("@InputProbe.fireDowns"), "1");
    EXPECT_EQ(w.get("@InputProbe.fireUps"), "1");
    // A press and release before a frame is down in one frame and up in the next.
    w.run("key down r; key up r; frames 1");
    // The release is held back to the next frame, so code that looks once a frame does not miss a
    // quick tap.
    EXPECT_EQ(TestWorld::trimmed(w.run("call @Input.GetButton Reload")), "true");
    w.run("frames 1");
    EXPECT_EQ(TestWorld::trimmed(w.run("call @Input.GetButton Reload")), "false");
    EXPECT_EQ(TestWorld::trimmed(w.run("call @Input.GetKey r")), "false");
}

TEST(Input, AnUnknownNameAskedByCodeIsLoggedOnceAndReadsAsNothing) {
    TestWorld w = probeWorld();
    Input& in = w->part<Input>();
    EXPECT_EQ(in.getAxis("Horizontl"), 0.0f);
    EXPECT_EQ(in.getAxis("Horizontl"), 0.0f);
    EXPECT_FALSE(in.getButton("Fire 1"));
    EXPECT_FALSE(in.getKey("lfet"));
    int lines = 0;
    for (auto& r : w->log().records()) lines += r.starts_with("debug input: no ");
    // Four questions but three different names: the second "Horizontl" adds no line. Each
    // comparison in the loop adds 1 for a matching record and 0 otherwise.
    EXPECT_EQ(lines, 3);
}

TEST(Input, BadCommandsFail) {
    TestWorld w = probeWorld();
    w.run("touch 2 5 5");
    // Some of these fail on range rather than form: 1e39 is too large for a float and 99999999999
    // for a 32-bit int. "touch 1 2 3 4" gives half a delta, "release 6" names a finger that is not
    // down, and "Fire 1" differs from the real button by a space.
    for (const char* bad : {"touch", "touch x 1 1", "touch 1 2", "touch 1 2 3 4", "touch 1 nan 3", "touch 1 1e39 3",
                            "touch 99999999999 1 1", "release 6", "release", "release one", "key down", "key sideways a",
                            "key down nosuch", "key up \"Fire 1\"", "axis Nope 1", "axis Horizontal abc", "axis Horizontal",
                            "axis Horizontal inf", "mouse 1", "gui now"}) {
        EXPECT_FALSE(w.runFailing(bad).empty()) << bad;
    }
    // A finger touched but not yet sampled can be released.
    w.run("release 2; frames 3");  // Began, Ended, gone
    // Zero also shows that none of the rejected touch commands left a finger behind, since a touch
    // holds until it is released.
    EXPECT_EQ(w.get("@Input.touchCount"), "0");
}

TEST(Input, WorldsKeepTheirOwnInput) {
    // Both worlds use the same static registry, so this shows that touches and held keys belong to
    // the world and not to anything they share.
    TestWorld a = probeWorld(), b = probeWorld();
    a.run("touch 1 5 5; key down d; frames 1");
    b.run("frames 1");
    EXPECT_EQ(a.get("@Input.touchCount"), "1");
    EXPECT_EQ(b.get("@Input.touchCount"), "0");
    EXPECT_EQ(b.get("@InputProbe.horizontal"), "0");
}

TEST(InputMapping, TheShippedFileHasEveryNameTheGameReads) {
    std::ifstream in(std::string(KORVANE_ASSET_DIR) + "/input_map.json");
    std::stringstream text;
    text << in.rdbuf();
    InputMapping m;
    std::string error;
    // ASSERT stops the test here, because the name checks below mean nothing on a mapping that
    // failed to parse.
    ASSERT_TRUE(InputMapping::parse(text.str(), m, error)) << error;
    // These lists are written by hand, so a name newly read by game code is covered only after it
    // is added here.
    for (const char* axis : {"Horizontal", "Vertical", "Mouse X", "Mouse Y"}) EXPECT_TRUE(m.axes.count(axis)) << axis;
    for (const char* button : {"Reload", "Weapon 1", "Weapon 2", "Grenade", "Stun", "Drone", "DroneUp", "DroneDown",
                               "Command 1", "Command 2", "Command 3", "Command 4", "Fire1"})
        EXPECT_TRUE(m.buttons.count(button)) << button;
    EXPECT_EQ(m.axes["Horizontal"].negative, (std::vector<std::string>{"a", "left"}));
}

TEST(InputMapping, AMalformedFileIsRejectedWithTheEntryNamed) {
    struct Case { const char* text; const char* named; };
    // The second string must appear in the error, so that whoever edits the file can find the bad
    // entry. "shift" is refused because it names no side, unlike "right shift"; an empty key list
    // is an error for a button; and one name may not be both an axis and a button.
    for (auto c : {Case{"{", "JSON"},
                   {"[]", "object"},
                   {R"({"axes": {"H": {"positive": ["d", "shift"]}}})", "\"shift\""},
                   {R"({"axes": {"H": {"positive": "d"}}})", "axis \"H\""},
                   {R"({"axes": {"H": {"mouse": "z"}}})", "axis \"H\""},
                   {R"({"axes": {"H": {"speed": 1}}})", "\"speed\""},
                   {R"({"buttons": {"B": []}})", "button \"B\""},
                   {R"({"buttons": {"B": [7]}})", "button \"B\""},
                   {R"({"axes": {"X": {}}, "buttons": {"X": ["x"]}})", "both"},
                   {R"({"keys": {}})", "\"keys\""}}) {
        InputMapping m;
        std::string error;
        EXPECT_FALSE(InputMapping::parse(c.text, m, error)) << c.text;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(InputMapping, AWorldWithABadFileStartsWithNoNamesAndSaysWhy) {
    testing_support::TempDir dir;
    // The assets are copied so that the bad mapping replaces the one in the temporary folder and
    // leaves the shared test assets alone. The folder is declared before the world and so outlives
    // it.
    std::filesystem::copy(KORVANE_INPUT_TEST_ASSETS, dir.path(), std::filesystem::copy_options::recursive);
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // world is built.
    std::ofstream(dir.path() / "input_map.json") << R"({"buttons": {"Fire1": ["laser"]}})";
    testing_support::TestWorldOptions o;
    o.assetDir = dir.path();
    o.registry = &input_test::probeRegistry();
    TestWorld w(o);
    Input& in = w->part<Input>();
    EXPECT_NE(in.mappingError().find("\"laser\""), std::string::npos) << in.mappingError();
    EXPECT_FALSE(in.getButton("Fire1"));
    // Reading the unmapped button gives false, but pressing it from the console is an error.
    EXPECT_FALSE(w.runFailing("key down Fire1").empty());
}
