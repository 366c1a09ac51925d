#include "game/missions/location.h"

#include "engine/core/world.h"
#include "game/player/player_stats.h"

namespace game {

void Location::describe(engine::Describe<Location>& d) {
    d.state("playerSettings", &Location::playerSettings)
        .field("copMission", &Location::copMission)
        .field("robberMission", &Location::robberMission)
        .field("copsUI", &Location::copsUI)
        .field("robbersUI", &Location::robbersUI);
}

void Location::start() {
    if (engine::Object* o = world().findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    if (!playerSettings) return;
    // One player object serves both halves of the scene: the chosen side is its side, which
    // decides whose deaths count as its kills and whom its bullets spare.
    if (playerSettings->team != Teams::NONE)
        if (auto* stats = world().findComponent<PlayerStats>()) stats->Team = playerSettings->team;
    auto switchOn = [](const engine::ObjRef& group, const engine::ObjRef& ui, MissionFrame* controller) {
        if (group) group->setActive(true);
        if (controller) controller->setEnabled(true);
        if (ui) ui->setActive(true);
    };
    if (playerSettings->team == Teams::SWAT) switchOn(copMission, copsUI, copController());
    else if (playerSettings->team == Teams::ROBBER) switchOn(robberMission, robbersUI, robberController());
}

}  // namespace game
