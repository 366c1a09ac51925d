// The online screens against the real korvane-web over HTTP on 127.0.0.1 (ids, rank, flags,
// top lists), and against a stand-in that answers with broken or short replies.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "support.h"
#include "web_process.h"
#include "support/run_process.h"
#include "support/log_records.h"

using namespace game_tests;

namespace {

// A registered game server posting kills, as a dedicated server does at a match's end.
struct GameServer {
    int id = 0;
    std::string secret;
    // Registers through the service's own command line, writing to the database file that the web
    // process is later started on. The id and secret it prints are what postKills needs to be
    // accepted.
    GameServer(const std::string& db) {
        auto r = testing_support::runProcess({KORVANE_WEB_BINARY, "--db", db, "register-server", "--name", "Bank TDM", "--address",
                                              "127.0.0.1", "--port", "27015", "--type", "TDM", "--max-players", "8", "--version", "9"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Returns the rest of the line after the key and a space. With "id 5" at the start of the
        // output and the line break at 4, the length is 4 - 0 - 2 - 1 = 1, which gives "5". A key
        // that is not found gives an empty text, and the id then becomes 0.
        auto value = [&](const std::string& key) {
            auto at = r.out.find(key + " ");
            return at == std::string::npos ? std::string() : r.out.substr(at + key.size() + 1, r.out.find('\n', at) - at - key.size() - 1);
        };
        id = std::atoi(value("id").c_str());
        secret = value("secret");
    }
    // Sends the count as a form post, with the server's id and secret in the headers. The reply is
    // compared letter for letter, so its spelling has to stay as the service sends it. A failed
    // assertion leaves only this method; the calling test runs on.
    void postKills(int port, const std::string& player, const std::string& name, int kills) const {
        httplib::Client c("127.0.0.1", port);
        httplib::Headers h{{"X-Korvane-Server-Id", std::to_string(id)}, {"X-Korvane-Server-Secret", secret}};
        auto res = c.Post("/post.php", h, httplib::Params{{"id", player}, {"name", name}, {"kills", std::to_string(kills)}});
        ASSERT_TRUE(res);
        ASSERT_EQ(res->body, "1succes");
    }
};

// The address goes in as an override when the world is built, so it is in place before the boot
// makes its first request for an id.
TestWorldOptions at(const std::string& base) {
    TestWorldOptions o;
    o.overrides["PlayerSettings.db_Address"] = base;
    return o;
}

// Counts requests of every kind, not just the rank, so it turns true only when nothing at all is
// under way. It says nothing about whether a request succeeded.
bool rankRequestDone(TestWorld& w) { return w->http().inFlight() == 0; }

// Asks for the rank and returns once the answer has been dealt with. The extra frame after the
// last request ends gives the menu a turn to put the reply into its fields and labels before a
// test reads them.
void refreshRank(TestWorld& w) {
    w.run("call @MainMenu.GetPlayerRank");
    ASSERT_TRUE(framesUntil(w, [&] { return rankRequestDone(w); }));
    w.frames(1);
}

}  // namespace

TEST(FrontendOnline, AFirstRunGetsAnIdAndAStoredNameComesBack) {
    // Declared first and so destroyed last: the directory with the database outlives the web
    // process that works on it.
    testing_support::TempDir dir;
    const std::string db = (dir.path() / "web.sqlite").string();
    // The registration runs to its end before the web process starts, so the server's record is
    // already in the database when the service opens it.
    GameServer server(db);
    WebProcess web(db);
    ASSERT_GT(web.port(), 0);

    TestWorld w(at(web.base()));
    w.bootToMenu();
    // The id arrives by a request, not during the boot call, so frames have to run until the
    // profile has it.
    ASSERT_TRUE(framesUntil(w, [&] { return !profile(w).uniqueId.empty(); }));
    const std::string id = profile(w).uniqueId;
    EXPECT_EQ(id.size(), 48u);
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get mpId")), id);

    // No record yet: the info line has no level.
    refreshRank(w);
    // A count of -1 stands for no known count, which is different from a player with 0 kills. The
    // info line then shows question marks in place of a level.
    EXPECT_EQ(w.get("@MainMenu.rankKills"), "-1");
    EXPECT_NE(w.get("@MainMenu.mpInfo.text").find("Level: ???"), std::string::npos);

    server.postKills(web.port(), id, "Trinity", 120);
    // With this flag set the next rank reply also replaces the player's name. Signing in sets it
    // too; here it is set by hand to get the same effect.
    w.run("set @MainMenu.loadName true");
    refreshRank(w);
    EXPECT_EQ(w.get("@MainMenu.rankKills"), "120");
    EXPECT_EQ(w.get("@MainMenu.mpLevel"), "3");
    EXPECT_EQ(w.get("@PlayerSettings.multiplayerName"), "Trinity");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get MultiplayerName")), "Trinity");
    EXPECT_EQ(w.get("@MainMenu.mpName.text"), "Trinity");
    EXPECT_EQ(w.get("@MainMenu.mpInfo.text"), "Nickname: Trinity\nLevel: 3  Kills: 120");
    EXPECT_EQ(w.get("@MainMenu.killsProgress.text"), "24% Complete");

    // Level 3 may choose a flag; the service keeps it.
    w.run("call @MainMenu.HideMenu 0; call @MainMenu.MP_ShowMenu 3; wait 1; click /Canvas/Account/SelectFlag; wait 1");
    EXPECT_EQ(w.get("@MainMenu.selectftext.text"), "Select flag");
    EXPECT_EQ(w.get("/Canvas/FlagList.activeInHierarchy"), "true");
    w.run("click /Canvas/FlagList/Flag07");
    EXPECT_EQ(w.get("@MainMenu.pflag"), "7");
    // The choice of flag is sent to the service, and that request has to end before the rank is
    // asked for again, or the reply might still carry the old flag.
    ASSERT_TRUE(framesUntil(w, [&] { return rankRequestDone(w); }));
    // The menu's own copy is wiped, so the 7 found after the refresh can have come only from the
    // service.
    w.run("set @MainMenu.pflag 0");
    refreshRank(w);
    EXPECT_EQ(w.get("@MainMenu.pflag"), "7");
    EXPECT_EQ(w.get("@MainMenu.flagimage.picture"), "flags/07");
    EXPECT_EQ(w.get("@MainMenu.flagimage.color"), "1 1 1 1");
    EXPECT_EQ(w.get("@MainMenu.flagt.text"), "Flag:");

    // Top lists with one player: ten rows, the rest blank.
    w.run("call @MainMenu.MP_HideMenu 3; call @MainMenu.MP_ShowMenu 4");
    EXPECT_EQ(w.get("/Canvas/Top/Loading.active"), "true");
    ASSERT_TRUE(framesUntil(w, [&] { return w.get("/Canvas/Top/Loading.active") == "false"; }, 2000));
    auto& menu = *w->findComponent<game::MainMenu>();
    ASSERT_EQ(menu.topRow.size(), 10u);
    EXPECT_EQ(menu.topRow[0]->name->text, "Trinity");
    EXPECT_EQ(menu.topRow[0]->kills->text, "120");
    EXPECT_EQ(menu.topRow[0]->rank->text, "1");
    EXPECT_EQ(menu.topRow[1]->name->text, "");
    EXPECT_EQ(menu.topRow[9]->rank->text, "10");
    // The tenth row lies nine row gaps below the first: with 20 units to a gap that is 180 below
    // 99.89.
    EXPECT_FLOAT_EQ(menu.topRow[9]->transform().localPosition.y, 99.89f - 180.0f);
}

TEST(FrontendOnline, LevelTwoMayNotChooseAFlag) {
    TestWorld w(offline());
    w.bootToMenu();
    // The level is set directly, so no service is needed. One level short of the limit is the
    // closest case that must be refused, and the -1 in mpShowId below shows that no page change
    // was started.
    w.run("set @MainMenu.mpLevel 2; call @MainMenu.SelectFlagCheck");
    EXPECT_EQ(w.get("@MainMenu.selectftext.text"), "Level 3 needed!");
    EXPECT_EQ(w.get("@MainMenu.selectftext.color"), "1 0 0 1");
    EXPECT_EQ(w.get("@MainMenu.mpShowId"), "-1");
}

namespace {
// Answers the rank and top-list requests with set texts, counting them.
class ReplyServer {
public:
    // The handlers read the rank and top members when a request comes in, not when they are set
    // up, so a test can change the reply between two requests to the same server.
    ReplyServer() {
        server_.Get("/getid.php", [](const httplib::Request&, httplib::Response& res) { res.set_content("1337,abc", "text/plain"); });
        server_.Get("/getfullrank.php", [this](const httplib::Request&, httplib::Response& res) { res.set_content(rank, "text/plain"); });
        server_.Get("/index.php", [this](const httplib::Request&, httplib::Response& res) {
            ++topRequests;
            res.set_content(top, "text/plain");
        });
        // The port is bound before the thread starts, so the address is known as soon as the
        // constructor ends. The loop that follows holds the constructor back until the server is
        // really listening.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stopping the server lets the listening call return, and the join then waits for it. Without
    // the join the thread member would be destroyed while still joinable, which ends the program.
    ~ReplyServer() {
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::string rank = "x";
    std::string top = "x";
    // Raised on the server's thread and read on the test's, hence atomic.
    std::atomic<int> topRequests{0};

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};
}  // namespace

TEST(FrontendOnline, BrokenRankRepliesLeaveNoCount) {
    ReplyServer service;
    // In turn: no fields at all, a field too few, a count that is no number, an empty reply, and a
    // well-formed reply whose count is -1. The last carries flag 5, which must be ignored along
    // with the count.
    for (const char* reply : {"garbage", "Neo,120", "Neo,lots,3", "", "Neo,-1,5"}) {
        service.rank = reply;
        TestWorld w(at(service.base()));
        w.bootToMenu();
        ASSERT_TRUE(framesUntil(w, [&] { return !profile(w).uniqueId.empty(); }));
        const std::string name = w.get("@PlayerSettings.multiplayerName");
        // Lets a good reply overwrite the name. Three of these replies begin with a usable name,
        // so the unchanged name below shows that a bad reply is dropped whole and not taken over
        // field by field.
        w.run("set @MainMenu.loadName true");
        refreshRank(w);
        EXPECT_EQ(w.get("@MainMenu.rankKills"), "-1") << reply;
        EXPECT_EQ(w.get("@MainMenu.pflag"), "0") << reply;
        EXPECT_EQ(w.get("@MainMenu.mpLevel"), "0") << reply;
        EXPECT_EQ(w.get("@PlayerSettings.multiplayerName"), name) << reply;
        EXPECT_EQ(w.get("@MainMenu.flagt.text"), "Flag: -") << reply;
    }
}

TEST(FrontendOnline, FailedOrShortTopListsShowTheErrorAndTabsWait) {
    ReplyServer service;
    service.top = "1,A,5,2,B,4";  // six fields of thirty
    TestWorld w(at(service.base()));
    w.bootToMenu();
    w.run("call @MainMenu.HideMenu 0; call @MainMenu.MP_ShowMenu 4");
    // Both conditions are needed: the server counts a request when it arrives, while the client
    // may still be waiting for the reply.
    ASSERT_TRUE(framesUntil(w, [&] { return service.topRequests == 1 && w->http().inFlight() == 0; }, 2000));
    w.frames(1);
    EXPECT_EQ(w.get("/Canvas/Top/Loading.Label.text"), "ERROR: Can't load data!");
    EXPECT_EQ(w.get("/Canvas/Top/Loading.active"), "true");
    // While the error shows, the tabs do nothing.
    w.run("call @MainMenu.SelectTop 2; wait 4");
    // The wait of 4 seconds is longer than the 3 second spacing between requests, so the tab's
    // choice was really ignored and not just put off.
    EXPECT_EQ(w.get("@MainMenu.topType"), "1");
    EXPECT_EQ(service.topRequests.load(), 1);

    // A good list; then the other tab within 3 seconds waits for its turn.
    std::string full;
    // Builds ten rows of three fields: "1,P1,49,2,P2,48," and so on down to "10,P10,40,". The text
    // ends in a comma after the thirtieth field, which the menu has to accept.
    for (int k = 1; k <= 10; ++k) full += std::to_string(k) + ",P" + std::to_string(k) + "," + std::to_string(50 - k) + ",";
    service.top = full;
    // The spacing counts from the request, however long its reply takes to come.
    const float requestedAt = w->time().time();
    w.run("call @MainMenu.MP_ShowMenu 4");
    ASSERT_TRUE(framesUntil(w, [&] { return w.get("/Canvas/Top/Loading.active") == "false"; }, 2000));
    w.run("call @MainMenu.SelectTop 1");  // the shown tab: nothing
    EXPECT_EQ(w.get("/Canvas/Top/Loading.active"), "false");
    w.run("call @MainMenu.SelectTop 2");
    // The chosen tab lights up at once, although its list may not be asked for yet. Type 2 is the
    // global list and type 1 the monthly one.
    EXPECT_EQ(w.get("@MainMenu.global.color"), "1 0 0 1");
    EXPECT_EQ(w.get("@MainMenu.monthly.color"), "1 1 1 1");
    // Two requests have been made so far, the failed list and the good one. The third must not
    // appear before 2.9 seconds, a little under the spacing of 3 so that the frame on which it is
    // sent does not matter.
    while (w->time().time() - requestedAt < 2.9f) {
        EXPECT_EQ(service.topRequests.load(), 2);
        w.frames(1);
    }
    ASSERT_TRUE(framesUntil(w, [&] { return service.topRequests == 3; }, 2000));
    EXPECT_GE(w->time().time() - requestedAt, 2.9f);
}

TEST(FrontendOnline, WithNoServiceTheTopListShowsTheError) {
    TestWorld w(offline());
    w.bootToMenu();
    w.run("call @MainMenu.MP_ShowMenu 4");
    ASSERT_TRUE(framesUntil(w, [&] { return w.get("/Canvas/Top/Loading.Label.text") == "ERROR: Can't load data!"; }, 2000));
    // The rows are made from a loaded list, so after a failure there are none, not ten blank ones.
    EXPECT_TRUE(w->findComponent<game::MainMenu>()->topRow.empty());
}

namespace {
std::string httpRecords(TestWorld& w) { return testing_support::recordsStartingWith(w->log(), "http "); }
}  // namespace

TEST(FrontendOnline, SignInWithNoKnownCountSendsOnlyTheRankAndSignOutClearsProgress) {
    TestWorld w(offline());
    w.bootToMenu();
    // The colon and the slash are there on purpose: both have to be escaped in a query, as %3A and
    // %2F, so an id sent as it stands would be noticed below.
    w->services().userId = "g:42/x";
    w->services().userName = "Gamer";
    w.run("call @MainMenu.HideMenu 0; call @MainMenu.MP_ShowMenu 3; wait 1");
    EXPECT_EQ(w.get("@MainMenu.aInfoLabel.text"), "Please Sign In!");
    EXPECT_EQ(w.get("@MainMenu.sButtonLabel.text"), "Sign In");
    w->log().clear();
    w.run("click /Canvas/Account/Sign; frames 2");
    EXPECT_EQ(w.get("@PlayerSettings.uniqueId"), "g:42/x");
    EXPECT_EQ(w.get("@MainMenu.loadName"), "true");
    EXPECT_EQ(w.get("@MainMenu.aInfoLabel.text"), "Gamer");
    EXPECT_EQ(w.get("@MainMenu.sButtonLabel.text"), "Sign Out");
    const std::string sent = httpRecords(w);
    // The kill count is still unknown at this point. An account update sent now would have no real
    // count to give, so the rank request alone may go out.
    EXPECT_EQ(sent.find("updateacc.php"), std::string::npos) << sent;
    // The sign-in id is not ours: it travels encoded.
    EXPECT_NE(sent.find("getfullrank.php?nick=g%3A42%2Fx"), std::string::npos) << sent;

    // The same button now signs out. A mission is completed just before the click, so the 0 stored
    // for it and the 0% below show that the progress was cleared and was not merely empty from the
    // start.
    w.run("call @PlayerSettings.SetLevelCompleted 3 0; click /Canvas/Account/Sign; frames 1");
    EXPECT_EQ(TestWorld::trimmed(w.run("prefs get level0Cop")), "0");
    EXPECT_EQ(w.get("@MainMenu.sButtonLabel.text"), "Sign In");
    EXPECT_EQ(w.get("@MainMenu.missionsProgress.text"), "0% Complete");
}

// The top list as drawn: the ten rows inside the list's panel, top to bottom, with the column
// headings above them; a board with no one on it (the real service sends blank rows) says so.
TEST(FrontendOnline, TheTopListsRowsLieInsideItsPanelAndAnEmptyBoardSaysSo) {
    // A rectangle is x, y, width and height, with y growing downwards. Touching edges count as
    // inside.
    auto inside = [](engine::Vec4 in, engine::Vec4 out) {
        return in.x >= out.x && in.y >= out.y && in.x + in.z <= out.x + out.z && in.y + in.w <= out.y + out.w;
    };
    ReplyServer service;
    for (int k = 1; k <= 10; ++k) service.top += std::to_string(k) + ",Player" + std::to_string(k) + "," + std::to_string(99 - k) + ",";
    TestWorld w(at(service.base()));
    w.bootToMenu();
    w.run("call @MainMenu.HideMenu 0; call @MainMenu.MP_ShowMenu 4; wait 1");
    ASSERT_TRUE(framesUntil(w, [&] { return w.get("/Canvas/Top/Loading.active") == "false"; }, 2000));
    const engine::Vec4 list = w->findByPath("/Canvas/Top/List")->getComponent<engine::Panel>()->screenRect();
    auto& menu = *w->findComponent<game::MainMenu>();
    ASSERT_EQ(menu.topRow.size(), 10u);
    // One unit above the panel, so the first row may start exactly at the panel's top edge and
    // still pass the strict comparison. After that each row is measured against the one before it.
    float lastTop = list.y - 1;
    for (size_t k = 0; k < menu.topRow.size(); ++k) {
        const auto& row = *menu.topRow[k];
        for (const engine::Label* l : {row.rank.get(), row.name.get(), row.kills.get()})
            EXPECT_TRUE(inside(l->screenRect(), list)) << "row " << k + 1 << " \"" << l->text << "\" lies outside the list";
        EXPECT_GT(row.rank->screenRect().y, lastTop) << "row " << k + 1 << " is not below the one before";
        lastTop = row.rank->screenRect().y;
    }
    EXPECT_EQ(menu.topRow[9]->name->text, "Player10");
    const engine::Vec4 heading = w->findByPath("/Canvas/Top/Headings/Rank")->getComponent<engine::Label>()->screenRect();
    EXPECT_LE(heading.y + heading.w, list.y) << "the headings stand over the list";
    EXPECT_EQ(w.get("/Canvas/Top/Empty.activeInHierarchy"), "false");

    testing_support::TempDir dir;
    // The second half needs the real service on a new database, since its answer for a board
    // without players is the case to be shown. The list loads without an error here, yet the
    // notice has to appear.
    WebProcess web((dir.path() / "web.sqlite").string());
    TestWorld fresh(at(web.base()));
    fresh.bootToMenu();
    fresh.run("call @MainMenu.HideMenu 0; call @MainMenu.MP_ShowMenu 4; wait 1");
    ASSERT_TRUE(framesUntil(fresh, [&] { return fresh.get("/Canvas/Top/Loading.active") == "false"; }, 2000));
    EXPECT_EQ(fresh.get("/Canvas/Top/Empty.activeInHierarchy"), "true");
    EXPECT_EQ(fresh.get("/Canvas/Top/Empty.Label.text"), "还没有玩家上榜");
}
