#pragma once
// Makes its object survive every scene load; that is all it does.
#include "engine/core/object.h"

namespace game {

class NeverDestroy final : public engine::Behaviour {
public:
    void awake() override { object().dontDestroyOnLoad(); }
    static void describe(engine::Describe<NeverDestroy>&) {}
    static constexpr const char* kType = "NeverDestroy";
};

}  // namespace game
