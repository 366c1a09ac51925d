#pragma once
// The immediate-mode GUI pass. Behaviours call it from onGUI; every call is recorded into
// this frame's draw list, which a renderer draws and the console prints (`gui`). Rectangles
// are (left, top, width, height) in pixels from the top-left of the screen.
//
// A button reports a press in the pass in which:
//  - a touch ended (was lifted, not canceled) inside its rectangle this frame (touch
//    coordinates are from the bottom-left: y_gui = H - y_touch), or
//  - mouse button 0 went up this frame with the mouse inside it, or
//  - (neither of those while a modal panel holds the pointer: blockPointer)
//  - a click by label is armed (`click "LABEL"` in the console): the first button drawn in
//    the next GUI pass whose text, or picture name, equals the label is pressed, once.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace engine {

enum class TextAnchor : int {
    UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};
inline const EnumNames& enumNames(TextAnchor) {
    static const EnumNames names{{{"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3},
                                  {"MiddleCenter", 4}, {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7},
                                  {"LowerRight", 8}}};
    return names;
}

// How a label's text looks. Font size 0 and an empty font mean the renderer's defaults.
struct GUIStyle {
    std::string name;
    int fontSize = 0;
    TextAnchor alignment = TextAnchor::UpperLeft;
    std::string font;
    Color textColor = Color::white();

    static void describe(Describe<GUIStyle>& d) {
        d.field("name", &GUIStyle::name)
            .field("fontSize", &GUIStyle::fontSize)
            .field("alignment", &GUIStyle::alignment)
            .field("font", &GUIStyle::font)
            .field("textColor", &GUIStyle::textColor);
    }
    static constexpr const char* kType = "GUIStyle";
};

// A scene's named label styles ("hpFont", "specStyle"), found by Gui::style.
class GUISkin final : public Component {
public:
    std::vector<GUIStyle> styles;
    static void describe(Describe<GUISkin>& d) { d.field("styles", &GUISkin::styles); }
    static constexpr const char* kType = "GUISkin";
};

struct DrawCommand {
    enum class Kind { Texture, Label, Button };
    Kind kind = Kind::Texture;
    Vec4 rect{0, 0, 0, 0};
    std::string picture;   // texture, picture button
    std::string text;      // label, text button
    GUIStyle style;        // label
    Color color = Color::white();  // the current colour, times the style's for a label
    bool pressed = false;  // button
};

class Gui final : public WorldPart {
public:
    explicit Gui(World& world);
    ~Gui() override;
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // The current colour with its opacity; it tints everything drawn after it.
    Color color = Color::white();
    // The style label() uses when given none: a pass that draws in several styles changes it
    // and restores it.
    GUIStyle labelStyle;

    int screenWidth() const;
    int screenHeight() const;

    void drawTexture(Vec4 rect, const Asset<Picture>& picture);
    void label(Vec4 rect, const std::string& text);
    void label(Vec4 rect, const std::string& text, const GUIStyle& style);
    // True in the pass in which it is pressed.
    bool button(Vec4 rect, const std::string& text);
    bool button(Vec4 rect, const Asset<Picture>& picture);

    // The first style with that name in the loaded scenes' skins; null when there is none.
    const GUIStyle* style(std::string_view name) const;

    // This frame's draw list, cleared when the next GUI pass begins.
    const std::vector<DrawCommand>& drawList() const { return drawList_; }
    // One command a line, as the console prints it (docs/console.md).
    static std::string format(const DrawCommand& c);

    // While the pointer is held by something above the GUI pass (a modal panel), its buttons
    // report no touch or mouse press; a press armed by label still lands. The holder says so
    // once a frame; in a frame with no pointer in it, where no press can land, it may instead
    // leave a question that is asked only when someone wants to know.
    void blockPointer(bool blocked) {
        pointerBlocked_ = blocked;
        blockedQuery_ = nullptr;
    }
    void blockPointerWhen(std::function<bool()> query) { blockedQuery_ = std::move(query); }
    bool pointerBlocked() const { return blockedQuery_ ? blockedQuery_() : pointerBlocked_; }

    // Arms a press by label for the next GUI pass (see above).
    void armClick(std::string label);
    // After a pass: did the armed click press a button? Cleared by the next armClick.
    bool clickDelivered() const { return clickDelivered_; }
    bool clickArmed() const { return armed_.has_value(); }
    void disarmClick() { armed_.reset(); }

    static void describe(Describe<Gui>& d);
    static constexpr const char* kType = "Gui";

private:
    bool press(Vec4 rect, const std::string& label);
    void begin();

    World& world_;
    std::function<void()> previousHook_;
    std::vector<DrawCommand> drawList_;
    std::optional<std::string> armed_;
    bool clickDelivered_ = false;
    bool pointerBlocked_ = false;
    std::function<bool()> blockedQuery_;
};

}  // namespace engine
