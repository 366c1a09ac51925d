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

void BankRobberyRobber2::waves() {
    if (currentEvent == 5 && kills() >= 3) {
        send(SWATS, {4, 5});
        currentEvent = 6;
    }
    if (currentEvent == 6 && kills() >= 5) {
        show(SWATS, {6, 7, 8});
        currentEvent = 7;
    }
    // The back-door wave comes while the player, or the ally, is down in the vault hall.
    if (currentEvent == 7 && kills() >= 8 && pastStairs()) {
        show(SWATS, {10});
        send(SWATS, {9});
        currentEvent = 8;
    }
    if (currentEvent == 8 && kills() >= 11) {
        show(SWATS, {11, 12, 13});
        currentEvent = 9;
    }
    if (currentEvent == 9 && kills() >= 14) {
        show(SWATS, {15, 16});
        send(SWATS, {14});
        currentEvent = 10;
    }
    if (currentEvent == 10 && kills() >= 15) {
        send(SWATS, {15, 16});
        currentEvent = 11;
    }
    if (currentEvent == 11 && kills() >= 16) {
        show(SWATS, {17});
        currentEvent = 12;
    }
}

}  // namespace game
