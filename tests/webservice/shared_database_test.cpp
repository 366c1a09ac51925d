// Several service processes on one PostgreSQL database: what one changes the others see, the
// schema is made once, conflicting writes lose nothing, and lost connections are replaced.
// These run only against the PostgreSQL test cluster.
#include <libpq-fe.h>
#include <signal.h>

#include <fstream>
#include <future>
#include <numeric>

#include "crypto.h"
#include "postgres_storage.h"
#include "support.h"

namespace korvane::web::test {
namespace {

// Asks until the reply's body is `expected` (a change from another process shows after its
// notification), for at most 3 s; returns the last body.
std::string bodyShowing(Http& http, const std::string& target, const std::string& expected) {
    std::string body = http.get(target).body;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (body != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        body = http.get(target).body;
    }
    return body;
}

class SharedDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testingPostgres()) GTEST_SKIP() << "needs the PostgreSQL test cluster";
    }
};

TEST_F(SharedDatabase, TwoServiceProcessesSeeEachOthersServersAndKills) {
    TestDatabase db;
    const NewServer server = registerWithProgram(db.location(), "Bank TDM");
    ASSERT_GT(server.id, 0);

    Program first({"--db", db.location(), "--listen", "127.0.0.1:0"});
    Program second({"--db", db.location(), "--listen", "127.0.0.1:0"});
    const int firstPort = first.waitForPort(), secondPort = second.waitForPort();
    ASSERT_GT(firstPort, 0);
    ASSERT_GT(secondPort, 0);
    Http a(firstPort), b(secondPort);
    const std::string list = "/masterserver.php?action=get&version=9&adrs=x";
    const auto pulse = [&](Http& http, int players) {
        return http.get("/masterserver.php?action=pulse&serverid=" + std::to_string(server.id) +
                            "&status=1&players=" + std::to_string(players),
                        serverCredentials(server));
    };

    // Each process caches the list; the other's pulses must still show in it.
    EXPECT_EQ(b.get(list).body, "");
    ASSERT_EQ(pulse(a, 3).body, "1succes");
    EXPECT_EQ(bodyShowing(b, list, "Bank TDM,3,8,TDM,127.0.0.1,27015,"),
              "Bank TDM,3,8,TDM,127.0.0.1,27015,");
    ASSERT_EQ(pulse(b, 5).body, "1succes");
    EXPECT_EQ(bodyShowing(a, list, "Bank TDM,5,8,TDM,127.0.0.1,27015,"),
              "Bank TDM,5,8,TDM,127.0.0.1,27015,");

    // Kills posted through either process add up in both, all-time and this month.
    const auto post = [&](Http& http, const std::string& kills) {
        return http.post("/post.php", {{"id", "G:7"}, {"name", "Ann"}, {"kills", kills}},
                         serverCredentials(server));
    };
    ASSERT_EQ(post(a, "4").body, "1succes");
    ASSERT_EQ(post(b, "6").body, "1succes");
    EXPECT_EQ(a.get("/getfullrank.php?nick=G:7").body, "Ann,10,0");
    EXPECT_EQ(b.get("/getfullrank.php?nick=G:7").body, "Ann,10,0");
    for (Http* http : {&a, &b}) {
        for (const char* type : {"1", "2"}) {
            const auto rows = split(http->get(std::string("/index.php?type=") + type).body, ',');
            ASSERT_EQ(rows.size(), 30u);
            EXPECT_EQ(rows[1], "Ann") << type;
            EXPECT_EQ(rows[2], "10") << type;
        }
    }
    // Ids issued by one process are recognised by the other (the key is in the database).
    const std::string issued = split(a.get("/getid.php").body, ',').at(1);
    ASSERT_EQ(post(a, "2").status, 200);
    ASSERT_EQ(b.post("/updateacc.php", {{"oid", "G:7"}, {"nid", issued}, {"name", "x"}}).status, 403);
    ASSERT_EQ(a.post("/post.php", {{"id", issued}, {"name", "Old"}, {"kills", "1"}},
                     serverCredentials(server)).status, 200);
    EXPECT_EQ(b.post("/updateacc.php", {{"oid", issued}, {"nid", "G:7"}, {"name", "x"}}).status, 200);
    EXPECT_EQ(a.get("/getfullrank.php?nick=G:7").body, "Old,13,0");

    // The operator removes the server: it leaves both lists.
    ASSERT_EQ(runProgram({"--db", db.location(), "remove-server", "--id",
                          std::to_string(server.id)}).exitCode, 0);
    EXPECT_EQ(bodyShowing(a, list, ""), "");
    EXPECT_EQ(bodyShowing(b, list, ""), "");
    EXPECT_EQ(pulse(a, 1).status, 403);

    first.signal(SIGTERM);
    second.signal(SIGTERM);
    EXPECT_EQ(first.wait(std::chrono::seconds(10)), 0);
    EXPECT_EQ(second.wait(std::chrono::seconds(10)), 0);
}

