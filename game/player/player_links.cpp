// The controller's few touches on the in-mission overlay (pause, the command panel, the
// grenade hint, flash messages) and on the health behaviour (the player's side, who attacked).
// They sit in this one file so the rest of the controller does not depend on those two.
#include "game/player/player_controller.h"

#include "game/player/hud.h"
#include "game/player/player_stats.h"

namespace game {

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
void PlayerController::statsAttackedBy(Bot& bot) {
    if (!playerStats) return;
    playerStats->needHelp = 5;
    playerStats->attackedBy = &bot;
}


}  // namespace game
