// SdlInput fed SDL events built by hand, read back from Input after the frame's sampling:
// key names, the mouse as finger 0 with the y flip, real fingers in slots 0..9, and the
// relative mouse on the "Mouse X"/"Mouse Y" axes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/input/input.h"
#include "engine/input/sdl_input.h"
#include "support/sdl_events.h"
#include "support/test_world.h"

using engine::Input;
using engine::SdlInput;
using engine::TouchPhase;
using testing_support::TestWorld;
using testing_support::button;
using testing_support::finger;
using testing_support::key;
using testing_support::motion;
using testing_support::TestWorldOptions;

namespace {

TestWorldOptions bare() {
    TestWorldOptions o;
    o.loadFirstScene = false;  // nothing but Input reads the events
    return o;
}

const char* phaseName(TouchPhase p) {
    static constexpr const char* names[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
    return names[static_cast<int>(p)];
}

std::string touches(const Input& in) {
    std::string s;
    for (const auto& t : in.touches())
        s += std::to_string(t.fingerId) + " " + phaseName(t.phase) +
             " " + engine::formatFloat(t.position.x) + " " + engine::formatFloat(t.position.y) + ";";
    return s;
}

}  // namespace

TEST(SdlInput, ScancodesBecomeTheMappingsKeyNames) {
    struct Case { SDL_Scancode code; const char* name; };
    for (auto c : {Case{SDL_SCANCODE_W, "w"}, {SDL_SCANCODE_A, "a"}, {SDL_SCANCODE_Z, "z"}, {SDL_SCANCODE_1, "1"},
                   {SDL_SCANCODE_0, "0"}, {SDL_SCANCODE_F1, "f1"}, {SDL_SCANCODE_F12, "f12"}, {SDL_SCANCODE_SPACE, "space"},
                   {SDL_SCANCODE_ESCAPE, "escape"}, {SDL_SCANCODE_AC_BACK, "escape"}, {SDL_SCANCODE_KP_ENTER, "return"},
                   {SDL_SCANCODE_LCTRL, "left ctrl"}, {SDL_SCANCODE_RSHIFT, "right shift"}, {SDL_SCANCODE_UP, "up"},
                   {SDL_SCANCODE_BACKSPACE, "backspace"}, {SDL_SCANCODE_RALT, "right alt"}}) {
        TestWorld w(bare());
        Input& in = w->part<Input>();
        SdlInput sdl(in);
        ASSERT_TRUE(Input::isKeyName(c.name)) << c.name;
        EXPECT_TRUE(sdl.handle(key(SDL_KEYDOWN, c.code))) << c.name;
        w.frames(1);
        EXPECT_TRUE(in.getKey(c.name)) << c.name;
        EXPECT_TRUE(in.getKeyDown(c.name)) << c.name;
        sdl.handle(key(SDL_KEYUP, c.code));
        w.frames(1);
        EXPECT_FALSE(in.getKey(c.name)) << c.name;
        EXPECT_TRUE(in.getKeyUp(c.name)) << c.name;
    }
    // Keys the game has no name for are not passed on.
    EXPECT_STREQ(SdlInput::keyName(SDL_SCANCODE_F13), "");
    EXPECT_STREQ(SdlInput::keyName(SDL_SCANCODE_CAPSLOCK), "");
}

TEST(SdlInput, HeldKeysDriveTheAxesAndAutoRepeatIsNotANewPress) {
    TestWorld w(bare());
    Input& in = w->part<Input>();
    SdlInput sdl(in);
    ASSERT_TRUE(in.mappingError().empty()) << in.mappingError();
    sdl.handle(key(SDL_KEYDOWN, SDL_SCANCODE_W));
    sdl.handle(key(SDL_KEYDOWN, SDL_SCANCODE_A));
    w.frames(1);
    EXPECT_EQ(in.getAxis("Vertical"), 1.0f);
    EXPECT_EQ(in.getAxis("Horizontal"), -1.0f);
    w.frames(1);
    sdl.handle(key(SDL_KEYDOWN, SDL_SCANCODE_W, 1));  // the system repeating a held key
    w.frames(1);
    EXPECT_FALSE(in.getKeyDown("w"));
    EXPECT_TRUE(in.getKey("w"));
    sdl.handle(key(SDL_KEYUP, SDL_SCANCODE_W));
    w.frames(1);
    EXPECT_EQ(in.getAxis("Vertical"), 0.0f);
    EXPECT_EQ(in.getAxis("Horizontal"), -1.0f);
}

TEST(SdlInput, TheMouseIsFingerZeroWithYFlippedToTheBottomLeft) {
    struct Case { int windowW, windowH, screenW, screenH, x, y, x2, y2; const char* down; const char* moved; };
    for (auto c : {Case{1280, 720, 1280, 720, 100, 0, 150, 20, "0 Began 100 719;", "0 Moved 150 699;"},
                   // Bottom row and right column of the window; a drag past the edge stays on screen.
                   {1280, 720, 1280, 720, 1279, 719, -30, 800, "0 Began 1279 0;", "0 Moved 0 0;"},
                   // A window of half the screen's pixels (a high-density display).
                   {640, 360, 1280, 720, 50, 10, 60, 10, "0 Began 100 699;", "0 Moved 120 699;"}}) {
        const std::string name = std::to_string(c.windowW) + "x" + std::to_string(c.windowH) + " at " + std::to_string(c.x);
        TestWorld w(bare());
        Input& in = w->part<Input>();
        SdlInput sdl(in);
        sdl.setSizes(c.windowW, c.windowH, c.screenW, c.screenH);
        sdl.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, c.x, c.y));
        w.frames(1);
        EXPECT_EQ(touches(in), c.down) << name;
        EXPECT_TRUE(in.getMouseButton(0)) << name;
        sdl.handle(motion(c.x2, c.y2));
        w.frames(1);
        EXPECT_EQ(touches(in), c.moved) << name;
        EXPECT_EQ(in.mousePosition(), in.getTouch(0).position) << name;
        sdl.handle(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, c.x2, c.y2));
        w.frames(1);
        EXPECT_EQ(in.getTouch(0).phase, TouchPhase::Ended) << name;
        w.frames(1);
        EXPECT_EQ(in.touchCount(), 0) << name;
    }
}

