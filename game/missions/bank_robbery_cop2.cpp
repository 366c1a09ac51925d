#include "game/missions/bank_robbery_cop2.h"

#include "game/player/player_stats.h"

namespace game {

void BankRobberyCop2::setUp() {
    if (playerStats) playerStats->maxKills = kMaxKills;
}

// As in the first bank, kill counts are "at least", so a double kill cannot stall a wave.
void BankRobberyCop2::waves() {
    if (currentEvent == 5 && kills() >= 3) {
        send(Robbers, {4});
        currentEvent = 6;
    }
    if (currentEvent == 6 && kills() >= 4 && pastStairs()) {
        show(Robbers, {6, 7});
        send(Robbers, {5});
        currentEvent = 7;
    }
    if (currentEvent == 7 && kills() >= 7) currentEvent = 8;
    if (currentEvent == 8 && kills() >= 8) {
        show(Robbers, {8, 9, 10});
        currentEvent = 9;
    }
    if (currentEvent == 9 && kills() >= 11) {
        show(Robbers, {12, 16});
        send(Robbers, {11});
        currentEvent = 10;
    }
    if (currentEvent == 10 && kills() >= 12) {
        send(Robbers, {12});
        currentEvent = 11;
    }
    if (currentEvent == 11 && kills() >= 13) {
        show(Robbers, {15});
        send(Robbers, {13, 14});
        currentEvent = 12;
    }
}

}  // namespace game
