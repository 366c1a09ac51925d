// The co-operative lobby on a dedicated server with clients over real ENet on 127.0.0.1: the
// ready button, the countdown into the mission's scene, a settings change that withdraws every
// ready, the minute's auto-start that drops a player who never reported, the match's start, and
// the screen's buttons pressed with the mouse.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/sdl_input.h"
#include "engine/ui/widgets.h"
#include "game/multiplayer/coop_controller.h"
#include "game/multiplayer/lobby.h"
#include "multiplayer_support.h"
#include "support/sdl_events.h"

namespace {

using namespace game_tests;
using engine::CallMode;
using game::GameType;
using game::Teams;

game::Lobby& lobby(TestWorld& w) { return *w->findComponent<game::Lobby>(); }

// Runs `frames` frames of every world, whatever happens.
void stepFor(const std::vector<TestWorld*>& worlds, int frames) {
    for (int i = 0; i < frames; ++i)
        for (TestWorld* w : worlds) w->frames(1);
}

// The lobby chat's lines a peer was told, in order, with the game time each arrived at.
struct ChatSeen {
    std::vector<std::pair<std::string, float>> lines;
    explicit ChatSeen(TestWorld& w) {
        manager(w).addChatLine = [this, &w](int chat, const std::string& text, int color) {
            lines.emplace_back(std::to_string(chat) + " " + std::to_string(color) + " " + text,
                               static_cast<float>(w->time().time()));
        };
    }
    int count(const std::string& line) const {
        int n = 0;
        for (auto& l : lines) n += l.first == line;
        return n;
    }
    std::vector<std::pair<std::string, float>> startingWith(const std::string& prefix) const {
        std::vector<std::pair<std::string, float>> out;
        for (auto& l : lines)
            if (l.first.starts_with(prefix)) out.push_back(l);
        return out;
    }
};

void sendReady(TestWorld& client, int readyi, int kind) {
    auto& n = net(client);
    n.rpc(*manager(client).nView, "PlayerReady", CallMode::Server, {readyi, std::string("Ann"), n.me(), kind});
}

game::PlayersList& entryOf(TestWorld& server, TestWorld& client) {
    return *manager(server).GetPlayerInfo(net(client).me());
}

// Two players in the lobby of a co-operative bank server.
struct TwoInTheLobby {
    std::unique_ptr<TestWorld> server = makeServer(GameType::Coop, 1);
    std::unique_ptr<TestWorld> ann = makeClient("Ann", "uid-ann");
    std::unique_ptr<TestWorld> bob = makeClient("Bob", "uid-bob");
    std::vector<TestWorld*> all{server.get(), ann.get(), bob.get()};
    TwoInTheLobby() {
        join(*ann, *server);
        join(*bob, *server, {ann.get()});
        stepUntil(all, [&] { return manager(*ann).gamePlayers == "Ann, Bob" && manager(*bob).gamePlayers == "Ann, Bob"; });
    }
    game::MultiplayerManager& host() { return manager(*server); }
};

TEST(MultiplayerLobby, AlonePlayerWhoIsReadyIsToldThatTwoAreNeededAndNothingStarts) {
    auto server = makeServer(GameType::Coop, 1);
    auto ann = makeClient("Ann", "uid-ann");
    join(*ann, *server);
    ChatSeen seen(*ann);
    const std::vector<TestWorld*> all{server.get(), ann.get()};

    ann->run("call @Lobby.IamReady");
    ASSERT_TRUE(stepUntil(all, [&] { return seen.count("1 2 Two or more players needed to start the game!") == 1; }));
    EXPECT_EQ(seen.count("1 3 Ann is ready to play!"), 1);
    EXPECT_EQ(manager(*ann).gamePlayers, "<color=lime>Ann</color>");
    // Two more seconds: no countdown, the timer is idle and the lobby stays.
    stepFor(all, 120);
    EXPECT_TRUE(seen.startingWith("1 2 The game will start in").empty());
    EXPECT_EQ(manager(*server).startCoopTimer, -1);
    EXPECT_EQ((*server)->sceneName(), "Lobby");
    EXPECT_EQ(manager(*server).readyPlayers, 1);
}

TEST(MultiplayerLobby, ReadyPressedTwiceIsReadyThenNotReadyAndARepeatedReportCountsOnce) {
    TwoInTheLobby lobbyOf2;
    auto& [server, ann, bob, all] = lobbyOf2;
    ChatSeen seen(*bob);

    ann->run("call @Lobby.IamReady");
    ASSERT_TRUE(stepUntil(all, [&] { return seen.count("1 3 Ann is ready to play!") == 1; }));
    EXPECT_EQ(lobby(*ann).ready, 1);
    EXPECT_EQ(lobby(*ann).readyButtonText->text, "I'm not ready");
    ann->run("call @Lobby.IamReady");
    ASSERT_TRUE(stepUntil(all, [&] { return seen.count("1 2 Ann is not ready anymore.") == 1; }));
    EXPECT_EQ(lobby(*ann).ready, 0);
    EXPECT_EQ(lobby(*ann).readyButtonText->text, "I'm ready");
    EXPECT_EQ(lobbyOf2.host().readyPlayers, 0);
    EXPECT_FALSE(entryOf(*server, *ann).ready);
    ASSERT_TRUE(stepUntil(all, [&] { return manager(*bob).gamePlayers == "Ann, Bob"; }));

    // The same report sent three times is one ready player, and Bob alone is not everyone.
    for (int i = 0; i < 3; ++i) sendReady(*ann, 1, 1);
    ASSERT_TRUE(stepUntil(all, [&] { return manager(*bob).gamePlayers == "<color=lime>Ann</color>, Bob"; }));
    stepFor(all, 30);
    EXPECT_EQ(lobbyOf2.host().readyPlayers, 1);
    EXPECT_EQ(seen.count("1 3 Ann is ready to play!"), 2);
    EXPECT_EQ(lobbyOf2.host().startCoopTimer, -1);
    // Not ready twice takes one back, and the count never goes below none.
    for (int i = 0; i < 3; ++i) sendReady(*ann, 0, 1);
    stepFor(all, 30);
    EXPECT_EQ(lobbyOf2.host().readyPlayers, 0);
    EXPECT_EQ(lobbyOf2.host().exitReason, game::ServerExit::None);
}

TEST(MultiplayerLobby, WithEveryoneReadyTheCountGoesFromTenToZeroASecondApartThenTheMissionLoads) {
    TwoInTheLobby lobbyOf2;
    auto& [server, ann, bob, all] = lobbyOf2;
    ChatSeen onServer(*server), onBob(*bob);

    ann->run("call @Lobby.IamReady");
    bob->run("call @Lobby.IamReady");
    ASSERT_TRUE(stepUntil(all, [&] { return (*server)->sceneName() == "MP Bank Robbery"; }, 60));
    const auto lines = onServer.startingWith("1 2 The game will start in");
    ASSERT_EQ(lines.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(lines[static_cast<size_t>(i)].first, "1 2 The game will start in " + std::to_string(10 - i) + " seconds!");
        if (i > 0) {
            EXPECT_NEAR(lines[static_cast<size_t>(i)].second - lines[static_cast<size_t>(i) - 1].second, 1.0f, 0.03f);
        }
    }
    // Both players follow the server into the mission's scene, and there they are not ready.
    ASSERT_TRUE(stepUntil(all, [&] {
        return (*ann)->sceneName() == "MP Bank Robbery" && (*bob)->sceneName() == "MP Bank Robbery";
    }, 30));
    EXPECT_EQ(onBob.startingWith("1 2 The game will start in").size(), 11u);
    EXPECT_TRUE(lobbyOf2.host().gameStarted);
    EXPECT_EQ(lobbyOf2.host().readyPlayers, 0);
    EXPECT_FALSE(entryOf(*server, *ann).ready);
    // A client's lobby ready in the scene starts nothing.
    sendReady(*ann, 1, 1);
    stepFor(all, 30);
    EXPECT_EQ(lobbyOf2.host().readyPlayers, 0);
    EXPECT_EQ(lobbyOf2.host().startCoopTimer, -1);
}

TEST(MultiplayerLobby, ASettingsChangeWithdrawsEveryReadyAndStopsTheCount) {
    TwoInTheLobby lobbyOf2;
    auto& [server, ann, bob, all] = lobbyOf2;
    ChatSeen onServer(*server), onAnn(*ann);

    ann->run("call @Lobby.IamReady");
    bob->run("call @Lobby.IamReady");
    ASSERT_TRUE(stepUntil(all, [&] { return onServer.count("1 2 The game will start in 9 seconds!") == 1; }, 20));
    bob->run("call @Lobby.UpdateGameInfo 2");  // the next mission
    ASSERT_TRUE(stepUntil(all, [&] { return onServer.count("1 2 The start delayed until all players are ready!") == 1; }));
    ASSERT_TRUE(stepUntil(all, [&] { return onAnn.count("1 2 Settings changed by Bob") == 1; }));
    EXPECT_EQ(lobbyOf2.host().mission, 2);
    EXPECT_EQ(manager(*ann).mission, 2);
    EXPECT_EQ(lobby(*ann).mpMissionName->text, "Casino Robbery");
    EXPECT_EQ(lobby(*ann).ready, 0);
    EXPECT_EQ(lobby(*ann).readyButtonText->text, "I'm ready");
    EXPECT_EQ(lobby(*bob).ready, 0);
    EXPECT_EQ(lobbyOf2.host().readyPlayers, 0);
    EXPECT_FALSE(entryOf(*server, *ann).ready);
    EXPECT_FALSE(entryOf(*server, *bob).ready);
    EXPECT_EQ(lobbyOf2.host().startCoopTimer, -1);
    ASSERT_TRUE(stepUntil(all, [&] { return manager(*ann).gamePlayers == "Ann, Bob"; }));
    stepFor(all, 150);
    EXPECT_EQ((*server)->sceneName(), "Lobby");

    // The side and the mode go round the same way; the side is coloured red once chosen.
    ann->run("call @Lobby.UpdateGameInfo 4; call @Lobby.UpdateGameInfo 6");
    ASSERT_TRUE(stepUntil(all, [&] { return manager(*bob).team == Teams::ROBBER && manager(*bob).coopMode == 2; }));
    EXPECT_EQ(lobbyOf2.host().team, Teams::ROBBER);
    EXPECT_EQ(lobby(*bob).robbersTeam->color, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(lobby(*bob).copsTeam->color, engine::Color::white());
    EXPECT_EQ(lobby(*bob).hardcoreMode->color, (engine::Color{1, 0, 0, 1}));

    // A change sent by hand names its sender as the server registered it, and a player list
    // from a client is not the server's.
    const int byAnn = onAnn.count("1 2 Settings changed by Ann"), byBob = onAnn.count("1 2 Settings changed by Bob");
    auto& n = net(*bob);
    n.rpc(*manager(*bob).nView, "Client_UpdateGameInfo", CallMode::Server, {std::string("Nobody"), 3, 1, std::string("Ann")});
    ASSERT_TRUE(stepUntil(all, [&] { return manager(*ann).mission == 3; }));
    EXPECT_EQ(onAnn.count("1 2 Settings changed by Bob"), byBob + 1);
    EXPECT_EQ(onAnn.count("1 2 Settings changed by Ann"), byAnn);
    EXPECT_EQ(manager(*ann).gamePlayers, "Ann, Bob");
    // The old way, to everyone at once, is refused by the server.
    n.rpc(*manager(*bob).nView, "Client_UpdateGameInfo", CallMode::All, {std::string("-"), 4, 1, std::string("Ann")});
    stepFor(all, 30);
    EXPECT_EQ(manager(*ann).mission, 3);
}

TEST(MultiplayerLobby, AfterAMinuteThePlayerWhoNeverReportedIsDroppedAndTheMatchStartsWithTheOthers) {
    TwoInTheLobby lobbyOf2;
    auto& [server, ann, bob, all] = lobbyOf2;
    auto& host = lobbyOf2.host();
    // The countdown's end, as the server sends it.
    net(*server).rpc(*host.nView, "LoadCoopLevel", CallMode::All,
                     {game::coopSceneName(1), host.lastLevelPrefix + 1});
    ASSERT_TRUE(stepUntil(all, [&] {
        return (*ann)->sceneName() == "MP Bank Robbery" && (*bob)->sceneName() == "MP Bank Robbery";
    }, 30));
    // Ann's scene has loaded (its mission's script reports it); Bob's never says so: his
    // mission's controller is switched off before its first wait is over.
    ASSERT_TRUE(stepUntil(all, [&] { return manager(*bob).coopController() != nullptr; }));
    auto* bobsMission = dynamic_cast<engine::Behaviour*>(manager(*bob).coopController());
    ASSERT_NE(bobsMission, nullptr);
    bobsMission->setEnabled(false);
    sendReady(*ann, 1, 2);
    ASSERT_TRUE(stepUntil(all, [&] { return host.readyPlayers == 1; }));
    ASSERT_TRUE(stepUntil(all, [&] { return manager(*ann).timeUntilAutostart > 0; }));
    std::vector<int> shown{manager(*ann).timeUntilAutostart};
    ASSERT_TRUE(stepUntil(all, [&] {
        if (manager(*ann).timeUntilAutostart != shown.back()) shown.push_back(manager(*ann).timeUntilAutostart);
        return host.playersList.size() == 1;
    }, 180));
    // The seconds counted down one by one from the scene's arrival to the drop, and the one
    // left is Ann.
    EXPECT_GE(shown.front(), 58);
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], shown[i - 1] - 1);
    EXPECT_LE(shown.back(), 1);
    EXPECT_EQ(host.playersList[0].pName, "Ann");
    // Nobody is alive before the match: the server does not end for that.
    EXPECT_EQ(host.exitReason, game::ServerExit::None);
    const float dropped = (*server)->time().time();
    EXPECT_FALSE(host.matchStarted);

