// The team-match screen on the real team scene and its screen template, with a dedicated team
// server over real ENet on 127.0.0.1: the side choice pressed by a pointer on the screen's
// button, the full side's answer, the side lists with badges, the result panels, the match
// clock's line and the start message.
#include <gtest/gtest.h>

#include <string>

#include "game/multiplayer/tdm_level.h"
#include "multiplayer_support.h"

namespace {

using namespace game_tests;
using game::GameType;
using game::Teams;

game::TDMLevel& screen(TestWorld& w) { return *w->findComponent<game::TDMLevel>(); }

// A finger down and up over the centre of a widget, as a player's touch (touch coordinates
// from the bottom-left, widget rectangles from the top-left).
void tap(TestWorld& w, const engine::Widget& widget) {
    const engine::Vec4 r = widget.screenRect();
    const float x = r.x + r.z / 2, y = static_cast<float>(w->app().screenHeight) - (r.y + r.w / 2);
    w.run("touch 3 " + engine::formatFloat(x) + " " + engine::formatFloat(y));
    w.frames(1);
    w.run("release 3");
    w.frames(1);
}

struct OneClient {
    std::unique_ptr<TestWorld> server = makeServer(GameType::TDM, 1);
    std::unique_ptr<TestWorld> ann = makeClient("Ann", "uid-ann");
    std::vector<TestWorld*> all{server.get(), ann.get()};
    OneClient() {
        // The first-run notice is modal: the player has accepted it long ago.
        ann->run("click /PlayerSettings/CookieLaw/Accept");
        join(*ann, *server);
        // The server's answer to the registration brings the main panel up.
        EXPECT_TRUE(stepUntil(all, [&] { return manager(*ann).tdmLevel && screen(*ann).showMainPanel; }));
        ann->frames(2);
    }
    game::TDMLevel& level() { return screen(*ann); }
    Teams serverSide() {
        const game::PlayersList* p = manager(*server).GetPlayerInfo(net(*ann).me());
        EXPECT_NE(p, nullptr) << "Ann is in " << (*ann)->sceneName();
        return p ? p->team : Teams::NONE;
    }
};

TEST(TDMScreen, APointerOnASideButtonChoosesThatSide) {
    OneClient m;
    game::TDMLevel& s = m.level();
    ASSERT_TRUE(s.mainPanel->activeInHierarchy());
    EXPECT_TRUE(s.localPause);
    EXPECT_EQ(s.selectTeamText->text, "Please select your team");
    EXPECT_TRUE(s.infoMessages[0]->object().activeSelf());
    EXPECT_FALSE(s.infoMessages[1]->object().activeSelf());

    tap(*m.ann, *s.robbersTeamButton);
    ASSERT_TRUE(stepUntil(m.all, [&] { return m.serverSide() == Teams::ROBBER; }));
    EXPECT_EQ(s.currentTeam, 2);
    EXPECT_EQ(manager(*m.ann).team, Teams::ROBBER);
    EXPECT_EQ(s.selectTeamText->text, "Team selected successfully!");
    EXPECT_EQ(s.robbersTeamButtonText->color, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(s.copsTeamButtonText->color, (engine::Color{1, 1, 1, 1}));
    ASSERT_TRUE(stepUntil(m.all, [&] { return s.robbersPlayers->text == "Ann\n"; }));
    EXPECT_EQ(s.copsPlayers->text, "");
    EXPECT_EQ(s.spams, 1);

    tap(*m.ann, *s.copsTeamButton);
    ASSERT_TRUE(stepUntil(m.all, [&] { return m.serverSide() == Teams::SWAT; }));
    EXPECT_EQ(s.copsTeamButtonText->color, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(s.robbersTeamButtonText->color, (engine::Color{1, 1, 1, 1}));
    ASSERT_TRUE(stepUntil(m.all, [&] { return s.copsPlayers->text == "Ann\n"; }));
}

// Ann and Bob on the two sides, Cy on neither: 5 s later the two go into the match and Cy waits
// at the panel with the time left.
TEST(TDMScreen, AtTheStartThePlayersWithASideLeaveThePanelAndTheOthersSeeTheClock) {
    OneClient m;
    auto bob = makeClient("Bob", "uid-bob"), cy = makeClient("Cy", "uid-cy");
    for (TestWorld* c : {bob.get(), cy.get()}) {
        c->run("click /PlayerSettings/CookieLaw/Accept");
        join(*c, *m.server, {m.ann.get()});
        m.all.push_back(c);
    }
    ASSERT_TRUE(stepUntil(m.all, [&] { return screen(*bob).showMainPanel && screen(*cy).showMainPanel; }));
    m.level().SelectTeam(1);
    screen(*bob).SelectTeam(2);
    ASSERT_TRUE(stepUntil(m.all, [&] { return manager(*m.ann).matchStarted && manager(*cy).matchStarted; }, 20));
    for (TestWorld* c : {m.ann.get(), bob.get()}) {
        c->frames(1);
        EXPECT_FALSE(screen(*c).showMainPanel);
        EXPECT_FALSE(screen(*c).mainPanel->activeSelf());
        EXPECT_TRUE(screen(*c).startMessage->activeSelf());
    }
    game::TDMLevel& waiting = screen(*cy);
    cy->run("step 2");
    EXPECT_TRUE(waiting.mainPanel->activeSelf());
    EXPECT_FALSE(waiting.infoMessages[0]->object().activeSelf());
    EXPECT_TRUE(waiting.infoMessages[1]->object().activeSelf());
    const std::string clock = waiting.infoMessages[1]->text;
    const std::string head = "请稍等 until the current match end!\n";
    ASSERT_EQ(clock.rfind(head, 0), 0u) << clock;
    EXPECT_TRUE(clock.substr(head.size()) == "03:00" || clock.substr(head.size()) == "02:59") << clock;
}

TEST(TDMScreen, AFullSideTurnsTheButtonsWhiteUntilTheNextRefreshAsksAgain) {
    OneClient m;
    for (int i = 0; i < 5; ++i) {
        game::PlayersList p;
        p.pName = "Stand" + std::to_string(i);
        p.team = Teams::SWAT;
        p.playerNetwork = engine::PeerHandle{200 + i};
        manager(*m.server).playersList.push_back(p);
    }
    game::TDMLevel& s = m.level();
    tap(*m.ann, *s.copsTeamButton);
    ASSERT_TRUE(stepUntil(m.all, [&] { return s.selectTeamText->text == "This team is full!"; }));
    EXPECT_EQ(s.selectTeamText->color, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(s.copsTeamButtonText->color, (engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(s.currentTeam, 0);
    EXPECT_EQ(m.serverSide(), Teams::NONE);
    // The refresh every 3 s rewrites the message.
    ASSERT_TRUE(stepUntil(m.all, [&] { return s.selectTeamText->text == "Please select your team"; }));
    EXPECT_LE((*m.ann)->time().time() - s.reactiveateSecurityCamera, 0.1f);
}

TEST(TDMScreen, TheListsShowEachSidesNamesWithBadgesForRankedPlayers) {
    OneClient m;
    game::TDMLevel& s = m.level();
    s.UpdateTeamsPlayers("Ann,3,7,0;Bob,0,0,1;", "Cy,12,0,0;", 0, 180, 0);
    EXPECT_EQ(s.copsPlayers->text, "Ann\nBob\n");
    EXPECT_EQ(s.robbersPlayers->text, "Cy\n");
    ASSERT_EQ(s.badges.size(), 2u);  // Bob has no rank yet
    engine::Object& annBadge = *s.badges[0];
    EXPECT_TRUE(isWithin(annBadge, s.copsPlayers->object()));
    EXPECT_TRUE(isWithin(*s.badges[1], s.robbersPlayers->object()));
    EXPECT_EQ(annBadge.getComponentInChildren<engine::Label>()->text, "3");
    EXPECT_EQ(annBadge.getComponent<engine::PictureBox>()->picture.name(), "flags/07");
    EXPECT_EQ(s.badges[1]->getComponent<engine::PictureBox>()->color.a, 0);  // no flag: none shown
    // A new list replaces the badges.
    s.UpdateTeamsPlayers("", "Cy,12,0,0;Dee,1,2,1;", 0, 180, 0);
    m.ann->frames(1);
    EXPECT_EQ(s.badges.size(), 2u);
    EXPECT_EQ(s.copsPlayers->text, "");
    int live = 0;
    for (auto& o : m.ann->world().objects()) live += o->name == "Badge" && !o->isDestroyed();
    EXPECT_EQ(live, 2);
}

// A match end: each result panel for 5 s, then the main panel with no side and empty lists.
TEST(TDMScreen, EachResultPanelShowsForFiveSecondsThenTheMainPanelReturns) {
    OneClient m;
    game::TDMLevel& s = m.level();
    struct Case {
        int winner;
        float game::TDMLevel::*openedAt;
        engine::ObjRef game::TDMLevel::*panel;
        const char* bestLine;
    };
    for (auto [winner, openedAt, panel, bestLine] :
         {Case{0, &game::TDMLevel::showCopsWon, &game::TDMLevel::copsWonPanel, "Best player:\n<color=orange>Ann</color>"},
          Case{1, &game::TDMLevel::showRobbersWon, &game::TDMLevel::robbersWonPanel, "Best player:\n<color=orange>Ann</color>"},
          Case{-1, &game::TDMLevel::showTimeOut, &game::TDMLevel::timeOutPanel, nullptr}}) {
        s.UpdateTeamsPlayers("Ann,3,7,0;", "Bob,0,0,0;", 1, 100, 1);
        s.SelectTeam(1);
        s.EnableRewardButton();
        s.bestPlayer = "Ann";
        s.MatchEnded(winner);
        EXPECT_EQ(s.*openedAt, (*m.ann)->time().time());
        EXPECT_FALSE(s.showMainPanel);
        EXPECT_EQ(s.currentTeam, 0);
        EXPECT_EQ(s.copsPlayers->text, "");
        EXPECT_TRUE(s.badges.empty());
        m.ann->run("step 1");
        engine::Object& shown = *(s.*panel);
        ASSERT_TRUE(shown.activeSelf());
        if (bestLine) EXPECT_EQ(shown.findChild("BestName")->getComponent<engine::Label>()->text, bestLine);
        else EXPECT_EQ(shown.findChild("BestName"), nullptr);
        m.ann->run("step 245");
        EXPECT_TRUE(shown.activeSelf());
        EXPECT_FALSE(s.mainPanel->activeSelf());
        m.ann->run("step 10");
        EXPECT_FALSE(shown.activeSelf());
        EXPECT_EQ(s.*openedAt, 0);
        EXPECT_TRUE(s.showMainPanel);
        EXPECT_TRUE(s.mainPanel->activeSelf());
        EXPECT_FALSE(s.rewardButton->activeSelf());
        EXPECT_FALSE(s.rewardEnabled);
    }
}

TEST(TDMScreen, TheMatchClockLineRoundsToWholeSeconds) {
    struct Case {
        float left;
        const char* shown;
    };
    for (auto [left, shown] : {Case{61.6f, "01:02"}, {180, "03:00"}, {59.7f, "01:00"}, {9.4f, "00:09"}, {0.2f, "00:00"}})
        EXPECT_EQ(game::TDMLevel::remainingTime(left), shown) << left;
}

TEST(TDMScreen, WhileAMatchRunsThePanelCountsDownAndThePlayerInItSeesTheStartMessage) {
    OneClient m;
    game::TDMLevel& s = m.level();
    auto& mm = manager(*m.ann);
    mm.matchStarted = true;
    mm.gameOverTimer = (*m.ann)->time().time() - (180 - 61.6f);
    m.ann->run("step 1");
    EXPECT_EQ(s.infoMessages[1]->text, "请稍等 until the current match end!\n01:02");

    // In the match (panel down): the start message in the first 10 s only.
    s.showMainPanel = false;
    mm.gameOverTimer = (*m.ann)->time().time() - 9.5f;
    m.ann->run("step 1");
    EXPECT_TRUE(s.startMessage->activeSelf());
    m.ann->run("step 30");
    EXPECT_FALSE(s.startMessage->activeSelf());

    // A player who arrived in a match's first seconds: the side choice coming up takes the
    // start message down rather than drawing over it.
    mm.gameOverTimer = (*m.ann)->time().time() - 2;
    m.ann->run("step 1");
    ASSERT_TRUE(s.startMessage->activeSelf());
    s.showMainPanel = true;
    m.ann->run("step 1");
    EXPECT_FALSE(s.startMessage->activeSelf());
}

TEST(TDMScreen, TheIconsOpenThePauseAndChatAndTheSpamGuardSendsAFlooderHome) {
    OneClient m;
    game::TDMLevel& s = m.level();
    const float size = profile(*m.ann).GUIResolution * 128, H = 720;
    auto touchAt = [&](float x, float yFromTop) {
        m.ann->run("touch 4 " + engine::formatFloat(x) + " " + engine::formatFloat(H - yFromTop));
        m.ann->frames(1);
        m.ann->run("release 4");
        m.ann->frames(1);
    };
    auto& chatInput = manager(*m.ann).chatOf(2)->ChatInput;
    touchAt(size + 20 + size / 2, 10 + size / 2);
    EXPECT_TRUE(chatInput->activeSelf());
    touchAt(size + 20 + size / 2, 10 + size / 2);  // within 2 s: no change
    EXPECT_TRUE(chatInput->activeSelf());
    touchAt(10 + size / 2, 10 + size / 2);
    EXPECT_TRUE(s.pausePanel->activeSelf());
    EXPECT_FALSE(s.mainPanel->activeSelf());
    EXPECT_TRUE(profile(*m.ann).gamePaused);
    std::string error;
    ASSERT_TRUE(s.resumeButton->press(error)) << error;
    EXPECT_FALSE(s.pausePanel->activeSelf());
    EXPECT_TRUE(s.mainPanel->activeSelf());

    // Eleven side changes within 10 s: warning 3 and the menu.
    for (int i = 0; i < 11; ++i) s.SelectTeam(1 + i % 2);
    ASSERT_TRUE(stepUntil(m.all, [&] { return warningShown(*m.ann, 3); }));
    ASSERT_TRUE(stepUntil(m.all, [&] { return (*m.ann)->sceneName() == "MainMenu"; }));
}

// The own avatar's end in a match brings the side choice back over the overview camera.
TEST(TDMScreen, TheOwnAvatarsEndBringsTheSideChoiceBack) {
    OneClient m;
    game::TDMLevel& s = m.level();
    s.SelectTeam(2);
    s.MatchStarted(true);
    s.OwnAvatarSpawned();
    m.ann->frames(2);
    ASSERT_FALSE(s.mainPanel->activeSelf());
    if (s.securityCamera) {
        EXPECT_FALSE(s.securityCamera->activeSelf());
    }
    manager(*m.ann).ownAvatarEnded();
    EXPECT_TRUE(s.showMainPanel);
    EXPECT_TRUE(s.mainPanel->activeSelf());
    EXPECT_EQ(s.currentTeam, 0);
    EXPECT_EQ(manager(*m.ann).team, Teams::NONE);
    EXPECT_EQ(s.selectTeamText->text, "Please select your team");
    EXPECT_EQ(s.robbersTeamButtonText->color, (engine::Color{1, 1, 1, 1}));
    ASSERT_TRUE(s.securityCamera);
    EXPECT_TRUE(s.securityCamera->activeSelf());
}

}  // namespace
