// The HTTP layer under traffic a hostile or careless client sends: slow and endless requests,
// ambiguous ones, pipelined ones, more connections than it takes.
#include <algorithm>
#include <filesystem>

#include "support.h"

namespace korvane::web::test {
namespace {

using namespace std::chrono_literals;

class HttpLayerTest : public WebServiceTest {
protected:
    // A second server on the same service, with limits of the test's own.
    int startServer(const HttpLimits& limits) {
        extra_ = std::make_unique<HttpServer>(*service_, HttpOptions{"127.0.0.1", 0, 1, limits});
        extra_->bind();
        extraServing_ = std::thread([this] { extra_->run(); });
        return extra_->port();
    }
    void TearDown() override {
        if (extra_) extra_->stop();
        if (extraServing_.joinable()) extraServing_.join();
        extra_.reset();
        WebServiceTest::TearDown();
    }
    int port() const { return server_->port(); }

    std::unique_ptr<HttpServer> extra_;
    std::thread extraServing_;
};

std::string loopback(int n) { return "127.0.0." + std::to_string(n); }

// A kill post as raw bytes: the head (request line and headers, each ending in CRLF, without
// the blank line) and the body.
std::string rawPost(const NewServer& s, const std::string& body, const std::string& extraHeaders = "") {
    return "POST /post.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "X-Korvane-Server-Id: " + std::to_string(s.id) + "\r\nX-Korvane-Server-Secret: " +
           s.secret + "\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

TEST_F(HttpLayerTest, SlowClientsDoNotHoldUpAnyoneElse) {
    // Each sends the start of a request and then nothing, from four addresses.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port(), loopback(2 + i % 4)));
        ASSERT_TRUE(slow.back()->connected());
        ASSERT_TRUE(slow.back()->send("GET /health HTTP/1.1\r\nHo"));
    }
    EXPECT_EQ(http_->get("/health").body, "ok");
    EXPECT_EQ(http_->get("/getfullrank.php?nick=nobody").body, ",-1,0");
    // They were held, not dropped: one that finishes its request is answered.
    ASSERT_TRUE(slow.front()->send("st: x\r\n\r\n"));
    EXPECT_EQ(slow.front()->reply().body, "ok");
}

TEST_F(HttpLayerTest, ConnectionsPastTheCapsAreAnswered503AndClosed) {
    HttpLimits limits;
    limits.maxConnections = 5;
    limits.maxConnectionsPerAddress = 3;
    const int extra = startServer(limits);
    const std::string health = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
    std::vector<std::unique_ptr<RawConnection>> open;
    const auto connect = [&](int from) {
        open.push_back(std::make_unique<RawConnection>(extra, loopback(from)));
        EXPECT_TRUE(open.back()->send(health));
        return open.back()->reply().status;
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(connect(2), 200);
    EXPECT_EQ(connect(2), 503);  // a fourth from the same address
    EXPECT_TRUE(open.back()->closedWithin(2s));
    EXPECT_EQ(connect(3), 200);
    EXPECT_EQ(connect(3), 200);
    EXPECT_EQ(connect(4), 503);  // five open in all
    open.erase(open.begin());    // one goes: there is room again
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(connect(4), 200);
}

TEST_F(HttpLayerTest, ATricklingRequestIsCutOffAtItsDeadlineAndAnIdleConnectionAtItsOwn) {
    HttpLimits limits;
    limits.requestTimeout = 400ms;
    limits.idleTimeout = 400ms;
    const int extra = startServer(limits);

    // A byte every 50 ms, for ever: each byte on time, the whole request never done.
    RawConnection trickle(extra);
    ASSERT_TRUE(trickle.send("GET /health HTTP/1.1\r\nX-Padding: "));
    bool cut = false;
    for (int i = 0; i < 100 && !cut; ++i) {  // 5 s at most
        std::this_thread::sleep_for(50ms);
        cut = !trickle.send("a") || trickle.readable();
    }
    EXPECT_TRUE(cut) << "a request trickled in for 5 s with a 0.4 s deadline";

    RawConnection idle(extra);
    ASSERT_TRUE(idle.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(idle.reply().body, "ok");
    EXPECT_TRUE(idle.closedWithin(3s));
}

TEST_F(HttpLayerTest, EndlessLinesAndOversizedBodiesAreRefusedAtTheirLimits) {
    const NewServer server = addServer();
    struct Case {
        const char* what;
        std::string start;
        std::string filler;  // sent over and over after the start
        int status;
    };
    const Case cases[] = {
        {"request line", "GET /getfullrank.php?nick=", "a", 414},
        {"header line", "GET /health HTTP/1.1\r\nX-Long: ", "a", 431},
        {"many headers", "GET /health HTTP/1.1\r\n", "X-Many: a\r\n", 431},
        {"huge Content-Length", rawPost(server, "").substr(0, rawPost(server, "").find("Content-Length")) +
                                    "Content-Length: 99999999999\r\n\r\n", "id=a&", 413},
        {"chunked body past 64 KiB", "POST /post.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"
                                     "Content-Type: application/x-www-form-urlencoded\r\n\r\n",
         "1000\r\n" + std::string(4096, 'a') + "\r\n", 413},
    };
    for (const Case& c : cases) {
        RawConnection raw(port());
        ASSERT_TRUE(raw.send(c.start)) << c.what;
        std::string chunk;
        while (chunk.size() < 16384) chunk += c.filler;
        std::size_t sent = c.start.size();
        // 4 MiB at most, a piece every few milliseconds: the refusal must come long before.
        while (sent < 4 * 1024 * 1024 && !raw.readable(5ms) && raw.send(chunk)) sent += chunk.size();
        EXPECT_EQ(raw.reply().status, c.status) << c.what << " after " << sent << " bytes";
        EXPECT_LT(sent, 1024u * 1024) << c.what;
        EXPECT_TRUE(raw.closedWithin(3s)) << c.what;
    }
    // Up to the limits all is well: a 60 KiB form (its name cut to 32 bytes) and 100 ids of
    // 128 bytes in one request line.
    ASSERT_EQ(postKills(server, "p1", std::string(60 * 1024, 'E'), "3").body, "1succes");
    EXPECT_EQ(rank("p1").body, std::string(32, 'E') + ",3,0");
    std::string ids;
    for (int i = 0; i < 100; ++i) ids += std::string(125, 'x') + std::to_string(100 + i) + ",";
    EXPECT_EQ(http_->get("/getplayersdata.php?info=" + ids).status, 200);
}

TEST_F(HttpLayerTest, AmbiguousRequestsAreRefusedAndWriteNothing) {
    const NewServer server = addServer();
    ASSERT_EQ(postKills(server, "victim", "Victim", "10").body, "1succes");
    const std::string secretLine = "X-Korvane-Server-Secret: " + server.secret + "\r\n";
    const auto withSecret = [&](const std::string& request, const std::string& replacement) {
        std::string r = request;
        r.replace(r.find(secretLine), secretLine.size(), replacement);
        return r;
    };
    const std::string good = "id=victim&name=Victim&kills=5";
    const std::string chunked = "POST /post.php HTTP/1.1\r\nHost: x\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\nX-Korvane-Server-Id: " +
                                std::to_string(server.id) + "\r\n" + secretLine;
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"raw = inside a number", rawPost(server, "id=victim&name=V&kills=1=999"), 400},
        {"raw = inside an id", rawPost(server, "id=victim=x&name=V&kills=5"), 400},
        {"same field twice, same value", rawPost(server, good + "&kills=5"), 400},
        {"a field in the query and the body",
         [&] {
             std::string r = rawPost(server, good);
             r.replace(r.find("/post.php"), 9, "/post.php?kills=5");
             return r;
         }(),
         400},
        {"escaped NUL in a value", rawPost(server, "id=victim&name=V%00x&kills=5"), 400},
        {"raw NUL in the body", rawPost(server, std::string("id=victim&name=V\0x&kills=5", 26)), 400},
        {"broken escape", rawPost(server, "id=victim&name=V%G1&kills=5"), 400},
        {"Content-Length and Transfer-Encoding",
         chunked + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n1d\r\n" + good + "\r\n0\r\n\r\n", 400},
        {"a transfer coding other than chunked",
         chunked + "Transfer-Encoding: gzip, chunked\r\n\r\n1d\r\n" + good + "\r\n0\r\n\r\n", 501},
        {"NUL inside the secret header",
         withSecret(rawPost(server, good), "X-Korvane-Server-Secret: " + server.secret + std::string(1, '\0') + "junk\r\n"),
         400},
        {"the secret header twice", withSecret(rawPost(server, good), secretLine + "X-Korvane-Server-Secret: 00\r\n"), 400},
        {"a body that is not a form",
         [&] {
             std::string r = rawPost(server, good);
             r.replace(r.find("application/x-www-form-urlencoded"), 33, "text/plain");
             return r;
         }(),
         415},
    };
    for (const Case& c : cases) {
        RawConnection raw(port());
        ASSERT_TRUE(raw.send(c.request)) << c.what;
        const HttpReply reply = raw.reply();
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    }
    EXPECT_EQ(rank("victim").body, "Victim,10,0");
    EXPECT_EQ(rank("x").body, ",-1,0");
    // The same requests made plainly are taken, chunked too.
    RawConnection raw(port());
    ASSERT_TRUE(raw.send(chunked + "Transfer-Encoding: chunked\r\n\r\n1d\r\n" + good + "\r\n0\r\n\r\n"));
    EXPECT_EQ(raw.reply().body, "1succes");
    EXPECT_EQ(rank("victim").body, "Victim,15,0");
}

TEST_F(HttpLayerTest, PipelinedRequestsAreAllAnsweredInOrder) {
    const NewServer server = addServer();
    ASSERT_EQ(postKills(server, "a", "Ann", "5").status, 200);
    RawConnection raw(port());
    std::string requests;
    for (const char* target : {"/getfullrank.php?nick=a", "/nothing", "/getfullrank.php?nick=b", "/health"})
        requests += std::string("GET ") + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
    requests += rawPost(server, "id=b&name=Ben&kills=2");
    requests += "GET /getfullrank.php?nick=b HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_TRUE(raw.send(requests));
    const auto replies = raw.replies(6, 5s);
    ASSERT_EQ(replies.size(), 6u);
    EXPECT_EQ(replies[0].body, "Ann,5,0");
    EXPECT_EQ(replies[1].status, 404);
    EXPECT_EQ(replies[2].body, ",-1,0");
    EXPECT_EQ(replies[3].body, "ok");
    EXPECT_EQ(replies[4].body, "1succes");
    EXPECT_EQ(replies[5].body, "Ben,2,0");
}

TEST_F(HttpLayerTest, ConnectionsWaitInTheBacklogUntilTheServiceServesThem) {
    // Bound and listening but not yet serving: the kernel queues the connections. With a short
    // backlog the later ones would not even connect.
    HttpServer waiting(*service_, HttpOptions{"127.0.0.1", 0, 1, {}});
    waiting.bind();
    std::vector<std::unique_ptr<RawConnection>> queued;
    for (int i = 0; i < 60; ++i) {
        queued.push_back(std::make_unique<RawConnection>(waiting.port(), loopback(2 + i % 3)));
        ASSERT_TRUE(queued.back()->connected()) << "connection " << i;
        ASSERT_TRUE(queued.back()->send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    }
    std::thread serving([&] { waiting.run(); });
    for (auto& c : queued) EXPECT_EQ(c->reply().body, "ok");
    waiting.stop();
    serving.join();
}

// A burst of kill posts, as fast as four game servers can send them: the journal beside the
// database stays within its bound the whole time.
TEST_F(HttpLayerTest, SqliteJournalStaysBoundedThroughABurstOfKillPosts) {
    if (testingPostgres()) GTEST_SKIP() << "SQLite's journal";
    const NewServer server = addServer();
    constexpr std::uintmax_t kBound = 64ull * 1024 * 1024;
    std::atomic<bool> over{false};
    std::atomic<int> posted{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            Http http(port());
            for (int i = 0; i < 2500 && !over; ++i) {
                const std::string id = "p" + std::to_string(t) + "-" + std::to_string(i);
                const HttpReply r = http.post("/post.php", {{"id", id}, {"name", "N"}, {"kills", "1"}},
                                              credentials(server));
                if (r.body != "1succes") return;
                ++posted;
            }
        });
    }
    std::uintmax_t largest = 0;
    const std::string wal = dbPath_ + "-wal";
    for (bool running = true; running;) {
        running = posted < 10000 && std::any_of(posters.begin(), posters.end(), [](auto& p) { return p.joinable(); });
        std::error_code ec;
        const auto size = std::filesystem::file_size(wal, ec);
        if (!ec) largest = std::max(largest, size);
        if (largest > kBound) over = true;  // no need to fill the disk to show it
        if (over || posted >= 10000) break;
        std::this_thread::sleep_for(5ms);
    }
    for (auto& p : posters) p.join();
    EXPECT_EQ(posted, 10000);
    EXPECT_LE(largest, kBound) << "the journal grew past its bound";
    EXPECT_EQ(rank("p3-2499").body, "N,1,0");
}

}  // namespace
}  // namespace korvane::web::test