TEST(SdlInput, OnlyThePrimaryButtonTouchesAndNotInTheKeyModel) {
    TestWorld w(bare());
    Input& in = w->part<Input>();
    SdlInput sdl(in);
    sdl.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10));
    sdl.handle(motion(20, 20));  // a hover or a right drag is no touch
    w.frames(1);
    EXPECT_EQ(in.touchCount(), 0);
    EXPECT_TRUE(in.getMouseButton(1));
    EXPECT_EQ(in.mousePosition(), (engine::Vec2{20, 699}));

    sdl.setMouseAsTouch(false);
    sdl.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10));
    w.frames(1);
    EXPECT_EQ(in.touchCount(), 0);
    EXPECT_TRUE(in.getMouseButton(0));  // the key model fires with it

    // Switching the touch model off while the mouse finger is down lifts it.
    sdl.handle(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 10));
    sdl.setMouseAsTouch(true);
    sdl.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10));
    w.frames(1);
    ASSERT_EQ(in.touchCount(), 1);
    sdl.setMouseAsTouch(false);
    w.frames(1);
    EXPECT_EQ(in.getTouch(0).phase, TouchPhase::Ended);
}

TEST(SdlInput, MouseEventsSdlMakesFromTouchesAreNotASecondFinger) {
    TestWorld w(bare());
    Input& in = w->part<Input>();
    SdlInput sdl(in);
    EXPECT_FALSE(sdl.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, SDL_TOUCH_MOUSEID)));
    EXPECT_FALSE(sdl.handle(motion(30, 30, 0, 0, SDL_TOUCH_MOUSEID)));
    EXPECT_FALSE(sdl.handle(finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID)));
    w.frames(1);
    EXPECT_EQ(in.touchCount(), 0);
    EXPECT_FALSE(in.getMouseButton(0));
}

