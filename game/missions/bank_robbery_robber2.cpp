#include "game/missions/bank_robbery_robber2.h"

#include "game/player/player_stats.h"

namespace game {

void BankRobberyRobber2::setUp() {
    if (playerStats) playerStats->maxKills = kMaxKills;
}

void BankRobberyRobber2::lootComplete() {
    show(SWATS, {0, 1, 2, 3});
    allyToStairs();
}

void BankRobberyRobber2::crewDown() { send(SWATS, {0, 1}); }

std::vector<Wave> BankRobberyRobber2::waveTable() {
    return {
        {.event = 5, .kills = 3, .send = {4, 5}},
        {.event = 6, .kills = 5, .show = {6, 7, 8}},
        // The back-door wave comes while the player, or the ally, is down in the vault hall.
        {.event = 7, .kills = 8, .show = {10}, .send = {9}, .where = [this] { return pastStairs(); }},
        {.event = 8, .kills = 11, .show = {11, 12, 13}},
        {.event = 9, .kills = 14, .show = {15, 16}, .send = {14}},
        {.event = 10, .kills = 15, .send = {15, 16}},
        {.event = 11, .kills = 16, .show = {17}},
    };
}

}  // namespace game
