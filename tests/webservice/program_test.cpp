// The real korvane-web program: starting on a free port, stopping on a signal, the
// operator's commands, and what survives a killed process.
#include <signal.h>

#include <filesystem>
#include <set>

#include "support.h"

namespace korvane::web::test {
namespace {

TEST(Program, StartsOnAFreePortAndStopsCleanlyOnSigterm) {
    TestDatabase db;
    // Port 0 lets the system pick a free port, so tests can run side by side; waitForPort then
    // tells which one it was.
    Program web({"--db", db.location(), "--listen", "127.0.0.1:0"});
    const int port = web.waitForPort();
    ASSERT_GT(port, 0);
    Http http(port);
    EXPECT_EQ(http.get("/health").body, "ok");
    web.signal(SIGTERM);
    // Exit code 0 means that the program handled the signal and ended by itself. A process killed
    // by a signal is reported as 128 plus its number, as in the SIGKILL test below.
    EXPECT_EQ(web.wait(std::chrono::seconds(10)), 0);
}

TEST(Program, SigtermEndsItWithinASecondWhileClientsHoldConnections) {
    TempDir dir;
    Program web({"--db", dir.file("web.sqlite"), "--listen", "127.0.0.1:0"});
    const int port = web.waitForPort();
    ASSERT_GT(port, 0);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 100; ++i) {  // half a request each, and then nothing
        held.push_back(std::make_unique<RawConnection>(port, "127.0.0." + std::to_string(2 + i % 2)));
        // The header promises 10 body bytes and just 3 follow ("id="), so the service is left
        // waiting for 7 more on each of the 100 connections.
        ASSERT_TRUE(held.back()->send("POST /post.php HTTP/1.1\r\nContent-Length: 10\r\n\r\nid="));
    }
    // This client has finished its request and stays connected, so shutdown also meets an idle
    // connection besides the half-sent requests.
    Http keptAlive(port);
    ASSERT_EQ(keptAlive.get("/health").body, "ok");
    web.signal(SIGTERM);
    EXPECT_EQ(web.wait(std::chrono::seconds(5)), 0);
    for (auto& c : held) EXPECT_TRUE(c->closedWithin(std::chrono::seconds(1)));
}

TEST(Program, OperatorCommandsRegisterListAndRemoveServers) {
    TestDatabase database;
    const std::string db = database.location();
    const NewServer server = registerWithProgram(db, "Bank TDM");
    ASSERT_GT(server.id, 0);
    ASSERT_EQ(server.secret.size(), 64u);

    const CommandResult listed = runProgram({"--db", db, "list-servers"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.out.find("Bank TDM"), std::string::npos);
    // The secret is handed out at registration; listing must not show it again on either output
    // stream.
    EXPECT_EQ(listed.out.find(server.secret), std::string::npos);
    EXPECT_EQ(listed.err.find(server.secret), std::string::npos);

    // The service runs on the same database as the commands, so the removal below is tested
    // against a live process.
    Program web({"--db", db, "--listen", "127.0.0.1:0"});
    const int port = web.waitForPort();
    ASSERT_GT(port, 0);
    Http http(port);
    const std::string pulse = "/masterserver.php?action=pulse&serverid=" +
                              std::to_string(server.id) + "&status=1&players=2";
    EXPECT_EQ(http.get(pulse, serverCredentials(server)).body, "1succes");
    // The row holds name, players, maximum players, type, address and port. The 2 comes from the
    // pulse just sent and the rest from the registration.
    EXPECT_EQ(http.get("/masterserver.php?action=get&version=9&adrs=x").body,
              "Bank TDM,2,8,TDM,127.0.0.1,27015,");

    EXPECT_EQ(runProgram({"--db", db, "remove-server", "--id", std::to_string(server.id)}).exitCode, 0);
    // The request that listed the server a moment ago now finds nothing, without a restart of the
    // service.
    EXPECT_EQ(http.get("/masterserver.php?action=get&version=9&adrs=x").body, "");
    EXPECT_EQ(http.get(pulse, serverCredentials(server)).status, 403);
    // Removing a server that is already gone exits with 1, while refused arguments and unknown
    // commands below exit with 2.
    EXPECT_EQ(runProgram({"--db", db, "remove-server", "--id", std::to_string(server.id)}).exitCode, 1);

    // Refused input registers nothing.
    const CommandResult bad = runProgram({"--db", db, "register-server", "--name", "A,B", "--address",
                                          "127.0.0.1", "--port", "1", "--type", "TDM",
                                          "--max-players", "8", "--version", "9"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.out.find("secret"), std::string::npos);
    // The search is for a bare capital "A". It works because "Bank TDM" has been removed and has
    // none, but a heading with that letter would fail it too.
    EXPECT_EQ(runProgram({"--db", db, "list-servers"}).out.find("A"), std::string::npos);
    EXPECT_EQ(runProgram({"--db", db, "register-server", "--name", "X"}).exitCode, 2);
    EXPECT_EQ(runProgram({"--db", db, "no-such-command"}).exitCode, 2);
}

TEST(Program, DataFolderFollowsXdgDataHomeAndDataDir) {
    TempDir dir;
    ASSERT_EQ(runProgram({"list-servers"}, {"XDG_DATA_HOME=" + dir.file("xdg")}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("xdg/korvane/web.sqlite")));
    // An empty XDG_DATA_HOME counts as unset, so the folder falls back to .local/share under HOME.
    ASSERT_EQ(runProgram({"list-servers"}, {"XDG_DATA_HOME=", "HOME=" + dir.file("home")}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("home/.local/share/korvane/web.sqlite")));
    // A folder given with --data-dir is used as it is, without the "korvane" folder that the two
    // defaults add.
    ASSERT_EQ(runProgram({"--data-dir", dir.file("mine"), "list-servers"}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("mine/web.sqlite")));
}

// Several game servers post kills as fast as they can; the service is killed mid-burst. Every
// post that was answered "1succes" must be in the file afterwards.
TEST(Program, KilledServiceKeepsEveryAnsweredKillPost) {
    TestDatabase database;
    const std::string db = database.location();
    const NewServer server = registerWithProgram(db, "Bank TDM");
    Program web({"--db", db, "--listen", "127.0.0.1:0"});
    const int port = web.waitForPort();
    ASSERT_GT(port, 0);

    constexpr int kPosters = 4;
    // The main thread polls this counter while the posters run, so it is atomic. The two vectors
    // need no lock: they get their full size before the threads start, each thread writes to its
    // own slot, and they are read after the join.
    std::atomic<int> answered{0};
    std::vector<std::vector<std::string>> acked(kPosters);
    std::vector<int> sent(kPosters, 0);
    std::vector<std::thread> posters;
    for (int t = 0; t < kPosters; ++t) {
        posters.emplace_back([&, t] {
            Http http(port);
            for (int i = 0; i < 5000; ++i) {
                const std::string id = "p" + std::to_string(t) + "-" + std::to_string(i);
                // Noted before the post goes out, so that a post cut off by the kill is still
                // known afterwards.
                sent[static_cast<std::size_t>(t)] = i + 1;
                const HttpReply r = http.post("/post.php", {{"id", id}, {"name", "N"}, {"kills", "3"}},
                                              serverCredentials(server));
                if (r.status == 0) return;  // the service is gone
                // A failed ASSERT returns from this lambda only, so it ends one poster and not the
                // test.
                ASSERT_EQ(r.body, "1succes");
                acked[static_cast<std::size_t>(t)].push_back(id);
                ++answered;
            }
        });
    }
    // Killed once enough posts were answered, or at the deadline: a service that stalls or
    // answers wrongly (the posters stop) fails here instead of hanging the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (answered < 400 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read before the signal, because posters may still receive answers until the process is gone.
    const int answeredBeforeKill = answered;
    web.signal(SIGKILL);
    // SIGKILL is 9, so the expected code is 137; any other code would mean that the program ended
    // some other way.
    EXPECT_EQ(web.wait(std::chrono::seconds(10)), 128 + SIGKILL);
    // The threads are joined before the ASSERT below, which may leave the test early: destroying a
    // thread that is still joinable ends the whole process.
    for (auto& p : posters) p.join();
    ASSERT_GE(answeredBeforeKill, 400) << "posts answered within 60 s";

    // The service is dead by now, so what is read here comes from the database and not from its
    // memory.
    const auto reopenedStorage = openStorage(db);
    Storage& reopened = *reopenedStorage;
    std::size_t checked = 0;
    for (int t = 0; t < kPosters; ++t) {
        for (const std::string& id : acked[static_cast<std::size_t>(t)]) {
            const auto player = reopened.findPlayer(id);
            ASSERT_TRUE(player.has_value()) << id << " was answered but is lost";
            // Each id is posted once with 3 kills, so 3 means stored exactly once.
            EXPECT_EQ(player->kills, 3) << id;
            ++checked;
        }
        // Posts never answered may or may not have landed, but none is counted twice.
        const std::size_t lastSent = static_cast<std::size_t>(sent[static_cast<std::size_t>(t)]);
        // With 121 posts sent and 120 answered by thread 0, the open one is "p0-120". It may be
        // missing or hold 3 kills, but 6 would mean that it was counted twice.
        if (lastSent > acked[static_cast<std::size_t>(t)].size()) {
            const auto player = reopened.findPlayer("p" + std::to_string(t) + "-" +
                                                    std::to_string(lastSent - 1));
            EXPECT_TRUE(!player || player->kills == 3);
        }
    }
    // A poster stores the id before it raises the counter, so at least 400 ids must be there to
    // check.
    EXPECT_GE(checked, 400u);
    // All 4 * 5000 = 20000 posts answered would mean that the kill came after the work was done
    // and tested nothing.
    EXPECT_LT(checked, static_cast<std::size_t>(kPosters) * 5000) << "the burst ended before the kill";
}

}  // namespace
}  // namespace korvane::web::test
