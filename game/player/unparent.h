#pragma once
// Detaches its object from the parent when the scene starts, keeping it where it stands.
#include "engine/core/object.h"

namespace game {

class unparent final : public engine::Behaviour {
public:
    void start() override { object().setParent(nullptr, true); }

    static void describe(engine::Describe<unparent>&) {}
    static constexpr const char* kType = "unparent";
};

}  // namespace game
