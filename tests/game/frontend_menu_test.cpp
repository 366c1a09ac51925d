// The menu's screens through the console in the real menu scene: switching, mission select,
// difficulty, settings, names, quick messages, the reward video, the rate prompt and the
// channel buttons of the settings page.
#include <gtest/gtest.h>

#include "support.h"
#include "support/log_records.h"

using namespace game_tests;

namespace {

// Reads the whole log since it was last cleared, so a test that compares the result exactly must
// clear the log just before the step it checks. Otherwise the requests made while the menu booted
// would be in the text as well.
std::string adRecords(TestWorld& w) { return testing_support::recordsStartingWith(w->log(), "ad "); }

std::string shown(TestWorld& w, const std::string& path) { return w.get(path + ".activeInHierarchy"); }

// Leaves one page and opens another by id, without the buttons. As used here, id 0 is the main
// page, 1 the missions, 2 the settings and 3 the quick messages. The wait of one second outlasts
// the hide clip, which ends between 0.3 and 0.6 seconds, so the new page is up when this returns.
void open(TestWorld& w, int hide, int show) {
    w.run("call @MainMenu.HideMenu " + std::to_string(hide) + "; call @MainMenu.ShowMenu " + std::to_string(show) + "; wait 1");
}

}  // namespace

TEST(FrontendMenu, AScreenIsShownOnlyOnceTheHideClipIsOver) {
    TestWorld w(offline());
    w.bootToMenu();
    w.run("wait 1");
    EXPECT_EQ(shown(w, "/Canvas/Main"), "true");
    EXPECT_EQ(shown(w, "/Canvas/Missions"), "false");
    w->log().clear();
    w.run("click /Canvas/Main/Play");
    // Every screen asks for the native "108"; mission select adds "101" with the flag.
    EXPECT_EQ(adRecords(w), "ad ADShowNative 108\nad ADShowNative 101 flag\n");
    // The id of the page to come is kept here while the old page slides out, and goes back to -1
    // once that page is shown. The ad requests above were already logged by then, so they belong
    // to the click and not to the page's appearance.
    EXPECT_EQ(w.get("@MainMenu.showId"), "1");
    w.run("wait 0.3");
    EXPECT_EQ(shown(w, "/Canvas/Missions"), "false");  // the main page is still sliding out
    w.run("wait 0.3");
    EXPECT_EQ(shown(w, "/Canvas/Missions"), "true");
    EXPECT_EQ(shown(w, "/Canvas/Main"), "false");
    EXPECT_EQ(w.get("@MainMenu.showId"), "-1");
}

TEST(FrontendMenu, HardDifficultyColoursOnlyItsLabelAndIsStoredAtOnce) {
    TestWorld w(offline());
    w.bootToMenu();
    // Red marks the chosen button and white the others. Normal is red after a boot with nothing
    // stored, so the checks below also show that its colour is taken away again.
    EXPECT_EQ(w.get("@MainMenu.normalButton.color"), "1 0 0 1");
    open(w, 0, 1);
    w.run("click /Canvas/Missions/Hard");
    EXPECT_EQ(w.get("@MainMenu.easyButton.color"), "1 1 1 1");
    EXPECT_EQ(w.get("@MainMenu.normalButton.color"), "1 1 1 1");
    EXPECT_EQ(w.get("@MainMenu.hardButton.color"), "1 0 0 1");
    // No frames are run between the click and this read, so the value has to be written by the
    // click itself and not by a later save.
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get Difficulty")), "3");
}

TEST(FrontendMenu, ArrowsStopAtTheEndsAndShowNameAndPicture) {
    TestWorld w(offline());
    w.bootToMenu();
    open(w, 0, 1);
    w.run("click /Canvas/Missions/Previous");
    EXPECT_EQ(w.get("@MainMenu.mission"), "1");
    EXPECT_EQ(w.get("@MainMenu.missionName.text"), "银行抢劫");
    const char* names[] = {"银行抢劫", "赌场抢劫", "珠宝抢劫", "博物馆抢劫案", "银行抢劫案 2", "投注抢劫"};
    const char* pictures[] = {"missions/bank", "missions/casino", "missions/city", "missions/museum", "missions/bank2", "missions/bet"};
    // The walk starts at mission 1, so click m should lead to mission m. The seventh value is one
    // click too many: min(7, 6) keeps 6 expected, and name and picture must still be those at
    // index 5 rather than wrap round to the first.
    for (int m = 2; m <= 7; ++m) {
        w.run("click /Canvas/Missions/Next");
        const int expect = std::min(m, 6);
        EXPECT_EQ(w.get("@MainMenu.mission"), std::to_string(expect));
        EXPECT_EQ(w.get("@MainMenu.missionName.text"), names[expect - 1]);
        EXPECT_EQ(w.get("@MainMenu.missionPreview.picture"), pictures[expect - 1]);
    }
}

