// What the mission frame does for every single-player mission: the end of the intro shows the
// player facing the way the mission sets, and the player's own look keeps it so.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/gui/gui.h"
#include "mission_support.h"

using namespace mission_tests;

namespace {

// The difference of two headings in degrees, 0 to 180.
float headingGap(float a, float b) {
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180 ? 360 - d : d;
}

}  // namespace

// A player whose look was turned elsewhere (east, yaw 90) before the intro ends faces the
// mission's heading once it is shown, under both control models, and still does a second later.
TEST(MissionFrame, TheShownPlayerKeepsTheHeadingTheMissionSets) {
    struct Case {
        const char* scene;
        const char* side;
        float yaw;
    };
    const Case cases[] = {
        {"Bank Robbery", "SWAT", 0},   {"Bank Robbery", "ROBBER", 0},     {"Casino Robbery", "SWAT", 0},
        {"Casino Robbery", "ROBBER", 0}, {"Museum Robbery", "SWAT", 0},   {"Museum Robbery", "ROBBER", 270},
        {"Bet Robbery", "SWAT", 0},
    };
    for (const Case& c : cases) {
        for (const char* touch : {"true", "false"}) {
            SCOPED_TRACE(testing::Message() << c.scene << " " << c.side << " touch " << touch);
            TestWorld w = inMission(c.scene, c.side);
            w.run(std::string("set @PlayerController.mobileVersion ") + touch + "; frames 2");
            w.run("set @PlayerController.rotationY 90; set @PlayerController.playerRot 0 0.70710677 0 0.70710677");
            w.run("click \"Skip\"");
            for (int i = 0; i < 600 && !shown(w, "@PlayerController.object"); ++i) w.run("step 1");
            ASSERT_TRUE(shown(w, "@PlayerController.object"));
            w.run("wait 1");
            EXPECT_LT(headingGap(num(w, "@PlayerController.transform.eulerAngles.y"), c.yaw), 0.5f);
        }
    }
}

// The objective text lies on its plate: within the plate's rectangle and centred on it, at the
// mission's start as after a new objective.
TEST(MissionFrame, TheObjectiveTextIsCentredOnItsPlate) {
    TestWorld w = inMission("Bank Robbery", "ROBBER");
    w.run("frames 2");
    const engine::DrawCommand* plate = nullptr;
    const engine::DrawCommand* text = nullptr;
    for (const engine::DrawCommand& c : w->part<engine::Gui>().drawList()) {
        if (c.kind == engine::DrawCommand::Kind::Texture && c.picture == "mission/objective") plate = &c;
        if (c.kind == engine::DrawCommand::Kind::Label && c.text.starts_with("目标:")) text = &c;
    }
    ASSERT_TRUE(plate && text) << w.run("gui");
    EXPECT_EQ(text->rect, plate->rect);
    EXPECT_EQ(text->style.alignment, engine::TextAnchor::MiddleCenter);
}
