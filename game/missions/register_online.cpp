/*
 * Adds the online controllers to the caller's registry, a COP and a ROBBER type for each of six
 * robberies: two banks, casino, museum, city and bet.
 */
#include "game/missions/mp_bet_robber.h"
#include "game/missions/mp_city_robber.h"
#include "game/missions/online_missions.h"
#include "game/missions/register_missions.h"

namespace game {

void registerOnlineMissions(engine::Registry& r) {
    r.add<MPBankRobberyCOP>().add<MPBankRobberyROBBER>().add<MPBankRobbery2COP>().add<MPBankRobbery2ROBBER>();
    r.add<MPCasinoRobberyCOP>().add<MPCasinoRobberyROBBER>().add<MPMuseumRobberyCOP>().add<MPMuseumRobberyROBBER>();
    r.add<MPCityRobberyCOP>().add<MPCityRobberyROBBER>().add<MPBetRobberyCOP>().add<MPBetRobberyROBBER>();
}

}  // namespace game
