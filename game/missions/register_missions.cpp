#include "game/missions/register_missions.h"

namespace game {

void registerMissionTypes(engine::Registry& r) {
    registerBankMissions(r);
    registerCasinoMissions(r);
    registerCityMissions(r);
    registerBetMissions(r);
}

}  // namespace game
