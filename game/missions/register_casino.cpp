/*
 * Adds the cop and robber types of two robberies, casino and museum, in one chain on the caller's
 * registry.
 */
#include "game/missions/casino_robbery_cop.h"
#include "game/missions/casino_robbery_robber.h"
#include "game/missions/museum_robbery_cop.h"
#include "game/missions/museum_robbery_robber.h"
#include "game/missions/register_missions.h"

namespace game {

void registerCasinoMissions(engine::Registry& r) {
    r.add<CasinoRobberyCop>().add<CasinoRobberyRobber>().add<MuseumRobberyCop>().add<MuseumRobberyRobber>();
}

}  // namespace game
