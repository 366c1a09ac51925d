// The pilot's own pieces: its mission scripts and its mouse aim against the real key model.
// The whole-mission runs are the pilot.<mission>.<side>.* cases beside these.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/input/input.h"
#include "game/player/player_controller.h"
#include "support/test_world.h"
#include "tools/pilot/pilot.h"
#include "tools/pilot/script.h"

namespace {

using testing_support::TempDir;
using testing_support::TestWorld;
using testing_support::TestWorldOptions;

// Checks that mission scripts load into the steps, conditions, points and boxes they describe,
// that faulty ones are refused with a useful message, and that the mouse aim turns a real player
// onto a target. The script tests need no world: loadScript fills a Script, or returns false and
// fills the error text. The aim test does run a world, and closes the loop itself by reading the
// rotation, asking for pixels, moving the mouse and running a frame.
TEST(PilotScripts, EveryMissionAndSideHasAScriptForItself) {
    for (int mission = 1; mission <= 6; ++mission) {
        for (const char* side : {"cop", "robber"}) {
            SCOPED_TRACE(testing::Message() << mission << " " << side);
            pilot::Script s;
            std::string error;
            ASSERT_TRUE(pilot::loadScript(pilot::scriptFile(KORVANE_PILOT_SCRIPTS, mission, side), s, error)) << error;
            EXPECT_EQ(s.mission, mission);
            EXPECT_EQ(s.side, side);
            EXPECT_EQ(s.steps.front().kind, pilot::Step::Kind::Skip) << "every mission opens with its intro";
        }
    }
}

// The co-operative crowd plays the same format against the online controllers.
TEST(PilotScripts, EveryCoopMissionAndSideHasAScriptForItsOnlineController) {
    // In mission order, so mission 1 is entry 0. The list must keep this order, because the
    // expected name is built from it: mission 2 for the cop gives "MPCasinoRobberyCOP".
    const char* controllers[] = {"BankRobbery", "CasinoRobbery", "CityRobbery", "MuseumRobbery", "BankRobbery2", "BetRobbery"};
    for (int mission = 1; mission <= 6; ++mission) {
        for (const char* side : {"cop", "robber"}) {
            SCOPED_TRACE(testing::Message() << mission << " " << side);
            pilot::Script s;
            std::string error;
            // An ASSERT leaves the whole test, so the first script that fails to load also ends
            // the check of the remaining missions. The trace above tells which one it was.
            ASSERT_TRUE(pilot::loadScript(pilot::scriptFile(KORVANE_COOP_SCRIPTS, mission, side), s, error)) << error;
            EXPECT_EQ(s.mission, mission);
            EXPECT_EQ(s.side, side);
            EXPECT_EQ(s.controller, std::string("MP") + controllers[mission - 1] + (std::string(side) == "cop" ? "COP" : "ROBBER"));
        }
    }
}

TEST(PilotScripts, AFaultyScriptIsRefusedNamingTheFileTheStepAndTheFault) {
    // The error is a fragment that must occur somewhere in the message, so the wording around it
    // may change freely. Except where the fault is in the JSON or its outer entries, the rest of
    // each script is valid, so that the intended fault is the one reported.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"[1, 2]", "a script is a JSON object"},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"steps\": [{\"do\": \"fly\"}]}", "steps[0]: unknown step \"fly\""},
        {"{\"mission\": 9, \"side\": \"cop\", \"controller\": \"C\", \"steps\": []}", "\"mission\" takes 1 to 6"},
        {"{\"mission\": 1, \"side\": \"swat\", \"controller\": \"C\", \"steps\": []}", "\"side\" is \"cop\" or \"robber\""},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"steps\": []}", "\"steps\" is empty"},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"steps\": [{\"do\": \"skip\"}, {\"do\": \"goto\"}]}",
         "steps[1]: \"goto\" needs \"to\""},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"steps\": [{\"do\": \"goto\", \"to\": \"vault\"}]}",
         "no point named \"vault\""},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"steps\": [{\"do\": \"wait\", \"until\": {\"allyIn\": \"vault\"}}]}",
         "no box named \"vault\""},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"steps\": [{\"do\": \"wait\", \"until\": {\"field\": \"kills\", \">=\": 3}}]}",
         "a field path starts with '.', '@' or '/'"},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"steps\": [{\"do\": \"wait\", \"until\": {\"field\": \".kills\", \">=\": 3, \"<\": 9}}]}",
         "exactly one of"},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"steps\": [{\"do\": \"wait\", \"until\": {\"field\": \".t\", \">\": \"x\"}}]}",
         "text compares only with == or !="},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"steps\": [{\"do\": \"tap\", \"label\": \"Steal\"}]}",
         "\"tap\" needs \"until\""},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"steps\": [{\"do\": \"wait\"}]}", "\"wait\" needs \"until\" or \"timeout\""},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"steps\": [{\"do\": \"hunt\", \"fihgt\": false}]}",
         "unknown entry \"fihgt\""},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"boxes\": {\"v\": [5, 1, 0, 2]}, \"steps\": [{\"do\": \"skip\"}]}",
         "has a minimum above its maximum"},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"losePartner\": {}, \"steps\": [{\"do\": \"skip\"}]}",
         "\"losePartner\" is a list of steps"},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"steps\": [{\"do\": \"wait\", \"until\": {\"near\": [0, 0, 0]}}]}",
         "\"near\" needs \"within\""},
        {"{\"mission\": 1, \"side\": \"cop\", \"controller\": \"C\", \"boxes\": {\"v\": {\"from\": \"Marks/A\", \"to\": \"/B\"}}, \"steps\": [{\"do\": \"skip\"}]}",
         "from marks is"},
        {"{\"mission\": 1, \"side\": \"cop\"", "not JSON"},
    };
    TempDir dir;
    const auto file = dir.path() / "bank-cop.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // loadScript opens the file. Opening it again for the next case empties the file first.
        std::ofstream(file) << c.text;
        pilot::Script s;
        std::string error;
        EXPECT_FALSE(pilot::loadScript(file, s, error));
        // The message must name the file as well as the fault, since the same fault could be in
        // any of a dozen scripts.
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    pilot::Script s;
    std::string error;
    // A file that does not exist gets its own message, distinct from the one for text that is not
    // JSON.
    EXPECT_FALSE(pilot::loadScript(dir.path() / "none.json", s, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(PilotScripts, ConditionsAndPointsReadAsWritten) {
    TempDir dir;
    const auto file = dir.path() / "bank-robber.json";
    // Uses both ways of giving a place: numbers written out, as for "vault" and "door", and scene
    // paths, as for "shop" and "stairs". Conditions are nested two deep to show that the tree
    // keeps its shape.
    std::ofstream(file) << R"({"mission": 1, "side": "robber", "controller": "BankRobberyRobber",
        "boxes": {"vault": [5, 20, -27.4, -7.4],
                  "shop": {"from": "/Level/Marks/ShopMin", "to": "/Level/Marks/ShopMax", "inset": 0.5}},
        "points": {"door": [12.5, 0, -4.5], "stairs": "/Level/Marks/Stairs"},
        "steps": [{"do": "skip"},
                  {"do": "stay", "to": "door", "within": 2, "ally": "vault",
                   "until": {"all": [{"field": ".stolenMoney", ">=": 2000000}, {"not": {"playerIn": "vault"}},
                                     {"any": [{"hostiles": {"==": 0}}, {"after": 30}]},
                                     {"field": "@HUD.bigInfo", "==": "跟着我!"}]}},
                  {"do": "goto", "to": "stairs", "until": {"near": "/Level/Marks/Exit", "within": 6}},
                  {"do": "goto", "to": "shop"}],
        "lose": [{"do": "skip"}, {"do": "wait", "timeout": 5}], "losePartner": [{"do": "skip"}]})";
    pilot::Script s;
    std::string error;
    ASSERT_TRUE(pilot::loadScript(file, s, error)) << error;
    // Must be fatal, because the lines below index the steps directly.
    ASSERT_EQ(s.steps.size(), 4u);
    const pilot::Step& stay = s.steps[1];
    EXPECT_EQ(stay.kind, pilot::Step::Kind::Stay);
    ASSERT_TRUE(stay.to.has_value());
    // The name "door" is already replaced by its coordinates at load time, so the path stays
    // empty. A point given as a scene path is the other way round and keeps its path.
    EXPECT_FLOAT_EQ(stay.to->point.z, -4.5f);
    EXPECT_TRUE(stay.to->path.empty());
    EXPECT_FLOAT_EQ(stay.within, 2);
    EXPECT_EQ(stay.allyBox, "vault");
    ASSERT_TRUE(stay.until.has_value());
    const pilot::Condition& all = *stay.until;
    // The children stay in the order written: the money field, the "not", the "any" and the text
    // field. The checks below rely on that order.
    ASSERT_EQ(all.children.size(), 4u);
    EXPECT_EQ(all.children[0].path, ".stolenMoney");
    EXPECT_EQ(all.children[0].op, ">=");
    EXPECT_EQ(all.children[0].number, 2000000);
    EXPECT_EQ(all.children[1].kind, pilot::Condition::Kind::Not);
    EXPECT_EQ(all.children[1].children[0].box, "vault");
    EXPECT_EQ(all.children[2].children[0].kind, pilot::Condition::Kind::Hostiles);
    // The seconds of "after" are kept in the same number member that field comparisons use.
    EXPECT_EQ(all.children[2].children[1].number, 30);
    // A JSON string on the right-hand side makes the comparison one of text; the other field
    // condition above holds a number instead.
    EXPECT_TRUE(all.children[3].isText);
    EXPECT_EQ(all.children[3].text, "跟着我!");
    // The four numbers are minimum and maximum x, then minimum and maximum z. The point lies
    // exactly on the edges x = 5 and z = -7.4, so edges count as inside, while x = 4.9 below is
    // just out.
    EXPECT_TRUE(s.boxes.at("vault").contains({5, 0, -7.4f}));
    EXPECT_FALSE(s.boxes.at("vault").contains({4.9f, 0, -10}));
    // Marks and boxes are named here and found in the scene when the mission has loaded.
    EXPECT_EQ(s.steps[2].to->path, "/Level/Marks/Stairs");
    EXPECT_EQ(s.steps[2].until->kind, pilot::Condition::Kind::Near);
    EXPECT_EQ(s.steps[2].until->spot.path, "/Level/Marks/Exit");
    EXPECT_FLOAT_EQ(s.steps[2].until->within, 6);
    // The same "to" entry accepts a box name: "shop" is listed among the boxes, not the points, so
    // the box is recorded.
    EXPECT_EQ(s.steps[3].to->box, "shop");
    EXPECT_EQ(s.boxes.at("shop").fromMark, "/Level/Marks/ShopMin");
    EXPECT_FLOAT_EQ(s.boxes.at("shop").inset, 0.5f);
    EXPECT_EQ(s.loseSteps.size(), 2u);
    EXPECT_EQ(s.partnerSteps.size(), 1u);
}