    // Four seconds later the match starts with Ann alone, who was told her spawn point.
    ASSERT_TRUE(stepUntil({server.get(), ann.get()}, [&] { return host.matchStarted; }, 30));
    EXPECT_NEAR((*server)->time().time() - dropped, 4.0f, 0.1f);
    EXPECT_EQ(host.connectedPlayers, 1);
    ASSERT_EQ(host.playersList.size(), 1u);
    EXPECT_EQ(host.playersList[0].pName, "Ann");
    EXPECT_EQ(manager(*ann).mySpawn, 0);

    // Her bots have arrived: three seconds later "StartMatch" reaches every peer.
    sendReady(*ann, 1, 3);
    ASSERT_TRUE(stepUntil({server.get(), ann.get()}, [&] { return host.startCoopTimer != -1; }));
    const float botsIn = (*server)->time().time();
    ASSERT_TRUE(stepUntil({server.get(), ann.get()}, [&] { return manager(*ann).matchStarted; }, 30));
    EXPECT_NEAR(host.serverTimeout - botsIn, 3.0f, 0.1f);
    EXPECT_EQ(host.alivePlayers, 1);
    EXPECT_TRUE(host.playersList[0].alive);
    EXPECT_EQ(manager(*ann).alivePlayers, 1);
    EXPECT_TRUE(manager(*ann).gameStarted);
    EXPECT_EQ(host.exitReason, game::ServerExit::None);
}

