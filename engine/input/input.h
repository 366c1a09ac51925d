#pragma once
// Input: touches, keys, the mouse, and the named axes and buttons of assets/input_map.json.
// Whatever feeds it (the console, SDL2 events) calls the feeding functions at any time; the
// state behaviours read is sampled once a frame, after the fixed steps, so every behaviour
// sees the same touches, keys and axes for the whole frame.
#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/reflection.h"
#include "engine/core/world.h"

namespace engine {

// Keys that edit text, as a text field reads them (held keys repeat them).
enum class EditKey : int { None, Backspace, Delete, Left, Right, Home, End, Enter, Escape };

// One thing typed for a text field, in the order it came: text the system's input method
// committed (UTF-8; `key` None), or an editing key.
struct TextEntry {
    EditKey key = EditKey::None;
    std::string text;
};

enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };
inline const EnumNames& enumNames(TouchPhase) {
    static const EnumNames names{{{"Began", 0}, {"Moved", 1}, {"Stationary", 2}, {"Ended", 3}, {"Canceled", 4}}};
    return names;
}

// One finger on the screen as seen this frame. Positions are pixels from the bottom-left.
struct Touch {
    int fingerId = 0;
    Vec2 position{0, 0};
    Vec2 deltaPosition{0, 0};  // movement since the last frame
    TouchPhase phase = TouchPhase::Began;

    static void describe(Describe<Touch>& d) {
        d.field("fingerId", &Touch::fingerId)
            .field("position", &Touch::position)
            .field("deltaPosition", &Touch::deltaPosition)
            .field("phase", &Touch::phase);
    }
    static constexpr const char* kType = "Touch";
};

// The named axes and buttons. An axis is driven by keys (negative and positive), by the
// mouse's movement, or only by setAxis; a button is held while any of its keys is held.
struct InputMapping {
    struct Axis {
        std::vector<std::string> negative, positive;
        int mouseAxis = -1;       // 0 x, 1 y, -1 none
        float sensitivity = 1;    // per pixel of mouse movement in a frame
    };
    std::map<std::string, Axis, std::less<>> axes;
    std::map<std::string, std::vector<std::string>, std::less<>> buttons;

    // Parses the mapping file's text (JSON with // comments); false with a message naming
    // the entry at fault. Key names are checked against Input::isKeyName.
    static bool parse(const std::string& text, InputMapping& out, std::string& error);
};

class Input final : public WorldPart {
public:
    static constexpr int kMaxFingers = 10;

    // Reads <assets>/input_map.json (a missing file leaves no axes or buttons; a bad one too,
    // with a diagnostic line) and hooks itself into the frame's input sampling.
    explicit Input(World& world);
    ~Input() override;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // ---- what behaviours read (this frame's state) ----
    int touchCount() const { return static_cast<int>(touches_.size()); }
    // The i-th touch in the order the fingers went down; a default touch when out of range.
    Touch getTouch(int i) const;
    const std::vector<Touch>& touches() const { return touches_; }

    bool getKey(std::string_view name) const;      // held
    bool getKeyDown(std::string_view name) const;  // went down this frame
    bool getKeyUp(std::string_view name) const;    // went up this frame
    float getAxis(std::string_view name) const;
    bool getButton(std::string_view name) const;
    bool getButtonDown(std::string_view name) const;
    bool getButtonUp(std::string_view name) const;
    // Mouse buttons 0 (primary), 1 (secondary), 2 (middle): the keys "mouse 0".."mouse 2".
    bool getMouseButton(int button) const;
    bool getMouseButtonDown(int button) const;
    bool getMouseButtonUp(int button) const;
    Vec2 mousePosition() const { return mouse_; }  // pixels from the bottom-left
    // The mouse wheel's turn this frame in notches: y positive away from the player (up).
    Vec2 mouseScrollDelta() const { return scroll_; }
    // What was typed this frame for a text field: text and editing keys, in order.
    const std::vector<TextEntry>& textEntries() const { return textEntries_; }
    // While a text field has the keyboard, keys go to it instead of the game (SdlInput
    // presses no key down then; releases still pass). Set by the widgets' input.
    bool textEditing() const { return textEditing_; }
    void setTextEditing(bool on) { textEditing_ = on; }
    // While the mouse is captured for looking (relative mode) its position points at nothing:
    // the widgets take no press from it. Set by SdlInput.
    bool mouseCaptured() const { return mouseCaptured_; }
    void setMouseCaptured(bool on) { mouseCaptured_ = on; }