// The pilot's mouse turns the real key model onto a direction the way a hand does: quickly,
// never faster than its largest flick, and it settles there.
TEST(PilotAim, MouseMovementTurnsTheKeyModelOntoTheTargetAndSettles) {
    struct Case {
        // In degrees. Yaw is added to the heading read before the first move, while pitch is
        // compared with rotationX as it stands. The cases cover a plain turn, turns close to half
        // a circle either way, and one so small that it barely exceeds the 0.3 degree tolerance.
        float yaw, pitch;  // where to look, from the start
    } cases[] = {{90, 0}, {-170, 20}, {30, -45}, {0.4f, 0.3f}, {179, 59}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << ", " << c.pitch);
        TestWorldOptions o;
        o.assetDir = std::filesystem::path(KORVANE_PLAYER_FIXTURE);
        o.overrides["PlayerController.mobileVersion"] = "false";
        // A new world and a new MouseAim for each case, so neither rotation nor aiming state
        // carries over from the last target.
        TestWorld w(o);
        w.frames(10);
        auto& pc = *w->findComponent<game::PlayerController>();
        auto& input = w->part<engine::Input>();
        pilot::MouseAim aim;
        // Taken from the live mapping so that the aim follows a change there. The look sensitivity
        // below is written out and has to agree with the fixture, or the pixels worked out would
        // turn the player by the wrong amount.
        aim.axisSensitivity = input.mapping().axes.at("Mouse X").sensitivity;
        aim.lookSensitivity = 10;  // the fixture's profile
        const float yaw0 = pc.rotationY;
        // A running position, not a movement: each step is added to it and the sum is sent.
        // Sending the origin and running one frame first gives the first real step a known place
        // to start from.
        engine::Vec2 mouse{0, 0};
        input.mouseMove(mouse);
        w.frames(1);
        int settledAt = -1;
        for (int frame = 0; frame < 60; ++frame) {
            const float before = pc.rotationY;
            // Takes the short way round: with the player at 350 and the target at -170 the
            // difference is -520, which becomes -160. Without it the aim could be sent round the
            // long way.
            auto wrap = [](float d) { return std::remainder(d, 360.0f); };
            const float yawError = wrap(yaw0 + c.yaw - pc.rotationY), pitchError = c.pitch - pc.rotationX;
            // Keeps the first frame at which both errors are small at once, tested before that
            // frame's movement is sent. The value -1 means that this has not happened yet.
            if (settledAt < 0 && std::fabs(yawError) < 0.3f && std::fabs(pitchError) < 0.3f) settledAt = frame;
            // The errors are read afresh from the controller each frame, so any shortfall of one
            // move is made up by the next.
            mouse += engine::Vec2{static_cast<float>(aim.pixels(yawError, 1 / 60.0f)),
                                  static_cast<float>(aim.pixels(pitchError, 1 / 60.0f))};
            input.mouseMove(mouse);
            w.frames(1);
            // The change is wrapped as well, or a step across 360 would look like almost a full
            // turn. With at most 12.2 degrees a frame, the 179 degree case needs at least 15
            // moves, which leaves some ten frames of room under the limit of 25.
            EXPECT_LE(std::fabs(wrap(pc.rotationY - before)), 12.2f) << "frame " << frame;
        }
        ASSERT_GE(settledAt, 0) << "never settled: yaw " << pc.rotationY - yaw0 << ", pitch " << pc.rotationX;
        EXPECT_LE(settledAt, 25);
        // Once there it stays: no hunting around the target.
        EXPECT_NEAR(std::remainder(pc.rotationY - yaw0 - c.yaw, 360.0f), 0, 0.3f);
        // The loop does not stop on settling, so a case that settled in time has had at least 35
        // more moves by now, enough for a drift or swing to show.
        EXPECT_NEAR(pc.rotationX, c.pitch, 0.3f);
    }
}

}  // namespace