TEST(SdlInput, FingersTakeTheLowestFreeSlotAndAnEleventhIsIgnored) {
    TestWorld w(bare());
    Input& in = w->part<Input>();
    SdlInput sdl(in);
    // SDL's finger ids are arbitrary; slots follow the order the fingers went down.
    const SDL_FingerID ids[] = {1001, 57, 3, 400000000000LL, 9, 8, 7, 6, 5, 4};
    for (SDL_FingerID id : ids) ASSERT_TRUE(sdl.handle(finger(SDL_FINGERDOWN, id, 0.5f, 0.25f)));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(sdl.slotOf(7, ids[i]), i);
    // The same id on another device is another finger.
    EXPECT_FALSE(sdl.handle(finger(SDL_FINGERDOWN, 57, 0.1f, 0.1f, 8)));
    EXPECT_EQ(sdl.ignoredFingers(), 1);
    w.frames(1);
    ASSERT_EQ(in.touchCount(), 10);
    EXPECT_EQ(in.getTouch(1).fingerId, 1);
    EXPECT_EQ(in.getTouch(1).position, (engine::Vec2{640, 539}));  // normalised, from the top-left

    // The ignored finger stays ignored while it is down, even once a slot frees.
    sdl.handle(finger(SDL_FINGERUP, 57, 0.5f, 0.25f));
    EXPECT_FALSE(sdl.handle(finger(SDL_FINGERMOTION, 57, 0.9f, 0.9f, 8)));
    EXPECT_FALSE(sdl.handle(finger(SDL_FINGERUP, 57, 0.9f, 0.9f, 8)));
    w.frames(1);
    EXPECT_EQ(in.getTouch(1).phase, TouchPhase::Ended);
    w.frames(1);
    EXPECT_EQ(in.touchCount(), 9);
    EXPECT_FALSE(in.fingerDown(1));

    // A new finger takes the freed slot 1; moves reach its slot.
    sdl.handle(finger(SDL_FINGERDOWN, 77, 0.25f, 0.5f));
    EXPECT_EQ(sdl.slotOf(7, 77), 1);
    w.frames(1);
    sdl.handle(finger(SDL_FINGERMOTION, 77, 0.5f, 0.5f));
    w.frames(1);
    bool seen = false;
    for (const auto& t : in.touches())
        if (t.fingerId == 1) {
            seen = true;
            EXPECT_EQ(t.phase, TouchPhase::Moved);
            EXPECT_EQ(t.deltaPosition, (engine::Vec2{320, 0}));
        }
    EXPECT_TRUE(seen);
    EXPECT_EQ(in.ignoredTouches(), 0);  // nothing out of range ever reached Input
}

TEST(SdlInput, RelativeMouseMovementIsSummedOnTheMouseAxes) {
    TestWorld w(bare());
    Input& in = w->part<Input>();
    SdlInput sdl(in);
    sdl.setMouseAsTouch(false);
    sdl.setRelativeMouse(true);
    // The pointer's absolute x, y do not count in relative mode, only xrel, yrel.
    sdl.handle(motion(640, 360, 30, -10));
    sdl.handle(motion(640, 360, 20, 0));
    w.frames(1);
    const float sx = in.mapping().axes.at("Mouse X").sensitivity, sy = in.mapping().axes.at("Mouse Y").sensitivity;
    EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), 50 * sx);
    EXPECT_FLOAT_EQ(in.getAxis("Mouse Y"), 10 * sy);  // moving up is a positive Mouse Y
    w.frames(1);
    EXPECT_EQ(in.getAxis("Mouse X"), 0.0f);  // a frame with no movement
    sdl.handle(motion(0, 0, -4, 6));
    w.frames(1);
    EXPECT_FLOAT_EQ(in.getAxis("Mouse X"), -4 * sx);
    EXPECT_FLOAT_EQ(in.getAxis("Mouse Y"), -6 * sy);
    // A click while the mouse is captured is a button, never a touch.
    sdl.setMouseAsTouch(true);
    sdl.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5));
    w.frames(1);
    EXPECT_EQ(in.touchCount(), 0);
    EXPECT_TRUE(in.getMouseButton(0));
}

TEST(SdlInput, LosingTheFocusReleasesKeysAndLiftsFingers) {
    TestWorld w(bare());
    Input& in = w->part<Input>();
    SdlInput sdl(in);
    sdl.handle(key(SDL_KEYDOWN, SDL_SCANCODE_D));
    sdl.handle(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10));
    sdl.handle(finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f));
    w.frames(1);
    ASSERT_EQ(in.touchCount(), 2);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    sdl.handle(e);
    w.frames(1);
    EXPECT_FALSE(in.getKey("d"));
    EXPECT_FALSE(in.getMouseButton(0));
    EXPECT_EQ(in.getAxis("Horizontal"), 0.0f);
    for (const auto& t : in.touches()) EXPECT_EQ(t.phase, TouchPhase::Ended);
    w.frames(1);
    EXPECT_EQ(in.touchCount(), 0);
}

TEST(SdlInput, AResizedWindowMapsTheMouseToTheNewSize) {
    TestWorld w(bare());
    Input& in = w->part<Input>();
    SdlInput sdl(in);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 800;
    e.window.data2 = 600;
    sdl.handle(e);
    e.window.data1 = 0;  // a degenerate size is not taken
    sdl.handle(e);
    sdl.handle(motion(0, 0));
    w.frames(1);
    EXPECT_EQ(in.mousePosition(), (engine::Vec2{0, 599}));
}
