/*
 * Translates SDL events into calls on Input, so the game sees named keys, finger slots and
 * positions in screen pixels counted from the bottom-left. The window's loop passes events to
 * handle(), which sends keys and mouse buttons through press() and gives each finger, or the mouse
 * acting as one, a slot whose index is the finger id Input sees. The slots and the set of held
 * keys are the shared state: they let releaseAll() undo what was pressed here when the focus goes.
 * Positions depend on the window and screen sizes, so setSizes() should follow whatever window is
 * in use. Capturing the mouse and text input also call SDL itself, and those calls are skipped
 * while its video is not running.
 */
#include "engine/input/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <optional>

#include "engine/core/sdl_api.h"
#include "engine/input/input.h"

namespace engine {

SdlInput::SdlInput(Input& input) : input_(input), sdl_(std::make_unique<SdlApi>()) {}

// The library has to be loaded before WasInit can be called through it, hence the order of the
// test. The answer is worked out afresh on each call, so callers should not keep the pointer:
// video may start or stop between two calls.
const SdlApi* SdlInput::video() {
    if (!sdl_->loadIfPresent() || !sdl_->WasInit(SDL_INIT_VIDEO)) return nullptr;
    return sdl_.get();
}

void SdlInput::setSizes(int windowWidth, int windowHeight, int screenWidth, int screenHeight) {
    // A zero or negative size would divide by zero below; keep the last good one.
    if (windowWidth <= 0 || windowHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return;
    windowW_ = windowWidth;
    windowH_ = windowHeight;
    screenW_ = screenWidth;
    screenH_ = screenHeight;
}

void SdlInput::setMouseAsTouch(bool on) {
    // The finger must go up here: once the flag is off, the button's release no longer reaches the
    // branch in handle() that lifts it, and the touch would stay down.
    if (!on && mouseSlot_ >= 0) lift(mouseSlot_);
    mouseAsTouch_ = on;
}

SdlInput::~SdlInput() {
    if (relativeMouse_)
        if (const SdlApi* sdl = video()) sdl->SetRelativeMouseMode(SDL_FALSE);
}

void SdlInput::setRelativeMouse(bool on) {
    if (on == relativeMouse_) return;
    relativeMouse_ = on;
    input_.setMouseCaptured(on);
    // The accumulated position starts where the pointer was, so no jump shows on the axes.
    if (on) virtualMouse_ = input_.mousePosition();
    // Without SDL's video only this call is skipped. The flag and Input's captured state have
    // already changed, so handle() reads motion as relative either way.
    if (const SdlApi* sdl = video()) sdl->SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

// Scales the opposite way to fromWindow and does not flip y. With a 640x360 window and a 1280x720
// screen, the rectangle 200, 100, 300, 40 becomes 100, 50, 150, 20. Calling it again while text
// input is active just moves the rectangle, and switching off when already off does nothing.
void SdlInput::setTextInput(bool on, Vec4 guiRect) {
    const SdlApi* sdl = video();
    if (!sdl) return;
    if (on) {
        // The input method's candidate window opens beside the field, in window units.
        const float sx = static_cast<float>(windowW_) / static_cast<float>(screenW_);
        const float sy = static_cast<float>(windowH_) / static_cast<float>(screenH_);
        SDL_Rect r{static_cast<int>(guiRect.x * sx), static_cast<int>(guiRect.y * sy), static_cast<int>(guiRect.z * sx),
                   static_cast<int>(guiRect.w * sy)};
        sdl->SetTextInputRect(&r);
        if (!sdl->IsTextInputActive()) sdl->StartTextInput();
    } else if (sdl->IsTextInputActive()) {
        sdl->StopTextInput();
    }
}

Vec2 SdlInput::fromWindow(float x, float y) const {
    const float sx = static_cast<float>(screenW_) / static_cast<float>(windowW_);
    const float sy = static_cast<float>(screenH_) / static_cast<float>(windowH_);
    // Pixel row 0 at the top is row H - 1 from the bottom, so a point on the top row lies
    // inside a control whose top edge is the screen's (bottom <= y < bottom + height).
    const float px = std::clamp(x * sx, 0.0f, static_cast<float>(screenW_ - 1));
    // With a 640x360 window and a 1280x720 screen, window y 50 gives 719 - 100 = 619, and y 0
    // gives 719. The clamp keeps points dragged outside the window on the screen's edge pixels.
    const float py = std::clamp(static_cast<float>(screenH_ - 1) - y * sy, 0.0f, static_cast<float>(screenH_ - 1));
    return {px, py};
}

Vec2 SdlInput::fromNormalised(float x, float y) const {
    // The window size cancels out in fromWindow, leaving the fraction of the screen: 0.5 across
    // 1280 pixels is 640, and 1.0 is clamped to 1279.
    return fromWindow(x * static_cast<float>(windowW_), y * static_cast<float>(windowH_));
}

int SdlInput::claim(Slot owner) {
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i)
        if (slots_[static_cast<size_t>(i)].kind == Slot::Free) {
            slots_[static_cast<size_t>(i)] = owner;
            return i;
        }
    return -1;
}

void SdlInput::lift(int slot) {
    input_.touchUp(slot);
    slots_[static_cast<size_t>(slot)] = Slot{};
    // Forgetting the slot matters because it can be claimed again at once: mouse motion would
    // otherwise drag a finger that now belongs to someone else.
    if (slot == mouseSlot_) mouseSlot_ = -1;
}

bool SdlInput::press(const std::string& key, bool down) {
    if (down) held_.insert(key);
    else held_.erase(key);
    return down ? input_.pressKey(key) : input_.releaseKey(key);
}

void SdlInput::releaseAll() {
    // Calls Input directly rather than press(), which would erase from held_ while this loop walks
    // it.
    for (const std::string& k : held_) input_.releaseKey(k);
    held_.clear();
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i)
        if (slots_[static_cast<size_t>(i)].kind != Slot::Free) lift(i);
}

int SdlInput::slotOf(std::int64_t touchId, std::int64_t fingerId) const {
    for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
        const Slot& s = slots_[static_cast<size_t>(i)];
        // SDL's finger ids are told apart per touch device, so both ids must match. The kind is
        // checked too, because the mouse's slot carries zeros that could equal a real finger's
        // ids.
        if (s.kind == Slot::Finger && s.touchId == touchId && s.fingerId == fingerId) return i;
    }
    return -1;
}

