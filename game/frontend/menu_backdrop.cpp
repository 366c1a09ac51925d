/*
 * Instantiates one template under its own object at start; failure is only logged.
 */
#include "game/frontend/menu_backdrop.h"

#include "engine/core/world.h"

namespace game {

void MenuBackdrop::start() {
    // An unset location is skipped silently, with no diagnostic.
    if (world().app().headless || !location) return;
    std::string error;
    if (!world().instantiate(*location.get(), &object(), engine::Vec3{0}, engine::kIdentity, &error))
        world().log().diagnostic("menu backdrop: " + error);
}

}  // namespace game
