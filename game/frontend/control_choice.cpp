/*
 * Lets the player switch between touch controls and keys, and colours the two buttons to match.
 * The class holds no copy of the choice: Choose() writes it to the world's scene overrides, and
 * current() reads it from there. The buttons are coloured from current(), so they cannot disagree
 * with it.
 */
#include "game/frontend/control_choice.h"

#include "engine/core/world.h"
#include "game/player/control_settings.h"

namespace game {

namespace {
constexpr const char* kOverride = "PlayerController.mobileVersion";
}

void ControlChoice::describe(engine::Describe<ControlChoice>& d) {
    d.field("touchButton", &ControlChoice::touchButton)
        .field("keysButton", &ControlChoice::keysButton)
        .property("current", &ControlChoice::current)
        .method("Choose", &ControlChoice::Choose);
}

void ControlChoice::start() { colour(); }

int ControlChoice::current() const {
    const auto& overrides = world().config().sceneOverrides;
    // Only the exact text "false" means keys; any other stored value counts as touch.
    const auto it = overrides.find(kOverride);
    // With no choice made the scenes' own touch controls hold.
    return it != overrides.end() && it->second == "false" ? kKeys : kTouch;
}

void ControlChoice::Choose(int model) {
    if (model != kTouch && model != kKeys) return;
    const ControlModel m = model == kKeys ? ControlModel::Keys : ControlModel::Touch;
    std::map<std::string, std::string> chosen;
    // Filled into a scratch map first, so that just the one override goes on to the world.
    applyControls(chosen, m);
    world().setSceneOverride(kOverride, chosen[kOverride]);
    // A world with no data folder (a test's) keeps the choice for this run only.
    if (const auto& dir = world().config().dataDir; !dir.empty()) {
        std::string error;
        // A failed write is only logged; the override set above still holds.
        if (!writeControlsFile(dir, m, error)) world().log().diagnostic("controls: " + error);
    }
    colour();
}

void ControlChoice::colour() {
    const bool keys = current() == kKeys;
    if (touchButton) touchButton->color = keys ? engine::Color::white() : engine::Color::red();
    if (keysButton) keysButton->color = keys ? engine::Color::red() : engine::Color::white();
}

}  // namespace game
