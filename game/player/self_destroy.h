#pragma once
// Lets other code remove the object that carries it (the drone's cameras, vote-kick rows).
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace game {

class SelfDestroy final : public engine::Behaviour {
public:
    // Gone at the end of this step.
    void Procceed() { world().destroy(&object()); }

    static void describe(engine::Describe<SelfDestroy>& d) { d.method("Procceed", &SelfDestroy::Procceed); }
    static constexpr const char* kType = "SelfDestroy";
};

}  // namespace game
