/*
 * Records what a game script would see of the input, so that tests can compare it as plain text
 * and numbers. Console commands feed the world's Input; in each frame update() copies the touches,
 * axes and buttons into members, and onGUI() draws a fixed set of items and counts button presses.
 * describe() publishes those members under the names the tests pass to get. probeWorld() ties this
 * together by building a world on probeRegistry() and loading the Probe scene.
 */
#pragma once
// A behaviour that reads input as game code does and draws a small GUI, and the world the
// input tests run it in.
#include <string>

#include "engine/engine.h"
#include "engine/gui/gui.h"
#include "engine/input/input.h"
#include "engine/ui/widgets.h"
#include "support/test_world.h"

namespace input_test {

class InputProbe final : public engine::Behaviour {
public:
    engine::Asset<engine::Picture> picture, pauseButton;
    bool showSkip = true;
    // What the frame callback saw, rewritten every frame.
    std::string touches;
    float horizontal = 0, mouseX = 0;
    bool fireHeld = false;
    // Running totals, not cleared between frames: a press reported in two frames would show as 2,
    // which is how tests check that it is reported once.
    int fireDowns = 0, fireUps = 0, dKeyDowns = 0, mouseDowns = 0;
    // What the GUI pass saw.
    int skipPresses = 0, pausePresses = 0, guiTouches = -1;

    void update() override {
        auto& in = world().part<engine::Input>();
        touches.clear();
        for (int i = 0; i < in.touchCount(); ++i) {
            const engine::Touch t = in.getTouch(i);
            if (i) touches += " | ";
            // Builds text such as "3 Moved 105 198 d 5 -2": finger, phase, position, then the
            // delta after the d. Tests compare it exactly, so a change of format here breaks them.
            touches += std::to_string(t.fingerId) + " " + engine::typeOf<engine::TouchPhase>().toText(&t.phase) + " " +
                       engine::typeOf<engine::Vec2>().toText(&t.position) + " d " +
                       engine::typeOf<engine::Vec2>().toText(&t.deltaPosition);
        }
        horizontal = in.getAxis("Horizontal");
        mouseX = in.getAxis("Mouse X");
        fireHeld = in.getButton("Fire1");
        fireDowns += in.getButtonDown("Fire1");
        fireUps += in.getButtonUp("Fire1");
        dKeyDowns += in.getKeyDown("d");
        mouseDowns += in.getMouseButtonDown(0);
    }

    void onGUI() override {
        auto& gui = world().part<engine::Gui>();
        guiTouches = world().part<engine::Input>().touchCount();  // the same state as update
        gui.color = {1, 1, 1, 0.5f};
        gui.drawTexture({20, 30, 64, 64}, picture);
        // The colour set above stays in force for later items, so it is put back to white before
        // the labels and buttons.
        gui.color = engine::Color::white();
        if (const engine::GUIStyle* s = gui.style("hpFont")) gui.label({0, 10, 120, 40}, "100", *s);
        gui.label({5, 6, 70, 20}, "say \"hi\"");
        // showSkip is tested first, so when it is false the button is not drawn at all and drops
        // out of the draw list.
        if (showSkip && gui.button({100, 50, 200, 80}, "Skip")) ++skipPresses;
        if (gui.button({10, 600, 128, 128}, pauseButton)) ++pausePresses;
    }

    // A new member must be listed here before a test can read it by name through the console.
    static void describe(engine::Describe<InputProbe>& d) {
        d.field("picture", &InputProbe::picture)
            .field("pauseButton", &InputProbe::pauseButton)
            .field("showSkip", &InputProbe::showSkip)
            .state("touches", &InputProbe::touches)
            .state("horizontal", &InputProbe::horizontal)
            .state("mouseX", &InputProbe::mouseX)
            .state("fireHeld", &InputProbe::fireHeld)
            .state("fireDowns", &InputProbe::fireDowns)
            .state("fireUps", &InputProbe::fireUps)
            .state("dKeyDowns", &InputProbe::dKeyDowns)
            .state("mouseDowns", &InputProbe::mouseDowns)
            .state("skipPresses", &InputProbe::skipPresses)
            .state("pausePresses", &InputProbe::pausePresses)
            .state("guiTouches", &InputProbe::guiTouches);
    }
    static constexpr const char* kType = "InputProbe";
};

inline const engine::Registry& probeRegistry() {
    // Built once, on first use, and kept until the program ends, because the world options take a
    // pointer to it.
    static const engine::Registry r = [] {
        engine::Registry reg;
        engine::registerEngineTypes(reg);
        reg.add<engine::GUISkin>();
        reg.add<InputProbe>();
        return reg;
    }();
    return r;
}

// A world with the probe scene loaded and started.
inline testing_support::TestWorld probeWorld() {
    testing_support::TestWorldOptions o;
    o.assetDir = KORVANE_INPUT_TEST_ASSETS;
    o.registry = &probeRegistry();
    testing_support::TestWorld w(o);
    w.run("load Probe");
    return w;
}

}  // namespace input_test
