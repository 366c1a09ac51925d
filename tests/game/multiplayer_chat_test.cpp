// The in-match chat and the kick vote on a dedicated team server with clients over real ENet on
// 127.0.0.1, each client on the real team scene with its screen: what each peer's chat box
// shows, what the server refuses (and that a refusal changes nothing), and the vote.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/input.h"
#include "engine/ui/widgets.h"
#include "game/multiplayer/chat.h"
#include "game/multiplayer/tdm_level.h"
#include "multiplayer_support.h"

namespace {

using namespace game_tests;
using engine::CallMode;
using game::GameType;
using game::Teams;

game::Chat& chatOf(TestWorld& w) { return *manager(w).chatOf(2); }
std::string newest(TestWorld& w) { return chatOf(w).chatLines[0]->text; }
game::TDMLevel& screen(TestWorld& w) { return *w->findComponent<game::TDMLevel>(); }
bool sawLine(TestWorld& w, const std::string& text) {
    for (auto& l : chatOf(w).chatLines)
        if (l->text == text) return true;
    return false;
}

void rpc(TestWorld& client, const char* method, std::vector<engine::net::Value> args) {
    net(client).rpc(*manager(client).nView, method, CallMode::Server, std::move(args));
}

// A server and `names.size()` clients, all registered and on the team scene.
struct Match {
    std::unique_ptr<TestWorld> server;
    std::vector<std::unique_ptr<TestWorld>> clients;
    std::vector<TestWorld*> all;

