#pragma once
// The main menu's behaviour. This holds the mission start with its lock and side checks, the
// start button's label and the lock overlay; the menu's screens build on it.
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"
#include "game/core/player_settings.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

class MainMenu final : public engine::Behaviour {
public:
    engine::Ref<PlayerSettings> playerSettings;
    engine::Ref<MultiplayerManager> multiplayerManager;
    engine::Ref<engine::Label> startButton;
    engine::ObjRef missionslock;
    std::vector<engine::Asset<engine::Picture>> missions;  // one picture per selectable mission
    int mission = 1;   // 1-based
    int team = 0;      // 0 no side chosen, 1 cop, 2 robber

    static constexpr const char* kStartText = "开始游戏";
    static constexpr const char* kLockedText = "请先解锁对应地图!";
    static constexpr const char* kNoSideText = "请选择你的阵营!";
    static constexpr const char* kFailedText = "任务失败!";

    void start() override;
    void update() override;

    void StartMission();
    void ChangeStart();
    bool MissionUnlocked() const;

    static void describe(engine::Describe<MainMenu>& d);
    static constexpr const char* kType = "MainMenu";

private:
    engine::Routine ChangeStartLater();
    void setStartLabel(const char* text, engine::Color color);
};

// Scene names of the single-player missions 1 to 6.
const char* missionSceneName(int mission);

}  // namespace game
