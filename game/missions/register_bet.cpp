/*
 * Adds the betting robbery's cop and robber types to the registry that registerMissionTypes()
 * passes in.
 */
#include "engine/core/registry.h"
#include "game/missions/bet_robbery_cop.h"
#include "game/missions/bet_robbery_robber.h"
#include "game/missions/register_missions.h"

namespace game {

void registerBetMissions(engine::Registry& r) { r.add<BetRobberyCop>().add<BetRobberyRobber>(); }

}  // namespace game
