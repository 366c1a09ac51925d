#pragma once
// SdlInput: turns SDL2 events into Input's feeding calls. It opens no window and pumps no
// events: the window's loop hands each event to handle(). SDL's headers stay out of this one,
// so game code can hold an SdlInput without them.
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "engine/core/math.h"

union SDL_Event;

namespace engine {

class Input;
struct SdlApi;

class SdlInput {
public:
    explicit SdlInput(Input& input);
    // Gives back a captured mouse: SDL's relative mode belongs to the window, not to this.
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // The window's size in the units SDL's mouse events use, and the screen's size in the
    // pixels the game lays out (they differ on a high-density display). Until set, both are
    // 1280x720. A window resize event updates the window size and keeps the ratio.
    void setSizes(int windowWidth, int windowHeight, int screenWidth, int screenHeight);

    // Touch model on a desktop: the primary mouse button is a finger (press = down, drag =
    // move, release = up). Switching it off lifts that finger.
    void setMouseAsTouch(bool on);
    bool mouseAsTouch() const { return mouseAsTouch_; }
    // Key model: the mouse's relative movement drives the "Mouse X"/"Mouse Y" axes while the
    // pointer is captured. Also switches SDL's relative mode when SDL's video is running.
    void setRelativeMouse(bool on);
    bool relativeMouse() const { return relativeMouse_; }

    // Text input for a text field being edited (SDL_StartTextInput, with the input method's
    // window placed by the field's rectangle in GUI pixels), or off. Only with SDL's video.
    void setTextInput(bool on, Vec4 guiRect = {0, 0, 0, 0});

    // Feeds one event; false when it meant nothing to the input (window events, text...).
    bool handle(const SDL_Event& event);

    // The key name (as input_map.json spells it) of an SDL scancode; empty for keys the game
    // has no name for. Scancodes name physical positions, so WASD stays WASD on any layout.
    static const char* keyName(int scancode);

    // The Input finger slot held by an SDL finger, or -1.
    int slotOf(std::int64_t touchId, std::int64_t fingerId) const;
    int ignoredFingers() const { return ignoredFingers_; }
    // Releases every key and lifts every finger this SdlInput pressed (focus lost).
    void releaseAll();

private:
    struct Slot {
        enum Kind { Free, Mouse, Finger } kind = Free;
        std::int64_t touchId = 0, fingerId = 0;
    };
    // The lowest free slot for a new finger, or -1 when all ten are held.
    int claim(Slot owner);
    void lift(int slot);
    bool press(const std::string& key, bool down);
    Vec2 fromWindow(float x, float y) const;      // window units, top-left -> screen pixels, bottom-left
    Vec2 fromNormalised(float x, float y) const;  // 0..1 of the touch surface, top-left

    // SDL's functions when its video is running (a window opened it), else null: without a
    // window there is nothing to capture or to place an input method beside.
    const SdlApi* video();

    Input& input_;
    std::unique_ptr<SdlApi> sdl_;
    std::array<Slot, 10> slots_{};
    int windowW_ = 1280, windowH_ = 720, screenW_ = 1280, screenH_ = 720;
    bool mouseAsTouch_ = true, relativeMouse_ = false;
    int mouseSlot_ = -1;
    Vec2 virtualMouse_{0, 0};  // relative mode: the accumulated movement, in screen pixels
    int ignoredFingers_ = 0;
    std::set<std::string> held_;  // keys pressed through here, for releaseAll
};

}  // namespace engine
