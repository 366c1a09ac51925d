#include "game/missions/register_missions.h"

namespace game {

void registerCityMissions(engine::Registry& /*r*/) {}

}  // namespace game
