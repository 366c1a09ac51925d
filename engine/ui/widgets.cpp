#include "engine/ui/widgets.h"

#include <nlohmann/json.hpp>

#include "engine/core/load_context.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/ui/world_canvas.h"

namespace engine {

using nlohmann::json;

namespace {
const MethodInfo* findMethodOn(Object& o, std::string_view name, Component** owner) {
    for (auto& c : o.components())
        if (const MethodInfo* m = c->type().findMethod(name)) {
            *owner = c.get();
            return m;
        }
    return nullptr;
}
}  // namespace

Vec4 Widget::screenRect() const {
    if (const WorldCanvas* canvas = WorldCanvas::of(object())) {
        const auto at = canvas->screenPoint();
        if (!at) return {-1e6f, -1e6f, 0, 0};  // not seen: off the screen, nothing to hit
        return {at->x + rect.x, at->y + rect.y, rect.z, rect.w};
    }
    const Vec3 p = transform().position();
    return {rect.x + p.x, rect.y - p.y, rect.z, rect.w};
}

bool Binding::invoke(const std::string* value, std::string& error) const {
    if (!bound()) return true;
    Object* o = target.get();
    if (!o) {
        error = "the object that '" + method + "' was bound on is gone";
        return false;
    }
    Component* owner = nullptr;
    const MethodInfo* m = findMethodOn(*o, method, &owner);
    if (!m) {
        error = "no method '" + method + "' on '" + o->path() + "'";
        return false;
    }
    std::vector<std::string> args;
    if (m->params.size() == 1) {
        if (hasArgument) args.push_back(argument);
        else if (value) args.push_back(*value);
    }
    TextArgs reader(std::move(args));
    return m->invoke(owner->type().self(owner), reader, nullptr, error);
}

std::string BindingType::toText(const void* value) const {
    auto& b = *static_cast<const Binding*>(value);
    if (!b.bound()) return "null";
    Object* o = b.target.get();
    return (o ? o->path() : std::string("null")) + "." + b.method + (b.hasArgument ? " " + b.argument : "");
}

bool BindingType::fromJson(void* value, const json& j, LoadContext& context) const {
    auto& b = *static_cast<Binding*>(value);
    if (j.is_null()) return b = Binding{}, true;
    if (!j.is_object() || !j.contains("target") || !j["target"].is_string() || !j.contains("method") ||
        !j["method"].is_string()) {
        context.fail("a binding is { \"target\": PATH, \"method\": NAME, \"argument\": VALUE }");
        return false;
    }
    for (auto& [k, v] : j.items())
        if (k != "target" && k != "method" && k != "argument") {
            context.fail("unknown key '" + k + "' of a binding");
            return false;
        }
    b.method = j["method"].get<std::string>();
    b.hasArgument = j.contains("argument");
    if (b.hasArgument) {
        const json& a = j["argument"];
        b.argument = a.is_string() ? a.get<std::string>() : a.dump();
    }
    context.deferReference(j["target"].get<std::string>(), [&b](LoadContext& ctx, Object* target) {
        Component* owner = nullptr;
        const MethodInfo* m = findMethodOn(*target, b.method, &owner);
        if (!m) {
            ctx.fail("no method '" + b.method + "' on any component of '" + target->path() + "'");
            return false;
        }
        if (m->params.size() > 1 || (b.hasArgument && m->params.size() != 1)) {
            ctx.fail("method '" + b.method + "' takes " + std::to_string(m->params.size()) + " arguments");
            return false;
        }
        if (b.hasArgument) {
            // Check the argument now, so a wrong one fails the load, not the click.
            std::string error;
            std::shared_ptr<void> scratch;
            const TypeInfo& t = *m->params[0];
            bool ok = true;
            if (t.name() == "int") {
                int x;
                ok = t.fromText(&x, b.argument, error);
            } else if (t.name() == "float") {
                float x;
                ok = t.fromText(&x, b.argument, error);
            } else if (t.name() == "bool") {
                bool x;
                ok = t.fromText(&x, b.argument, error);
            }
            if (!ok) {
                ctx.fail("argument of '" + b.method + "': " + error);
                return false;
            }
        }
        b.target = ObjRef(target);
        return true;
    });
    return true;
}

bool Button::press(std::string& error) {
    if (!object().activeInHierarchy() || !enabled()) {
        error = "button '" + object().path() + "' is not shown";
        return false;
    }
    if (!interactable) {
        error = "button '" + object().path() + "' is not interactable";
        return false;
    }
    auto listeners = listeners_;  // a listener may rebind the button
    if (!onClick.invoke(nullptr, error)) return false;
    for (auto& l : listeners) l();
    return true;
}

void Toggle::setIsOn(bool on) {
    if (isOn == on) return;
    isOn = on;
    std::string error, text = on ? "true" : "false";
    if (!onValueChanged.invoke(&text, error)) world().log().diagnostic(error);
}

bool Toggle::press(std::string& error) {
    if (!object().activeInHierarchy() || !enabled() || !interactable) {
        error = "toggle '" + object().path() + "' is not shown";
        return false;
    }
    isOn = !isOn;
    const std::string text = isOn ? "true" : "false";
    return onValueChanged.invoke(&text, error);
}

void Slider::setValue(float v) {
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (v == value) return;
    value = v;
    std::string error, text = formatFloat(v);
    if (!onValueChanged.invoke(&text, error)) world().log().diagnostic(error);
}

std::string cutToCharacters(const std::string& text, size_t characters) {
    size_t count = 0, i = 0;
    while (i < text.size()) {
        if (count == characters) return text.substr(0, i);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        i = std::min(text.size(), i + len);
        ++count;
    }
    return text;
}

bool InputField::type(const std::string& typed, std::string& error) {
    if (!object().activeInHierarchy() || !enabled()) {
        error = "input field '" + object().path() + "' is not shown";
        return false;
    }
    text = characterLimit > 0 ? cutToCharacters(typed, static_cast<size_t>(characterLimit)) : typed;
    return onEndEdit.invoke(&text, error);
}

void registerWidgetTypes(Registry& registry) {
    registry.add<Label>().add<PictureBox>().add<Panel>().add<Button>().add<Toggle>().add<Slider>().add<InputField>();
    registry.add<WorldCanvas>();
}

}  // namespace engine
