#pragma once
// The profile: the player's settings, identity and progress for the whole run. It sits on the
// boot scene's object tagged "Player Settings", survives every scene load, keeps its values in
// the preferences store under fixed keys, and carries the little state that must cross a scene
// load (side, difficulty, pause, dedicated-server mode).
#include <array>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "game/core/loading.h"
#include "game/core/teams.h"

namespace game {

class PlayerSettings final : public engine::Behaviour {
public:
    // Identity and web service
    std::string uniqueId;            // empty until known
    std::string multiplayerName;
    std::string db_Address = "http://127.0.0.1:8080/";
    bool iOS = false;

    // Settings (stored)
    int settingsVersion = 4;
    float lookSensitivity = 10;
    float GUIResolution = 0.5f;
    bool sfxEnabled = true;
    bool musicEnabled = true;
    int graphicsLevel = 3;
    int difficulty = 2;

    // Run-time state
    Teams team = Teams::SWAT;
    bool gamePaused = false;
    bool tmpControllerStatus = false;
    bool isPlaying = false;
    bool isServer = false;
    engine::Ref<Loading> loadingScreen;
    bool loadMainMenu = false;
    float firstLoadDelay = 2;
    bool firstLoad = false;
    bool cookieLawAccept = false;
    engine::ObjRef cookieLaw;
    engine::ObjRef seeDetails;
    engine::ObjRef uiSystem;
    int missions = 6;
    bool firstHID = false;
    int roundsWithoutAds = 0;

    // Progress: one row per mission, column 0 the cop side, 1 the robber side.
    std::vector<std::array<int, 2>> levelCompleted;
    int killsCompleted = 0;

    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void onSceneLoaded(int buildIndex) override;

    // Settings
    void LoadPlayerSettings();
    void SavePlayerSettings();
    void ResetSettings();
    void SaveMultiplayerName();

    // Identity
    void CheckPlayerAccount();
    void CreateUniqueId();
    engine::Routine GetUniqueId();

    // The consent panel's buttons
    void AcceptCookies();
    void SeeDetails();
    void CloseDetails();  // back from the details page to the notice
    void QuitGame();

    // Progress and achievements
    void SetLevelCompleted(int level, int team);
    int GetLevelCompleted(int level, int team) const;
    bool CompletedAllLevels() const;
    bool AchievementsCompleted() const;
    int GetMissionsProgress() const;
    int GetKillsProgress(int kills) const;
    void LoadAchievements();
    engine::Routine LoadAchievementsTimer();
    void ResetAchievements();
    void ReportAchievementsProgress(std::string globalid, double prog);

    static void describe(engine::Describe<PlayerSettings>& d);
    static constexpr const char* kType = "PlayerSettings";
};

// The achievement id of a win, by mission row (level - 3) and side (0 cop, 1 robber).
const char* winAchievementId(int row, int side);
inline constexpr const char* kKillsAchievementId = "make500kills";

}  // namespace game
