/*
 * Gives the retained widgets their behaviour: where they lie on the screen, how presses, values
 * and typing change them, and how a change reaches a bound method. A binding is loaded in two
 * steps, the names first and the target once references are resolved, and its method is looked up
 * again at each call. Buttons, toggles, sliders and fields report through that one call. Field
 * text is UTF-8 while the caret counts characters, so edits convert between the two. A scroll view
 * works by moving its content object, which its widgets follow through their screen rectangles.
 */
#include "engine/ui/widgets.h"

#include <nlohmann/json.hpp>

#include "engine/core/load_context.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/ui/world_canvas.h"

namespace engine {

using nlohmann::json;

namespace {
// Writes `owner` only when the method is found, so callers test the result before using it.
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
    // The object's y points up and the screen's down, hence the minus: a rectangle at y 50 on an
    // object raised by 20 lies at 30.
    return {rect.x + p.x, rect.y - p.y, rect.z, rect.w};
}

bool Binding::invoke(const std::string* value, std::string& error) const {
    // An unbound binding counts as success, so widgets can invoke without asking first.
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
    // A method without parameters is called with nothing, even if the widget has a value. With one
    // parameter the scene's argument wins: a toggle bound with argument 4 passes 4, not "true".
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
        // Kept as text whatever its JSON type: 4 becomes "4" and true becomes "true", while a
        // string loses its quotes.
        b.argument = a.is_string() ? a.get<std::string>() : a.dump();
    }
    // The step holds `b` by reference, so the binding must stay at its address until the
    // references are resolved.
    context.deferReference(j["target"].get<std::string>(), [&b](LoadContext& ctx, Object* target) {
        Component* owner = nullptr;
        const MethodInfo* m = findMethodOn(*target, b.method, &owner);
        if (!m) {
            ctx.fail("no method '" + b.method + "' on any component of '" + target->path() + "'");
            return false;
        }
        // A scene argument needs exactly one parameter; without one, a method with none or one is
        // accepted, the one being filled by the widget's value.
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
            // Only int, float and bool arguments are tried here; one of another type is first
            // parsed at the call.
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
    // A failing binding ends the press, and the listeners do not run.
    if (!onClick.invoke(nullptr, error)) return false;
    for (auto& l : listeners) l();
    return true;
}

void Toggle::setIsOn(bool on) {
    // Setting the present value calls nothing, so a bound method may set the toggle to what it was
    // given without starting a loop.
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
    // Flipped before the call, so the bound method reads the new state; it stays flipped if the
    // call fails.
    isOn = !isOn;
    const std::string text = isOn ? "true" : "false";
    return onValueChanged.invoke(&text, error);
}

void Slider::setValue(float v) {
    // The limits are sorted first because std::clamp needs the lower one first; a slider running
    // from 10 down to 0 works too.
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    // A pointer held still sets the same value each frame, and this keeps the binding from being
    // called each time.
    if (v == value) return;
    value = v;
    std::string error, text = formatFloat(v);
    if (!onValueChanged.invoke(&text, error)) world().log().diagnostic(error);
}

float Slider::valueAt(float guiX) const {
    const Vec4 r = screenRect();
    // On a track at x 100, 200 wide, with values 0 to 10, a pointer at 150 gives t = 0.25 and so
    // 2.5. A track without width gives minValue.
    const float t = r.z > 0 ? std::clamp((guiX - r.x) / r.z, 0.0f, 1.0f) : 0.0f;
    return minValue + (maxValue - minValue) * t;
}

namespace {
// The length in bytes of the UTF-8 character that starts with `lead` (a stray byte counts one).
size_t utf8Length(unsigned char lead) {
    // The lead byte's top bits tell the length: 0xC3 shifted right by 5 is 6, so two bytes. The
    // bytes that follow are not checked.
    return lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
}
// The byte offset of character `index` (the text's size past its end).
size_t byteOffset(std::string_view text, int index) {
    size_t i = 0;
    // The step is capped at the text's size, so a character cut short at the end cannot carry the
    // offset past it.
    for (int n = 0; n < index && i < text.size(); ++n) i = std::min(text.size(), i + utf8Length(static_cast<unsigned char>(text[i])));
    return i;
}
int characterCount(std::string_view text) {
    int n = 0;
    for (size_t i = 0; i < text.size(); ++n) i = std::min(text.size(), i + utf8Length(static_cast<unsigned char>(text[i])));
    return n;
}
}  // namespace

std::string cutToCharacters(const std::string& text, size_t characters) {
    size_t count = 0, i = 0;
    while (i < text.size()) {
        if (count == characters) return text.substr(0, i);
        i = std::min(text.size(), i + utf8Length(static_cast<unsigned char>(text[i])));
        ++count;
    }
    return text;
}

std::string cutToBytes(const std::string& text, size_t bytes) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t next = i + utf8Length(static_cast<unsigned char>(text[i]));
        // For "aé" and 2 bytes, "a" ends at 1 but "é" would end at 3, so only "a" is kept.
        if (next > bytes) return text.substr(0, i);
        i = next;
    }
    return text;
}

// The text cut to the field's limits.
std::string InputField::limited(const std::string& typed) const {
    // Both cuts only shorten the text, so the second cannot break the limit kept by the first.
    std::string out = characterLimit > 0 ? cutToCharacters(typed, static_cast<size_t>(characterLimit)) : typed;
    return byteLimit > 0 ? cutToBytes(out, static_cast<size_t>(byteLimit)) : out;
}

