#pragma once
// Presses the retained widgets with the pointer: a touch that ends (or the primary mouse button
// that comes up) over a shown button or toggle presses the topmost one under it, as a click
// does. Touch coordinates are from the bottom-left, widget rectangles from the top-left.
#include <functional>

#include "engine/core/world.h"

namespace engine {

class WidgetInput final : public WorldPart {
public:
    explicit WidgetInput(World& world);
    ~WidgetInput() override;

    // Presses what lies under a point in GUI pixels from the top-left; false when nothing does.
    bool pressAt(Vec2 guiPoint);

private:
    void sample();
    World& world_;
    std::function<void()> previousHook_;
};

}  // namespace engine
