#pragma once
// A location behind the main menu's screens, seen by the menu's slowly panning camera. It is
// put in only when there is a window to show it: a headless run would load its rooms, lights
// and colliders for nobody.
#include "engine/core/assets.h"
#include "engine/core/object.h"

namespace game {

class MenuBackdrop final : public engine::Behaviour {
public:
    engine::Asset<engine::Template> location;  // made under this object, at its place

    void start() override;

    static void describe(engine::Describe<MenuBackdrop>& d) { d.field("location", &MenuBackdrop::location); }
    static constexpr const char* kType = "MenuBackdrop";
};

}  // namespace game