TEST(FrontendMenu, TheTickFollowsTheChosenSide) {
    TestWorld w(offline());
    w.bootToMenu();
    w.run("wait 2");  // the progress load
    // Bank: both sides won; casino: only the robber side.
    w.run("call @PlayerSettings.SetLevelCompleted 3 0; call @PlayerSettings.SetLevelCompleted 3 1; call @PlayerSettings.SetLevelCompleted 4 1");
    open(w, 0, 1);
    // The bank was won by both sides, so its tick stays on whichever side is chosen. The casino
    // further down, won by the robber alone, is the mission that tells the two sides apart.
    EXPECT_EQ(w.get("@MainMenu.completeCheck.active"), "true");
    w.run("click /Canvas/Missions/Cop");
    EXPECT_EQ(w.get("@MainMenu.completeCheck.active"), "true");
    EXPECT_EQ(w.get("@MainMenu.copButton.color"), "1 0 0 1");
    EXPECT_EQ(w.get("@MainMenu.robberButton.color"), "1 1 1 1");
    w.run("click /Canvas/Missions/Next");
    // Level 4 was completed with side 1 but not with side 0, so the cop sees no tick here.
    // Switching to the robber then brings it back without leaving the mission, which shows that a
    // change of side refreshes the tick too.
    EXPECT_EQ(w.get("@MainMenu.completeCheck.active"), "false");
    w.run("click /Canvas/Missions/Robber");
    EXPECT_EQ(w.get("@MainMenu.completeCheck.active"), "true");
}

TEST(FrontendMenu, SettingsWidgetsSaveAndDefaultsRestoreThemWithoutTheHandler) {
    TestWorld w(offline());
    w.bootToMenu();
    // The slider already agrees with the profile before the settings page has been opened, so the
    // widgets are filled during the boot.
    EXPECT_EQ(w.get("@MainMenu.lookSlider.value"), w.get("@PlayerSettings.lookSensitivity"));
    open(w, 0, 2);
    // The handler call stands last in the chain, so it runs when all the widgets already have
    // their new values: 15, 1.2 and music off. Each differs from the default checked further down,
    // so that a restore can be seen.
    w.run("set @MainMenu.lookSlider.value 15; set @MainMenu.resSlider.value 1.2; click /Canvas/Settings/Music; call @MainMenu.UpdateMenu 6");
    w.run("click /Canvas/Settings/Low");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get LookSensibility")), "15");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get musicEnabled")), "0");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get graphicsLevel")), "1");
    EXPECT_EQ(w.get("@MainMenu.lowButton.color"), "1 0 0 1");
    EXPECT_EQ(w.get("@MainMenu.highButton.color"), "1 1 1 1");

    // Had the settings handler run while the widgets were refilled, the first slider moved
    // would have saved the other widgets' old values over the defaults.
    w.run("click /Canvas/Settings/Defaults");
    EXPECT_EQ(w.get("@MainMenu.lookSlider.value"), "8");
    EXPECT_EQ(w.get("@MainMenu.resSlider.value"), "0.5");
    EXPECT_EQ(w.get("@MainMenu.musicToggle.isOn"), "true");
    EXPECT_EQ(w.get("@MainMenu.highButton.color"), "1 0 0 1");
    EXPECT_EQ(w.get("@MainMenu.lowButton.color"), "1 1 1 1");
    // The stored values are checked as well as the widgets: 1.2 has to become 0.5 in the
    // preferences too, or the next start would bring back the old setting.
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get GUIResolution")), "0.5");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get musicEnabled")), "1");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get graphicsLevel")), "3");
    // The refill must not leave this flag switched off behind it.
    EXPECT_EQ(w.get("@MainMenu.updateActive"), "true");
}

TEST(FrontendMenu, AnEmptyNameIsRefusedAndAGoodOneIsStored) {
    TestWorld w(offline());
    w.bootToMenu();
    // The multiplayer pages have ids of their own, apart from those of HideMenu and ShowMenu: 0 is
    // the multiplayer home, 3 the account and 4 the top lists. The main page is still hidden
    // through the ordinary call.
    w.run("call @MainMenu.HideMenu 0; call @MainMenu.MP_ShowMenu 0; wait 1");
    // Taken from the profile before the edit and compared with the preferences after it, so a
    // refused name may neither blank the stored one nor replace it with the error text.
    const std::string before = w.get("@PlayerSettings.multiplayerName");
    w.run("type /Canvas/MPHome/Name \"\"");
    EXPECT_EQ(w.get("@MainMenu.mpIName.text"), "Invalid Name");
    EXPECT_EQ(w.get("@MainMenu.mpIName.color"), "1 0 0 1");
    EXPECT_EQ(shown(w, "/Canvas/MPHome/NameError"), "true");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get MultiplayerName")), before);
    w.run("type /Canvas/MPHome/Name Neo");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get MultiplayerName")), "Neo");
    EXPECT_EQ(w.get("@MainMenu.lastRankUpdate"), "-100");
    EXPECT_EQ(shown(w, "/Canvas/MPHome/NameError"), "false");
    // The label is spoiled first, so the check below can pass only if UpdateMenu 14 writes the
    // stored name into it again.
    w.run("set @MainMenu.mpName.text x; call @MainMenu.UpdateMenu 14");
    EXPECT_EQ(w.get("@MainMenu.mpName.text"), "Neo");
}

