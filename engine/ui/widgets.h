#pragma once
// The retained widgets: components on scene objects laid out in pixels from the top-left of
// the screen canvas. They work headless (the console clicks and types into them) and are drawn
// by the renderer when there is one.
#include <functional>
#include <string>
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
    static void describe(Describe<Panel>& d) { d.base<Widget>(); }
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
    Binding onValueChanged;

    void setValue(float v);
    static void describe(Describe<Slider>& d) {
        d.base<Widget>()
            .field("value", &Slider::value)
            .field("minValue", &Slider::minValue)
            .field("maxValue", &Slider::maxValue)
            .field("onValueChanged", &Slider::onValueChanged);
    }
    static constexpr const char* kType = "Slider";
};

class InputField final : public Widget {
public:
    std::string text;
    int characterLimit = 0;  // 0: no limit (counted in characters, not bytes)
    Binding onEndEdit;

    // Replaces the text as typing it would: cut to the limit, then the end-edit binding.
    bool type(const std::string& typed, std::string& error);
    static void describe(Describe<InputField>& d) {
        d.base<Widget>().field("text", &InputField::text).field("characterLimit", &InputField::characterLimit).field("onEndEdit", &InputField::onEndEdit);
    }
    static constexpr const char* kType = "InputField";
};

// Cuts UTF-8 text to at most `characters` characters, never inside one.
std::string cutToCharacters(const std::string& text, size_t characters);

class Registry;
// The widget and world canvas component types (called from registerEngineTypes).
void registerWidgetTypes(Registry& registry);

}  // namespace engine
