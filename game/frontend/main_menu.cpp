/*
 * Runs the main menu: its screens, mission choice, settings, account, flag, top list and server
 * browser. Changing screens takes two steps: a hide call starts the hide clip and sets
 * hideOverTime, a show call notes the wanted screen in showId or mpShowId, and update() opens it
 * once that time has come. Choices go into the PlayerSettings profile that start() looks up, and
 * most methods do nothing or show less without it. Online data comes through routines that wait
 * for a reply and then fill the labels, so what they read afterwards may have changed in the
 * meantime.
 */
#include "game/frontend/main_menu.h"

#include <algorithm>

#include "engine/animation/animation.h"
#include "engine/core/world.h"
#include "engine/http/http_client.h"
#include "engine/platform/ad_bridge.h"
#include "engine/platform/game_services.h"
#include "engine/prefs/prefs_store.h"
#include "game/core/web_client.h"
#include "game/frontend/flags.h"
#include "game/multiplayer/mp_ui_warnings.h"

namespace game {

namespace {
// Indexed by mission number minus 1, in the same order as kMissionNames; the two lists must be
// changed together, along with the limit of 6 in the two lookups below.
constexpr const char* kMissionScenes[] = {"Bank Robbery", "Casino Robbery", "City Robbery",
                                          "Museum Robbery", "Bank Robbery 2", "Bet Robbery"};
constexpr const char* kMissionNames[] = {"银行抢劫", "赌场抢劫", "珠宝抢劫", "博物馆抢劫案", "银行抢劫案 2", "投注抢劫"};
// Hides the flag picture through its alpha of 0, so the object itself stays active.
constexpr engine::Color kTransparent{1, 1, 1, 0};
// Applied both when the message fields are filled and when they are saved, so a longer stored text
// is already cut when shown.
constexpr size_t kMessageLength = 100;

void colour(const engine::Ref<engine::Label>& label, bool selected) {
    if (label) label->color = selected ? engine::Color::red() : engine::Color::white();
}
void setText(const engine::Ref<engine::Label>& label, std::string text, engine::Color c = engine::Color::white()) {
    if (!label) return;
    label->text = std::move(text);
    label->color = c;
}
}  // namespace

// Mission 1 gives "Bank Robbery" and mission 6 "Bet Robbery". The missions list can be longer than
// this table, so callers have to check for null.
const char* missionSceneName(int mission) {
    if (mission < 1 || mission > 6) return nullptr;
    return kMissionScenes[mission - 1];
}

const char* missionDisplayName(int mission) {
    if (mission < 1 || mission > 6) return nullptr;
    return kMissionNames[mission - 1];
}

void MainMenu::describe(engine::Describe<MainMenu>& d) {
    d.field("playerSettings", &MainMenu::playerSettings)
        .field("multiplayerManager", &MainMenu::multiplayerManager)
        .field("MenusTransform", &MainMenu::MenusTransform)
        .state("showId", &MainMenu::showId)
        .field("MPMenusTransform", &MainMenu::MPMenusTransform)
        .state("mpShowId", &MainMenu::mpShowId)
        .state("hideOverTime", &MainMenu::hideOverTime)
        .field("easyButton", &MainMenu::easyButton)
        .field("normalButton", &MainMenu::normalButton)
        .field("hardButton", &MainMenu::hardButton)
        .field("copButton", &MainMenu::copButton)
        .field("robberButton", &MainMenu::robberButton)
        .field("lowButton", &MainMenu::lowButton)
        .field("medButton", &MainMenu::medButton)
        .field("highButton", &MainMenu::highButton)
        .field("startButton", &MainMenu::startButton)
        .field("coopButton", &MainMenu::coopButton)
        .field("tdmButton", &MainMenu::tdmButton)
        .field("hostButton", &MainMenu::hostButton)
        .field("lookSlider", &MainMenu::lookSlider)
        .field("resSlider", &MainMenu::resSlider)
        .field("musicToggle", &MainMenu::musicToggle)
        .field("sfxToggle", &MainMenu::sfxToggle)
        .field("mpName", &MainMenu::mpName)
        .field("mpIName", &MainMenu::mpIName)
        .field("fastMessage1", &MainMenu::fastMessage1)
        .field("fastMessage2", &MainMenu::fastMessage2)
        .field("fastMessage3", &MainMenu::fastMessage3)
        .field("missions", &MainMenu::missions)
        .field("missionPreview", &MainMenu::missionPreview)
        .field("missionName", &MainMenu::missionName)
        .field("missionslock", &MainMenu::missionslock)
        .field("completeCheck", &MainMenu::completeCheck)
        .field("mission", &MainMenu::mission)
        .field("team", &MainMenu::team)
        .state("updateActive", &MainMenu::updateActive)
        .state("test", &MainMenu::test)
        .field("mpInfo", &MainMenu::mpInfo)
        .field("missionsProgress", &MainMenu::missionsProgress)
        .field("killsProgress", &MainMenu::killsProgress)
        .state("rankKills", &MainMenu::rankKills)
        .state("mpLevel", &MainMenu::mpLevel)
        .state("pflag", &MainMenu::pflag)
        .state("lastRankUpdate", &MainMenu::lastRankUpdate)
        .state("loadName", &MainMenu::loadName)
        .field("aInfoLabel", &MainMenu::aInfoLabel)
        .field("sButtonLabel", &MainMenu::sButtonLabel)
        .field("flagimage", &MainMenu::flagimage)
        .field("flagt", &MainMenu::flagt)
        .field("selectftext", &MainMenu::selectftext)
        .state("topType", &MainMenu::topType)
        .field("monthly", &MainMenu::monthly)
        .field("global", &MainMenu::global)
        .field("loadingMsg", &MainMenu::loadingMsg)
        .field("topPlayersList", &MainMenu::topPlayersList)
        .field("topEmpty", &MainMenu::topEmpty)
        .state("topRow", &MainMenu::topRow)
        .state("lastTopSelect", &MainMenu::lastTopSelect)
        .state("serverInfo", &MainMenu::serverInfo)
        .field("serversList", &MainMenu::serversList)
        .field("serverRow", &MainMenu::serverRow)
        .field("searching", &MainMenu::searching)
        .state("autoRefreshServers", &MainMenu::autoRefreshServers)
        .state("lastServersLoad", &MainMenu::lastServersLoad)
        .method("ShowMenu", &MainMenu::ShowMenu)
        .method("HideMenu", &MainMenu::HideMenu)
        .method("MP_ShowMenu", &MainMenu::MP_ShowMenu)
        .method("MP_HideMenu", &MainMenu::MP_HideMenu)
        .method("UpdateMenu", &MainMenu::UpdateMenu)
        .method("UpdateGraphics", &MainMenu::UpdateGraphics)
        .method("MissionSelect", &MainMenu::MissionSelect)
        .method("StartMission", &MainMenu::StartMission)
        .method("ChangeStart", &MainMenu::ChangeStart)
        .method("MissionUnlocked", &MainMenu::MissionUnlocked)
        .method("ShowAD", &MainMenu::ShowAD)
        .method("DefaultSettings", &MainMenu::DefaultSettings)
        .method("UpdateMessagesInput", &MainMenu::UpdateMessagesInput)
        .method("SaveMessageInputs", &MainMenu::SaveMessageInputs)
        .method("QuitGame", &MainMenu::QuitGame)
        .method("UpdateMPInfo", &MainMenu::UpdateMPInfo)
        .method("UpdateAchievementsUI", &MainMenu::UpdateAchievementsUI)
        .method("GetPlayerRank", &MainMenu::GetPlayerRank)
        .method("UpdateAccountInfo", &MainMenu::UpdateAccountInfo)
        .method("SignButtonPressed", &MainMenu::SignButtonPressed)
        .method("UpdatePlayerAccount", &MainMenu::UpdatePlayerAccount)
        .method("UpdateFlagGUI", &MainMenu::UpdateFlagGUI)
        .method("SelectFlagCheck", &MainMenu::SelectFlagCheck)
        .method("SetFlag", &MainMenu::SetFlag)
        .method("SaveFlag", &MainMenu::SaveFlag)
        .method("SelectTop", &MainMenu::SelectTop)
        .method("LoadTop", &MainMenu::LoadTop)
        .method("ResetAchievements", &MainMenu::ResetAchievements)
        .method("LoadAchievements", &MainMenu::LoadAchievements)
        .method("LoadServersList", &MainMenu::LoadServersList);
}

// ---- lifecycle -----------------------------------------------------------------------------------

void MainMenu::start() {
    auto& w = world();
    if (engine::Object* o = w.findWithTag("Player Settings")) playerSettings = o->getComponent<PlayerSettings>();
    // Loaded before fillSettings() and colourDifficulty() copy the profile's values into the
    // widgets.
    if (playerSettings) playerSettings->LoadPlayerSettings();
    if (engine::Object* o = w.findWithTag("Multiplayer Manager")) multiplayerManager = o->getComponent<MultiplayerManager>();
    team = 0;
    mission = 1;
    showId = -1;
    mpShowId = -1;
    // The first screen waits as if screen 0 had just been hidden; update() then opens the one
    // ShowMenu(0) asks for.
    hideOverTime = w.time().time() + clipLength(MenusTransform, 0, "MenuHide");
    ShowMenu(0);

    // While this is false, UpdateMenu and UpdateGraphics return at once. Otherwise a change
    // callback raised by the first slider could run UpdateMenu(6), which reads all four widgets,
    // and save the three not yet filled over the stored settings.
    updateActive = false;
    fillSettings();
    colourDifficulty();
    updateActive = true;

    checkRatePrompt();
    w.services().isAvailable();
    // Kept because showSearching() later replaces the label's text with failure messages;
    // MP_ShowMenu(1) puts this one back.
    if (searching) searchingText_ = searching->text;
}

void MainMenu::update() {
    auto& w = world();
    const float now = w.time().time();
    // Runs on the first update only. It sets the same showId as start() did, so the two requests
    // still open the screen once.
    if (!test) {
        test = true;
        ShowMenu(0);
    }
    // Clearing showId makes the clip start once. Until the time comes, a later ShowMenu replaces
    // the earlier request, so the last screen asked for is the one that opens.
    if (showId != -1 && now >= hideOverTime) {
        playOn(MenusTransform, showId, "MenuShow", true);
        showId = -1;
    }
    // Both sets of screens share hideOverTime, so hiding a screen in one set also holds back a
    // show in the other.
    if (mpShowId != -1 && now >= hideOverTime) {
        playOn(MPMenusTransform, mpShowId, "MenuShow2", true);
        mpShowId = -1;
    }
    // A hidden screen goes out of the way (and out of reach of clicks) once its clip is over.
    std::erase_if(hiding_, [now](Hiding& h) {
        if (now < h.until) return false;
        // The screen may have been destroyed while its clip ran; the entry is dropped either way.
        if (h.screen) h.screen->setActive(false);
        return true;
    });
    // The open server browser reloads its list every six seconds; a request still on its way
    // is not doubled.
    if (autoRefreshServers && !serversLoading_ && now - lastServersLoad >= kServersReload) spawn(LoadServersList(0));

    // The overlay and the start rule read the same stored value, so they always agree.
    if (missionslock) {
        // Checked every frame because the mission can change and a reward video can raise the
        // stored count at any moment; setActive is called only when the state differs.
        const bool locked = !MissionUnlocked();
        if (missionslock->activeSelf() != locked) missionslock->setActive(locked);
    }
}

// Shows nothing until 900 seconds after the manager's upTime. After that the gap between prompts
// grows with the stored "gamerated" number: 0 and 1 give 900 seconds, 3 gives 2700. Both times are
// kept on the multiplayer manager, so without one there is no prompt.
void MainMenu::checkRatePrompt() {
    MultiplayerManager* m = multiplayerManager.get();
    if (!m) return;
    const float now = world().time().time();
    if (now - m->upTime <= 900) return;
    const int rated = world().prefs().getInt("gamerated", 0);
    const float interval = rated == 0 ? 900.0f : static_cast<float>(rated) * 900.0f;
    if (now - m->lastShown > interval) {
        m->lastShown = now;
        if (m->mpUiWarnings) m->mpUiWarnings->ShowWarning(kRatePromptWarning);
    }
}

// ---- screens -------------------------------------------------------------------------------------

float MainMenu::clipLength(std::vector<engine::ObjRef>& screens, int menu, const char* clip) {
    if (menu < 0 || menu >= static_cast<int>(screens.size()) || !screens[static_cast<size_t>(menu)]) return 0;
    auto* anim = screens[static_cast<size_t>(menu)]->getComponent<engine::Animation>();
    return anim ? anim->clip(clip).length : 0;
}

// Starts a clip on one screen and keeps hiding_ in step with it. A bad index or an empty slot is
// ignored.
void MainMenu::playOn(std::vector<engine::ObjRef>& screens, int menu, const char* clip, bool show) {
    if (menu < 0 || menu >= static_cast<int>(screens.size())) return;
    engine::Object* screen = screens[static_cast<size_t>(menu)].get();
    if (!screen) return;
    if (show) {
        // Cancels a pending switch-off. Without this, a screen shown again before its hide clip
        // ended would be turned off by update() while open.
        std::erase_if(hiding_, [screen](const Hiding& h) { return h.screen.get() == screen; });
        screen->setActive(true);
    } else if (screen->activeSelf()) {
        // The screen stays active until its clip ends so that the clip can be seen. One that is
        // already inactive is not queued.
        hiding_.push_back({engine::ObjRef(screen), world().time().time() + clipLength(screens, menu, clip)});
    }
    if (auto* anim = screen->getComponent<engine::Animation>()) anim->play(clip);
}

void MainMenu::HideMenu(int menu) {
    playOn(MenusTransform, menu, "MenuHide", false);
    // The earliest time the next screen may open: a 0.5-second clip started at time 10 lets
    // update() show it from 10.5 on.
    hideOverTime = world().time().time() + clipLength(MenusTransform, menu, "MenuHide");
}

void MainMenu::ShowMenu(int menu) {
    auto& ads = world().ads();
    ads.show("ADShowNative", std::string("108"));
    showId = menu;
    // Screen 1 holds the completion check and screen 4 the rank and progress labels, so both are
    // refreshed here, before the show clip starts.
    if (menu == 1) {
        ads.show("ADShowNative", std::string("101"), true);
        refreshCompleteCheck();
    }
    if (menu == 4) {
        UpdateMPInfo();
        UpdateAchievementsUI();
    }
}

void MainMenu::MP_HideMenu(int menu) {
    playOn(MPMenusTransform, menu, "MenuHide2", false);
    // The extra 0.1 second is not in playOn's switch-off time, so the old screen is normally gone
    // before the next one starts its clip.
    hideOverTime = world().time().time() + clipLength(MPMenusTransform, menu, "MenuHide2") + 0.1f;
}

void MainMenu::MP_ShowMenu(int menu) {
    mpShowId = menu;
    // Turns the list's reloading on for the browser, screen 1, and off for every other screen
    // opened through here.
    autoRefreshServers = menu == 1;
    switch (menu) {
        case 0:
            if (playerSettings) playerSettings->CheckPlayerAccount();
            UpdateMPInfo();
            UpdateMenu(14);  // the name field shows the name the player goes by
            break;
        case 1:
            showSearching(searchingText_.c_str());
            // The 1 marks a first load, which moves the list to its top; the reloads in update()
            // pass 0 and leave the scroll position alone.
            spawn(LoadServersList(1));
            break;
        case 3:
            UpdateAccountInfo();
            UpdateFlagGUI();
            break;
        case 4:
            // Set before LoadTop is spawned, because that routine reads topType after its wait.
            topType = 1;
            colour(monthly, true);
            colour(global, false);
            showLoadingMsg("Loading...");
            spawn(LoadTop());
            break;
        default:
            break;
    }
}

// ---- mission select ------------------------------------------------------------------------------

void MainMenu::refreshCompleteCheck() {
    if (!completeCheck) return;
    // Switched off first, so that without a profile no check is left over from the mission shown
    // before.
    completeCheck->setActive(false);
    if (!playerSettings) return;
    // Missions count from 1 and the profile's levels from 3: mission 1 is level 3 and mission 6 is
    // level 8.
    const int level = mission + 2;
    // With no side chosen (team 0) both sides must have been won. Otherwise team 1 reads column 0
    // and team 2 column 1.
    const bool won = team == 0 ? playerSettings->GetLevelCompleted(level, 0) == 1 && playerSettings->GetLevelCompleted(level, 1) == 1
                               : playerSettings->GetLevelCompleted(level, team - 1) == 1;
    completeCheck->setActive(won);
}

void MainMenu::showMission() {
    if (missionPreview && mission >= 1 && mission <= static_cast<int>(missions.size()))
        missionPreview->picture = missions[static_cast<size_t>(mission - 1)];
    // A seventh entry keeps the name shown before it.
    if (const char* name = missionDisplayName(mission); name && missionName) missionName->text = name;
    refreshCompleteCheck();
}

// Arrow 1 steps back and arrow 2 steps forward, stopping at mission 1 and at the last entry of the
// list instead of wrapping round. Any other value just redraws the current mission.
void MainMenu::MissionSelect(int arrow) {
    if (arrow == 1) {
        if (mission == 5) setStartLabel(kStartText, engine::Color::white());
        if (mission > 1) --mission;
    } else if (arrow == 2) {
        if (mission < static_cast<int>(missions.size())) ++mission;
    }
    showMission();
}

// "lockmission" counts the open missions from the first on: the default of 1 opens mission 1
// alone, and 3 opens missions 1 to 3.
bool MainMenu::MissionUnlocked() const { return mission - 1 < world().prefs().getInt("lockmission", 1); }

void MainMenu::setStartLabel(const char* text, engine::Color color) {
    if (!startButton) return;
    startButton->text = text;
    startButton->color = color;
}

// The checks run in a fixed order: lock, side, then scene. Each of the first failures leaves its
// reason on the start button, and the load is requested only when all have passed.
void MainMenu::StartMission() {
    auto& w = world();
    if (!MissionUnlocked()) {
        setStartLabel(kLockedText, engine::Color::red());
        spawn(ChangeStartLater());
        return;
    }
    // The ads are asked for as soon as the mission is known to be open, so a press with no side
    // chosen reaches them too.
    w.ads().show("ADShowNative", std::string("108"));
    w.ads().show("ADInterstitial", std::nullopt, true);
    if (team == 0) {
        // This message has no timer, unlike the locked one; picking a side through UpdateMenu puts
        // the start text back.
        setStartLabel(kNoSideText, engine::Color::red());
        return;
    }
    // Reachable when the missions list has seven entries. It has no scene name, so it is answered
    // here, before missionSceneName() returns null and the method ends without a message.
    if (mission == 7) {
        setStartLabel(kFailedText, engine::Color::red());
        return;
    }
    const char* scene = missionSceneName(mission);
    if (!scene || (team != 1 && team != 2) || !playerSettings) return;
    // The menu counts sides from 1 and Teams from 0, so 1 becomes SWAT and 2 becomes ROBBER. It is
    // stored before the load is requested because the profile is what carries it into the mission.
    playerSettings->team = team == 1 ? Teams::SWAT : Teams::ROBBER;
    if (playerSettings->loadingScreen) playerSettings->loadingScreen->showLoading = true;
    w.requestLoad(scene);
}

engine::Routine MainMenu::ChangeStartLater() {
    co_await engine::wait(2);
    ChangeStart();
}

void MainMenu::ChangeStart() { setStartLabel(kStartText, engine::Color::white()); }

void MainMenu::ShowAD() {
    engine::World& w = world();
    // The unlock counts even if the menu is gone when the video ends.
    w.ads().showRewardVideo("ADShowVideo", std::string("Unlock"), true, [&w](bool finished) {
        // The count is read when the video ends, not when it starts. It opens the next mission in
        // order, whichever is selected: at a count of 2, mission 3 opens even while mission 5 is
        // on show. An unfinished video changes nothing.
        if (finished) w.prefs().setInt("lockmission", w.prefs().getInt("lockmission", 1) + 1);
    });
}

// ---- selections and settings ---------------------------------------------------------------------

void MainMenu::colourDifficulty() {
    // Without a profile 0 matches no button, so all three turn white.
    const int d = playerSettings ? playerSettings->difficulty : 0;
    colour(easyButton, d == 1);
    colour(normalButton, d == 2);
    colour(hardButton, d == 3);
}

void MainMenu::colourGraphics() {
    if (!playerSettings) return;
    const int level = playerSettings->graphicsLevel;
    // A level outside 1 to 3 leaves the colours as they were.
    if (level < 1 || level > 3) return;
    colour(lowButton, level == 1);
    colour(medButton, level == 2);
    colour(highButton, level == 3);
}

// Copies the profile into the widgets, the reverse of UpdateMenu(6). Call it with updateActive
// off, as start() and DefaultSettings() do.
void MainMenu::fillSettings() {
    if (!playerSettings) return;
    if (lookSlider) lookSlider->setValue(playerSettings->lookSensitivity);
    if (resSlider) resSlider->setValue(playerSettings->GUIResolution);
    if (musicToggle) musicToggle->setIsOn(playerSettings->musicEnabled);
    if (sfxToggle) sfxToggle->setIsOn(playerSettings->sfxEnabled);
    colourGraphics();
}

// One entry point for many widgets, told apart by id: 1 to 3 difficulty, 4 and 5 side, 6 sliders
// and toggles, 11 and 12 game type, 13 store the typed name, 14 show the stored name. Other ids do
// nothing.
void MainMenu::UpdateMenu(int id) {
    if (!updateActive || !playerSettings) return;
    PlayerSettings& ps = *playerSettings;
    switch (id) {
        case 1:
        case 2:
        case 3:
            ps.difficulty = id;
            colourDifficulty();
            ps.SavePlayerSettings();
            break;
        case 4:
        case 5:
            // Id 4 gives team 1, the cop side, and id 5 gives team 2, the robber side. The choice
            // stays in the menu until StartMission() writes it to the profile.
            team = id - 3;
            colour(copButton, team == 1);
            colour(robberButton, team == 2);
            setStartLabel(kStartText, engine::Color::white());
            refreshCompleteCheck();
            break;
        case 6:
            // A widget that is not set leaves its stored value unchanged, and the rest are still
            // saved.
            if (lookSlider) ps.lookSensitivity = lookSlider->value;
            if (resSlider) ps.GUIResolution = resSlider->value;
            if (musicToggle) ps.musicEnabled = musicToggle->isOn;
            if (sfxToggle) ps.sfxEnabled = sfxToggle->isOn;
            ps.SavePlayerSettings();
            break;
        case 11:
        case 12:
            if (multiplayerManager) multiplayerManager->gameType = id == 11 ? GameType::Coop : GameType::TDM;
            setText(hostButton, "Host");
            colour(coopButton, id == 11);
            colour(tdmButton, id == 12);
            break;
        case 13:
            if (!mpName) break;
            // An empty name is refused with a message and never reaches the profile, so the name
            // stored before stays in use.
            if (mpName->text.empty()) {
                if (mpIName) {
                    mpIName->object().setActive(true);
                    setText(mpIName, "Invalid Name", engine::Color::red());
                }
                mpName->text.clear();
                break;
            }
            if (mpIName) mpIName->object().setActive(false);
            ps.multiplayerName = mpName->text;
            ps.SavePlayerSettings();
            lastRankUpdate = -100;  // the next info refresh asks for the rank at once
            break;
        case 14:
            if (mpName) mpName->text = ps.multiplayerName;
            break;
        default:
            break;
    }
}

void MainMenu::UpdateGraphics(int level) {
    if (!updateActive || !playerSettings) return;
    playerSettings->graphicsLevel = level;
    colourGraphics();
    playerSettings->SavePlayerSettings();
}

void MainMenu::DefaultSettings() {
    if (!playerSettings) return;
    // The reset has to come before the refill, since fillSettings() takes its values from the
    // profile.
    playerSettings->ResetSettings();
    updateActive = false;
    fillSettings();
    updateActive = true;
}

void MainMenu::UpdateMessagesInput() {
    auto& p = world().prefs();
    // Position i in this array belongs to the key "message" followed by i + 1. SaveMessageInputs
    // builds the same pairs, so the two must be changed together.
    const engine::Ref<engine::InputField>* fields[] = {&fastMessage1, &fastMessage2, &fastMessage3};
    for (int i = 0; i < 3; ++i)
        if (engine::InputField* f = fields[i]->get()) f->text = engine::cutToCharacters(p.getString("message" + std::to_string(i + 1)), kMessageLength);
}

void MainMenu::SaveMessageInputs() {
    auto& p = world().prefs();
    const engine::Ref<engine::InputField>* fields[] = {&fastMessage1, &fastMessage2, &fastMessage3};
    // An empty field keeps the stored message: saving a screen that was never filled in must
    // not wipe the player's messages.
    for (int i = 0; i < 3; ++i)
        if (engine::InputField* f = fields[i]->get(); f && !f->text.empty())
            p.setString("message" + std::to_string(i + 1), engine::cutToCharacters(f->text, kMessageLength));
}

void MainMenu::QuitGame() { world().app().quit(); }

// ---- online info and rank ------------------------------------------------------------------------

void MainMenu::UpdateMPInfo() {
    auto& w = world();
    const std::string name = playerSettings ? playerSettings->multiplayerName : std::string();
    if (mpInfo)
        mpInfo->text = "Nickname: " + name + "\nLevel: " + (rankKills == -1 ? std::string("???") : std::to_string(mpLevel)) +
                       "  Kills: " + std::to_string(rankKills);
    const float now = w.time().time();
    if (now - lastRankUpdate > 100) {
        // Stamped before the routine is spawned. GetPlayerRank calls this method again when it
        // ends, and with an old stamp the two would keep starting each other.
        lastRankUpdate = now;
        spawn(GetPlayerRank());
    }
    // killsCompleted is set in the profile and in the store before the report goes out, so later
    // refreshes with 500 kills or more do not report again.
    if (rankKills >= 500 && playerSettings && playerSettings->killsCompleted == 0) {
        playerSettings->killsCompleted = 1;
        w.prefs().setInt("killsCompleted", 1);
        playerSettings->ReportAchievementsProgress(kKillsAchievementId, 100);
    }
    UpdateAchievementsUI();
}

void MainMenu::UpdateAchievementsUI() {
    if (!playerSettings) return;
    if (missionsProgress) missionsProgress->text = std::to_string(playerSettings->GetMissionsProgress()) + "% Complete";
    if (killsProgress) killsProgress->text = std::to_string(playerSettings->GetKillsProgress(rankKills)) + "% Complete";
}

engine::Routine MainMenu::GetPlayerRank() {
    // Comes first because the request below needs the profile's uniqueId.
    if (playerSettings) playerSettings->CheckPlayerAccount();
    // Cleared before the request, so that a failed, short or unknown reply leaves "no rank" on
    // show instead of earlier figures.
    rankKills = -1;
    pflag = 0;
    mpLevel = 0;
    if (playerSettings && !playerSettings->uniqueId.empty()) {
        engine::HttpResponse r = co_await world().http().get(web::rankUrl(playerSettings->db_Address, playerSettings->uniqueId));
        std::optional<web::Rank> rank;
        if (r.ok()) rank = web::readRank(r.text);
        // The profile is tested again because time has passed in the co_await and its object may
        // be gone. A kill count of -1 is a valid reply that still means no record.
        if (rank && rank->kills != -1 && playerSettings) {
            PlayerSettings& ps = *playerSettings;
            // An empty stored name is no name: keep ours rather than store an invalid one.
            if (loadName && !rank->name.empty()) {
                // After a sign-in the service's name replaces ours once. Clearing loadName keeps
                // later rank replies from overwriting a name the player types afterwards.
                ps.multiplayerName = rank->name;
                ps.SaveMultiplayerName();
                loadName = false;
            }
            if (mpName) mpName->text = ps.multiplayerName;
            rankKills = rank->kills;
            pflag = rank->flag;
            // Integer division by 50 plus 1: 120 kills give level 3.
            mpLevel = web::rankByKills(rankKills);
        }
    }
    // Reached on every path, also without an id or a usable reply, so the labels show the cleared
    // values as well.
    UpdateMPInfo();
    UpdateFlagGUI();
}

// ---- account -------------------------------------------------------------------------------------

void MainMenu::UpdateAccountInfo() {
    auto& s = world().services();
    if (s.isSignedIn()) {
        if (s.userId.empty()) {
            SignButtonPressed();
            return;
        }
        setText(aInfoLabel, s.userName);
        // The wording goes with SignButtonPressed, which returns without signing out when the
        // profile's iOS flag is set.
        setText(sButtonLabel, playerSettings && playerSettings->iOS ? "You are signed in!" : "Sign Out");
    } else {
        setText(aInfoLabel, "Please Sign In!");
        setText(sButtonLabel, "Sign In");
    }
}

void MainMenu::SignButtonPressed() {
    auto& s = world().services();
    if (s.isSignedIn() && !s.userId.empty()) {
        if (playerSettings && playerSettings->iOS) return;
        s.signOut();
        afterSignOut();  // the platform's sign-out has no failure to report
    } else if (!s.isSignedIn()) {
        // The answer can come after the menu has been destroyed by a scene load. The Ref then
        // gives null and the answer is dropped, where a captured "this" would dangle.
        engine::Ref<MainMenu> self(this);
        s.signIn([self](bool ok) {
            if (MainMenu* m = self.get()) m->afterSignIn(ok);
        });
    }
}

void MainMenu::afterSignOut() {
    // Runs before the rank request at the end, which reads the profile's uniqueId.
    if (playerSettings) playerSettings->CheckPlayerAccount();
    UpdateAccountInfo();
    UpdateFlagGUI();
    ResetAchievements();
    spawn(GetPlayerRank());
}

void MainMenu::afterSignIn(bool ok) {
    if (!ok) return;
    // Set before the rank requests below, whose reply uses it to decide whether to take over the
    // service's name.
    loadName = true;
    if (playerSettings) playerSettings->CheckPlayerAccount();
    UpdateAccountInfo();
    UpdateFlagGUI();
    // Only an id the service knows has anything to carry over to the signed-in one.
    if (rankKills != -1) spawn(UpdatePlayerAccount());
    // Has to follow the rankKills test above, because GetPlayerRank sets rankKills to -1 as soon
    // as it runs.
    spawn(GetPlayerRank());
    LoadAchievements();
    if (playerSettings && playerSettings->iOS) world().prefs().setInt("GSAuthenticated", 1);
}

// Sends the stored "mpId" as the old id and the profile's uniqueId as the new one. With no stored
// "mpId" there is nothing to carry over, and only the rank is asked for.
engine::Routine MainMenu::UpdatePlayerAccount() {
    auto& w = world();
    if (playerSettings && w.prefs().hasKey("mpId")) {
        // Used only to build the request. It must not be read after the co_await, when the profile
        // may no longer exist.
        const PlayerSettings& ps = *playerSettings;
        engine::HttpResponse r = co_await w.http().postForm(web::updateAccountUrl(ps.db_Address),
                                                            web::updateAccountForm(w.prefs().getString("mpId"), ps.uniqueId, ps.multiplayerName));
        (void)r;  // not read: the rank request below shows the outcome
    }
    // Awaited after the post, so this rank request goes out once the account update has been
    // answered or has failed.
    co_await GetPlayerRank();
}

// ---- flag ----------------------------------------------------------------------------------------

void MainMenu::UpdateFlagGUI() {
    // The pictures come from the Flags component on the menu's own object; without it the image is
    // left without a picture.
    auto* flags = object().getComponent<Flags>();
    if (pflag != 0) {
        if (flagimage) {
            flagimage->color = engine::Color::white();
            flagimage->picture = flags ? flags->picture(pflag) : engine::Asset<engine::Picture>();
        }
        setText(flagt, "Flag:");
    } else {
        if (flagimage) flagimage->color = kTransparent;
        setText(flagt, "Flag: -");
    }
    // Also removes the "Level 3 needed!" text that SelectFlagCheck may have left here.
    setText(selectftext, "Select flag");
}

void MainMenu::SelectFlagCheck() {
    // Level 3 starts at 100 kills. mpLevel is 0 while no rank is known, so the choice is refused
    // then too.
    if (mpLevel < 3) {
        setText(selectftext, "Level 3 needed!", engine::Color::red());
        return;
    }
    MP_HideMenu(3);
    // Does what MP_ShowMenu(5) would do, as screen 5 has no case of its own there: the screen
    // opens after the hide clip and the server list stops reloading.
    mpShowId = 5;
    autoRefreshServers = false;
    setText(selectftext, "Select flag");
}

void MainMenu::SetFlag(int flag) {
    if (flag < 0 || flag > 35) return;  // a list entry outside the flags has nothing to show
    spawn(SaveFlag(flag));
    // Set without waiting for the reply and before MP_ShowMenu(3), which redraws the flag from
    // pflag, so the new flag is visible at once. Flag 0 passes the range check and means no flag.
    pflag = flag;
    MP_HideMenu(5);
    MP_ShowMenu(3);
}

engine::Routine MainMenu::SaveFlag(int flag) {
    // Without an id nothing is sent, and the flag on show lasts only until GetPlayerRank next
    // clears pflag.
    if (!playerSettings || playerSettings->uniqueId.empty()) co_return;
    engine::HttpResponse r = co_await world().http().postForm(web::setFlagUrl(playerSettings->db_Address),
                                                              web::setFlagForm(playerSettings->uniqueId, flag));
    (void)r;  // not read: the next rank reply shows what the service holds
}

// ---- top players ---------------------------------------------------------------------------------

void MainMenu::showLoadingMsg(const std::string& text) {
    if (!loadingMsg) return;
    // An active panel does more than show text: SelectTop ignores presses while it is up, so a
    // second list is not requested during a load.
    loadingMsg->setActive(true);
    if (auto* label = loadingMsg->getComponentInChildren<engine::Label>()) label->text = text;
}

void MainMenu::SelectTop(int type) {
    if (type == topType || (loadingMsg && loadingMsg->activeSelf())) return;
    topType = type;
    colour(monthly, false);
    colour(global, false);
    if (type == 2) colour(global, true);
    else if (type == 1) colour(monthly, true);
    showLoadingMsg("Loading...");
    spawn(LoadTop());
}

engine::Routine MainMenu::LoadTop() {
    auto& w = world();
    // Spaces the requests: 1 second after the last one the routine waits 2 more, and after 5
    // seconds it waits just 0.2.
    const float wait = 3 - (w.time().time() - lastTopSelect);
    co_await engine::wait(wait > 0 ? wait : 0.2f);
    lastTopSelect = w.time().time();
    if (!playerSettings) co_return;
    // topType is read here, after the wait, so the request uses the type selected at this moment.
    engine::HttpResponse r = co_await w.http().get(web::topUrl(playerSettings->db_Address, topType));
    std::optional<std::array<web::TopRow, web::kTopRows>> rows;
    if (r.ok()) rows = web::readTop(r.text);
    // A short reply is as good as none: it cannot fill the ten rows.
    if (!rows) {
        showLoadingMsg(kTopError);
        co_return;
    }
    // The old rows go only once a full reply is in hand, so a failed load leaves them in place.
    for (auto& row : topRow)
        if (row) row->DestroyPlayerRow();
    topRow.clear();
    if (loadingMsg) loadingMsg->setActive(false);
    bool anyone = false;
    // A full reply has ten rows even when some names are empty; the "empty" notice shows when none
    // of them has a name.
    for (const auto& row : *rows) anyone = anyone || !row.name.empty();
    if (topEmpty) topEmpty->setActive(!anyone);
    for (int k = 0; k < web::kTopRows; ++k) {
        // Rows sit 20 units apart, from 99.89 for the first down to -80.11 for the tenth.
        TopPlayerInfo* info = TopPlayerInfo::create(w, topPlayersList.get(), {0, 99.89f - 20.0f * static_cast<float>(k), 0});
        const auto& row = (*rows)[static_cast<size_t>(k)];
        info->rank->text = std::to_string(k + 1);
        info->name->text = row.name;
        info->kills->text = row.kills;
        // Kept so that the next successful load can destroy the row.
        topRow.emplace_back(info);
    }
}

// ---- server browser ------------------------------------------------------------------------------

void MainMenu::showSearching(const char* text) {
    if (!searching) return;
    searching->object().setActive(true);
    searching->text = text;
}

void MainMenu::hideSearching() {
    if (searching) searching->object().setActive(false);
}

// The rows are destroyed one by one before the list is cleared, since dropping the references
// alone would leave them on screen. Rows that are already gone are skipped.
void MainMenu::clearServerRows() {
    for (auto& row : serverInfo)
        if (row) row->DestroyServerRow();
    serverInfo.clear();
}

engine::Routine MainMenu::LoadServersList(int firstTime) {
    auto& w = world();
    // Stamped ahead of the early returns. Without a profile or an id, update() then still waits
    // its full interval instead of spawning this routine every frame.
    lastServersLoad = w.time().time();
    if (!playerSettings) co_return;
    playerSettings->CheckPlayerAccount();
    if (playerSettings->uniqueId.empty()) co_return;
    const int version = multiplayerManager ? multiplayerManager->version : 9;
    // Set after the last early return and cleared straight after the reply, so no return in
    // between can leave it on and stop the reloads in update().
    serversLoading_ = true;
    engine::HttpResponse r = co_await w.http().get(web::serverListUrl(playerSettings->db_Address, version, playerSettings->uniqueId));
    serversLoading_ = false;
    // Old rows go first, whatever the reply.
    clearServerRows();
    if (!r.ok()) {
        showSearching(kServersFailed);
        co_return;
    }
    hideSearching();
    const size_t fields = web::split(r.text, ',').size();
    // One server needs seven fields, its own six and one more, so a reply with six counts as none.
    if (fields < 7) {
        showSearching(kNoServers);
        co_return;
    }
    // The same count as in readServerList, but that list can come out shorter when a port is
    // unreadable; the panel is sized by this one.
    const size_t n = (fields - 1) / 6;
    if (serversList)
        if (auto* panel = serversList->getComponent<engine::Panel>()) {
            panel->rect.z = 237.6f;
            // Up to 7 servers give 232, 8 give 250, 9 give 270 and 10 give 300: from 9 on it is 30
            // a row, the spacing used below.
            panel->rect.w = n <= 7 ? 232.0f : n == 8 ? 250.0f : 30.0f * static_cast<float>(n);
        }
    // A port that is not a number ends the list before its server.
    const std::vector<web::ServerEntry> servers = web::readServerList(r.text);
    if (serverRow && serversList) {
        for (size_t i = 0; i < servers.size(); ++i) {
            // The first row sits at -21, the second at -51, the third at -81.
            const engine::Vec3 at{0, -30.0f * static_cast<float>(i) - 21.0f, 0};
            engine::Object* row = w.instantiate(*serverRow.get(), serversList.get(), at, engine::kIdentity);
            ServerInfo* info = row ? row->getComponent<ServerInfo>() : nullptr;
            if (!info) break;
            const web::ServerEntry& s = servers[i];
            if (info->Host) info->Host->text = s.name;
            if (info->Players) info->Players->text = s.players;
            if (info->Type) info->Type->text = s.type;
            info->ipAddress = s.ipAddress;
            info->port = s.port;
            info->playerSettings = playerSettings;
            serverInfo.emplace_back(info);
        }
    }
    // Catches a reply that was long enough but whose first port was unreadable, and a menu without
    // a row template or list object.
    if (serverInfo.empty()) showSearching(kNoServers);
    else hideSearching();
    // The first load shows the list from its top.
    if (firstTime == 1 && serversList) serversList->transform.localPosition.y = 0;
}

// Also called by afterSignOut(). The percentages are worked out from the profile, so the labels
// are redrawn after it has been reset.
void MainMenu::ResetAchievements() {
    if (playerSettings) playerSettings->ResetAchievements();
    UpdateAchievementsUI();
}

void MainMenu::LoadAchievements() {
    if (playerSettings) playerSettings->LoadAchievements();
    UpdateAchievementsUI();
}

}  // namespace game
