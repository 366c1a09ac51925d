#include "game/frontend/main_menu.h"

#include "engine/core/world.h"
#include "engine/platform/ad_bridge.h"
#include "engine/prefs/prefs_store.h"

namespace game {

namespace {
constexpr const char* kMissionScenes[] = {"Bank Robbery", "Casino Robbery", "City Robbery",
                                          "Museum Robbery", "Bank Robbery 2", "Bet Robbery"};
}

const char* missionSceneName(int mission) {
    if (mission < 1 || mission > 6) return nullptr;
    return kMissionScenes[mission - 1];
}

void MainMenu::describe(engine::Describe<MainMenu>& d) {
    d.field("playerSettings", &MainMenu::playerSettings)
        .field("multiplayerManager", &MainMenu::multiplayerManager)
        .field("startButton", &MainMenu::startButton)
        .field("missionslock", &MainMenu::missionslock)
        .field("missions", &MainMenu::missions)
        .field("mission", &MainMenu::mission)
        .field("team", &MainMenu::team)
        .method("StartMission", &MainMenu::StartMission)
        .method("ChangeStart", &MainMenu::ChangeStart)
        .method("MissionUnlocked", &MainMenu::MissionUnlocked);
}

void MainMenu::start() {
    auto& w = world();
    if (engine::Object* o = w.findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    if (playerSettings) playerSettings->LoadPlayerSettings();
    if (engine::Object* o = w.findWithTag("Multiplayer Manager")) multiplayerManager = o->getComponent<MultiplayerManager>();
    team = 0;
    mission = 1;
}

bool MainMenu::MissionUnlocked() const { return mission - 1 < world().prefs().getInt("lockmission", 1); }

void MainMenu::update() {
    // The overlay and the start rule read the same stored value, so they always agree.
    if (missionslock) {
        const bool locked = !MissionUnlocked();
        if (missionslock->activeSelf() != locked) missionslock->setActive(locked);
    }
}

void MainMenu::setStartLabel(const char* text, engine::Color color) {
    if (!startButton) return;
    startButton->text = text;
    startButton->color = color;
}

void MainMenu::StartMission() {
    auto& w = world();
    if (!MissionUnlocked()) {
        setStartLabel(kLockedText, engine::Color::red());
        spawn(ChangeStartLater());
        return;
    }
    w.ads().show("ADShowNative", std::string("108"));
    w.ads().show("ADInterstitial", std::nullopt, true);
    if (team == 0) {
        setStartLabel(kNoSideText, engine::Color::red());
        return;
    }
    if (mission == 7) {
        setStartLabel(kFailedText, engine::Color::red());
        return;
    }
    const char* scene = missionSceneName(mission);
    if (!scene || (team != 1 && team != 2) || !playerSettings) return;
    playerSettings->team = team == 1 ? Teams::SWAT : Teams::ROBBER;
    if (playerSettings->loadingScreen) playerSettings->loadingScreen->showLoading = true;
    w.requestLoad(scene);
}

engine::Routine MainMenu::ChangeStartLater() {
    co_await engine::wait(2);
    ChangeStart();
}

void MainMenu::ChangeStart() { setStartLabel(kStartText, engine::Color::white()); }

}  // namespace game