    explicit Match(const std::vector<std::string>& names) {
        server = makeServer(GameType::TDM, 1);
        all.push_back(server.get());
        for (const std::string& n : names) {
            clients.push_back(makeClient(n, "uid-" + n));
            std::vector<TestWorld*> others(all.begin() + 1, all.end());
            join(*clients.back(), *server, others);
            all.push_back(clients.back().get());
        }
        EXPECT_TRUE(stepUntil(all, [&] {
            for (auto& c : clients)
                if (!manager(*c).chat || !manager(*c).tdmLevel) return false;
            return true;
        }));
    }
    TestWorld& operator[](size_t i) { return *clients[i]; }
    game::MultiplayerManager& host() { return manager(*server); }
    // A line from client i that every client shows once the server has handled all before it.
    void settle(size_t from, const std::string& text) {
        const std::string name = profile(*clients[from]).multiplayerName;
        rpc(*clients[from], "OnPlayerSendChatMessage", {2, name + ": " + text});
        ASSERT_TRUE(stepUntil(all, [&] {
            for (auto& c : clients)
                if (newest(*c) != name + ": " + text) return false;
            return true;
        })) << text;
    }
    void side(size_t i, int teamid) {
        screen(*clients[i]).SelectTeam(teamid);
        const auto me = net(*clients[i]).me();
        ASSERT_TRUE(stepUntil(all, [&] { return game::teamCode(host().GetPlayerInfo(me)->team) == teamid; }));
    }
};

TEST(ChatBox, BlockedWordsAreFoundInAnyCaseInsideOtherWords) {
    struct Case {
        const char* text;
        int blocked;
    };
    for (auto [text, blocked] : {Case{"hello there", 0}, {"", 0}, {"what a scum", 1}, {"SUCKS", 1}, {"cumulative", 1},
                                 {"Dickens", 1}, {"blow job", 0}, {"c o c k", 0}})
        EXPECT_EQ(game::Chat::Filter(text), blocked) << text;
}

TEST(ChatBox, ElevenLinesScrollTheOldestOutAndKeepTheirColours) {
    Match m({"Ann"});
    game::Chat& chat = chatOf(m[0]);
    ASSERT_EQ(chat.chatLines.size(), 11u);
    for (int i = 1; i <= 12; ++i) chat.AddChatLine("line " + std::to_string(i), game::chatColour(i == 2 ? 2 : 1));
    EXPECT_EQ(chat.chatLines[0]->text, "line 12");
    EXPECT_EQ(chat.chatLines[10]->text, "line 2");  // line 1 has scrolled out
    EXPECT_EQ(chat.chatLines[10]->color, (engine::Color{1, 0, 0, 1}));
    chat.AddChatLine("you suck", game::chatColour(1));  // dropped whole
    EXPECT_EQ(chat.chatLines[0]->text, "line 12");
}

// Typed into the screen's field and sent by its button: every peer shows the line with the
// name the server registered, whatever name the sender wrote in front.
TEST(MultiplayerChat, ALineReachesEveryPeerUnderTheSendersRegisteredName) {
    Match m({"Ann", "Bob", "Cy"});
    game::Chat& annChat = chatOf(m[0]);
    annChat.ChatInput->setActive(true);
    annChat.getInputField()->text = "hello all";
    screen(m[0]).SendChatMessageToServer();
    ASSERT_TRUE(stepUntil(m.all, [&] { return newest(m[1]) == "Ann: hello all" && newest(m[2]) == "Ann: hello all"; }));
    EXPECT_EQ(newest(m[0]), "Ann: hello all");
    EXPECT_EQ(chatOf(m[1]).chatLines[0]->color, (engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(annChat.getInputField()->text, "");
    EXPECT_FALSE(annChat.ChatInput->activeSelf());

    // Written in someone else's name, or as the server: the server puts the sender's in front.
    rpc(m[0], "OnPlayerSendChatMessage", {2, std::string("Bob: I give up")});
    ASSERT_TRUE(stepUntil(m.all, [&] { return newest(m[2]) == "Ann: Bob: I give up"; }));
    rpc(m[0], "OnPlayerSendChatMessage", {2, std::string("Cy joined the game!")});
    ASSERT_TRUE(stepUntil(m.all, [&] { return newest(m[1]) == "Ann: Cy joined the game!"; }));
}

// A player taps the chat field, types and presses Enter: the line goes as the button sends it.
TEST(MultiplayerChat, EnterInTheFieldSendsTheLineAsTheButtonDoes) {
    Match m({"Ann", "Bob"});
    m[0].run("click /PlayerSettings/CookieLaw/Accept");  // the first-run notice holds the pointer
    game::Chat& annChat = chatOf(m[0]);
    annChat.ChatInput->setActive(true);
    engine::InputField& field = *annChat.getInputField();
    auto& input = m[0]->part<engine::Input>();
    const engine::Vec4 r = field.screenRect();
    const float h = static_cast<float>(m[0]->app().screenHeight);
    input.touchDown(0, {r.x + r.z / 2, h - (r.y + r.w / 2)});
    m[0].frames(1);
    input.touchUp(0);
    m[0].frames(1);
    ASSERT_TRUE(field.isFocused());
    input.typeText("on my way");
    input.pressEditKey(engine::EditKey::Enter);
    ASSERT_TRUE(stepUntil(m.all, [&] { return newest(m[1]) == "Ann: on my way"; }));
    EXPECT_EQ(field.text, "");
    EXPECT_FALSE(annChat.ChatInput->activeSelf());
}

TEST(MultiplayerChat, QuickMessagesSendTheStoredTextsAndAnEmptySlotSendsNoMessage) {
    Match m({"Ann", "Bob"});
    m[0]->prefs().setString("message1", "Cover me!");
    m[0]->prefs().setString("message2", "");
    m[0]->prefs().setString("message3", "");
    screen(m[0]).UpdateFastMessages();
    EXPECT_EQ(screen(m[0]).fastMessage2->text, "No message");
    screen(m[0]).SendFastMessageToServer(1);
    ASSERT_TRUE(stepUntil(m.all, [&] { return newest(m[1]) == "Ann: Cover me!"; }));
    screen(m[0]).SendFastMessageToServer(7);  // any other slot: the third
    ASSERT_TRUE(stepUntil(m.all, [&] { return newest(m[1]) == "Ann: No message"; }));
}

TEST(MultiplayerChat, TeamLinesReachOnlyThatTeamAndAPlayerWithoutOneSeesNeither) {
    Match m({"Ann", "Bob", "Cy", "Dan"});
    m.side(0, 1);
    m.side(2, 1);
    m.side(1, 2);  // Dan stays without a side
    screen(m[0]).SetChatType(2);
    chatOf(m[0]).getInputField()->text = "push left";
    screen(m[0]).SendChatMessageToServer();
    const std::string line = "Ann <color=blue>(team)</color>: push left";
    ASSERT_TRUE(stepUntil(m.all, [&] { return newest(m[2]) == line; }));
    EXPECT_EQ(newest(m[0]), line);
    // A robber claiming the SWAT side's channel is refused.
    const int refused = m.host().chatRefused;
    rpc(m[1], "OnPlayerSendTeamMessage", {2, std::string("Bob <color=blue>(team)</color>: they are left"), 1});
    ASSERT_TRUE(stepUntil(m.all, [&] { return m.host().chatRefused == refused + 1; }));
    m.settle(2, "after");
    EXPECT_FALSE(sawLine(m[1], line));
    EXPECT_FALSE(sawLine(m[3], line));
    EXPECT_FALSE(logged(m[1], "chat 2 1 " + line));
    EXPECT_FALSE(logged(m[0], "chat 2 1 Bob <color=blue>(team)</color>: they are left"));
    EXPECT_EQ(screen(m[0]).globalText->color, (engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(screen(m[0]).teamText->color, (engine::Color{1, 0, 0, 1}));
}

TEST(MultiplayerChat, ALineWithABlockedWordIsShownByNobody) {
    Match m({"Ann", "Bob"});
    rpc(m[0], "OnPlayerSendChatMessage", {2, std::string("Ann: what a SCUM")});
    m.settle(0, "sorry");
    EXPECT_FALSE(sawLine(m[0], "Ann: what a SCUM"));
    EXPECT_FALSE(sawLine(m[1], "Ann: what a SCUM"));
}

// Each refused line changes no peer's chat, and the server counts it.
TEST(MultiplayerChat, MarkupOverlongLinesAndFloodsAreRefusedWithoutAChange) {
    Match m({"Ann", "Bob", "Cy"});
    m.settle(1, "start");
    const std::vector<std::string> refusedTexts{
        "Ann: <color=red>SERVER: restart now</color>", "Ann: <b>bold</b>", "Ann: big <SIZE=40>words",
        "Ann: " + std::string(101, 'x'), "Ann: ", "<color=lime>Ann</color>: hi"};
    for (const std::string& text : refusedTexts) {
        const int before = m.host().chatRefused;
        rpc(m[0], "OnPlayerSendChatMessage", {2, text});
        ASSERT_TRUE(stepUntil(m.all, [&] { return m.host().chatRefused == before + 1; })) << text;
    }
    m.settle(1, "check");
    EXPECT_EQ(chatOf(m[1]).chatLines[1]->text, "Bob: start");
    // A line of exactly the limit, and "<3", go through.
    m.settle(0, std::string(100, 'y'));
    m.settle(0, "<3");

    // The server's own budget, whatever the client's guard says: Cy's twelve lines at once.
    const int before = m.host().chatRefused;
    for (int i = 0; i < 12; ++i) rpc(m[2], "OnPlayerSendChatMessage", {2, "Cy: flood " + std::to_string(i)});
    ASSERT_TRUE(stepUntil(m.all, [&] { return m.host().chatRefused - before == 12 - game::kChatLinesPerWindow; }));
    m.settle(0, "end");
    int shown = 0;
    for (auto& l : chatOf(m[1]).chatLines) shown += l->text.rfind("Cy: flood", 0) == 0;
    EXPECT_EQ(shown, game::kChatLinesPerWindow);
    EXPECT_EQ(chatOf(m[1]).chatLines[1]->text, "Cy: flood " + std::to_string(game::kChatLinesPerWindow - 1));
}

// The lobby's chat box shows the lobby's lines (chat 1), under the registered name too.
TEST(MultiplayerChat, TheLobbyChatShowsItsLinesInTheLobbysBox) {
    auto server = makeServer(GameType::Coop, 1);
    auto ann = makeClient("Ann", "uid-ann"), bob = makeClient("Bob", "uid-bob");
    join(*ann, *server);
    join(*bob, *server, {ann.get()});
    const std::vector<TestWorld*> all{server.get(), ann.get(), bob.get()};
    game::Chat* bobs = nullptr;
    ASSERT_TRUE(stepUntil(all, [&] { return (bobs = manager(*bob).chatOf(1)) != nullptr; }));
    rpc(*ann, "OnPlayerSendChatMessage", {1, std::string("Bob: ready?")});
    ASSERT_TRUE(stepUntil(all, [&] { return bobs->chatLines[0]->text == "Ann: Bob: ready?"; }));
    EXPECT_EQ(manager(*bob).chatOf(2), nullptr);  // no in-match chat in the lobby
}

// ---- the kick list and the vote ----

TEST(KickVote, PassesWithTheThresholdsOfTheConnectedCount) {
    struct Case {
        int connected, yes;
        bool passes;
    };
    for (auto [n, yes, passes] : {Case{2, 1, false}, {2, 2, true}, {4, 1, false}, {4, 2, true}, {5, 2, true},
                                  {6, 2, false}, {6, 3, true}, {8, 3, false}, {8, 4, true}, {10, 5, true}})
        EXPECT_EQ(game::kickVotePasses(yes, n), passes) << n << " players, " << yes << " yes";
}

TEST(KickVote, TheListNamesTheOthersAndAPassedVoteKicksTheTargetForTheServersLife) {
    Match m({"Ann", "Bob", "Cy", "Dan"});
    auto& host = m.host();
    game::TDMLevel& ann = screen(m[0]);
    ann.pauseGame();
    ann.ShowVoteKick();
    ASSERT_TRUE(stepUntil(m.all, [&] { return ann.playersToKick.size() == 3; }));
    EXPECT_FALSE(ann.pausePanel->activeSelf());
    std::vector<std::string> names;
    for (auto& row : ann.playersToKick) names.push_back(row->getComponentInChildren<engine::Label>()->text);
    EXPECT_EQ(names, (std::vector<std::string>{"Bob", "Cy", "Dan"}));

    // Dan's row pressed: it turns red and is the choice.
    std::string error;
    ASSERT_TRUE(ann.playersToKick[2]->getComponentInChildren<engine::Button>()->press(error)) << error;
    EXPECT_EQ(ann.playersToKick[2]->getComponentInChildren<engine::Label>()->color, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(ann.kickInfo, std::to_string(net(m[3]).me().id));
    ann.ProcceedKick();
    EXPECT_EQ(ann.mainKickBText->text, "You can vote only once!");
    EXPECT_TRUE(ann.pausePanel->activeSelf());
    EXPECT_FALSE(ann.kickPanel->activeSelf());

    game::TDMLevel& bob = screen(m[1]);
    ASSERT_TRUE(stepUntil(m.all, [&] { return bob.votePanel->activeSelf(); }));
    EXPECT_EQ(bob.voteText->text, "Would you like to kick Dan?");
    EXPECT_TRUE(sawLine(m[1], "Kick Vote started!"));
    EXPECT_EQ(host.totalVotes, 1);
    EXPECT_FALSE(screen(m[3]).votePanel->activeSelf());  // the target is not asked
    EXPECT_TRUE(logged(m[0], "chat 2 3 Kick Vote started!"));

    // Bob's no twice counts once; Cy's yes makes two with the starter's: with four it passes.
    bob.SendVote(0);
    EXPECT_FALSE(bob.votePanel->activeSelf());
    rpc(m[1], "PlayerVote", {0});
    ASSERT_TRUE(stepUntil(m.all, [&] { return host.voteRefused == 1; }));
    EXPECT_EQ(host.totalVotes, 2);
    EXPECT_EQ(host.proVotes, 1);
    screen(m[2]).SendVote(1);
    ASSERT_TRUE(stepUntil(m.all, [&] { return warningShown(m[3], 5); }));
    ASSERT_TRUE(stepUntil(m.all, [&] { return sawLine(m[0], "Kick vote passed!"); }));
    EXPECT_EQ(host.kickedPlayers, (std::vector<std::string>{"uid-Dan"}));
    EXPECT_EQ(host.totalVotes, 0);
    EXPECT_EQ(host.kickPlayer, "");
    ASSERT_TRUE(stepUntil(m.all, [&] { return host.GetPlayerInfo(net(m[3]).me()) == nullptr; }));
    ASSERT_TRUE(stepUntil(m.all, [&] { return m[3]->sceneName() == "MainMenu"; }));

    // Back with the same id: refused at registration, told it is kicked. All four came from
    // this one address moments ago, and the server takes four connection attempts a second
    // from an address (more are a flood, dropped unanswered): he comes back a second later.
    m[3]->findComponent<game::MPUIWarnings>()->HideWarning(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    connect(m[3], *m.server);
    ASSERT_TRUE(stepUntil(m.all, [&] { return warningShown(m[3], 5); }, 20));
    EXPECT_EQ(host.playersList.size(), 3u);
    for (const game::PlayersList& p : host.playersList) EXPECT_NE(p.pId, "uid-Dan");
    // Another name on another id is let in.
    profile(m[3]).uniqueId = "uid-Dan2";
    m[3]->findComponent<game::MPUIWarnings>()->HideWarning(5);
    join(m[3], *m.server, {m.clients[0].get(), m.clients[1].get(), m.clients[2].get()});
    EXPECT_EQ(host.playersList.size(), 4u);
}

TEST(KickVote, AVoteEveryoneAnsweredWithoutEnoughYesFailsAndClearsItsState) {
    Match m({"Ann", "Bob", "Cy", "Dan"});
    auto& host = m.host();
    rpc(m[0], "StartKick", {net(m[0]).me(), std::to_string(net(m[3]).me().id)});
    ASSERT_TRUE(stepUntil(m.all, [&] { return screen(m[1]).votePanel->activeSelf() && screen(m[2]).votePanel->activeSelf(); }));
    screen(m[1]).SendVote(0);
    screen(m[2]).SendVote(0);
    ASSERT_TRUE(stepUntil(m.all, [&] { return sawLine(m[3], "Kick Vote failed!"); }));
    EXPECT_EQ(chatOf(m[3]).chatLines[0]->color, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(host.totalVotes, 0);
    EXPECT_EQ(host.proVotes, 0);
    EXPECT_EQ(host.kickTime, 0);
    EXPECT_EQ(host.kickPlayer, "");
    EXPECT_TRUE(host.kickedPlayers.empty());
    EXPECT_EQ(host.playersList.size(), 4u);
    // A new vote may start at once.
    rpc(m[1], "StartKick", {net(m[1]).me(), std::to_string(net(m[2]).me().id)});
    ASSERT_TRUE(stepUntil(m.all, [&] { return host.totalVotes == 1; }));
}

// Nobody answers: 50 s later the vote fails and its panels close; a target who leaves while the
// vote runs is kicked all the same.
TEST(KickVote, AVoteNobodyFinishesFailsAfterFiftySecondsAndLeavingDuringOneIsAKick) {
    Match m({"Ann", "Bob", "Cy"});
    auto& host = m.host();
    host.masterServerUpdate = -1;  // no web service here: unannounced, the server stays up past 30 s
    rpc(m[0], "StartKick", {net(m[0]).me(), std::to_string(net(m[2]).me().id)});
    ASSERT_TRUE(stepUntil(m.all, [&] { return screen(m[1]).votePanel->activeSelf(); }));
    const float started = host.kickTime;
    ASSERT_TRUE(stepUntil(m.all, [&] { return sawLine(m[1], "Kick Vote failed!"); }, 240));  // 50 s of game time for four worlds: minutes under a loaded sanitized build
    EXPECT_GT((*m.server)->time().time() - started, 50.0f);
    EXPECT_LT((*m.server)->time().time() - started, 51.0f);
    ASSERT_TRUE(stepUntil(m.all, [&] { return !screen(m[1]).votePanel->activeSelf(); }));
    EXPECT_EQ(host.totalVotes, 0);
    EXPECT_EQ(host.kickPlayer, "");
    EXPECT_TRUE(host.kickedPlayers.empty());

    rpc(m[1], "StartKick", {net(m[1]).me(), std::to_string(net(m[2]).me().id)});
    ASSERT_TRUE(stepUntil(m.all, [&] { return host.totalVotes == 1; }));
    manager(m[2]).Disconnect();
    ASSERT_TRUE(stepUntil(m.all, [&] { return host.playersList.size() == 2; }));
    EXPECT_EQ(host.kickedPlayers, (std::vector<std::string>{"uid-Cy"}));
}

// Each is refused and leaves the vote as it was.
TEST(KickVote, VotesAndRequestsOutsideTheRulesChangeNothing) {
    Match m({"Ann", "Bob", "Cy", "Dan"});
    auto& host = m.host();
    const std::string dan = std::to_string(net(m[3]).me().id);

    // No vote runs: a vote, and a request naming nobody registered.
    rpc(m[1], "PlayerVote", {1});
    rpc(m[0], "StartKick", {net(m[0]).me(), std::string("999")});
    ASSERT_TRUE(stepUntil(m.all, [&] { return host.voteRefused == 2; }));
    EXPECT_EQ(host.totalVotes, 0);
    EXPECT_EQ(host.kickTime, 0);
    EXPECT_EQ(host.kickPlayer, "");

    rpc(m[0], "StartKick", {net(m[0]).me(), dan});
    ASSERT_TRUE(stepUntil(m.all, [&] { return host.totalVotes == 1; }));
    const float started = host.kickTime;
    // The starter again, and the target on itself.
    rpc(m[0], "PlayerVote", {1});
    rpc(m[3], "PlayerVote", {1});
    ASSERT_TRUE(stepUntil(m.all, [&] { return host.voteRefused == 4; }));
    // A second request while one runs is answered to its sender only.
    rpc(m[1], "StartKick", {net(m[1]).me(), std::to_string(net(m[0]).me().id)});
    ASSERT_TRUE(stepUntil(m.all, [&] { return sawLine(m[1], "请稍等 untill current vote end"); }));
    m.settle(2, "after");
    EXPECT_FALSE(sawLine(m[0], "请稍等 untill current vote end"));
    EXPECT_EQ(host.totalVotes, 1);
    EXPECT_EQ(host.proVotes, 1);
    EXPECT_EQ(host.kickTime, started);
    EXPECT_EQ(host.kickPlayer, dan);
    EXPECT_TRUE(host.kickedPlayers.empty());
    EXPECT_FALSE(warningShown(m[3], 5));
}

}  // namespace
