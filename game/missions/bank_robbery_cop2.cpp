/*
 * Sets the second bank's kill target and supplies the wave table that the inherited fixedUpdate()
 * works through.
 */
#include "game/missions/bank_robbery_cop2.h"

#include "game/player/player_stats.h"

namespace game {

void BankRobberyCop2::setUp() {
    // The base start() calls this last, so the target set here stands when start() ends.
    if (playerStats) playerStats->maxKills = kMaxKills;
}

std::vector<Wave> BankRobberyCop2::waveTable() {
    return {
        {.event = 5, .kills = 3, .send = {4}},
        {.event = 6, .kills = 4, .show = {6, 7}, .send = {5}, .where = [this] { return pastStairs(); }},
        {.event = 7, .kills = 7},
        {.event = 8, .kills = 8, .show = {8, 9, 10}},
        {.event = 9, .kills = 11, .show = {12, 16}, .send = {11}},
        {.event = 10, .kills = 12, .send = {12}},
        {.event = 11, .kills = 13, .show = {15}, .send = {13, 14}},
    };
}

}  // namespace game
