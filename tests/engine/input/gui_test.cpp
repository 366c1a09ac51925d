// The immediate-mode GUI pass: the draw list as recorded and printed, and buttons pressed by
// touch, by mouse and by the console's click.
#include <gtest/gtest.h>

#include "probe.h"
#include "support/recorder.h"

using namespace engine;
using input_test::probeWorld;
using testing_support::TestWorld;

TEST(Gui, TheDrawListIsRecordedAndPrintedEachPass) {
    TestWorld w = probeWorld();
    w.run("frames 1");
    const std::string expected =
        "texture 20 30 64 64 dot 1 1 1 0.5\n"
        "label 0 10 120 40 \"100\" hpFont 24 MiddleCenter 1 0 0 1\n"
        "label 5 6 70 20 \"say \\\"hi\\\"\" default 0 UpperLeft 1 1 1 1\n"
        "button 100 50 200 80 \"Skip\" 1 1 1 1\n"
        "button 10 600 128 128 \"pause\" 1 1 1 1\n";
    EXPECT_EQ(w.run("gui"), expected);
    // The list is this frame's: a button no longer drawn leaves it.
    w.run("set @InputProbe.showSkip false; frames 1");
    EXPECT_EQ(w->part<Gui>().drawList().size(), 4u);
    EXPECT_EQ(w.get("@Gui.screenHeight"), "720");
}

TEST(Gui, AButtonIsPressedByATouchLiftedInsideIt) {
    // Skip is at (100, 50, 200, 80) from the top-left of a 1280x720 screen: in touch
    // coordinates x in [100, 300), y in (590, 670].
    struct Case { const char* touch; int presses; };
    for (auto c : {Case{"touch 0 150 660", 1},
                   {"touch 0 100 670", 1},     // top-left corner is inside
                   {"touch 0 300 660", 0},     // the right edge is outside
                   {"touch 0 150 590", 0},     // the bottom edge is outside
                   {"touch 0 150 60", 0},      // y measured from the wrong corner
                   {"touch 0 150 500 0 160", 1},   // slid in, lifted inside
                   {"touch 0 150 660 0 -160", 0}}) {  // slid out, lifted outside
        TestWorld w = probeWorld();
        w.run(std::string(c.touch) + "; frames 3");
        EXPECT_EQ(w.get("@InputProbe.skipPresses"), "0") << c.touch << ": held is not pressed";
        w.run("release 0; frames 1");
        EXPECT_EQ(w.get("@InputProbe.skipPresses"), std::to_string(c.presses)) << c.touch;
        if (c.presses) {
            EXPECT_NE(w.run("gui").find("\"Skip\" 1 1 1 1 pressed"), std::string::npos);
        }
        w.run("frames 2");
        EXPECT_EQ(w.get("@InputProbe.skipPresses"), std::to_string(c.presses)) << c.touch << ": once";
    }
}

TEST(Gui, AButtonIsPressedByThePrimaryMouseButtonReleasedInsideIt) {
    TestWorld w = probeWorld();
    w.run("mouse 20 20; key down \"mouse 0\"; frames 2; key up \"mouse 0\"; frames 1");
    EXPECT_EQ(w.get("@InputProbe.pausePresses"), "1");
    w.run("mouse 500 500; key down \"mouse 0\"; frames 1; key up \"mouse 0\"; frames 1");
    EXPECT_EQ(w.get("@InputProbe.pausePresses"), "1");
}

TEST(Gui, ClickByLabelPressesTheButtonInTheNextPass) {
    TestWorld w = probeWorld();
    w.run("click Skip");
    EXPECT_EQ(w.get("@InputProbe.skipPresses"), "1");  // pressed in the frame click runs
    w.run("click \"Skip\"; frames 1; click pause");
    EXPECT_EQ(w.get("@InputProbe.skipPresses"), "2");
    EXPECT_EQ(w.get("@InputProbe.pausePresses"), "1");
    // Not drawn in that pass: an error, and no press left waiting for a later pass.
    w.run("set @InputProbe.showSkip false");
    EXPECT_NE(w.runFailing("click \"Skip\"").find("no button labelled \"Skip\""), std::string::npos);
    w.run("set @InputProbe.showSkip true; frames 2");
    EXPECT_EQ(w.get("@InputProbe.skipPresses"), "2");
    EXPECT_FALSE(w.runFailing("click \"skip\"").empty());  // labels match exactly
}

TEST(Gui, ClickByLabelPressesAShownWorldButton) {
    testing_support::TestWorldOptions o;
    o.assetDir = KORVANE_TEST_ASSETS_ENGINE;
    o.registry = &testing_support::engineTestRegistry();
    TestWorld w(o);
    w.run("load Widgets; click Go");
    EXPECT_EQ(w.get("/Target.Recorder.count"), "3");
}