// The letter, digit and function key ranges are contiguous in SDL, so the distance from the first
// indexes the table: D is 3 past A and gives "d". Unnamed keys give an empty string, never null,
// and handle() relies on that when it reads the first character.
const char* SdlInput::keyName(int scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        static constexpr const char* letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                                  "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
        return letters[scancode - SDL_SCANCODE_A];
    }
    // SDL orders the digit row 1..9, 0.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        static constexpr const char* digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
        return digits[scancode - SDL_SCANCODE_1];
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        static constexpr const char* fkeys[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
        return fkeys[scancode - SDL_SCANCODE_F1];
    }
    switch (scancode) {
        case SDL_SCANCODE_SPACE: return "space";
        case SDL_SCANCODE_RETURN: return "return";
        case SDL_SCANCODE_KP_ENTER: return "return";
        case SDL_SCANCODE_ESCAPE: return "escape";
        case SDL_SCANCODE_AC_BACK: return "escape";  // the device's back key pauses as Escape does
        case SDL_SCANCODE_TAB: return "tab";
        case SDL_SCANCODE_BACKSPACE: return "backspace";
        case SDL_SCANCODE_LEFT: return "left";
        case SDL_SCANCODE_RIGHT: return "right";
        case SDL_SCANCODE_UP: return "up";
        case SDL_SCANCODE_DOWN: return "down";
        case SDL_SCANCODE_LSHIFT: return "left shift";
        case SDL_SCANCODE_RSHIFT: return "right shift";
        case SDL_SCANCODE_LCTRL: return "left ctrl";
        case SDL_SCANCODE_RCTRL: return "right ctrl";
        case SDL_SCANCODE_LALT: return "left alt";
        case SDL_SCANCODE_RALT: return "right alt";
        default: return "";
    }
}

namespace {
std::optional<EditKey> editKeyOf(int scancode) {
    switch (scancode) {
        case SDL_SCANCODE_BACKSPACE: return EditKey::Backspace;
        case SDL_SCANCODE_DELETE: return EditKey::Delete;
        case SDL_SCANCODE_LEFT: return EditKey::Left;
        case SDL_SCANCODE_RIGHT: return EditKey::Right;
        case SDL_SCANCODE_HOME: return EditKey::Home;
        case SDL_SCANCODE_END: return EditKey::End;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return EditKey::Enter;
        case SDL_SCANCODE_ESCAPE: return EditKey::Escape;
        default: return std::nullopt;
    }
}

// SDL numbers the middle button 2 and the right one 3, the reverse of the key names, so the
// mapping is spelled out. Other buttons give null and handle() passes them over.
const char* mouseButtonKey(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return "mouse 0";
        case SDL_BUTTON_RIGHT: return "mouse 1";
        case SDL_BUTTON_MIDDLE: return "mouse 2";
        default: return nullptr;
    }
}
}  // namespace

