/*
 * Fills one registry with the mission types in a single call: those added directly here go first,
 * then the same reference is handed to each location's function and finally the online one.
 */
#include "game/missions/register_missions.h"

#include "game/missions/level_settings.h"
#include "game/missions/location.h"
#include "game/missions/police_sound.h"

namespace game {

void registerMissionTypes(engine::Registry& r) {
    r.add<Bank>().add<Casino>().add<City>().add<Museum>().add<Bank2>().add<BetCenter>();
    r.add<PoliceSound>().add<LevelSettings>();
    r.add<CoopBank>().add<CoopCasino>().add<CoopCity>().add<CoopMuseum>().add<CoopBet>();
    registerBankMissions(r);
    registerCasinoMissions(r);
    registerCityMissions(r);
    registerBetMissions(r);
    registerOnlineMissions(r);
}

}  // namespace game