// The real lobby scene in a headless client, its buttons pressed with the mouse as a player
// clicks them (SDL events through SdlInput, as the window's loop hands them on).
TEST(MultiplayerLobby, TheScreensButtonsAnswerTheMouse) {
    auto server = makeServer(GameType::Coop, 1);
    auto ann = makeClient("Ann", "uid-ann");
    ann->run("click /PlayerSettings/CookieLaw/Accept");  // the first-run notice holds the pointer
    join(*ann, *server);
    const std::vector<TestWorld*> all{server.get(), ann.get()};
    ChatSeen onServer(*server);
    engine::SdlInput sdl((*ann)->part<engine::Input>());
    sdl.setSizes(1280, 720, 1280, 720);
    auto press = [&](const std::string& path) {
        const engine::Vec4 r = (*ann)->findByPath(path)->getComponent<engine::Button>()->screenRect();
        const int x = static_cast<int>(r.x + r.z / 2), y = static_cast<int>(r.y + r.w / 2);
        sdl.handle(testing_support::motion(x, y));
        sdl.handle(testing_support::button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y));
        ann->frames(1);
        sdl.handle(testing_support::button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y));
        ann->frames(1);
    };
    auto& host = manager(*server);

    press("/Canvas/Lobby/Next");
    ASSERT_TRUE(stepUntil(all, [&] { return host.mission == 2 && manager(*ann).mission == 2; }));
    EXPECT_EQ(lobby(*ann).mpMissionName->text, "Casino Robbery");
    press("/Canvas/Lobby/Previous");
    press("/Canvas/Lobby/Robbers");
    press("/Canvas/Lobby/Hardcore");
    ASSERT_TRUE(stepUntil(all, [&] { return host.mission == 1 && host.team == Teams::ROBBER && host.coopMode == 2; }));
    press("/Canvas/Lobby/Cops");
    press("/Canvas/Lobby/Normal");
    ASSERT_TRUE(stepUntil(all, [&] { return host.team == Teams::SWAT && host.coopMode == 1; }));

    press("/Canvas/Lobby/Ready");
    ASSERT_TRUE(stepUntil(all, [&] { return entryOf(*server, *ann).ready; }));
    EXPECT_EQ(lobby(*ann).readyButtonText->text, "I'm not ready");

    ann->run("type /Canvas/Lobby/ChatInput hello everyone");
    press("/Canvas/Lobby/Send");
    ASSERT_TRUE(stepUntil(all, [&] { return onServer.count("1 1 Ann: hello everyone") == 1; }));
    EXPECT_EQ(lobby(*ann).chatInput->text, "");
    // Clicked, typed into and sent with Enter, as the button sends it.
    {
        const engine::Vec4 r = lobby(*ann).chatInput->screenRect();
        const int x = static_cast<int>(r.x + r.z / 2), y = static_cast<int>(r.y + r.w / 2);
        sdl.handle(testing_support::motion(x, y));
        sdl.handle(testing_support::button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, x, y));
        ann->frames(1);
        sdl.handle(testing_support::button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y));
        ann->frames(1);
        ASSERT_TRUE(lobby(*ann).chatInput->isFocused());
        SDL_Event typed{};
        typed.type = SDL_TEXTINPUT;
        std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "ready when you are");
        sdl.handle(typed);
        sdl.handle(testing_support::key(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
        ann->frames(1);
        ASSERT_TRUE(stepUntil(all, [&] { return onServer.count("1 1 Ann: ready when you are") == 1; }));
        EXPECT_EQ(lobby(*ann).chatInput->text, "");
    }

    press("/Canvas/Lobby/Leave");
    ASSERT_TRUE(stepUntil(all, [&] { return (*ann)->sceneName() == "MainMenu"; }));
    EXPECT_FALSE(net(*ann).isClient());
}