bool SdlInput::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            // Editing keys repeat while held, as they do in any text box.
            const std::optional<EditKey> edit = down ? editKeyOf(e.key.keysym.scancode) : std::nullopt;
            // This comes before the repeat test below so that a held Backspace goes on deleting,
            // while the named key is pressed just once.
            if (edit) input_.pressEditKey(*edit);
            // Held keys stay held in Input; the system's auto-repeat would only add noise.
            if (e.key.repeat) return true;
            const char* name = keyName(e.key.keysym.scancode);
            // Delete, Home and End have no game name, yet their press was used as an editing key,
            // so it counts as handled; their release does not.
            if (!*name) return edit.has_value();
            // A text field that has the keyboard takes the keys: "w" typed is no step forward.
            if (down && input_.textEditing()) return true;
            // Releases get here even while a field is being edited, so a key held since before the
            // field took the keyboard does not stay down in the game.
            return press(name, down);
        }
        case SDL_TEXTINPUT:
            input_.typeText(e.text.text);
            return true;
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
            // A flipped wheel reports its turn with the sign reversed; multiplying by -1 brings it
            // back to positive meaning away from the player.
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            input_.mouseScroll({static_cast<float>(e.wheel.x) * flip, static_cast<float>(e.wheel.y) * flip});
            return true;
        }
        case SDL_MOUSEMOTION: {
            // SDL copies touches into mouse events too; the finger events already carry them.
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            if (relativeMouse_) {
                const float sx = static_cast<float>(screenW_) / static_cast<float>(windowW_);
                const float sy = static_cast<float>(screenH_) / static_cast<float>(windowH_);
                // Moving the mouse up (negative SDL y) is a positive "Mouse Y": y grows upward.
                virtualMouse_ += Vec2{static_cast<float>(e.motion.xrel) * sx, -static_cast<float>(e.motion.yrel) * sy};
                // The sum is not clamped to the screen, so turning can go on without end in one
                // direction.
                input_.mouseMove(virtualMouse_);
                return true;
            }
            const Vec2 p = fromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            input_.mouseMove(p);
            if (mouseSlot_ >= 0) input_.touchMove(mouseSlot_, p);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return false;
            const char* key = mouseButtonKey(e.button.button);
            if (!key) return false;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            // The position goes first so that the press is not paired with an older pointer
            // position. While captured, the event's position is ignored.
            if (!relativeMouse_) input_.mouseMove(fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            press(key, down);
            if (mouseAsTouch_ && !relativeMouse_ && e.button.button == SDL_BUTTON_LEFT) {
                if (down && mouseSlot_ < 0) {
                    // If all ten slots are taken this stays -1: the click still counts as a mouse
                    // button but makes no touch.
                    mouseSlot_ = claim(Slot{Slot::Mouse, 0, 0});
                    if (mouseSlot_ >= 0)
                        input_.touchDown(mouseSlot_, fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                } else if (!down && mouseSlot_ >= 0) {
                    lift(mouseSlot_);
                }
            }
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Fingers SDL makes up from the mouse: the mouse is handled as itself above.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return false;
            const Vec2 p = fromNormalised(e.tfinger.x, e.tfinger.y);
            int slot = slotOf(e.tfinger.touchId, e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) {
                // A second down for a finger that already has a slot keeps it, so one finger
                // cannot use up two.
                if (slot < 0) slot = claim(Slot{Slot::Finger, e.tfinger.touchId, e.tfinger.fingerId});
                if (slot < 0) {
                    // An eleventh finger: nothing of it reaches the game, down, move or up.
                    ++ignoredFingers_;
                    return false;
                }
                return input_.touchDown(slot, p);
            }
            // Later events of a finger that got no slot end here, so it is counted once, at its
            // down.
            if (slot < 0) return false;
            if (e.type == SDL_FINGERMOTION) return input_.touchMove(slot, p);
            lift(slot);
            return true;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && e.window.data1 > 0 && e.window.data2 > 0) {
                // The ratios must be taken before setSizes replaces the old sizes. A 1280x720
                // window on a 2560x1440 screen has ratio 2, so a resize to 1000x600 gives a
                // 2000x1200 screen. The lower bound of 1 keeps setSizes from rejecting a tiny
                // result.
                const double rx = static_cast<double>(screenW_) / windowW_, ry = static_cast<double>(screenH_) / windowH_;
                setSizes(e.window.data1, e.window.data2, std::max(1, static_cast<int>(e.window.data1 * rx + 0.5)),
                         std::max(1, static_cast<int>(e.window.data2 * ry + 0.5)));
            }
            // Losing the focus: SDL will never report the release of what is held now.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseAll();
            return false;
        default:
            return false;
    }
}

}  // namespace engine
