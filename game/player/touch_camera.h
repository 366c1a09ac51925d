#pragma once
// An orthographic camera on the same object, driven by touches: one finger pans, two fingers
// pinch to zoom and twist to turn it about its view axis, keeping the point between them still.
#include <optional>

#include "engine/core/object.h"

namespace game {

class TouchCamera final : public engine::Behaviour {
public:
    std::optional<engine::Vec2> oldTouchPositions[2];
    engine::Vec2 oldTouchVector{0, 0};
    float oldTouchDistance = 0;

    void update() override;

    static void describe(engine::Describe<TouchCamera>& d) {
        d.state("oldTouchVector", &TouchCamera::oldTouchVector).state("oldTouchDistance", &TouchCamera::oldTouchDistance);
    }
    static constexpr const char* kType = "TouchCamera";
};

}  // namespace game
