// The controller's few touches on the in-mission overlay (pause, the command panel, the
// grenade hint, flash messages) and on the health behaviour (the player's side, who attacked).
// They sit in this one file so the rest of the controller builds on its own.
//
// The overlay and the health behaviour are landing beside the controller; until both are in
// the tree the links do nothing, and this file is the only place that changes when they are.
#include "game/player/player_controller.h"

#if __has_include("game/core/hud.h") && __has_include("game/player/player_stats.h")
#define KORVANE_PLAYER_LINKS 1
#include "game/core/hud.h"
#include "game/player/player_stats.h"
#endif

namespace game {

#ifdef KORVANE_PLAYER_LINKS

void PlayerController::describeLinks(engine::Describe<PlayerController>& d) {
    d.field("playerStats", &PlayerController::playerStats).field("playerHud", &PlayerController::playerHud);
}
void PlayerController::hudPause() {
    if (playerHud) playerHud->pauseGame();
}
bool PlayerController::hudShowingCommands() const { return playerHud && playerHud->showCommands; }
void PlayerController::hudSetCommands(bool show) {
    if (playerHud) playerHud->showCommands = show;
}
void PlayerController::hudGrenadeHold(int which) {
    if (playerHud) playerHud->grenadeHold = which;
}
void PlayerController::hudMessage(const char* text, float seconds) {
    if (!playerHud) return;
    playerHud->bigInfo = text;
    playerHud->bigInfoT = seconds;
}
bool PlayerController::statsTeam(Teams& team) const {
    if (!playerStats) return false;
    team = playerStats->Team;
    return true;
}
void PlayerController::statsAttackedBy(AI& bot) {
    if (!playerStats) return;
    playerStats->needHelp = 5;
    playerStats->attackedBy = &bot;
}

#else

void PlayerController::describeLinks(engine::Describe<PlayerController>&) {}
void PlayerController::hudPause() {}
bool PlayerController::hudShowingCommands() const { return false; }
void PlayerController::hudSetCommands(bool) {}
void PlayerController::hudGrenadeHold(int) {}
void PlayerController::hudMessage(const char*, float) {}
bool PlayerController::statsTeam(Teams&) const { return false; }
void PlayerController::statsAttackedBy(AI&) {}

#endif

}  // namespace game
