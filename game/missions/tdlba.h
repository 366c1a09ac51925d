#pragma once
// A world-space action button that keeps facing the player. Mission controllers attach their
// own click handlers to `theButton`.
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

namespace game {

class TDLBA final : public engine::Behaviour {
public:
    engine::ObjRef mainCamera;  // the player, found by tag
    engine::Ref<engine::Button> theButton;

    void start() override;
    void update() override;

    static void describe(engine::Describe<TDLBA>& d) {
        d.state("mainCamera", &TDLBA::mainCamera).field("theButton", &TDLBA::theButton);
    }
    static constexpr const char* kType = "TDLBA";
};

}  // namespace game
