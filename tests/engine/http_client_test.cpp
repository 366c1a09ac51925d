// The HTTP client against a real server on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "engine/http/http_client.h"

using namespace engine;

namespace {

// Runs an httplib server on a background thread for the length of a test. The constructor returns
// once the server reports that it is running, so a test can send requests straight away, and the
// destructor ends the thread.
class LocalServer {
public:
    LocalServer() {
        server_.Get("/getid.php", [](const httplib::Request&, httplib::Response& res) { res.set_content("1337,abc", "text/plain"); });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            res.set_content("late", "text/plain");
        });
        server_.Post("/post.php", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("name") + "|" + req.get_param_value("kills"), "text/plain");
        });
        // Binding happens here, on the test's own thread, so port_ is set before the server thread
        // starts and url() can read it without a lock. The system picks a free port, so no fixed
        // number has to be available.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        // stop() comes first because listen_after_bind() returns once the server stops; joining
        // before that would wait forever.
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

HttpResponse await(HttpClient& http, const std::function<void(HttpClient::Done)>& send) {
    bool done = false;
    HttpResponse out;
    send([&](const HttpResponse& r) {
        out = r;
        done = true;
    });
    // At most 2000 rounds of at least 2 ms each, so a lost reply fails the test after four seconds
    // or somewhat more instead of hanging it.
    for (int i = 0; i < 2000 && !done; ++i) {
        http.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(done);
    return out;
}

}  // namespace

TEST(HttpClient, CompletesWithTheReplyOrAnErrorText) {
    LocalServer server;
    EventLog log;
    HttpClient http(log);
    auto ok = await(http, [&](auto done) { http.get(server.url("/getid.php"), done); });
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.text, "1337,abc");
    auto missing = await(http, [&](auto done) { http.get(server.url("/missing"), done); });
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error.find("404"), std::string::npos);
    auto posted = await(http, [&](auto done) {
        // Unescaped, this body would read name=a&b=c d&kills=12, and the server would take the
        // name as just "a".
        http.postForm(server.url("/post.php"), {{"name", "a&b=c d"}, {"kills", "12"}}, done);
    });
    EXPECT_EQ(posted.text, "a&b=c d|12");  // form fields are escaped on the way
    EXPECT_EQ(log.records()[0], "http GET " + server.url("/getid.php"));
    // GET /missing accounts for record 1, so index 2 also shows that the 404 added no record of
    // its own before the POST.
    EXPECT_EQ(log.records()[2], "http POST " + server.url("/post.php"));
}

TEST(HttpClient, ARefusedConnectionIsAnErrorNotAHang) {
    EventLog log;
    HttpClient http(log);
    // Port 1 on loopback refuses at once.
    auto r = await(http, [&](auto done) { http.get("http://127.0.0.1:1/getid.php", done); });
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.empty());
}

TEST(HttpClient, PollingNeverWaitsForASlowReply) {
    LocalServer server;
    EventLog log;
    HttpClient http(log);
    bool done = false;
    http.get(server.url("/slow"), [&](const HttpResponse&) { done = true; });
    const auto before = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) http.poll();
    // The handler sleeps for 300 ms, so a poll that waited for the reply would push the loop past
    // this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(250));
    EXPECT_FALSE(done);
    EXPECT_EQ(http.inFlight(), 1u);
}
