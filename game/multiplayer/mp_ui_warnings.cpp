/*
 * Switches numbered panels together with one shared backdrop: ShowWarning and HideWarning look the
 * panel up through panel, and a number without a panel still switches the backdrop.
 */
#include "game/multiplayer/mp_ui_warnings.h"

#include "engine/core/world.h"
#include "engine/prefs/prefs_store.h"
#include "game/core/player_settings.h"

namespace game {

// Gives null for a negative or too large number, which callers must test.
engine::Object* MPUIWarnings::panel(int id) const {
    if (id < 0 || static_cast<size_t>(id) >= warnings.size()) return nullptr;
    return warnings[static_cast<size_t>(id)].get();
}

void MPUIWarnings::ShowWarning(int id) {
    if (blackh) blackh->setActive(true);
    if (engine::Object* p = panel(id)) p->setActive(true);
}

void MPUIWarnings::HideWarning(int id) {
    if (blackh) blackh->setActive(false);
    if (engine::Object* p = panel(id)) p->setActive(false);
}

// Counts the visit under "gamerated" first, then opens the Android page unless the found settings
// say iOS.
void MPUIWarnings::OpenRate(int id) {
    HideWarning(id);
    auto& prefs = world().prefs();
    prefs.setInt("gamerated", prefs.getInt("gamerated", 0) + 1);
    const engine::Object* o = world().findWithTag("Player Settings");
    const PlayerSettings* ps = o ? o->getComponent<PlayerSettings>() : nullptr;
    world().app().openURL(ps && ps->iOS ? iosStorePage : androidStorePage);
}

bool MPUIWarnings::showing(int id) const {
    const engine::Object* p = panel(id);
    return p && p->activeSelf();
}

}  // namespace game