// More than ten presses within ten seconds: warning 3 and back to the menu.
TEST(MultiplayerLobby, ElevenPressesWithinTenSecondsSendThePlayerBackToTheMenu) {
    auto server = makeServer(GameType::Coop, 1);
    auto ann = makeClient("Ann", "uid-ann");
    join(*ann, *server);
    const std::vector<TestWorld*> all{server.get(), ann.get()};
    for (int i = 0; i < 10; ++i) ann->run("call @Lobby.UpdateGameInfo 5; frames 30");
    stepFor(all, 30);
    EXPECT_EQ((*ann)->sceneName(), "Lobby");  // ten are allowed
    ann->run("call @Lobby.UpdateGameInfo 5");
    ASSERT_TRUE(stepUntil(all, [&] { return (*ann)->sceneName() == "MainMenu"; }));
    EXPECT_TRUE(warningShown(*ann, 3));

    // Presses a little more than a second apart are never too many.
    auto bob = makeClient("Bob", "uid-bob");
    join(*bob, *server);
    const std::vector<TestWorld*> two{server.get(), bob.get()};
    for (int i = 0; i < 15; ++i) {
        bob->run("call @Lobby.UpdateGameInfo 5");
        stepFor(two, 70);
    }
    EXPECT_EQ((*bob)->sceneName(), "Lobby");
}

}  // namespace
