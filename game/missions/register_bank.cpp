/*
 * Adds the cop and robber types of both bank robberies to the registry it is given, chained
 * through add().
 */
#include "game/missions/bank_robbery_cop.h"
#include "game/missions/bank_robbery_cop2.h"
#include "game/missions/bank_robbery_robber.h"
#include "game/missions/bank_robbery_robber2.h"
#include "game/missions/register_missions.h"

namespace game {

void registerBankMissions(engine::Registry& r) {
    r.add<BankRobberyCop>().add<BankRobberyRobber>().add<BankRobberyCop2>().add<BankRobberyRobber2>();
}

}  // namespace game