// Needs no focus and does not change it; the new text stays even if the binding fails.
bool InputField::type(const std::string& typed, std::string& error) {
    if (!object().activeInHierarchy() || !enabled()) {
        error = "input field '" + object().path() + "' is not shown";
        return false;
    }
    text = limited(typed);
    caret_ = characterCount(text);
    return onEndEdit.invoke(&text, error);
}

void InputField::beginEdit() {
    // A second click in the same field must not overwrite textBefore_, or Escape would bring back
    // half-edited text.
    if (focused_) return;
    focused_ = true;
    textBefore_ = text;
    caret_ = characterCount(text);
}

void InputField::insertText(std::string_view utf8) {
    if (!focused_) return;
    std::string piece;
    // Control characters (a pasted line break, a tab) have no place in a one-line field.
    for (char ch : utf8)
        if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f) piece += ch;
    // With a limit of 10 and 8 characters present, room is 2 and "abc" goes in as "ab". Without a
    // limit the whole piece fits.
    const int room = characterLimit > 0 ? characterLimit - characterCount(text) : characterCount(piece);
    if (room <= 0) return;
    piece = cutToCharacters(piece, static_cast<size_t>(room));
    // The text may already be over the byte limit; without the floor at 0, the negative remainder
    // would turn into a huge size_t.
    if (byteLimit > 0) piece = cutToBytes(piece, static_cast<size_t>(std::max<ptrdiff_t>(0, byteLimit - static_cast<ptrdiff_t>(text.size()))));
    if (piece.empty()) return;
    // `text` is a public field and may have been shortened since the caret was last set.
    caret_ = std::clamp(caret_, 0, characterCount(text));
    text.insert(byteOffset(text, caret_), piece);
    caret_ += characterCount(piece);
}

void InputField::backspace() {
    if (!focused_ || caret_ <= 0) return;
    // In "aé" with the caret at 2, this spans bytes 1 to 3, so both bytes of the "é" go.
    const size_t from = byteOffset(text, caret_ - 1), to = byteOffset(text, caret_);
    text.erase(from, to - from);
    --caret_;
}

void InputField::deleteForward() {
    if (!focused_ || caret_ >= characterCount(text)) return;
    const size_t from = byteOffset(text, caret_), to = byteOffset(text, caret_ + 1);
    text.erase(from, to - from);
}

void InputField::moveCaret(int characters) { caret_ = std::clamp(caret_ + characters, 0, characterCount(text)); }

void InputField::caretEnd() { caret_ = characterCount(text); }

bool InputField::endEdit(std::string& error) {
    if (!focused_) return true;
    // Cleared before the call, so a bound method that ends the edit again returns at once and does
    // not run the binding twice.
    focused_ = false;
    return onEndEdit.invoke(&text, error);
}

bool InputField::submit(std::string& error) {
    if (!focused_) return true;
    // If the end-edit binding fails, nothing is submitted. If it changes the text, the submit
    // binding gets the changed text.
    if (!endEdit(error)) return false;
    return !onSubmit.bound() || onSubmit.invoke(&text, error);
}

// Restores the text without calling a binding, so to the bound methods the edit never took place.
void InputField::cancelEdit() {
    if (!focused_) return;
    focused_ = false;
    text = textBefore_;
    caret_ = characterCount(text);
}

std::string InputField::shownText() const {
    if (!focused_) return text;
    std::string shown = text;
    shown.insert(byteOffset(text, caret_), "|");
    return shown;
}

float ScrollRect::offset() const {
    const Object* o = content.get();
    return o ? o->transform.localPosition.y : 0.0f;
}

namespace {
// The lowest edge (GUI pixels from the top) of the shown widgets on and below `o`.
float lowestEdge(const Object& o) {
    // Lies above any real edge, so a hidden branch never wins, and content without shown widgets
    // gives a maximum offset of 0.
    float bottom = -1e9f;
    if (!o.activeInHierarchy() || o.isDestroyed()) return bottom;
    for (auto& c : o.components())
        if (const auto* w = dynamic_cast<const Widget*>(c.get()); w && w->enabled()) {
            const Vec4 r = w->screenRect();
            bottom = std::max(bottom, r.y + r.w);
        }
    for (const Object* child : o.children()) bottom = std::max(bottom, lowestEdge(*child));
    return bottom;
}
}  // namespace

float ScrollRect::maxOffset() const {
    const Object* o = content.get();
    if (!o) return 0;
    // As far as it takes to bring the content's lowest widget up to the viewport's bottom.
    const Vec4 view = screenRect();
    // Adding the offset undoes the present scroll, so the result does not depend on it. With the
    // viewport's bottom at 300, a lowest edge at 450 unscrolled gives 150; scrolled by 50 it lies
    // at 400, and 400 + 50 - 300 is 150 again.
    return std::max(0.0f, lowestEdge(*o) + offset() - (view.y + view.w));
}

void ScrollRect::scrollBy(float pixels) { scrollTo(offset() + pixels); }

void ScrollRect::scrollTo(float pixels) {
    // A larger local y lifts the content's widgets on the screen. The limit is worked out at each
    // call, so rows added or hidden since count at once.
    if (Object* o = content.get()) o->transform.localPosition.y = std::clamp(pixels, 0.0f, maxOffset());
}

void registerWidgetTypes(Registry& registry) {
    registry.add<Label>().add<PictureBox>().add<Panel>().add<Button>().add<Toggle>().add<Slider>().add<InputField>();
    registry.add<ScrollRect>().add<WorldCanvas>();
}

}  // namespace engine
