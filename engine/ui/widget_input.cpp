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

bool WidgetInput::pressAt(Vec2 p) {
    // The last widget in scene order is drawn last, so it is the one on top.
    auto& objects = world_.objects();
    for (size_t i = objects.size(); i-- > 0;) {
        Object& o = *objects[i];
        if (!o.activeInHierarchy() || o.isDestroyed()) continue;
        std::string error;
        if (auto* b = o.getComponent<Button>(); b && b->enabled() && b->interactable && inside(b->rect, p)) {
            if (!b->press(error)) world_.log().diagnostic(error);
            return true;
        }
        if (auto* t = o.getComponent<Toggle>(); t && t->enabled() && t->interactable && inside(t->rect, p)) {
            if (!t->press(error)) world_.log().diagnostic(error);
            return true;
        }
    }
    return false;
}

void WidgetInput::sample() {
    auto* input = world_.findPart<Input>();
    if (!input) return;
    const float h = static_cast<float>(world_.app().screenHeight);
    for (int i = 0; i < input->touchCount(); ++i) {
        const Touch t = input->getTouch(i);
        if (t.phase == TouchPhase::Ended) pressAt({t.position.x, h - t.position.y});
    }
    if (input->getMouseButtonUp(0) && input->touchCount() == 0) {
        const Vec2 m = input->mousePosition();
        pressAt({m.x, h - m.y});
    }
}

}  // namespace engine
