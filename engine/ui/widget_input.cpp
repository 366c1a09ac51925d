#include "engine/ui/widget_input.h"

#include "engine/input/input.h"
#include "engine/ui/widgets.h"

namespace engine {

WidgetInput::WidgetInput(World& world) : world_(world) {
    // Runs after input has been sampled (the input part hooks in first).
    previousHook_ = std::move(world.hooks().sampleInput);
    world.hooks().sampleInput = [this] {
        if (previousHook_) previousHook_();
        sample();
    };
}

WidgetInput::~WidgetInput() { world_.hooks().sampleInput = std::move(previousHook_); }

namespace {
bool inside(const Vec4& r, Vec2 p) { return p.x >= r.x && p.x < r.x + r.z && p.y >= r.y && p.y < r.y + r.w; }
}  // namespace

Component* WidgetInput::widgetAt(Vec2 p) const {
    // The last widget in scene order is drawn last, so it is the one on top.
    auto& objects = world_.objects();
    for (size_t i = objects.size(); i-- > 0;) {
        Object& o = *objects[i];
        if (!o.activeInHierarchy() || o.isDestroyed()) continue;
        if (auto* b = o.getComponent<Button>(); b && b->enabled() && b->interactable && inside(b->screenRect(), p)) return b;
        if (auto* t = o.getComponent<Toggle>(); t && t->enabled() && t->interactable && inside(t->screenRect(), p)) return t;
    }
    return nullptr;
}

void WidgetInput::press(Component& widget) {
    std::string error;
    bool ok = true;
    if (auto* b = dynamic_cast<Button*>(&widget)) ok = b->press(error);
    else if (auto* t = dynamic_cast<Toggle*>(&widget)) ok = t->press(error);
    if (!ok) world_.log().diagnostic(error);
}

void WidgetInput::sample() {
    auto* input = world_.findPart<Input>();
    if (!input) return;
    const float h = static_cast<float>(world_.app().screenHeight);
    auto pointer = [&](int id, Vec2 touchPos, bool down, bool up) {
        const Vec2 p{touchPos.x, h - touchPos.y};
        if (down) {
            Component* w = widgetAt(p);
            downOn_[id] = w ? ObjRef(&w->object()) : ObjRef();
        }
        if (!up) return;
        auto it = downOn_.find(id);
        if (it == downOn_.end()) return;
        Object* began = it->second.get();
        downOn_.erase(it);
        Component* w = widgetAt(p);
        if (w && began == &w->object()) press(*w);
    };
    for (int i = 0; i < input->touchCount(); ++i) {
        const Touch t = input->getTouch(i);
        pointer(t.fingerId, t.position, t.phase == TouchPhase::Began, t.phase == TouchPhase::Ended);
        if (t.phase == TouchPhase::Canceled) downOn_.erase(t.fingerId);
    }
    if (input->touchCount() == 0) pointer(-1, input->mousePosition(), input->getMouseButtonDown(0), input->getMouseButtonUp(0));
}

}  // namespace engine
