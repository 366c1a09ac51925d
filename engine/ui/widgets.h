#pragma once
// The retained widgets: components on scene objects laid out in pixels from the top-left of
// the screen canvas. They work headless (the console clicks and types into them) and are drawn
// by the renderer when there is one.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"

namespace engine {

// A method a widget calls: on the first component of `target` that has `method`, with the
// scene's argument, or with the widget's new value when the scene gives none. Scene file:
//   "onClick": { "target": "/Menu", "method": "UpdateMenu", "argument": 4 }
struct Binding {
    ObjRef target;
    std::string method;
    std::string argument;    // as text, parsed as the method's parameter type when called
    bool hasArgument = false;

    bool bound() const { return !method.empty(); }
    // Calls the method; `value` is the widget's value for a one-parameter method with no
    // argument of its own. False with an error when the target or method is gone.
    bool invoke(const std::string* value, std::string& error) const;
};

class BindingType final : public TypeInfo {
public:
    BindingType() : TypeInfo("Binding") {}
    std::string toText(const void* value) const override;
    bool fromJson(void* value, const nlohmann::json& json, LoadContext& context) const override;
};
template <>
struct TypeOf<Binding> {
    static const TypeInfo& get() {
        static const BindingType type;
        return type;
    }
};
template <>
struct CopyOf<Binding> {
    static constexpr bool plain = false;
    static void copy(Binding& to, const Binding& from, const CopyMap& map) {
        to = from;
        copyValue(to.target, from.target, map);
    }
};

class Widget : public Component {
public:
    Vec4 rect{0, 0, 100, 30};   // x, y from the top-left, width, height, in pixels
    Color color = Color::white();

    // Where the widget is on the screen: its rectangle moved by its object's position (x right,
    // y up, in pixels), so a screen that slides by its root's position carries its widgets. On a
    // canvas placed in the world (world_canvas.h) the rectangle hangs from the canvas's point on
    // the screen instead.
    Vec4 screenRect() const;

    static void describe(Describe<Widget>& d) {
        d.field("rect", &Widget::rect).field("color", &Widget::color);
    }
};

class Label final : public Widget {
public:
    std::string text;
    int fontSize = 14;
    std::string style;       // a named label style of the GUI skin
    std::string alignment = "left";

    static void describe(Describe<Label>& d) {
        d.base<Widget>().field("text", &Label::text).field("fontSize", &Label::fontSize).field("style", &Label::style).field("alignment", &Label::alignment);
    }
    static constexpr const char* kType = "Label";
};

class PictureBox final : public Widget {
public:
    Asset<Picture> picture;
    static void describe(Describe<PictureBox>& d) { d.base<Widget>().field("picture", &PictureBox::picture); }
    static constexpr const char* kType = "Picture";
};

class Panel final : public Widget {
public:
    // While a modal panel is shown it is drawn above every other widget, and only the widgets
    // on it and below it take the pointer; the GUI pass's buttons wait too (the console still
    // presses anything by path or label).
    bool modal = false;
    static void describe(Describe<Panel>& d) { d.base<Widget>().field("modal", &Panel::modal); }
    static constexpr const char* kType = "Panel";
};

class Button final : public Widget {
public:
    bool interactable = true;
    Binding onClick;

    // Presses the button as a click would: the scene's binding, then the run-time listeners.
    bool press(std::string& error);
    void addListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void removeAllListeners() { listeners_.clear(); }

    static void describe(Describe<Button>& d) {
        d.base<Widget>().field("interactable", &Button::interactable).field("onClick", &Button::onClick);
    }
    static constexpr const char* kType = "Button";

private:
    std::vector<std::function<void()>> listeners_;
};

class Toggle final : public Widget {
public:
    bool isOn = false;
    bool interactable = true;
    Binding onValueChanged;

    // Sets the value; a change calls the binding with the new value.
    void setIsOn(bool on);
    bool press(std::string& error);
    static void describe(Describe<Toggle>& d) {
        d.base<Widget>().field("isOn", &Toggle::isOn).field("interactable", &Toggle::interactable).field("onValueChanged", &Toggle::onValueChanged);
    }
    static constexpr const char* kType = "Toggle";
};

class Slider final : public Widget {
public:
    float value = 0;
    float minValue = 0;
    float maxValue = 1;
    bool interactable = true;
    Binding onValueChanged;

