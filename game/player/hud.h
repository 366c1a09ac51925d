#pragma once
// The in-mission overlay, one per mission scene beside the player controller. It draws the
// player's status in every GUI pass, opens the pause panel, decides when a single-player
// mission is over and shows the mission-passed or game-over panel, records a win on hard, and
// carries the panel buttons: resume, retry, retry harder, back to the menu and disconnect.
//
// A scene that leaves out a picture or panel the overlay needs is reported when the scene
// starts, with the scene, the object and the field named, and the overlay switches itself off
// rather than fail at the first frame that would draw it.
#include <array>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/gui/gui.h"
#include "engine/ui/widgets.h"
#include "game/core/player_settings.h"

namespace game {

class PlayerController;
class PlayerStats;

class HUD final : public engine::Behaviour {
public:
    engine::Ref<PlayerSettings> playerSettings;
    engine::Ref<PlayerController> playerController;
    engine::Ref<PlayerStats> playerStats;
    bool specPlayer = false;

    bool showPausePanel = false;     // a panel is open
    bool showMissionPassed = false;  // the online mission-passed panel has been shown
    bool showCommands = false;
    float commandsZoom = 0;

    std::array<engine::Asset<engine::Picture>, 31> ammoT1;  // magazine of 30, by bullets left
    std::array<engine::Asset<engine::Picture>, 13> ammoT2;  // magazine of 12
    std::array<engine::Asset<engine::Picture>, 8> ammoS;    // magazine of 7
    std::array<engine::Asset<engine::Picture>, 2> grenadeT, stunT;
    std::array<engine::Asset<engine::Picture>, 3> droneT;
    engine::Asset<engine::Picture> hpHeart, commandsT, pauseButton, chatButton, chatOffButton;
    engine::GUIStyle hpFont, specStyle;

    engine::ObjRef pausePanel, gameOverPanel, missionPassedPanel;
    engine::Ref<engine::Button> resumeButton, disconnectButton;

    float dieTime = -1;   // when a single-player mission ended; -1 while it runs
    int grenadeHold = 0;  // 1 grenade button held, 2 stun button held
    std::string bigInfo;  // the centred flash message
    float bigInfoT = 0;   // its seconds left

    static constexpr const char* kGrenadeHint = "霍尔托因、克里斯托、戴斯坦斯!";
    static constexpr const char* kSpectatorText = "观赛";

    void onEnable() override;
    void start() override;
    bool validate(std::string& error) const;
    void update() override;
    void fixedUpdate() override;
    void onGUI() override;

    void pauseGame();
    void unPauseGame();
    void backToMainMenu();
    void RetryMission(int level);
    void RetryMissionHD(int level);
    void disconnectFromGame();

    static void describe(engine::Describe<HUD>& d);
    static constexpr const char* kType = "HUD";

private:
    bool onlineOverlay() const;  // a networked player's or a spectator's overlay
    float health() const;
    // The first picture or panel the scene left out, as "field[index]"; empty when complete.
    std::string missingAsset() const;
    std::string missingPicture() const;
    void singlePlayerEnd();
    void onlineEnd();
    void stopWeaponEffects();
    void setControllerEnabled(bool on);
    bool leave(int buildIndex);
    void drawPlayer(engine::Gui& gui, float W, float H, float g);
    void drawSpectator(engine::Gui& gui, float W, float H, float g);
    void drawFlashMessage(engine::Gui& gui, float W, float H);
};

}  // namespace game
