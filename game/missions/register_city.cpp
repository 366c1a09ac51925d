/*
 * Adds the city robbery's cop and robber types to the caller's registry.
 */
#include "game/missions/city_robbery_cop.h"
#include "game/missions/city_robbery_robber.h"
#include "game/missions/register_missions.h"

namespace game {

void registerCityMissions(engine::Registry& r) { r.add<CityRobberyCop>().add<CityRobberyRobber>(); }

}  // namespace game
