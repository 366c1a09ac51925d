// Which retained widgets are drawn and in what order: what the renderer draws and what the
// pointer hits (from the end of the list) come from the same place, so they never disagree.
#include "engine/core/world.h"
#include "engine/ui/widgets.h"

namespace engine {

bool isWithin(const Object& o, const Object& root) {
    for (const Object* at = &o; at; at = at->parent())
        if (at == &root) return true;
    return false;
}

namespace {

bool shown(const Object& o) { return o.activeInHierarchy() && !o.isDestroyed(); }

bool isModalPanel(const Object& o) {
    const Panel* p = o.getComponent<Panel>();
    return p && p->modal && p->enabled();
}

bool underModalPanel(const Object& o) {
    for (const Object* at = &o; at; at = at->parent())
        if (isModalPanel(*at)) return true;
    return false;
}

bool inside(const Vec4& inner, const Vec4& outer) {
    constexpr float slack = 0.5f;  // rows laid out edge to edge with the viewport still count
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.x + inner.z <= outer.x + outer.z + slack &&
           inner.y + inner.w <= outer.y + outer.w + slack;
}

// A widget below a scroll view's content shows only while it lies wholly in the viewport; the
// content object itself moves behind the viewport and is never cut.
bool scrolledOut(const Object& o) {
    for (const Object* at = o.parent(); at; at = at->parent()) {
        const ScrollRect* view = at->getComponent<ScrollRect>();
        if (!view || !view->enabled()) continue;
        const Object* content = view->content.get();
        if (!content || content == &o || !isWithin(o, *content)) continue;
        const Vec4 viewport = view->screenRect();
        for (auto& c : o.components())
            if (const auto* w = dynamic_cast<const Widget*>(c.get()); w && w->enabled() && !inside(w->screenRect(), viewport))
                return true;
    }
    return false;
}

bool hasWidget(const Object& o) {
    for (auto& c : o.components())
        if (dynamic_cast<const Widget*>(c.get())) return true;
    return false;
}

}  // namespace

std::vector<Object*> widgetsInDrawOrder(const World& world) {
    std::vector<Object*> below, modal;
    for (auto& o : world.objects()) {
        if (!shown(*o) || !hasWidget(*o) || scrolledOut(*o)) continue;
        (underModalPanel(*o) ? modal : below).push_back(o.get());
    }
    below.insert(below.end(), modal.begin(), modal.end());
    return below;
}

Object* topModalPanel(const World& world) {
    Object* top = nullptr;
    for (auto& o : world.objects())
        if (shown(*o) && isModalPanel(*o)) top = o.get();
    return top;
}

}  // namespace engine
