#pragma once
// The retained-mode panel canvas of a mission scene: it names the pause, mission-passed and
// game-over panels for the overlay and forwards its buttons to the scene's first HUD. With no
// overlay in the scene the buttons do nothing.
#include "engine/core/object.h"

namespace game {

class HUD;

class UICanvas final : public engine::Behaviour {
public:
    engine::ObjRef PauseGoBbj, MissionPassedGoBbj, GameOverGoBbj;

    void pauseGame();
    void unPauseGame();
    void backToMainMenu();
    void RetryMission(int level);
    void RetryMissionHD(int level);

    static void describe(engine::Describe<UICanvas>& d) {
        d.field("PauseGoBbj", &UICanvas::PauseGoBbj)
            .field("MissionPassedGoBbj", &UICanvas::MissionPassedGoBbj)
            .field("GameOverGoBbj", &UICanvas::GameOverGoBbj)
            .method("pauseGame", &UICanvas::pauseGame)
            .method("unPauseGame", &UICanvas::unPauseGame)
            .method("backToMainMenu", &UICanvas::backToMainMenu)
            .method("RetryMission", &UICanvas::RetryMission)
            .method("RetryMissionHD", &UICanvas::RetryMissionHD);
    }
    static constexpr const char* kType = "UICanvas";

private:
    HUD* hud() const;
};

}  // namespace game
