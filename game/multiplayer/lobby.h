#pragma once
// The co-operative lobby screen (scene "Lobby"). When the scene starts it registers with the
// manager, lowers the loading screen and, on a client, registers the player with the server.
// Its buttons change the settings every player shares (the mission, the side, the mode), declare
// this player ready or not, send a line to the lobby chat and leave; a player who presses more
// than ten of them within ten seconds is sent back to the menu.
//
// The lobby's lines (joins, readies, the countdown) arrive through the manager's chat; the
// chat box itself is the scene's `Chat`.
#include <array>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

namespace game {

class MultiplayerManager;
class PlayerSettings;

class Lobby final : public engine::Behaviour {
public:
    engine::Ref<MultiplayerManager> multiplayerManager;
    engine::Ref<PlayerSettings> playerSettings;
    engine::Ref<engine::Label> playersText;  // the players in the lobby, the ready ones in green
    // The missions' preview pictures by mission - 1; as many missions as pictures can be chosen.
    std::vector<engine::Asset<engine::Picture>> missions;
    engine::Ref<engine::PictureBox> mpMissionPreview;
    engine::Ref<engine::Label> mpMissionName;
    engine::Ref<engine::Label> copsTeam, robbersTeam;     // the side: the chosen one red
    engine::Ref<engine::Label> normalMode, hardcoreMode;  // the mode, coloured the same way
    engine::Ref<engine::InputField> chatInput;
    std::array<engine::ObjRef, 2> mapArrow;
    engine::ObjRef readyButton;
    engine::Ref<engine::Label> readyButtonText;
    int ready = 0;        // 1 once this player has declared itself ready
    float spamWatch = 0;  // when the current ten seconds of counted presses began (0: none)
    int spams = 0;        // presses counted in them

    static constexpr int kSpamLimit = 10;         // presses allowed within the window
    static constexpr float kSpamWindow = 10;      // seconds
    static constexpr int kSpamWarning = 3;        // the warning panel shown to a spammer

    void start() override;
    void fixedUpdate() override;

    // Redraws the settings: the preview and title of the mission, the side and the mode (the
    // chosen one red), the players.
    void UpdateGameInfoUI();
    // A settings button: 1 the previous mission, 2 the next, 3 SWAT, 4 ROBBER, 5 normal, 6
    // hardcore. Every player may change them; the change goes to everyone through the server
    // and withdraws every ready.
    void UpdateGameInfo(int type);
    // The ready button: ready, or not ready any more.
    void IamReady();
    void UnReady();
    // Counts one press for the spam guard.
    void SpamController();
    void SendDisconnectRequest();
    void SendChatMessageToServer();

    // The lobby's titles of the missions 1 to 6.
    static std::string missionName(int mission);

    static void describe(engine::Describe<Lobby>& d);
    static constexpr const char* kType = "Lobby";

private:
    float now() const;
};

// What the lobby and the team-match screen send when their scene starts on a client.
void registerWithServer(MultiplayerManager& manager, const PlayerSettings& settings);

}  // namespace game