// Joins and kill posts for the same players through two storages (two processes' pools) at
// once: every kill ends up in exactly one record, and no joined-away id gets a record again.
TEST_F(SharedDatabase, ConcurrentJoinsAndKillPostsLoseNothing) {
    TestDatabase db;
    PostgresStorage one(db.location(), {4}), two(db.location(), {4});
    constexpr int kPlayers = 12, kRounds = 15, kMonth = 202501;
    const auto oldId = [](int i) { return "old" + std::to_string(i); };
    const auto newId = [](int i) { return "new" + std::to_string(i); };
    for (int i = 0; i < kPlayers; ++i) one.addKills(oldId(i), "Old", 1, kMonth);

    auto joiner = std::async(std::launch::async, [&] {
        for (int i = 0; i < kPlayers; ++i) EXPECT_EQ(one.joinPlayers(oldId(i), newId(i), "N"), JoinResult::Joined);
    });
    const auto poster = [&](Storage& storage, const std::function<std::string(int)>& id) {
        return std::async(std::launch::async, [&storage, id] {
            for (int round = 0; round < kRounds; ++round)
                for (int i = 0; i < kPlayers; ++i) storage.addKills(id(i), "", 1, kMonth);
        });
    };
    auto oldPoster = poster(two, oldId), newPoster = poster(one, newId), oldPoster2 = poster(one, oldId);
    joiner.get();
    oldPoster.get();
    newPoster.get();
    oldPoster2.get();

    const std::int64_t expectedEach = 1 + 3 * kRounds;
    for (int i = 0; i < kPlayers; ++i) {
        const auto joined = two.findPlayer(newId(i));
        ASSERT_TRUE(joined.has_value());
        EXPECT_EQ(joined->kills, expectedEach) << newId(i);
        EXPECT_EQ(joined->name, "Old");
        EXPECT_EQ(two.findPlayer(oldId(i))->kills, expectedEach);
    }
    const auto allTime = two.topAllTime(100), monthly = two.topMonthly(kMonth, 100);
    EXPECT_EQ(allTime.size(), static_cast<std::size_t>(kPlayers)) << "a record outside the joins";
    EXPECT_EQ(monthly.size(), static_cast<std::size_t>(kPlayers));
    const auto sum = [](const std::vector<RankedPlayer>& rows) {
        return std::accumulate(rows.begin(), rows.end(), std::int64_t{0},
                               [](std::int64_t total, const RankedPlayer& p) { return total + p.kills; });
    };
    EXPECT_EQ(sum(allTime), expectedEach * kPlayers);
    EXPECT_EQ(sum(monthly), expectedEach * kPlayers);
}

