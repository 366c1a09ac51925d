// The console: paths, the output formats, widgets pressed and typed into, and its errors.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/recorder.h"
#include "support/test_world.h"

using namespace engine;
using testing_support::Recorder;
using testing_support::TestWorld;

namespace {
// Makes a headless world over the general test assets, with a registry that knows the Recorder
// component.
TestWorld widgetWorld() {
    testing_support::TestWorldOptions o;
    o.assetDir = KORVANE_TEST_ASSETS;
    o.registry = &testing_support::engineTestRegistry();
    return TestWorld(o);
}
}  // namespace

TEST(Console, ValuesPrintInTheirFormats) {
    TestWorld w = widgetWorld();
    w.run("load Order");
    struct Case { const char* command; const char* printed; };
    // The rows share one world and run in order, so a value set in one is still there in the next:
    // the row for position.y reads what the row before it wrote. The rotation row has to come
    // before the one that turns /A, because @Recorder finds the component on that same object. An
    // angle set to -10 reads back as 350.
    for (auto c : {Case{"get @Recorder.speed", "0.5"},
                   {"set @Recorder.speed 13; get @Recorder.speed", "13"},
                   {"set @Recorder.speed 0.02; get @Recorder.speed", "0.02"},
                   {"get @Recorder.flag", "false"},
                   {"get @Recorder.label", "A1"},
                   {"get @Recorder#2.label", "B"},
                   {"get @Recorder.other", "null"},
                   {"get @Recorder.offset", "0 0 0"},
                   {"set @Recorder.transform.position 0 -101 4; get @Recorder.transform.position", "0 -101 4"},
                   {"get @Recorder.transform.position.y", "-101"},
                   {"get @Recorder.transform.rotation", "0 0 0 1"},
                   {"set /A.transform.eulerAngles -10 0 0; get /A.transform.eulerAngles", "350 0 0"},
                   {"get /A/B.transform.localPosition", "0 0 0"},
                   {"get @Recorder.object.name", "A"},
                   {"get /A/Off.active", "false"},
                   {"get /A/Off.activeInHierarchy", "false"},
                   {"get @Time.timeScale", "1"},
                   {"get @App.screenWidth", "1280"},
                   {"scene", "Order 1"},
                   {"call @Recorder.Twice 21", "42"}}) {
        // The console ends its output with a line break, which is cut off here before comparing.
        EXPECT_EQ(TestWorld::trimmed(w.run(c.command)), c.printed) << c.command;
    }
}

TEST(Console, ListsAndEnabledFlagsAreReachable) {
    TestWorld w = widgetWorld();
    w.run("load Order");
    auto* r = w->findByPath("/A")->getComponent<Recorder>();
    // Filled from code and read through the console, then the other way round below, which shows
    // that the console works on the component's own list and not on a copy.
    r->numbers = {4, 5, 6};
    EXPECT_EQ(w.get("@Recorder.numbers[1]"), "5");
    EXPECT_EQ(w.get("@Recorder.numbers.Count"), "3");
    w.run("set @Recorder.numbers[2] 9");
    EXPECT_EQ(r->numbers[2], 9);
    // The frame is needed: a component enabled by the console starts when the world next runs.
    w.run("set /C.Recorder.enabled true; frames 1");
    EXPECT_TRUE(w->findByPath("/C")->getComponent<Recorder>()->started());
}

TEST(Console, WidgetsAreClickedAndTypedIntoThroughTheirBindings) {
    TestWorld w = widgetWorld();
    w.run("load Widgets");
    auto* target = w->findByPath("/Target")->getComponent<Recorder>();
    w.run("click /Canvas/Go; click /Canvas/Go.Label");
    EXPECT_EQ(target->count, 6);
    w.run("click /Canvas/Check");
    EXPECT_TRUE(target->flag);
    // Five characters of three UTF-8 bytes each. A limit counted in bytes would cut inside the
    // second character.
    w.run("type /Canvas/Name 秘密行动队");
    EXPECT_EQ(target->label, "秘密行动");  // cut to four characters, not bytes
    EXPECT_NE(w.runFailing("click /Canvas/Hidden").find("not shown"), std::string::npos);
    // The refused click on the hidden widget had no effect, so the count is still that of the two
    // clicks before.
    EXPECT_EQ(target->count, 6);
}

