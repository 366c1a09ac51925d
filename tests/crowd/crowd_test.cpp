// The crowd on a real team server: korvane-web, a registered `korvane --server` and
// korvane-crowd as processes over loopback, the server and the crowd paced alike faster than
// real time so that whole matches fit the suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <random>
#include <string>
#include <vector>


#include "game/web_process.h"
#include "support/free_port.h"
#include "support/run_process.h"

namespace {

using testing_support::ProcessResult;
using testing_support::runProcess;

constexpr const char* kPace = "4";

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("korvane-crowd-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A team server registered at a real web service, run as an operator runs it, paced.
struct TeamServer {
    TempDir data;
    std::string db = (data.path() / "web.db").string();
    std::unique_ptr<game_tests::WebProcess> web;
    testing_support::FreePort claim;
    int port = claim.number();
    std::future<ProcessResult> run;

    explicit TeamServer(int mission = 1) {
        auto made = runProcess({KORVANE_WEB_BINARY, "--db", db, "register-server", "--name", "Crowd TDM", "--address", "127.0.0.1",
                                "--port", std::to_string(port), "--type", "TDM", "--max-players", "10", "--version", "9"});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        auto value = [&](const std::string& key) {
            const auto at = made.out.find(key + " ");
            return at == std::string::npos ? std::string()
                                           : made.out.substr(at + key.size() + 1, made.out.find('\n', at) - at - key.size() - 1);
        };
        web = std::make_unique<game_tests::WebProcess>(db);
        const auto config = data.path() / "server.conf";
        std::ofstream(config) << "game = tdm\nmission = " << mission << "\nserver-id = " << value("id") << "\nsecret = "
                              << value("secret") << "\nweb = " << web->base() << "\n";
        const std::vector<std::string> argv{KORVANE_BINARY, "--server", "--config", config.string(), "--port", std::to_string(port),
                                            "--data-dir", (data.path() / "server").string(), "--pace", kPace};
        run = std::async(std::launch::async, [argv] { return runProcess(argv, 300); });
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }
    // The server exits once the crowd has left it: its log.
    ProcessResult finish() { return run.get(); }
};

ProcessResult crowd(std::vector<std::string> args, double timeout = 300) {
    args.insert(args.begin(), KORVANE_CROWD_BINARY);
    return runProcess(args, timeout);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(Crowd, ACommandLineItCannotUseIsRefusedWithItsReason) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::vector<Case> cases{
        {{"--clients", "2"}, "--server is needed"},
        {{"--server", "127.0.0.1:27015"}, "--clients is needed"},
        {{"--server", "127.0.0.1", "--clients", "2"}, "--server takes ADDRESS:PORT"},
        {{"--server", "127.0.0.1:70000", "--clients", "2"}, "--server takes ADDRESS:PORT"},
        {{"--server", "127.0.0.1:27015", "--clients", "0"}, "--clients takes 1 to 250"},
        {{"--server", "127.0.0.1:27015", "--clients", "251"}, "--clients takes 1 to 250"},
        {{"--server", "127.0.0.1:27015", "--clients", "2", "--matches", "0"}, "--matches takes"},
        {{"--server", "127.0.0.1:27015", "--clients", "2", "--lag", "-5"}, "--lag takes"},
        {{"--server", "127.0.0.1:27015", "--clients", "2", "--pace", "0"}, "--pace takes"},
        {{"--server", "127.0.0.1:27015", "--clients", "2", "--names", "a,b"}, "--names takes"},
        {{"--server", "127.0.0.1:27015", "--clients", "2", "--fast"}, "unknown option --fast"},
        {{"--server", "127.0.0.1:27015", "--clients", "2", "--web", "127.0.0.1:8080"}, "--web takes an http://"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = crowd(c.args, 30);
        EXPECT_EQ(r.exitCode, 2) << c.says << "\n" << r.err;
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
        EXPECT_EQ(r.out, "") << c.says;
    }
}

TEST(Crowd, NoServerAtTheAddressIsAFailureWithItsReason) {
    testing_support::FreePort nobody;
    const ProcessResult r = crowd({"--server", "127.0.0.1:" + std::to_string(nobody.number()), "--clients", "2"}, 60);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(has(r.err, "Crowd1: could not connect to the server after 0 of 1 matches")) << r.err;
    EXPECT_EQ(r.out, "");
}

// Five players from five addresses (the server lets only four in from one) join, take the two
// sides on the screen and start a match; the time limit then ends the run, saying so (they hold
// their fire, so no match ends first).
TEST(Crowd, PlayersJoinFromTheirOwnAddressesTakeBothSidesAndStartAMatch) {
    TeamServer server;
    const ProcessResult r =
        crowd({"--server", server.address(), "--clients", "5", "--pace", kPace, "--time-limit", "4", "--hold-fire"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(has(r.err, "korvane-crowd: the time limit of 4 s ran out after 0 of 1 matches")) << r.err;
    const ProcessResult log = server.finish();
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(has(log.err, "Crowd" + std::to_string(i) + " joined")) << log.err;
    EXPECT_TRUE(has(log.err, "team match start: 3 SWAT, 2 robbers")) << log.err;
    EXPECT_EQ(log.exitCode, 16) << log.err;  // the last player left
}
