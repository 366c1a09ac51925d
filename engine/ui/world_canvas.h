#pragma once
// A canvas placed in the world: the widgets on its object and below it hang around the point
// where the main camera sees the canvas, so a button can sit over something in the scene (a
// piece of jewellery) and follow it across the screen. On such a canvas a widget's rect gives
// its offset in pixels from that point (x right, y down) and its size. With no camera, or with
// the point behind it, the canvas is off the screen: its widgets are neither drawn nor hit
// (the console still clicks a shown one by its label).
#include <optional>

#include "engine/core/object.h"

namespace engine {

class WorldCanvas final : public Component {
public:
    // The canvas's point on the screen in pixels from the top-left; none when it is not seen.
    std::optional<Vec2> screenPoint() const;
    bool onScreen() const { return screenPoint().has_value(); }

    // The canvas that carries the widgets of `o`: on it or on its nearest ancestor.
    static const WorldCanvas* of(const Object& o);

    static void describe(Describe<WorldCanvas>& d) { d.property("onScreen", &WorldCanvas::onScreen); }
    static constexpr const char* kType = "WorldCanvas";
};

}  // namespace engine