TEST(Console, StepAndWaitRunTheFramesTheySay) {
    TestWorld w = widgetWorld();
    w.run("load Order");
    const auto steps = w->time().fixedStepCount();
    // step counts fixed steps, not frames.
    w.run("step 7");
    EXPECT_EQ(w->time().fixedStepCount(), steps + 7);
    const auto frames = w->time().frameCount();
    // wait counts its second in frames, 60 of them, even though game time stands still.
    w.run("set @Time.timeScale 0; wait 1");
    EXPECT_EQ(w->time().frameCount(), frames + 60);
    EXPECT_EQ(w->time().fixedStepCount(), steps + 7);  // paused game stays paused
    // With the game paused no fixed steps come that could be counted, so step runs the frames that
    // would have held them: 5 x 0.02 s = 0.1 s, or 6 frames.
    w.run("step 5");                                    // frames for 5 x 0.02 s
    EXPECT_EQ(w->time().frameCount(), frames + 66);
}

TEST(Console, ErrorsAreReportedAndStopTheScript) {
    TestWorld w = widgetWorld();
    w.run("load Order");
    // Unknown commands, types, members and objects, an index past the end, a value of the wrong
    // kind, a property that can't be set: each must fail with a message, and the world must stay
    // usable for the next.
    for (const char* bad : {"jump 3", "get @NoSuchType.x", "get @Recorder.nosuch", "get @Recorder#9.label",
                            "get /Nowhere.name", "set @Recorder.count many", "call @Recorder.Count", "call @Recorder.Nope",
                            "set @Recorder.transform.forward 1 0 0", "get @Recorder.numbers[3]", "load NoScene",
                            "prefs get missing", "prefs set k double 1", "step -1"}) {
        EXPECT_FALSE(w.runFailing(bad).empty()) << bad;
    }
    // Nothing after the failing command runs.
    std::ostringstream out, err;
    // A console with streams of its own, so that the exact output and the return value can be
    // checked.
    Console console(*w, out, err);
    EXPECT_EQ(console.run("get @Recorder.label; nonsense; get @Recorder.label"), 1);
    // One line and not two: the second get stands after the failing command and doesn't run.
    EXPECT_EQ(out.str(), "A1\n");
}

TEST(Console, AWrongUseNamesTheCommandsUsageOnce) {
    TestWorld w = widgetWorld();
    w.run("load Order");
    struct Case { const char* command; const char* error; };
    // A missing argument, one of the wrong kind and one out of range all lead to the same usage
    // line. A wrong prefs subcommand gets the usage of that subcommand where it has one. The
    // screenshot row differs: its use is right, but a headless run has no picture to save.
    for (auto c : {Case{"step", "usage: step N"},
                   {"step x", "usage: step N"},
                   {"wait -1", "usage: wait SECONDS"},
                   {"frames", "usage: frames N"},
                   {"sleep 4000", "usage: sleep SECONDS"},
                   {"set @Recorder.count", "usage: set PATH VALUE"},
                   {"call nodot", "usage: call @Type.Method [ARGS]"},
                   {"click \"\"", "usage: click PATH|\"LABEL\""},
                   {"prefs", "usage: prefs get KEY | prefs set KEY TYPE VALUE | prefs dump"},
                   {"prefs set k int", "usage: prefs set KEY int|float|string VALUE"},
                   {"prefs delete", "usage: prefs delete KEY"},
                   {"touch 1 2", "usage: touch FINGER X Y [DX DY]"},
                   {"key sideways a", "usage: key down|up NAME"},
                   {"gui now", "usage: gui"},
                   {"screenshot shot.png", "screenshot needs the game window: this run is headless (no frame is drawn)"},
                   {"jump 3", "unknown command 'jump'"}}) {
        // The whole error text is compared, so a usage line printed twice would fail as well.
        EXPECT_EQ(w.runFailing(c.command), std::string("error: ") + c.error + "\n") << c.command;
    }
}

