#pragma once
// The main menu's behaviour: every screen of the front end. Single-player screens (main page,
// mission select with side and difficulty, settings, achievements) and multiplayer screens
// (home with name and game type, server browser, account, top players, flag list) are screen
// roots that slide in and out with their "MenuShow"/"MenuHide" (single-player) and
// "MenuShow2"/"MenuHide2" (multiplayer) clips; buttons call the operations below. The online
// values (rank, flag, top lists) come from the web service.
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"
#include "game/core/player_settings.h"
#include "game/frontend/server_info.h"
#include "game/frontend/top_player_info.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

class MainMenu final : public engine::Behaviour {
public:
    engine::Ref<PlayerSettings> playerSettings;
    engine::Ref<MultiplayerManager> multiplayerManager;

    // Screens
    std::vector<engine::ObjRef> MenusTransform;    // single-player screen roots
    int showId = -1;                               // screen waiting to be shown, -1 none
    std::vector<engine::ObjRef> MPMenusTransform;  // multiplayer screen roots
    int mpShowId = -1;
    float hideOverTime = 0;                        // when the running hide clip ends

    // Labels used as buttons
    engine::Ref<engine::Label> easyButton, normalButton, hardButton;
    engine::Ref<engine::Label> copButton, robberButton;
    engine::Ref<engine::Label> lowButton, medButton, highButton;
    engine::Ref<engine::Label> startButton;
    engine::Ref<engine::Label> coopButton, tdmButton, hostButton;

    // Settings, name and quick messages
    engine::Ref<engine::Slider> lookSlider, resSlider;
    engine::Ref<engine::Toggle> musicToggle, sfxToggle;
    engine::Ref<engine::InputField> mpName;
    engine::Ref<engine::Label> mpIName;
    engine::Ref<engine::InputField> fastMessage1, fastMessage2, fastMessage3;

    // Mission select
    std::vector<engine::Asset<engine::Picture>> missions;  // one picture per selectable mission
    engine::Ref<engine::PictureBox> missionPreview;
    engine::Ref<engine::Label> missionName;
    engine::ObjRef missionslock;
    engine::ObjRef completeCheck;
    int mission = 1;   // 1-based
    int team = 0;      // 0 no side chosen, 1 cop, 2 robber

    bool updateActive = false;  // false while the settings widgets are being filled in
    bool test = false;          // set on the first frame

    // Online info, achievements
    engine::Ref<engine::Label> mpInfo, missionsProgress, killsProgress;
    int rankKills = -1;          // -1: no count yet
    int mpLevel = 0;
    int pflag = 0;               // 0 no flag, else 1 to 35
    float lastRankUpdate = -1000;
    bool loadName = false;

    // Account
    engine::Ref<engine::Label> aInfoLabel, sButtonLabel;

    // Flag
    engine::Ref<engine::PictureBox> flagimage;
    engine::Ref<engine::Label> flagt, selectftext;

    // Top list
    int topType = 1;             // 1 monthly, 2 all-time
    engine::Ref<engine::Label> monthly, global;
    engine::ObjRef loadingMsg;   // an object with a label
    engine::ObjRef topPlayersList;
    engine::ObjRef topEmpty;     // the line shown under a list that names no one
    std::vector<engine::Ref<TopPlayerInfo>> topRow;
    float lastTopSelect = -1000;

    // Server browser: one row per listed server, made from `serverRow` under `serversList`.
    std::vector<engine::Ref<ServerInfo>> serverInfo;
    engine::ObjRef serversList;                 // the list's content rectangle (a Panel)
    engine::Asset<engine::Template> serverRow;  // the row template
    engine::Ref<engine::Label> searching;       // status text
    // The server browser reloads its list every 6 seconds while this is on.
    bool autoRefreshServers = false;
    float lastServersLoad = -1000;              // when the last list request went out

    static constexpr const char* kStartText = "开始游戏";
    static constexpr const char* kLockedText = "请先解锁对应地图!";
    static constexpr const char* kNoSideText = "请选择你的阵营!";
    static constexpr const char* kFailedText = "任务失败!";
    static constexpr const char* kTopError = "ERROR: Can't load data!";
    static constexpr const char* kServersFailed =
        "ERROR: No servers found. This could be a problem with our servers or a problem with your network connection! "
        "Please ensure that your network is active or try again later.";
    static constexpr const char* kNoServers = "ERROR: No servers found.\nPlease try again later.";
    static constexpr float kServersReload = 6;
    static constexpr int kRatePromptWarning = 4;  // the warnings panel's rating request

    void start() override;
    void update() override;

    // Screens
    void ShowMenu(int menu);
    void HideMenu(int menu);
    void MP_ShowMenu(int menu);
    void MP_HideMenu(int menu);

    // Single-player screens
    void UpdateMenu(int id);
    void UpdateGraphics(int level);
    void MissionSelect(int arrow);
    void StartMission();
    void ChangeStart();
    bool MissionUnlocked() const;
    void ShowAD();
    void DefaultSettings();
    void UpdateMessagesInput();
    void SaveMessageInputs();
    void QuitGame();

    // Online screens
    void UpdateMPInfo();
    void UpdateAchievementsUI();
    engine::Routine GetPlayerRank();
    void UpdateAccountInfo();
    void SignButtonPressed();
    engine::Routine UpdatePlayerAccount();
    void UpdateFlagGUI();
    void SelectFlagCheck();
    void SetFlag(int flag);
    engine::Routine SaveFlag(int flag);
    void SelectTop(int type);
    engine::Routine LoadTop();
    void ResetAchievements();
    void LoadAchievements();

    // Server browser: fetches the list and shows one row per server (1 = first load after
    // opening the browser, which scrolls the list to its top).
    engine::Routine LoadServersList(int firstTime);

    static void describe(engine::Describe<MainMenu>& d);
    static constexpr const char* kType = "MainMenu";

private:
    engine::Routine ChangeStartLater();
    void setStartLabel(const char* text, engine::Color color);
    void fillSettings();
    void colourGraphics();
    void colourDifficulty();
    void refreshCompleteCheck();
    void showMission();
    void checkRatePrompt();
    void showLoadingMsg(const std::string& text);
    void playOn(std::vector<engine::ObjRef>& screens, int menu, const char* clip, bool show);
    float clipLength(std::vector<engine::ObjRef>& screens, int menu, const char* clip);
    void afterSignIn(bool ok);
    void afterSignOut();
    void clearServerRows();
    void showSearching(const char* text);
    void hideSearching();

    struct Hiding {
        engine::ObjRef screen;
        float until = 0;
    };
    std::vector<Hiding> hiding_;  // screens to switch off when their hide clip is over
    std::string searchingText_;   // the status label's own text ("Searching...")
    bool serversLoading_ = false; // a list request is on its way
};

// Scene names of the single-player missions 1 to 6.
const char* missionSceneName(int mission);
// The names shown for missions 1 to 6; nothing outside.
const char* missionDisplayName(int mission);

}  // namespace game