TEST(FrontendMenu, GameTypeLabelsAndTheManagersType) {
    TestWorld w(offline());
    w.bootToMenu();
    w.run("call @MainMenu.HideMenu 0; call @MainMenu.MP_ShowMenu 0; wait 1; click /Canvas/MPHome/TDM");
    EXPECT_EQ(w.get("@MultiplayerManager.gameType"), "TDM");
    EXPECT_EQ(w.get("@MainMenu.tdmButton.color"), "1 0 0 1");
    EXPECT_EQ(w.get("@MainMenu.coopButton.color"), "1 1 1 1");
    EXPECT_EQ(w.get("@MainMenu.hostButton.text"), "Host");
    w.run("click /Canvas/MPHome/Coop");
    // Choosing the second type after the first shows that the manager follows each click,
    // whichever type it started with.
    EXPECT_EQ(w.get("@MultiplayerManager.gameType"), "Coop");
}

TEST(FrontendMenu, QuickMessagesAreCutToAHundredCharacters) {
    TestWorld w(offline());
    w.bootToMenu();
    const std::string longText(150, 'a');
    std::string chinese;
    // Each of these characters takes three bytes in UTF-8, so the text is 360 bytes long. A cut at
    // 100 bytes would leave 33 characters and a broken one; the right cut is at byte 300.
    for (int i = 0; i < 120; ++i) chinese += "好";
    // Written straight into the preferences, past the editor's save, so the text is too long when
    // it is loaded and the cut has to happen on the way into the field.
    w.run("prefs set message2 string " + chinese);
    open(w, 0, 3);
    w.run("call @MainMenu.UpdateMessagesInput");
    EXPECT_EQ(w.get("@MainMenu.fastMessage1.text"), "Hi!");
    EXPECT_EQ(w.get("@MainMenu.fastMessage2.text"), chinese.substr(0, 300));  // 100 characters, 3 bytes each
    // This is the other direction: the field is given 150 characters, and no more than 100 of them
    // may reach the preferences.
    w.run("set @MainMenu.fastMessage3.text " + longText + "; click /Canvas/Messages/Save");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get message3")), std::string(100, 'a'));
}

// Opening the editor shows the stored messages; saving it unchanged keeps them, and a field
// left empty never wipes a stored message.
TEST(FrontendMenu, TheQuickMessageEditorShowsAndKeepsTheStoredMessages) {
    TestWorld w(offline());
    w.bootToMenu();
    w.run("prefs set message2 string Cover me");
    w.run("wait 1; click /Canvas/Main/MessagesButton; wait 1");
    EXPECT_EQ(w.get("@MainMenu.fastMessage1.text"), "Hi!");
    EXPECT_EQ(w.get("@MainMenu.fastMessage2.text"), "Cover me");
    EXPECT_EQ(w.get("@MainMenu.fastMessage3.text"), "Follow Me!");
    // The second type command carries no text and so leaves the first field empty. Saving then
    // meets three cases at once: an emptied field, an untouched one and a changed one.
    w.run("type @MainMenu.fastMessage3 Go go go; type @MainMenu.fastMessage1; click /Canvas/Messages/Save");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get message1")), "Hi!");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get message2")), "Cover me");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get message3")), "Go go go");
}

TEST(FrontendMenu, CompletedRewardVideosUnlockMissionsInOrder) {
    TestWorld w(offline());
    w.bootToMenu();
    open(w, 0, 1);
    w->log().clear();
    // A frame is run after each click so that the finished video can be rewarded before the next
    // one is asked for. Two completed videos bring lockmission to 3.
    w.run("click /Canvas/Missions/Unlock; frames 1; click /Canvas/Missions/Unlock; frames 1");
    EXPECT_EQ(adRecords(w), "ad ADShowVideo Unlock flag\nad ADShowVideo Unlock flag\n");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get lockmission")), "3");
    w->ads().rewardVideoCompletes = false;
    // The video is still asked for but does not complete. Two frames are run, one more than the
    // rewarded clicks needed, so an unlock that came late would show as well.
    w.run("click /Canvas/Missions/Unlock; frames 2");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get lockmission")), "3");
}

