#include "game/missions/location.h"

#include "engine/core/world.h"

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
    auto switchOn = [](const engine::ObjRef& group, const engine::ObjRef& ui, MissionFrame* controller) {
        if (group) group->setActive(true);
        if (controller) controller->setEnabled(true);
        if (ui) ui->setActive(true);
    };
    if (playerSettings->team == Teams::SWAT) switchOn(copMission, copsUI, copController());
    else if (playerSettings->team == Teams::ROBBER) switchOn(robberMission, robbersUI, robberController());
}

}  // namespace game
