// The server browser end to end: a co-operative `korvane --server` process registered at the
// real korvane-web announces itself with its pulses; two phones (Worlds on the game's real
// assets, pointed at that web service) open the browser, see its row, press it, end up in the
// server's lobby and are registered there; then one of them leaves.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/input/input.h"
#include "engine/ui/widgets.h"
#include "game/core/loading.h"
#include "game/frontend/server_info.h"
#include "multiplayer_support.h"
#include "support/free_port.h"
#include "support/run_process.h"
#include "web_process.h"

extern char** environ;

namespace {

using namespace game_tests;
using testing_support::FreePort;
using testing_support::runProcess;
using testing_support::TempDir;

// `korvane --server` as a process whose log goes to a file the test reads while it runs.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& argv, std::filesystem::path log) : log_(std::move(log)) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    bool started() const { return pid_ > 0; }
    std::string log() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
};

// Frames every world at sixty a second of wall time until `done` holds, so that the phones'
// game time keeps pace with the server process (an idle lobby player is sent home after 150 s).
bool inRealTime(const std::vector<TestWorld*>& worlds, const std::function<bool()>& done, double seconds) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::duration<double>(seconds);
    auto next = clock::now();
    while (clock::now() < until) {
        if (done()) return true;
        for (TestWorld* w : worlds) w->frames(1);
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    return done();
}

game::MainMenu& menu(TestWorld& w) { return *w->findComponent<game::MainMenu>(); }

// The browser's row for the server called `name`, if the list shows one.
game::ServerInfo* row(TestWorld& w, const std::string& name) {
    auto* m = w->findComponent<game::MainMenu>();
    if (!m) return nullptr;
    for (auto& r : m->serverInfo)
        if (r && r->Host && r->Host->text == name) return r.get();
    return nullptr;
}

std::unique_ptr<TestWorld> phone(const std::string& base, const std::string& name) {
    TestWorldOptions o;
    o.overrides["PlayerSettings.db_Address"] = base;
    auto w = std::make_unique<TestWorld>(o);
    w->bootToMenu();
    profile(*w).multiplayerName = name;
    return w;
}

