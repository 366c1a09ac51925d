// A real dedicated server with its metrics port and the Agones side-car's REST interface, here a
// small local stand-in that records every call: ready once the game port is open, health while
// it runs, allocated when a player is on it, shut down when it ends in the ordinary way, and no
// shutdown when it ends in a fault.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <regex>

#include "game/multiplayer/server_operations.h"
#include "multiplayer_support.h"
#include "support/free_port.h"
#include "support/run_process.h"

namespace {

using namespace game_tests;
using testing_support::FreePort;
using testing_support::runProcess;
using testing_support::TempDir;

// The side-car's REST interface: answers 200 to POST /ready, /health, /allocate, /shutdown and
// records each call with the body it came with.
class AgonesStandIn {
public:
    // One handler serves all four paths and tells them apart by `req.path`. The port is bound
    // here, before the listening thread starts, so `port()` is valid and unchanging as soon as the
    // object exists and needs no lock.
    AgonesStandIn() {
        for (const char* call : {"/ready", "/health", "/allocate", "/shutdown"})
            server_.Post(call, [this](const httplib::Request& req, httplib::Response& res) {
                // Handlers run on the server's threads while the test reads from its own. Both
                // vectors grow under one lock, so entry i of `bodies_` belongs to entry i of
                // `calls_`.
                std::lock_guard lock(mutex_);
                calls_.push_back(req.path);
                bodies_.push_back(req.body + " " + req.get_header_value("Content-Type"));
                res.set_content("{}", "application/json");
            });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // The join must finish before the members go: `mutex_` and the vectors are destroyed ahead of
    // `thread_` and `server_`, and a handler still running would use them. Destroying a thread
    // that is still joinable would also end the process.
    ~AgonesStandIn() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    // Returns a copy, so the caller can walk it while handlers go on appending.
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    int count(const std::string& call) {
        // `calls()` takes the lock itself, so this must not be called with `mutex_` held: a
        // std::mutex cannot be locked twice by one thread.
        const auto c = calls();
        return static_cast<int>(std::count(c.begin(), c.end(), call));
    }
    // The calls other than /health, in order.
    std::vector<std::string> lifecycle() {
        std::vector<std::string> out;
        for (const auto& c : calls())
            if (c != "/health") out.push_back(c);
        return out;
    }
    // Polls the record, so a call that came earlier counts and returns at once. It blocks the
    // thread without stepping a client; once one is connected, the tests use `stepUntil` instead.
    bool waitFor(const std::string& call, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (count(call) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return count(call) > 0;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> calls_, bodies_;
};

// Gives an empty text when the connection fails, times out or answers other than 200.
// `sampleValue` then reads -1 for whatever is asked, so polling can simply go on.
std::string scrape(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(2, 0);
    const auto reply = client.Get("/metrics");
    if (!reply || reply->status != 200) return {};
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    return reply->body;
}

// The value of one sample line ("name{labels} value"), or -1 when it is missing.
double sampleValue(const std::string& text, const std::string& series) {
    // The newline ties the match to the start of a line, so a comment line such as "# TYPE name
    // gauge" is not taken for the sample; the space ends the name. Labels are compared as plain
    // text, so their order and quotes must match exactly.
    const std::size_t at = text.find("\n" + series + " ");
    if (at == std::string::npos) return -1;
    // The 2 skips the newline and the space: with the newline at 10 and a series of 5 characters,
    // the value starts at 17.
    return std::atof(text.c_str() + at + series.size() + 2);
}

// Scrapes until `done` holds for the text (the server samples four times a second), at most 5 s.
std::string scrapeUntil(int port, const std::function<bool(const std::string&)>& done) {
    std::string text = scrape(port);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // When time runs out the last text is returned all the same, and the caller's own checks
    // report what is missing. `done` must cope with an empty text.
    while (!done(text) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        text = scrape(port);
    }
    return text;
}

class ServerOperationsTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("AGONES_SDK_HTTP_PORT", std::to_string(agones_.port()).c_str(), 1); }
    void TearDown() override { unsetenv("AGONES_SDK_HTTP_PORT"); }
    AgonesStandIn agones_;
    TempDir data_;
};

TEST_F(ServerOperationsTest, ATeamServerIsReadyThenAllocatedForItsPlayerThenShutDownAndServesItsMetrics) {
    // This claim can stay for the whole test: it is a TCP listener, and the game port is UDP,
    // which has port numbers of its own.
    const FreePort game;
    const int gamePort = game.number();
    // A number no port-0 socket is handed; its claim (a TCP listener) is let go for the server.
    std::optional<FreePort> metrics(std::in_place);
    const int metricsPort = metrics->number();
    metrics.reset();
    // `runProcess` blocks until the server ends, so it gets its own thread while this one plays
    // the client. If an ASSERT returns early, the future's destructor still waits for that thread,
    // and the variables captured by reference outlive it because they were declared earlier.
    auto run = std::async(std::launch::async, [&] {
        return runProcess({KORVANE_BINARY, "--server", "--game", "tdm", "--mission", "2", "--port", std::to_string(gamePort),
                           "--web", "http://127.0.0.1:1", "--data-dir", (data_.path() / "server").string(), "--agones",
                           "--metrics-port", std::to_string(metricsPort)},
                          90);
    });
    ASSERT_TRUE(agones_.waitFor("/ready", 30));
    // Ready means joinable: the game port is open by then.
    const std::string idle = scrape(metricsPort);
    EXPECT_EQ(sampleValue(idle, "korvane_server_listening"), 1) << idle;
    // A missing series reads as -1, so expecting 0 also proves that the series is there.
    EXPECT_EQ(sampleValue(idle, "korvane_server_players"), 0) << idle;
    EXPECT_EQ(sampleValue(idle, "korvane_server_max_players"), 10) << idle;
    EXPECT_EQ(sampleValue(idle, "korvane_server_match_state{state=\"lobby\"}"), 1) << idle;
    EXPECT_EQ(sampleValue(idle, "korvane_server_info{game_type=\"TDM\",mission=\"2\"}"), 1) << idle;
    EXPECT_GT(sampleValue(idle, "korvane_server_frame_seconds_count"), 0) << idle;
    // Histogram buckets are cumulative: "+Inf" counts every frame, including those within 0.016 s.
    EXPECT_GE(sampleValue(idle, "korvane_server_frame_seconds_bucket{le=\"+Inf\"}"),
              sampleValue(idle, "korvane_server_frame_seconds_bucket{le=\"0.016\"}"));
    EXPECT_EQ(agones_.count("/allocate"), 0);

    auto client = makeClient("Neo", "uid-neo");
    manager(*client).ConnectToServer("127.0.0.1", gamePort);
    ASSERT_TRUE(stepUntil({client.get()}, [&] { return logged(*client, "chat 2 3 Neo joined the game!"); }, 30));
    ASSERT_TRUE(stepUntil({client.get()}, [&] { return agones_.count("/allocate") > 0; }, 5));
    // The server's samples lag behind the join, so wait for one that has counted messages; the
    // checks below all read that same text.
    const std::string playing = scrapeUntil(metricsPort, [](const std::string& t) {
        return sampleValue(t, "korvane_server_messages_received_total") > 0;
    });
    EXPECT_EQ(sampleValue(playing, "korvane_server_players"), 1) << playing;
    EXPECT_EQ(sampleValue(playing, "korvane_server_match_state{state=\"playing\"}"), 1) << playing;
    EXPECT_GT(sampleValue(playing, "korvane_server_datagrams_sent_total"), 0) << playing;
    EXPECT_GT(sampleValue(playing, "korvane_server_messages_received_total"), 0) << playing;
    EXPECT_EQ(sampleValue(playing, "korvane_server_refused_total{reason=\"undecodable\"}"), 0) << playing;
    // Health goes every 2 s while the game loop runs.
    ASSERT_TRUE(stepUntil({client.get()}, [&] { return agones_.count("/health") >= 2; }, 8));

    manager(*client).Disconnect();
    // After `run.get()` blocks, nothing steps the client, so these frames let the disconnect go
    // out first.
    for (int i = 0; i < 10; ++i) client->frames(1);
    const auto result = run.get();
    EXPECT_EQ(result.exitCode, 16) << result.err;
    // Comparing the whole list checks the order and also that each call came exactly once.
    EXPECT_EQ(agones_.lifecycle(), (std::vector<std::string>{"/ready", "/allocate", "/shutdown"}));
    for (const std::string& body : agones_.bodies()) EXPECT_EQ(body, "{} application/json");
    EXPECT_NE(result.err.find("server: metrics on http://127.0.0.1:" + std::to_string(metricsPort) + "/metrics"),
              std::string::npos)
        << result.err;
}

TEST_F(ServerOperationsTest, AServerThatCannotOpenItsPortsIsAFaultAndNeverReadyNorShutDown) {
    // The game port taken by someone else.
    const int taken = socket(AF_INET, SOCK_DGRAM, 0);
    // The port stays 0, so the system picks a free one and `getsockname` tells which. The socket
    // is held until the server has exited, so the port is taken throughout its run.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
    const auto busy = runProcess({KORVANE_BINARY, "--server", "--game", "tdm", "--port", std::to_string(ntohs(a.sin_port)),
                                  "--web", "http://127.0.0.1:1", "--data-dir", (data_.path() / "s1").string(), "--agones"},
                                 60);
    close(taken);
    EXPECT_EQ(busy.exitCode, 3) << busy.err;
    EXPECT_NE(busy.err.find("status 3 is a fault"), std::string::npos) << busy.err;

    // The metrics port taken: the same status, before the game starts.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in h{};
    h.sin_family = AF_INET;
    h.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&h), sizeof h), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    // `getsockname` overwrites the length, so it is set again before the second use.
    len = sizeof h;
    getsockname(holder, reinterpret_cast<sockaddr*>(&h), &len);
    const int metricsPort = ntohs(h.sin_port);
    const auto noMetrics = runProcess({KORVANE_BINARY, "--server", "--game", "tdm", "--port", "0", "--web",
                                       "http://127.0.0.1:1", "--data-dir", (data_.path() / "s2").string(),
                                       "--metrics-port", std::to_string(metricsPort)},
                                      60);
    // Both faults end with status 3; only the message shows that the metrics port was the cause.
    EXPECT_EQ(noMetrics.exitCode, 3) << noMetrics.err;
    EXPECT_NE(noMetrics.err.find("cannot open the metrics port"), std::string::npos) << noMetrics.err;
    close(holder);
    EXPECT_EQ(agones_.lifecycle(), std::vector<std::string>{});
}

// The first test's ordinary end, 16, and the port fault, 3, are each pinned here on their side of
// the rule.
TEST(ServerOperations, OrdinaryEndsCallForANewServerAndFaultsDoNot) {
    for (int status : {0, 10, 12, 13, 14, 16, 17}) EXPECT_TRUE(game::ServerOperations::exitCallsForNewServer(status)) << status;
    for (int status : {1, 2, 3, 11, 15, 134}) EXPECT_FALSE(game::ServerOperations::exitCallsForNewServer(status)) << status;
}

}  // namespace
