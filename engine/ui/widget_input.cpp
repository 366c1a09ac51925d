/*
 * Turns each frame's touches, mouse state and typed keys into presses, slider moves, list drags
 * and text edits on the retained widgets. The constructor chains sample() behind the world's input
 * hook. Each sample looks up the draw list and top modal panel if a pointer is present, sends it
 * through down or held and then up, applies the wheel, forgets the lookup, and last feeds the keys
 * to the edited field. What a pointer began is remembered between frames per finger id, so fingers
 * do not disturb each other.
 */
#include "engine/ui/widget_input.h"

#include <cmath>

#include "engine/gui/gui.h"
#include "engine/input/input.h"
#include "engine/ui/widgets.h"

namespace engine {

WidgetInput::WidgetInput(World& world) : world_(world) {
    // Runs after input has been sampled (the input part hooks in first).
    previousHook_ = std::move(world.hooks().sampleInput);
    // The lambda holds this, so the destructor has to put the saved hook back before the part goes
    // away.
    world.hooks().sampleInput = [this] {
        if (previousHook_) previousHook_();
        sample();
    };
}

WidgetInput::~WidgetInput() {
    world_.hooks().sampleInput = std::move(previousHook_);
    if (auto* gui = world_.findPart<Gui>()) gui->blockPointer(false);  // its question asks this part
}

namespace {
// The left and top edges count and the right and bottom do not: of two buttons at x 0 and x 100,
// each 100 wide, only the second takes x = 100.
bool inside(const Vec4& r, Vec2 p) { return p.x >= r.x && p.x < r.x + r.z && p.y >= r.y && p.y < r.y + r.w; }

template <class W>
W* workable(const Object& o, Vec2 p) {
    W* w = o.getComponent<W>();
    return w && w->enabled() && w->interactable && inside(w->screenRect(), p) ? w : nullptr;
}
}  // namespace

bool WidgetInput::reachable(const Object& o) const { return !modal_ || isWithin(o, *modal_); }

void WidgetInput::lookUpWidgets() {
    drawn_ = widgetsInDrawOrder(world_);
    modal_ = topModalPanel(world_);
    lookedUp_ = true;
}

void WidgetInput::forgetWidgets() {
    drawn_.clear();
    modal_ = nullptr;
    lookedUp_ = false;
}

namespace {
Component* topWidget(const std::vector<Object*>& drawn, const Object* modal, Vec2 p) {
    // The last widget drawn is the one on top.
    for (size_t i = drawn.size(); i-- > 0;) {
        const Object& o = *drawn[i];
        // The list dates from the start of the pointer's handling, and a press made since may have
        // hidden or destroyed an object on it, so each is tested again.
        if (o.isDestroyed() || !o.activeInHierarchy() || (modal && !isWithin(o, *modal))) continue;
        // A label, a panel or a widget that is not interactable does not end the search; the
        // pointer goes through to what lies beneath.
        if (auto* b = workable<Button>(o, p)) return b;
        if (auto* t = workable<Toggle>(o, p)) return t;
        if (auto* s = workable<Slider>(o, p)) return s;
        if (auto* f = workable<InputField>(o, p)) return f;
    }
    return nullptr;
}
}  // namespace

Component* WidgetInput::widgetAt(Vec2 p) const {
    if (lookedUp_) return topWidget(drawn_, modal_, p);
    // Asked outside the handling of a frame's pointer: from what is shown now.
    return topWidget(widgetsInDrawOrder(world_), topModalPanel(world_), p);
}

// Searches only the frame's lookup, so it finds nothing unless lookUpWidgets() ran first.
ScrollRect* WidgetInput::scrollViewAt(Vec2 p) const {
    for (size_t i = drawn_.size(); i-- > 0;) {
        const Object& o = *drawn_[i];
        if (o.isDestroyed() || !o.activeInHierarchy() || !reachable(o)) continue;
        if (auto* v = o.getComponent<ScrollRect>(); v && v->enabled() && inside(v->screenRect(), p)) return v;
    }
    return nullptr;
}

InputField* WidgetInput::editing() const { return editing_.get(); }

void WidgetInput::press(Component& widget) {
    std::string error;
    bool ok = true;
    if (auto* b = dynamic_cast<Button*>(&widget)) ok = b->press(error);
    else if (auto* t = dynamic_cast<Toggle*>(&widget)) ok = t->press(error);
    if (!ok) world_.log().diagnostic(error);
}

void WidgetInput::finishEdit() {
    InputField* field = editing_.get();
    // Emptied before endEdit() runs the binding, so code called from there already sees no field
    // being edited.
    editing_ = {};
    std::string error;
    if (field && !field->endEdit(error)) world_.log().diagnostic(error);
}

void WidgetInput::pointerDown(int id, Vec2 p) {
    Component* w = widgetAt(p);
    if (editing_ && w != editing_.get()) finishEdit();
    // A press on a slider or a field leaves no entry here, which is how pointerUp() knows there is
    // nothing to click.
    downOn_.erase(id);
    if (auto* slider = dynamic_cast<Slider*>(w)) {
        sliding_[id] = Ref<Slider>(slider);
        slider->setValue(slider->valueAt(p.x));
    } else if (auto* field = dynamic_cast<InputField*>(w)) {
        field->beginEdit();
        editing_ = Ref<InputField>(field);
    } else {
        downOn_[id] = w ? ObjRef(&w->object()) : ObjRef();
    }
    // Noted beside the press, since only later movement tells a click from a drag.
    if (ScrollRect* view = scrollViewAt(p)) listDrags_[id] = ListDrag{Ref<ScrollRect>(view), p.y, view->offset(), false};
}

void WidgetInput::pointerHeld(int id, Vec2 p) {
    if (auto it = sliding_.find(id); it != sliding_.end())
        if (Slider* slider = it->second.get()) slider->setValue(slider->valueAt(p.x));
    auto it = listDrags_.find(id);
    if (it == listDrags_.end()) return;
    ListDrag& drag = it->second;
    ScrollRect* view = drag.view.get();
    if (!view) return;
    // Moving the pointer up pulls the list up, showing more of its lower rows.
    const float moved = drag.startY - p.y;
    if (!drag.dragging && std::abs(moved) > kDragThreshold) {
        drag.dragging = true;
        downOn_.erase(id);  // a drag is no press of the row it began on
    }
    if (drag.dragging) view->scrollTo(drag.startOffset + moved);
}

void WidgetInput::pointerUp(int id, Vec2 p) {
    sliding_.erase(id);
    listDrags_.erase(id);
    auto it = downOn_.find(id);
    // No entry means the pointer went down on a slider or field, or became a drag.
    if (it == downOn_.end()) return;
    Object* began = it->second.get();
    downOn_.erase(it);
    Component* w = widgetAt(p);
    if (w && began == &w->object() && !dynamic_cast<Slider*>(w) && !dynamic_cast<InputField*>(w)) press(*w);
}

void WidgetInput::pointer(Input&, int id, Vec2 p, bool down, bool up) {
    if (down) pointerDown(id, p);
    else pointerHeld(id, p);
    if (up) pointerUp(id, p);
}

void WidgetInput::edit(Input& input) {
    InputField* field = editing_.get();
    // The field may have ended its edit by another call; then only the reference is dropped, and
    // the end-edit binding does not run a second time.
    if (field && (!field->isFocused() || !field->object().activeInHierarchy() || !field->enabled())) {
        // Hidden while edited (its screen slid away): what was typed stands.
        if (field->isFocused()) finishEdit();
        editing_ = {};
        field = nullptr;
    }
    for (const TextEntry& e : input.textEntries()) {
        // Entries that follow Enter or Escape in the same frame are dropped.
        if (!field) break;
        switch (e.key) {
            case EditKey::None: field->insertText(e.text); break;
            case EditKey::Backspace: field->backspace(); break;
            case EditKey::Delete: field->deleteForward(); break;
            case EditKey::Left: field->moveCaret(-1); break;
            case EditKey::Right: field->moveCaret(1); break;
            case EditKey::Home: field->caretHome(); break;
            case EditKey::End: field->caretEnd(); break;
            case EditKey::Enter: {
                editing_ = {};
                std::string error;
                if (!field->submit(error)) world_.log().diagnostic(error);
                field = nullptr;
                break;
            }
            case EditKey::Escape:
                field->cancelEdit();
                editing_ = {};
                field = nullptr;
                break;
        }
    }
    input.setTextEditing(editing_.get() != nullptr);
}

void WidgetInput::sample() {
    auto* input = world_.findPart<Input>();
    if (!input) return;
    forgetWidgets();
    // Touches take precedence over the mouse. The release is tested too, because the button no
    // longer reads as held in that frame and the click would be lost.
    const bool mouse0 = input->touchCount() == 0 && !input->mouseCaptured() && (input->getMouseButton(0) || input->getMouseButtonUp(0));
    const bool pointerHere = input->touchCount() > 0 || mouse0 || input->mouseScrollDelta().y != 0;
    auto* gui = world_.findPart<Gui>();
    if (pointerHere) {
        lookUpWidgets();
        if (gui) gui->blockPointer(modal_ != nullptr);
    } else if (gui) {
        // No press can land this frame: whether a modal panel holds the pointer is looked up
        // only if someone asks.
        gui->blockPointerWhen([this] { return topModalPanel(world_) != nullptr; });
    }

    const float h = static_cast<float>(world_.app().screenHeight);
    // Flips y: on a screen 600 high, a touch at y 580 is 20 pixels from the top.
    auto toGui = [h](Vec2 touchPos) { return Vec2{touchPos.x, h - touchPos.y}; };
    for (int i = 0; i < input->touchCount(); ++i) {
        const Touch t = input->getTouch(i);
        // A cancelled touch presses nothing; its records go, so a later touch with the same id
        // starts afresh.
        if (t.phase == TouchPhase::Canceled) {
            downOn_.erase(t.fingerId);
            sliding_.erase(t.fingerId);
            listDrags_.erase(t.fingerId);
            continue;
        }
        pointer(*input, t.fingerId, toGui(t.position), t.phase == TouchPhase::Began, t.phase == TouchPhase::Ended);
    }
    const Vec2 mouse = toGui(input->mousePosition());
    if (mouse0) pointer(*input, -1, mouse, input->getMouseButtonDown(0), input->getMouseButtonUp(0));
    // A positive wheel step lowers the offset, back towards the list's top: 1 at a sensitivity of
    // 30 scrolls by -30.
    if (const float wheel = input->mouseScrollDelta().y; wheel != 0)
        if (ScrollRect* view = scrollViewAt(mouse)) view->scrollBy(-wheel * view->scrollSensitivity);
    // Forgotten before edit(), whose bindings may change the scene; a widgetAt() call from them
    // looks afresh.
    forgetWidgets();
    edit(*input);
}

}  // namespace engine
