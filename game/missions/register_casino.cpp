#include "game/missions/register_missions.h"

namespace game {

void registerCasinoMissions(engine::Registry& /*r*/) {}

}  // namespace game