    void setValue(float v);
    // The value at a point of the track (GUI pixels from the left): its left end is minValue,
    // its right end maxValue. A press on the track jumps there; a drag follows the pointer.
    float valueAt(float guiX) const;
    static void describe(Describe<Slider>& d) {
        d.base<Widget>()
            .field("value", &Slider::value)
            .field("minValue", &Slider::minValue)
            .field("maxValue", &Slider::maxValue)
            .field("interactable", &Slider::interactable)
            .field("onValueChanged", &Slider::onValueChanged);
    }
    static constexpr const char* kType = "Slider";
};

class InputField final : public Widget {
public:
    std::string text;
    int characterLimit = 0;  // 0: no limit (counted in characters, not bytes)
    int byteLimit = 0;       // 0: no limit; in UTF-8 bytes, for a store that counts them (a name)
    bool interactable = true;
    Binding onEndEdit;
    // Enter, and only Enter, sends what was typed: after the end-edit binding, this one (a
    // chat line's send, as its button sends it).
    Binding onSubmit;

    // Replaces the text as typing it would: cut to the limit, then the end-edit binding.
    bool type(const std::string& typed, std::string& error);

    // Editing with the pointer and the keyboard (widget_input.cpp drives it): a click gives the
    // field the keyboard with the caret at the end; typed text goes in at the caret, never past
    // the limit; Enter (or a click elsewhere) ends the edit and runs the end-edit binding, Enter
    // then the submit binding; Escape puts back the text the edit began with. The caret counts
    // characters, not bytes.
    bool isFocused() const { return focused_; }
    int caretPosition() const { return caret_; }
    void beginEdit();
    void insertText(std::string_view utf8);
    void backspace();
    void deleteForward();
    void moveCaret(int characters);
    void caretHome() { caret_ = 0; }
    void caretEnd();
    bool endEdit(std::string& error);
    // Enter: ends the edit, then runs the submit binding.
    bool submit(std::string& error);
    void cancelEdit();
    // What the field shows: its text, with a caret mark while it is being edited.
    std::string shownText() const;

    static void describe(Describe<InputField>& d) {
        d.base<Widget>()
            .field("text", &InputField::text)
            .field("characterLimit", &InputField::characterLimit)
            .field("byteLimit", &InputField::byteLimit)
            .field("interactable", &InputField::interactable)
            .field("onEndEdit", &InputField::onEndEdit)
            .field("onSubmit", &InputField::onSubmit)
            .property("isFocused", &InputField::isFocused)
            .property("caretPosition", &InputField::caretPosition);
    }
    static constexpr const char* kType = "InputField";

private:
    std::string limited(const std::string& typed) const;
    bool focused_ = false;
    int caret_ = 0;
    std::string textBefore_;
};

// A window onto a longer list: the `content` object moves up and down behind this widget's
// rectangle (the viewport), turned by the mouse wheel or dragged by the pointer, from its top
// (offset 0) until its lowest widget reaches the viewport's bottom. Widgets below the content
// are drawn and pressed only while they lie wholly inside the viewport.
class ScrollRect final : public Widget {
public:
    ObjRef content;
    float scrollSensitivity = 30;  // pixels a wheel notch moves

    // How far the content is moved up (its local y), and the most it can be: 0 when it fits.
    float offset() const;
    float maxOffset() const;
    // Moves the content so that `pixels` more of it (or less, when negative) lies above the
    // viewport, within both ends.
    void scrollBy(float pixels);
    void scrollTo(float pixels);

    static void describe(Describe<ScrollRect>& d) {
        d.base<Widget>()
            .field("content", &ScrollRect::content)
            .field("scrollSensitivity", &ScrollRect::scrollSensitivity)
            .property("offset", &ScrollRect::offset)
            .property("maxOffset", &ScrollRect::maxOffset);
    }
    static constexpr const char* kType = "ScrollRect";
};

// The objects whose widgets are drawn this frame, in drawing order: scene order, with every
// shown modal panel (with all below it) after the rest, so it covers them; widgets scrolled out
// of a viewport are left out. The renderer draws this list and the pointer hits it from the end.
std::vector<Object*> widgetsInDrawOrder(const World& world);
// The object of the topmost shown modal panel, or null when none is shown.
Object* topModalPanel(const World& world);
// Does `o` lie on or below `root`?
bool isWithin(const Object& o, const Object& root);

// Cuts UTF-8 text to at most `characters` characters, never inside one.
std::string cutToCharacters(const std::string& text, size_t characters);
// The longest start of the text that fits in `bytes`, never splitting a character.
std::string cutToBytes(const std::string& text, size_t bytes);

class Registry;
// The widget and world canvas component types (called from registerEngineTypes).
void registerWidgetTypes(Registry& registry);

}  // namespace engine