TEST(Console, HelpListsEachCommandWithTheUsageItReports) {
    TestWorld w = widgetWorld();
    w.run("load Order");
    std::istringstream help(w.run("help"));
    std::set<std::string> listed;
    // Each line of the help is a usage text whose first word is the command's name.
    for (std::string usage; std::getline(help, usage);) {
        const std::string name = usage.substr(0, usage.find(' '));
        listed.insert(name);
        // The command alone is known; where it needs more, its error is the usage listed.
        std::ostringstream out, err;
        // New streams for each command, so err holds this command's message alone.
        Console console(*w, out, err);
        // A command that needs no arguments succeeds here and leaves no error to compare.
        if (console.run(name) == 0) continue;
        const std::string error = err.str();
        EXPECT_EQ(error.find("unknown command"), std::string::npos) << usage;
        // Some commands fail on their own for another reason, as screenshot does without a window;
        // only usage errors can be held against the help.
        if (error.starts_with("error: usage: ")) {
            EXPECT_EQ(error, "error: usage: " + usage + "\n") << usage;
        }
    }
    // The loop above would pass on an empty help text, so the commands that must be listed are
    // named here.
    for (const char* documented : {"load", "step", "wait", "frames", "sleep", "click", "touch", "release", "key", "axis",
                                   "mouse", "gui", "type", "get", "set", "call", "prefs", "scene", "find", "log",
                                   "screenshot", "quit"})
        EXPECT_TRUE(listed.count(documented)) << documented;
}

TEST(Console, ScriptsSplitOnSemicolonsOutsideQuotes) {
    // Three commands: a line break separates them just as a semicolon does, and the semicolon
    // inside the quotes separates nothing.
    EXPECT_EQ(splitScript("a; b \"c; d\"\ne").size(), 3u);
    // The quotes hold the words together and are dropped from the result.
    EXPECT_EQ(splitWords("type /X \"two words\" three"), (std::vector<std::string>{"type", "/X", "two words", "three"}));
}

TEST(WidgetInput, AReleasedTouchPressesTheTopmostShownWidgetUnderIt) {
    TestWorld w = widgetWorld();  // 1280x720: touch y = 720 - GUI y
    w.run("load Pointer");
    auto* target = w->findByPath("/Target")->getComponent<Recorder>();
    struct Case { const char* where; int count; };
    // The back button adds 1 and the front one 10, so the count tells which was pressed, and 11
    // would mean both. A touch at 110 610 is GUI point 110 110, and 160 580 is 160 140, where the
    // two overlap.
    for (auto c : {Case{"110 610", 1},    // the back button alone
                   {"160 580", 10},       // the front one, drawn over it
                   {"450 570", 0},        // a hidden button
                   {"50 50", 0}}) {       // nothing
        target->count = 0;
        // The frame after the touch lets the widgets see the finger go down before it is lifted;
        // the lift gets a frame of its own.
        w.run(std::string("touch 3 ") + c.where + "; frames 1");
        EXPECT_EQ(target->count, 0) << c.where;  // a press happens when the finger lifts
        w.run("release 3; frames 1");
        EXPECT_EQ(target->count, c.count) << c.where;
    }
    w.run("touch 0 620 600; frames 1; release 0; frames 1");
    EXPECT_TRUE(target->flag);
    // Down on one widget and up on another presses neither.
    target->count = 0;
    // The same finger moves from the back button to the front one between frames, and is lifted
    // there.
    w.run("touch 1 110 610; frames 1; touch 1 160 580; frames 1; release 1; frames 1");
    EXPECT_EQ(target->count, 0);
    // A finger that went down before the button was shown does not press it when it lifts.
    w->findByPath("/Canvas/Off")->setActive(false);
    w.run("touch 2 450 570; frames 1");
    // The order matters: the button appears between the finger going down and lifting, so only the
    // lift happens over a shown button.
    w->findByPath("/Canvas/Off")->setActive(true);
    w.run("release 2; frames 1");
    EXPECT_EQ(target->count, 0);
    // A screen that slides by its root's position carries its widgets: x right, y up, in pixels.
    w.run("set /Canvas.transform.localPosition 300 -20 0");
    // The canvas has moved 300 to the right and 20 down, so the place where the back button used
    // to be is empty now.
    w.run("touch 4 110 610; frames 1; release 4; frames 1");
    EXPECT_EQ(target->count, 0);
    // The old point moved along with the canvas: 110 + 300 = 410 and 610 - 20 = 590, as touch y
    // also runs upwards.
    w.run("touch 4 410 590; frames 1; release 4; frames 1");
    EXPECT_EQ(target->count, 1);
}
