#include "game/missions/register_missions.h"

namespace game {

void registerBankMissions(engine::Registry& /*r*/) {}

}  // namespace game
