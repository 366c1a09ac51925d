#pragma once
// The screen of a team-match scene. When the scene starts it hands the manager the scene's
// spawn points per side, the two avatar templates and the in-match chat, lowers the loading
// screen and, on a client, registers the player with the server. Between matches it shows the
// main panel (the two sides' lists with their badges, the side buttons, the waiting messages)
// and over it the pause, kick and vote panels; after a match the result panel for 5 s; in the
// first 10 s of a match the start message. It carries the chat's send, quick-message and mode
// controls and the kick list. On the dedicated server only the start-up hand-over runs.
#include <array>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/net/wire.h"
#include "engine/ui/widgets.h"

namespace game {

class MultiplayerManager;
class PlayerSettings;

class TDMLevel final : public engine::Behaviour {
public:
    engine::Ref<MultiplayerManager> multiplayerManager;
    engine::Ref<PlayerSettings> playerSettings;
    engine::Asset<engine::Template> copsPlayer, robbersPlayer;
    std::array<std::string, 2> spawnTags{"CopSpawn", "RobberSpawn"};
    engine::ObjRef securityCamera;  // the overview while the player has no avatar

    bool showMainPanel = false;
    bool showStartMessage = false;
    // When each result panel opened (game time); 0 or less: closed.
    float showCopsWon = -1, showRobbersWon = -1, showTimeOut = -1;
    engine::ObjRef pausePanel, copsWonPanel, robbersWonPanel, timeOutPanel, mainPanel, startMessage;
    engine::Ref<engine::Label> copBestName, robberBestName, selectTeamText, copsPlayers, robbersPlayers;
    engine::Ref<engine::Button> resumeButton, disconnectButton, copsTeamButton, robbersTeamButton;
    engine::Ref<engine::Label> copsTeamButtonText, robbersTeamButtonText;
    std::array<engine::Ref<engine::Label>, 2> infoMessages;  // between matches; the wait during one

    // The kick list and the vote.
    engine::Ref<engine::Label> mainKickBText;
    engine::ObjRef kickPanel;
    engine::Ref<engine::Button> kickButton, cancelButton;
    engine::ObjRef kickPanelList;
    engine::Asset<engine::Template> playerToKick;  // a row of the list
    std::vector<engine::ObjRef> playersToKick;
    std::string kickInfo;  // the chosen player's handle text
    engine::ObjRef votePanel;
    engine::Ref<engine::Label> voteText;
    float lastVote = 0;  // when this client asked for a vote here; 0 none yet

    engine::Asset<engine::Picture> pauseTex, chatTex;
    std::string bestPlayer = "-";  // best player of the last match
    int currentTeam = 0;           // 0 none, 1 SWAT, 2 ROBBER
    float lastChatTouch = 0;
    bool localPause = false;  // the main panel's buttons are wired and the panel is up
    float spamWatch = 0;      // start of the current 10 s window of actions
    int spams = 0;
    float reactiveateSecurityCamera = 0;
    engine::Asset<engine::Template> CBadge, RBadge;
    std::vector<engine::ObjRef> badges;
    engine::ObjRef rewardButton;
    bool rewardEnabled = false;
    float rewardCool = 0;
    int chatGlobal = 1;  // 1 global, 2 team
    engine::Ref<engine::Label> fastMessage1, fastMessage2, fastMessage3, globalText, teamText;

    static constexpr float kResultSeconds = 5;
    static constexpr float kMatchSeconds = 180;

    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onGUI() override;
    void onDestroy() override;

    void pauseGame();
    void unPauseGame();
    void SelectTeam(int teamid);
    void UpdateInactivity();
    void disconnectFromGame();
    void ClearBadges();
    void EnableRewardButton();
    void DisableRewardButton();
    void ShowRewardVideo();
    void SpamController();

    // The chat and the kick list.
    void SendChatMessageToServer();
    void SendFastMessageToServer(int mid);
    void SetChatType(int type);
    void UpdateFastMessages();
    void ToggleChatInput();
    void ShowVoteKick();
    void CancelVoteKick();
    void SelectPlayerToKick(std::string info);
    void ChangeSelectColor(engine::Label* row);
    void CreatePlayerToKick(engine::Object& row, const std::string& name, const std::string& info);
    void ProcceedKick();
    void SendVote(int vote);

    // What the manager's calls show here on a client.
    void UpdateTeamsPlayers(const std::string& players1, const std::string& players2, int gameStatus, float gotimer,
                            int forcePanel);
    void TeamFull();
    void ShowPlayersToKick(const std::string& ret);
    void ShowVote(engine::net::PeerHandle starter, engine::net::PeerHandle kplayer, const std::string& name);
    void HideVotePanel();
    // A match starts: a player with a side goes into it (the panel down), one without waits.
    void MatchStarted(bool hasSide);
    // The match is over (winner 0 SWAT, 1 ROBBER, -1 time out; bestPlayer already set): no
    // side, the overview camera, empty lists, and the result panel for 5 s.
    void MatchEnded(int winner);
    // The own avatar is in the match: the overview camera goes off.
    void OwnAvatarSpawned();
    // The own avatar's death has run its course: the side choice again.
    void OwnAvatarEnded();

    // The match-clock line of the main panel for t seconds left: "MM:SS", whole seconds.
    static std::string remainingTime(float secondsLeft);

    static void describe(engine::Describe<TDMLevel>& d);
    static constexpr const char* kType = "TDMLevel";

private:
    bool client() const;  // a player's game, not the dedicated server
    float now() const;
    void send(const char* method, std::vector<engine::net::Value> args);
    void sendChat(const std::string& input);
    void stepResultPanel(float& openedAt, const engine::ObjRef& panel, engine::Label* bestName);
    void refreshSecurityCamera();
};

}  // namespace game