TEST_F(SharedDatabase, SchemaIsMadeOnceAndANewerOneIsRefused) {
    TestDatabase db;
    std::vector<std::future<void>> openers;
    for (int i = 0; i < 4; ++i)
        openers.push_back(std::async(std::launch::async, [&] { PostgresStorage storage(db.location()); }));
    for (auto& o : openers) EXPECT_NO_THROW(o.get());
    EXPECT_EQ(db.sql("SELECT count(*) || ':' || max(version) FROM schema_version"), "2:2");
    {
        PostgresStorage storage(db.location());
        storage.addKills("p1", "Ann", 3, 202501);
    }
    PostgresStorage reopened(db.location());
    EXPECT_EQ(reopened.findPlayer("p1")->kills, 3);

    db.sql("INSERT INTO schema_version(version) VALUES (99)");
    try {
        PostgresStorage refused(db.location());
        ADD_FAILURE() << "a newer schema was opened";
    } catch (const StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
    EXPECT_EQ(reopened.findPlayer("p1")->kills, 3);
}

// Other processes hear of a change to the server list; a pulse that only moves a listed
// server's time is no change, so the many heartbeats do not each take the notification lock.
TEST_F(SharedDatabase, OnlyPulsesThatChangeTheListNotifyOtherProcesses) {
    TestDatabase db;
    PostgresStorage storage(db.location());
    PGconn* listener = PQconnectdb(db.location().c_str());
    ASSERT_EQ(PQstatus(listener), CONNECTION_OK) << PQerrorMessage(listener);
    PQclear(PQexec(listener, "LISTEN korvane_servers"));
    // Notifications that reached the listener since the last look (each commit is delivered
    // before the storage call returns to us, so a short wait suffices).
    const auto heard = [&] {
        int count = 0;
        for (int round = 0; round < 20; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            PQconsumeInput(listener);
            while (PGnotify* n = PQnotifies(listener)) {
                ++count;
                PQfreemem(n);
            }
        }
        return count;
    };
    const ServerRegistration bank{"Bank TDM", "127.0.0.1", 27015, "TDM", 8, 9};
    const int id = storage.addServer(bank, hashSecret("s3cret"), std::nullopt, 1'000);
    EXPECT_GT(heard(), 0) << "a new server";

    struct Pulse {
        const char* what;
        int status, players;
        std::int64_t atMs;
        bool notifies;
    };
    const Pulse pulses[] = {
        {"the first pulse", 1, 3, 2'000, true},
        {"the same numbers 10 s later", 1, 3, 12'000, false},
        {"the same pulse again", 1, 3, 12'000, false},
        {"a player more", 1, 4, 22'000, true},
        {"the mission started", 2, 4, 32'000, true},
        {"the same, after the listing window", 2, 4, 62'000, true},
        {"the same numbers, 29 s later", 2, 4, 91'000, false},
    };
    for (const Pulse& p : pulses) {
        ASSERT_TRUE(storage.recordPulse(id, p.status, p.players, p.atMs)) << p.what;
        EXPECT_EQ(heard() > 0, p.notifies) << p.what;
    }
    ASSERT_TRUE(storage.removeServer(id));
    EXPECT_GT(heard(), 0) << "a removed server";
    PQfinish(listener);
}

TEST_F(SharedDatabase, ConnectionsClosedByTheDatabaseAreReplaced) {
    TestDatabase db;
    const NewServer server = registerWithProgram(db.location(), "Bank TDM");
    ASSERT_GT(server.id, 0);
    Program web({"--db", db.location(), "--listen", "127.0.0.1:0"});
    const int port = web.waitForPort();
    ASSERT_GT(port, 0);
    Http http(port);
    const std::string pulse = "/masterserver.php?action=pulse&serverid=" +
                              std::to_string(server.id) + "&status=1&players=";
    ASSERT_EQ(http.get(pulse + "1", serverCredentials(server)).body, "1succes");
    ASSERT_EQ(http.post("/post.php", {{"id", "p"}, {"name", "Ann"}, {"kills", "2"}},
                        serverCredentials(server)).body, "1succes");

    // As when the database restarts or an administrator ends the sessions.
    db.sql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
           "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    EXPECT_EQ(http.get("/getfullrank.php?nick=p").body, "Ann,2,0");
    EXPECT_EQ(http.post("/post.php", {{"id", "p"}, {"name", "Ann"}, {"kills", "2"}},
                        serverCredentials(server)).body, "1succes");
    EXPECT_EQ(http.get(pulse + "4", serverCredentials(server)).body, "1succes");
    EXPECT_EQ(http.get("/masterserver.php?action=get&version=9&adrs=x").body,
              "Bank TDM,4,8,TDM,127.0.0.1,27015,");
    EXPECT_EQ(http.get("/getfullrank.php?nick=p").body, "Ann,4,0");

    // The listener came back too: a change from elsewhere still reaches the cached list.
    PostgresStorage elsewhere(db.location());
    ASSERT_TRUE(elsewhere.recordPulse(server.id, 1, 6, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          std::chrono::system_clock::now().time_since_epoch())
                                                          .count()));
    EXPECT_EQ(bodyShowing(http, "/masterserver.php?action=get&version=9&adrs=x",
                          "Bank TDM,6,8,TDM,127.0.0.1,27015,"),
              "Bank TDM,6,8,TDM,127.0.0.1,27015,");
}

TEST_F(SharedDatabase, TheDatabasePasswordIsNeverShown) {
    TestDatabase db;
    const std::string password = db.password();
    ASSERT_GE(password.size(), 16u);
    Program web({"--db", db.location(), "--listen", "127.0.0.1:0"});
    ASSERT_GT(web.waitForPort(), 0);
    web.signal(SIGTERM);
    std::string log;
    for (std::string line; !(line = web.readErrLine(std::chrono::seconds(5))).empty();) log += line + "\n";
    EXPECT_EQ(web.wait(std::chrono::seconds(10)), 0);
    EXPECT_EQ(log.find(password), std::string::npos) << log;
    EXPECT_EQ(describeStorage(db.location()).find(password), std::string::npos);
    EXPECT_NE(describeStorage(db.location()).find("postgresql://korvane@127.0.0.1:"), std::string::npos);

    // A wrong password fails clearly, without echoing it.
    std::string wrong = db.location();
    const std::string typo = "wrong" + password.substr(5);
    wrong.replace(wrong.find(password), password.size(), typo);
    const CommandResult refused = runProgram({"--db", wrong, "list-servers"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("cannot connect"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find(typo), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace korvane::web::test

namespace korvane::web::test {
namespace {

// tools/webservice/behind-nginx.sh: several korvane-web on one database behind nginx.
class BehindNginx {
public:
    BehindNginx(const std::string& db, int instances) {
        command_ = std::string(KORVANE_SOURCE_DIR) + "/tools/webservice/behind-nginx.sh";
        const std::string start = command_ + " start " + dir_.path() + " " + KORVANE_WEB_BINARY + " '" + db + "' " +
                                  std::to_string(instances);
        started_ = std::system(start.c_str()) == 0;
        std::ifstream port(dir_.file("port"));
        port >> port_;
        std::ifstream list(dir_.file("instances"));
        for (pid_t pid; list >> pid;) {
            int ignored;
            list >> ignored;
            pids_.push_back(pid);
        }
    }
    ~BehindNginx() { std::system((command_ + " stop " + dir_.path()).c_str()); }
    bool started() const { return started_ && port_ > 0; }
    int port() const { return port_; }
    const std::vector<pid_t>& instances() const { return pids_; }

private:
    TempDir dir_;
    std::string command_;
    bool started_ = false;
    int port_ = 0;
    std::vector<pid_t> pids_;
};

// The game's requests and the servers' pulses through nginx to two instances, one of them
// killed while kill posts and server lists are under way: every kill post answered "1succes"
// is stored, the other instance takes the rest, and no server list fails.
TEST_F(SharedDatabase, BehindNginxAKilledInstanceLosesNoAnsweredRequest) {
    TestDatabase db;
    const NewServer server = registerWithProgram(db.location(), "Bank TDM");
    ASSERT_GT(server.id, 0);
    BehindNginx proxy(db.location(), 2);
    ASSERT_TRUE(proxy.started());
    ASSERT_EQ(proxy.instances().size(), 2u);
    Http http(proxy.port());

    // What the game and its servers send, through the proxy.
    const auto issued = split(http.get("/getid.php").body, ',');
    ASSERT_EQ(issued.size(), 2u);
    EXPECT_EQ(issued[0], "1337");
    const std::string pulse = "/masterserver.php?action=pulse&serverid=" + std::to_string(server.id) +
                              "&status=1&players=2";
    ASSERT_EQ(http.get(pulse, serverCredentials(server)).body, "1succes");
    ASSERT_EQ(http.post("/post.php", {{"id", issued[1]}, {"name", "Ann"}, {"kills", "5"}}, serverCredentials(server)).body,
              "1succes");
    EXPECT_EQ(http.get("/getfullrank.php?nick=" + issued[1]).body, "Ann,5,0");
    EXPECT_EQ(split(http.get("/index.php?type=1").body, ',').size(), 30u);
    EXPECT_EQ(http.get("/masterserver.php?action=get&version=9&adrs=" + issued[1]).body,
              "Bank TDM,2,8,TDM,127.0.0.1,27015,");

    constexpr int kPosters = 4, kPerPoster = 500;
    std::atomic<int> answered{0}, refusedPosts{0}, failedLists{0}, listsAfterKill{0};
    std::atomic<bool> killed{false}, done{false};
    std::vector<std::vector<std::string>> acked(kPosters);
    std::vector<int> answeredAfterKill(kPosters, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kPosters; ++t)
        threads.emplace_back([&, t] {
            Http client(proxy.port());
            for (int i = 0; i < kPerPoster; ++i) {
                const std::string id = "p" + std::to_string(t) + "-" + std::to_string(i);
                const HttpReply r = client.post("/post.php", {{"id", id}, {"name", "N"}, {"kills", "3"}},
                                                serverCredentials(server));
                if (r.body == "1succes") {
                    acked[static_cast<std::size_t>(t)].push_back(id);
                    ++answered;
                    if (killed) ++answeredAfterKill[static_cast<std::size_t>(t)];
                } else {
                    ++refusedPosts;
                }
            }
        });
    threads.emplace_back([&] {
        Http client(proxy.port());
        while (!done) {
            const HttpReply r = client.get("/masterserver.php?action=get&version=9&adrs=x");
            if (r.status != 200) ++failedLists;
            if (killed) ++listsAfterKill;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    while (answered < 300) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(::kill(proxy.instances()[0], SIGKILL), 0);
    killed = true;
    for (int t = 0; t < kPosters; ++t) threads[static_cast<std::size_t>(t)].join();
    done = true;
    threads.back().join();

    // Every answered post is stored, once.
    const auto storage = openStorage(db.location());
    for (const auto& ids : acked)
        for (const std::string& id : ids) {
            const auto player = storage->findPlayer(id);
            ASSERT_TRUE(player.has_value()) << id << " was answered but is lost";
            EXPECT_EQ(player->kills, 3) << id;
        }
    // The other instance took over: each poster was answered after the kill, and only posts in
    // flight at the kill (never resent: they may have been stored) went unanswered.
    for (int t = 0; t < kPosters; ++t) EXPECT_GT(answeredAfterKill[static_cast<std::size_t>(t)], 50) << t;
    EXPECT_LE(refusedPosts, 2 * kPosters);
    EXPECT_GT(listsAfterKill, 0);
    EXPECT_EQ(failedLists, 0);
    EXPECT_EQ(http.get(pulse, serverCredentials(server)).body, "1succes");
}

}  // namespace
}  // namespace korvane::web::test
