#pragma once
// Presses the retained widgets with the pointer: a touch (or the primary mouse button) that goes
// down and comes up over the same shown button or toggle presses it, as a click does. A finger
// that went down elsewhere (on a touch control that then opened a panel) presses nothing.
// Touch coordinates are from the bottom-left, widget rectangles from the top-left.
#include <functional>
#include <map>

#include "engine/core/world.h"

namespace engine {

class WidgetInput final : public WorldPart {
public:
    explicit WidgetInput(World& world);
    ~WidgetInput() override;

    // The topmost shown button or toggle under a point in GUI pixels from the top-left.
    Component* widgetAt(Vec2 guiPoint) const;

private:
    void sample();
    void press(Component& widget);
    std::map<int, ObjRef> downOn_;  // finger id (-1 the mouse) -> the widget it went down on
    World& world_;
    std::function<void()> previousHook_;
};

}  // namespace engine
