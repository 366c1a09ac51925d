#pragma once
// The settings screen's choice of controls: the touch controls (the on-screen stick and
// buttons) or keys and mouse. The choice is stored in the data folder (controls.json, the
// file a launch reads) and reaches every player loaded from then on; a launch with
// --controls still decides for itself.
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

namespace game {

class ControlChoice final : public engine::Behaviour {
public:
    engine::Ref<engine::Label> touchButton, keysButton;  // the chosen one is red

    static constexpr int kTouch = 1, kKeys = 2;

    void start() override;
    // 1 touch, 2 keys; any other value changes nothing.
    void Choose(int model);
    // What the next mission will use: 1 touch, 2 keys.
    int current() const;

    static void describe(engine::Describe<ControlChoice>& d);
    static constexpr const char* kType = "ControlChoice";

private:
    void colour();
};

}  // namespace game
