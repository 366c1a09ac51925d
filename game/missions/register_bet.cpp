#include "game/missions/register_missions.h"

namespace game {

void registerBetMissions(engine::Registry& /*r*/) {}

}  // namespace game