// A stand-in web service that answers the id and server-list requests with set replies.
class ListService {
public:
    ListService() {
        server_.Get("/getid.php", [](const httplib::Request&, httplib::Response& res) { res.set_content("1337,abc123", "text/plain"); });
        server_.Get("/masterserver.php", [this](const httplib::Request& req, httplib::Response& res) {
            ++requests;
            std::lock_guard lock(mutex_);
            if (req.get_param_value("action") != "get" || req.get_param_value("version") != "9" || req.get_param_value("adrs") != "abc123") {
                res.status = 400;
                return;
            }
            if (fail_) res.status = 500;
            else res.set_content(reply_, "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ListService() {
        server_.stop();
        thread_.join();
    }
    void answer(std::string reply, bool fail = false) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
        fail_ = fail;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::atomic<int> requests{0};

private:
    std::mutex mutex_;
    std::string reply_;
    bool fail_ = false;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

std::string servers(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += "S" + std::to_string(i) + ",1,10,TDM,10.0.0." + std::to_string(i) + "," + std::to_string(27000 + i) + ",";
    return out;
}

TEST(MultiplayerBrowser, TheListIsReloadedEverySixSecondsAndEachReplyReplacesTheRows) {
    ListService service;
    service.answer(servers(1));
    auto w = phone(service.base(), "Neo");
    game::MainMenu& m = menu(*w);
    auto rowCount = [&] {
        int n = 0;
        for (auto& o : m.serversList->children()) n += !o->isDestroyed();
        return n;
    };
    // Each step: the reply, then the rows, the status text and the list's height it shows.
    struct Case {
        std::string reply;
        bool fail;
        size_t rows;
        std::string status;  // empty: hidden
        float height;
    };
    const Case cases[] = {
        {servers(1), false, 1, "", 232},
        {servers(1).substr(0, servers(1).size() - 1), false, 0, game::MainMenu::kNoServers, 232},  // six fields, no trailing ","
        {servers(8), false, 8, "", 250},
        {servers(9), false, 9, "", 270},
        {"", true, 0, game::MainMenu::kServersFailed, 270},
        {servers(2) + "Bad,1,4,Coop,10.0.0.9,port,", false, 2, "", 232},  // the list ends before a port that is no number
        {"garbage", false, 0, game::MainMenu::kNoServers, 232},
    };
    w->run("call @MainMenu.HideMenu 0; call @MainMenu.MP_ShowMenu 1");
    float lastSentAt = 0;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(k);
        service.answer(c.reply, c.fail);
        const int before = service.requests;
        // The first list goes out when the browser opens, every later one six seconds after the last
        // went out (measured in game time from the frame that sent it, however long the reply took).
        ASSERT_TRUE(framesUntil(*w, [&] { return (*w)->http().inFlight() > 0 || service.requests > before; }, 3000));
        const float sentAt = (*w)->time().time();
        if (k > 0) {
            EXPECT_GE(sentAt - lastSentAt, 5.9f);
        }
        lastSentAt = sentAt;
        ASSERT_TRUE(framesUntil(*w, [&] { return service.requests > before && (*w)->http().inFlight() == 0; }, 3000));
        w->frames(2);
        EXPECT_EQ(m.serverInfo.size(), c.rows);
        EXPECT_EQ(rowCount(), static_cast<int>(c.rows));
        EXPECT_EQ(m.searching->object().activeSelf(), !c.status.empty());
        if (!c.status.empty()) {
            EXPECT_EQ(m.searching->text, c.status);
        }
        EXPECT_FLOAT_EQ(m.serversList->getComponent<engine::Panel>()->rect.w, c.height);
        for (size_t i = 0; i < m.serverInfo.size(); ++i) {
            const game::ServerInfo& r = *m.serverInfo[i];
            EXPECT_EQ(r.Host->text, "S" + std::to_string(i));
            EXPECT_EQ(r.Players->text, "1/10");
            EXPECT_EQ(r.Type->text, "TDM");
            EXPECT_EQ(r.port, 27000 + static_cast<int>(i));
            EXPECT_FLOAT_EQ(r.object().transform.localPosition.y, -30.0f * static_cast<float>(i) - 21.0f);
        }
    }
    // Another screen stops the reloads.
    w->run("call @MainMenu.MP_ShowMenu 0");
    const int before = service.requests;
    w->run("wait 13");
    EXPECT_EQ(service.requests.load(), before);
}

// A row pointing at a port where nobody answers: the join fails with warning 0 and the menu comes back.
// Twenty servers: the view shows sixteen rows under the column headings; the wheel over it
// brings the last ones up, and rows scrolled out of the view are neither drawn nor pressed.
TEST(MultiplayerBrowser, ALongListScrollsUnderItsHeadingsByTheWheel) {
    ListService service;
    service.answer(servers(20));
    auto w = phone(service.base(), "Neo");
    game::MainMenu& m = menu(*w);
    w->run("click /PlayerSettings/CookieLaw/Accept; call @MainMenu.HideMenu 0; call @MainMenu.MP_ShowMenu 1; wait 1");
    ASSERT_TRUE(framesUntil(*w, [&] { return m.serverInfo.size() == 20; }, 3000));
    w->frames(1);
    auto drawn = [&](size_t i) {
        const auto order = engine::widgetsInDrawOrder((*w).world());
        return std::find(order.begin(), order.end(), m.serverInfo[i]->Join.get() ? &m.serverInfo[i]->Join->object() : nullptr) !=
               order.end();
    };
    EXPECT_TRUE(drawn(0));
    EXPECT_TRUE(drawn(15));
    EXPECT_FALSE(drawn(16));
    EXPECT_FALSE(drawn(19));
    auto& input = (*w)->part<engine::Input>();
    input.mouseMove({600, 720 - 300});  // over the list
    input.mouseScroll({0, -10});
    w->frames(1);
    EXPECT_FALSE(drawn(0));
    EXPECT_TRUE(drawn(19));
    const engine::Vec4 heading = (*w)->findByPath("/Canvas/Servers/Headings/Host")->getComponent<engine::Label>()->screenRect();
    const engine::Vec4 first = m.serverInfo[4]->Join->screenRect();
    EXPECT_GE(first.y, heading.y + heading.w) << "a row scrolled over the headings";
}

TEST(MultiplayerBrowser, ARowOfAServerThatIsGoneShowsTheConnectionWarning) {
    ListService service;
    const FreePort nobody;
    service.answer("Gone,0,4,Coop,127.0.0.1," + std::to_string(nobody.number()) + ",");
    auto w = phone(service.base(), "Neo");
    w->run("call @MainMenu.HideMenu 0; call @MainMenu.MP_ShowMenu 1");
    ASSERT_TRUE(framesUntil(*w, [&] { return row(*w, "Gone") != nullptr; }, 3000));
    w->run("click @ServerInfo.Join");
    ASSERT_TRUE(stepUntil({w.get()}, [&] { return warningShown(*w, 0); }, 30));
    ASSERT_TRUE(framesUntil(*w, [&] { return (*w)->sceneName() == "MainMenu" && !net(*w).active(); }));
}

TEST(MultiplayerBrowser, TwoPlayersFindALocalCoopServerInTheListJoinItsLobbyAndOneLeaves) {
    TempDir data;
    const std::string db = (data.path() / "web.db").string();
    const FreePort claim;
    const int port = claim.number();
    auto made = runProcess({KORVANE_WEB_BINARY, "--db", db, "register-server", "--name", "Local Coop", "--address", "127.0.0.1",
                            "--port", std::to_string(port), "--type", "Coop", "--max-players", "4", "--version", "9"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    auto value = [&](const std::string& key) {
        const auto at = made.out.find(key + " ");
        return at == std::string::npos ? std::string() : made.out.substr(at + key.size() + 1, made.out.find('\n', at) - at - key.size() - 1);
    };
    const std::string id = value("id"), secret = value("secret");
    ASSERT_FALSE(secret.empty()) << made.out;
    WebProcess web(db);
    ASSERT_NE(web.port(), 0);

    // The secret goes in the settings file, off the command line.
    const auto config = data.path() / "coop.conf";
    std::ofstream(config) << "secret = " << secret << "\n";
    ServerProcess server({KORVANE_BINARY, "--server", "--game", "coop", "--mission", "1", "--port", std::to_string(port),
                          "--server-id", id, "--web", web.base(), "--config", config.string(), "--data-dir",
                          (data.path() / "server").string()},
                         data.path() / "server.log");
    ASSERT_TRUE(server.started());

    auto neo = phone(web.base(), "Neo");
    auto trinity = phone(web.base(), "Trinity");
    const std::vector<TestWorld*> phones{neo.get(), trinity.get()};
    for (TestWorld* p : phones) p->run("call @MainMenu.HideMenu 0; call @MainMenu.MP_ShowMenu 1");

    // Until the first pulse the list is empty; the browser's own reloads find the server.
    ASSERT_TRUE(inRealTime(phones, [&] { return row(*neo, "Local Coop") && row(*trinity, "Local Coop"); }, 40))
        << neo->get("@MainMenu.searching.text") << "\n"
        << server.log();
    for (TestWorld* p : phones) {
        const game::ServerInfo& r = *row(*p, "Local Coop");
        EXPECT_EQ(r.Players->text, "0/4");
        EXPECT_EQ(r.Type->text, "Coop");
        EXPECT_EQ(r.ipAddress, "127.0.0.1");
        EXPECT_EQ(r.port, port);
        EXPECT_EQ(r.playerSettings.get(), &profile(*p));
        EXPECT_EQ(menu(*p).serverInfo.size(), 1u);
        EXPECT_FALSE(menu(*p).searching->object().activeSelf());
        EXPECT_EQ(r.object().parent(), menu(*p).serversList.get());
        EXPECT_FLOAT_EQ(r.object().transform.localPosition.y, -21.0f);
    }

    // Pressing the row joins: the loading screen goes up, then the server's lobby.
    neo->run("click @ServerInfo.Join");
    EXPECT_TRUE(profile(*neo).loadingScreen->showLoading);
    EXPECT_EQ(manager(*neo).connectedServerAddress, "127.0.0.1");
    EXPECT_EQ(manager(*neo).connectedServerPort, port);
    trinity->run("click @ServerInfo.Join");
    ASSERT_TRUE(inRealTime(phones, [&] { return server.logged("Neo joined (peer") && server.logged("Trinity joined (peer"); }, 30))
        << (*neo)->sceneName() << " " << (*trinity)->sceneName() << "\n"
        << server.log();
    for (TestWorld* p : phones) {
        EXPECT_EQ((*p)->sceneName(), "Lobby");
        EXPECT_TRUE(net(*p).isClient());
    }
    EXPECT_NE(server.log().find("2 players)"), std::string::npos) << server.log();

    // Neo leaves for the menu; Trinity stays, and the list soon counts one player.
    neo->run("call @MultiplayerManager.Disconnect");
    ASSERT_TRUE(inRealTime(phones, [&] { return (*neo)->sceneName() == "MainMenu" && server.logged("Neo left (peer"); }, 20))
        << server.log();
    EXPECT_FALSE(server.logged("Trinity left"));
    EXPECT_EQ((*trinity)->sceneName(), "Lobby");
    EXPECT_TRUE(net(*trinity).isClient());
    neo->run("call @MainMenu.MP_ShowMenu 1");
    ASSERT_TRUE(inRealTime(phones, [&] {
        const game::ServerInfo* r = row(*neo, "Local Coop");
        return r && r->Players->text == "1/4";
    }, 40)) << server.log();

    server.stop();
    EXPECT_EQ(server.log().find(secret), std::string::npos);
}

}  // namespace