    // ---- feeding (the console, SDL2 events); takes effect at the next sampling ----
    // A finger id outside 0..9 is ignored and counted. A touchDown on a finger that is down
    // moves it. `deferred` moves wait for the frame after the finger's previous event, so
    // "down, then moved in the next frame" can be queued at once.
    bool touchDown(int finger, Vec2 position);
    bool touchMove(int finger, Vec2 position, bool deferred = false);
    bool touchUp(int finger);
    bool touchCancel(int finger);
    // False for a name that is neither a key nor a named button. A named button presses
    // (releases) its first key.
    bool pressKey(std::string_view name);
    bool releaseKey(std::string_view name);
    // Holds VALUE on the axis until changed; it adds to what its keys or the mouse give.
    // False for an unknown axis.
    bool setAxis(std::string_view name, float value);
    void mouseMove(Vec2 position);
    void mouseScroll(Vec2 notches);
    void typeText(std::string_view utf8);
    void pressEditKey(EditKey key);

    // Is the finger down as fed so far (including what the next sampling will see)?
    bool fingerDown(int finger) const;
    int ignoredTouches() const { return ignoredTouches_; }
    const InputMapping& mapping() const { return mapping_; }
    const std::string& mappingError() const { return mappingError_; }
    // Replaces the mapping (tests, a settings screen); every held key and axis is released.
    void setMapping(InputMapping mapping);

    // Key names: a..z, 0..9, f1..f12, space, return, escape, tab, backspace, left, right,
    // up, down, left shift, right shift, left ctrl, right ctrl, left alt, right alt,
    // mouse 0, mouse 1, mouse 2. Upper case is accepted and folded.
    static bool isKeyName(std::string_view name);
    static std::string keyName(std::string_view name);  // folded to lower case

    // Runs once a frame in the world's sampleInput hook.
    void sample();

    static void describe(Describe<Input>& d);
    static constexpr const char* kType = "Input";

private:
    struct Event {
        enum Kind { Down, Move, Up, Cancel } kind;
        int finger;
        Vec2 position;
        bool deferred;
    };
    struct KeyEvent {
        std::string key;
        bool down;
    };
    // Logs an unknown name the first time code asks for it.
    void unknown(const char* what, std::string_view name) const;
    float keyAxis(const InputMapping::Axis& a) const;
    // The console's `call @Input.GetAxis NAME` and friends.
    float axisByName(std::string name) const { return getAxis(name); }
    bool buttonByName(std::string name) const { return getButton(name); }
    bool keyByName(std::string name) const { return getKey(name); }

    World& world_;
    std::function<void()> previousHook_;
    InputMapping mapping_;
    std::string mappingError_;

    // This frame's state.
    std::vector<Touch> touches_;
    std::set<std::string, std::less<>> held_, downNow_, upNow_;
    std::map<std::string, float, std::less<>> axisValues_;
    Vec2 mouse_{0, 0}, mouseDelta_{0, 0}, scroll_{0, 0};
    std::vector<TextEntry> textEntries_;
    bool textEditing_ = false;
    bool mouseCaptured_ = false;

    // What has been fed since the last sampling.
    std::vector<Event> events_;
    std::vector<KeyEvent> keyEvents_;
    std::map<std::string, float, std::less<>> axisSet_;
    Vec2 mouseRaw_{0, 0}, scrollFed_{0, 0};
    std::vector<TextEntry> textEntriesFed_;
    int ignoredTouches_ = 0;
    mutable std::set<std::string, std::less<>> reported_;
};

}  // namespace engine
