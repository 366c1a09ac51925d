#pragma once
// A world-space action button that stays as placed; it only carries its button.
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

namespace game {

class TDLBA1 final : public engine::Behaviour {
public:
    engine::Ref<engine::Button> theButton;

    static void describe(engine::Describe<TDLBA1>& d) { d.field("theButton", &TDLBA1::theButton); }
    static constexpr const char* kType = "TDLBA1";
};

}  // namespace game