TEST(FrontendMenu, TheRatePromptWaitsForItsInterval) {
    const std::string prompt = "/MultiplayerManager/Warning4";
    TestWorld w(offline());
    w.run("prefs set gamerated int 2");
    w.bootToMenu();
    EXPECT_EQ(shown(w, prompt), "false");  // the game has not run 900 seconds
    auto& manager = *w->findComponent<game::MultiplayerManager>();
    // Both times are moved back instead of running the game for half an hour. The interval is 900
    // seconds for each rating counted, so two ratings need 1800: 1801 seconds since the last
    // prompt is just enough, and 1000 seconds of running time is past the 900 required.
    manager.upTime = w->time().time() - 1000;
    manager.lastShown = w->time().time() - 1801;
    w.run("load MainMenu; frames 1");
    EXPECT_EQ(shown(w, prompt), "true");
    EXPECT_EQ(shown(w, "/MultiplayerManager/Backdrop"), "true");
    // Showing the prompt stamps the time, one frame before the present clock. The manager is used
    // here after a scene load, so this test relies on the same object living on through it.
    EXPECT_FLOAT_EQ(manager.lastShown, w->time().time() - 1.0f / 60.0f);
    // Its rate button counts the rating, opens the store page and closes the prompt.
    w.run("click " + prompt + "/Rate");
    EXPECT_EQ(shown(w, prompt), "false");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get gamerated")), "3");
    EXPECT_NE(w.get("@App.openedUrl"), "");
    // 2700 seconds at three ratings: a second visit soon after shows nothing.
    manager.lastShown = w->time().time() - 2600;
    w.run("load MainMenu; frames 1");
    EXPECT_EQ(shown(w, prompt), "false");
}

TEST(FrontendMenu, ChannelButtonsFollowTheChannelInformation) {
    TestWorld w(offline());
    w->ads().channelInfo = R"({"privacy": true, "moreGames": false, "logout": true, "email": true, "emailAddress": "help@korvane.test"})";
    w.bootToMenu();
    // Cleared after the boot, so the channel record found below must come from opening the
    // settings page.
    w->log().clear();
    open(w, 0, 2);
    EXPECT_NE(adRecords(w).find("ad onChannelInfo\n"), std::string::npos);
    EXPECT_EQ(shown(w, "/Canvas/Settings/Channel/Privacy"), "true");
    EXPECT_EQ(shown(w, "/Canvas/Settings/Channel/MoreGames"), "false");
    EXPECT_EQ(w.get("/Canvas/Settings/Channel/Email.Label.text"), "客服邮箱:help@korvane.test");
    w->log().clear();
    w.run("click /Canvas/Settings/Channel/Privacy; click /Canvas/Settings/Channel/QuitPage; click /Canvas/Settings/Channel/Logout");
    EXPECT_EQ(adRecords(w), "ad YinSiZhengCe\nad ADShowQuit\nad ADShowTost 已清除数据，即将退出游戏！\n");
    // The quit is due 2 seconds after the log-out click. The two waits look at 1.9 and 2.1
    // seconds, on either side of that moment.
    w.run("wait 1.9");
    EXPECT_EQ(w.get("@App.quitRequested"), "false");
    w.run("wait 0.2");
    EXPECT_EQ(w.get("@App.quitRequested"), "true");
}

// A log-out ends the game 2 seconds later whatever the player does in between: leaving the
// settings page (which is switched off once its hide clip is over) or the menu itself.
TEST(FrontendMenu, ALogOutQuitsTwoSecondsLaterWhereverThePlayerGoes) {
    for (const char* then : {"click /Canvas/Settings/Back", "load \"Bank Robbery\""}) {
        // Each way of leaving gets a fresh world, because a quit requested in the first round
        // would spoil the check that none has been requested yet.
        TestWorld w(offline());
        w->ads().channelInfo = R"({"logout": true})";
        w.bootToMenu();
        open(w, 0, 2);
        w.run("click /Canvas/Settings/Channel/Logout");
        // The countdown is already running when the player leaves, so it may depend neither on the
        // settings page staying active nor on the menu scene staying loaded.
        w.run(then);
        w.run("wait 1.9");
        EXPECT_EQ(w.get("@App.quitRequested"), "false") << then;
        w.run("wait 0.2");
        EXPECT_EQ(w.get("@App.quitRequested"), "true") << then;
    }
}

TEST(FrontendMenu, BrokenChannelInformationShowsNoChannelButton) {
    TestWorld w(offline());
    // This text is not JSON, though it names a button. Nothing may be picked out of it: a text
    // that cannot be parsed counts as granting no button at all.
    w->ads().channelInfo = "privacy=1";
    w.bootToMenu();
    open(w, 0, 2);
    for (const char* b : {"Privacy", "MoreGames", "Logout", "Email"})
        EXPECT_EQ(shown(w, std::string("/Canvas/Settings/Channel/") + b), "false") << b;
}
