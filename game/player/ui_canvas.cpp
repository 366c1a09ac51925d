/*
 * Hands every button call to the HUD; the canvas itself keeps no pause or mission state.
 */
#include "game/player/ui_canvas.h"

#include "engine/core/world.h"
#include "game/player/hud.h"

namespace game {

// Looked up anew on each call, so no stored pointer can outlive the HUD.
HUD* UICanvas::hud() const { return world().findComponent<HUD>(); }

void UICanvas::pauseGame() {
    if (HUD* h = hud()) h->pauseGame();
}
void UICanvas::unPauseGame() {
    if (HUD* h = hud()) h->unPauseGame();
}
void UICanvas::backToMainMenu() {
    if (HUD* h = hud()) h->backToMainMenu();
}
void UICanvas::RetryMission(int level) {
    if (HUD* h = hud()) h->RetryMission(level);
}
void UICanvas::RetryMissionHD(int level) {
    if (HUD* h = hud()) h->RetryMissionHD(level);
}

}  // namespace game
