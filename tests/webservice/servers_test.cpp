// Pulses and the server list, over HTTP, with the clock under the test's control.
#include "support.h"

namespace korvane::web::test {
namespace {

using ServersTest = WebServiceTest;

// One clock runs through the whole life of a listing. A server shows only while its version is the
// one asked for, its last pulse had status 1 and that pulse is at most kListingWindowMs old.
// Registration alone does not list it, as the server that never pulses shows.
TEST_F(ServersTest, ListShowsJoinableServersOfTheVersionPulsedInTheLast30Seconds) {
    const NewServer listed = addServer("Bank TDM", 9, 8, 27015);
    const NewServer started = addServer("Casino Coop", 9, 4, 27016);
    const NewServer older = addServer("Old build", 8, 8, 27017);
    addServer("Never pulsed", 9, 8, 27018);
    EXPECT_EQ(serverList().body, "");

    ASSERT_EQ(pulse(listed, 1, 3).body, "1succes");
    ASSERT_EQ(pulse(started, 1, 2).body, "1succes");
    ASSERT_EQ(pulse(started, 2, 0).body, "1succes");  // its mission started: off the list
    ASSERT_EQ(pulse(older, 1, 1).body, "1succes");
    // Six fields and a trailing ",": the game counts (7 - 1) / 6 = 1 server.
    EXPECT_EQ(serverList().body, "Bank TDM,3,8,TDM,127.0.0.1,27015,");
    EXPECT_EQ(serverList(8).body, "Old build,1,8,TDM,127.0.0.1,27017,");
    EXPECT_EQ(serverList(10).body, "");

    // The window is inclusive: a pulse exactly kListingWindowMs old is still listed, and one more
    // millisecond drops it.
    advanceClock(kListingWindowMs);
    EXPECT_EQ(serverList().body, "Bank TDM,3,8,TDM,127.0.0.1,27015,");
    advanceClock(1);
    EXPECT_EQ(serverList().body, "");

    // A fresh pulse brings a server back whether it aged out or left with status 2, and a full
    // server, 8 of 8, is listed too.
    ASSERT_EQ(pulse(listed, 1, 8).status, 200);
    ASSERT_EQ(pulse(started, 1, 1).status, 200);
    EXPECT_EQ(serverList().body,
              "Bank TDM,8,8,TDM,127.0.0.1,27015,Casino Coop,1,4,TDM,127.0.0.1,27016,");
    // Two servers of six fields, each field followed by a comma, split into 2 * 6 + 1 = 13 pieces,
    // the last one empty.
    EXPECT_EQ(split(serverList().body, ',').size(), 13u);
}

TEST_F(ServersTest, ListFollowsEveryPulse) {
    const NewServer server = addServer();
    ASSERT_EQ(pulse(server, 1, 1).status, 200);
    EXPECT_EQ(serverList().body, "Bank TDM,1,8,TDM,127.0.0.1,27015,");
    // The list was just asked for and the clock moves only 10 ms, so a kept copy of the earlier
    // reply would still show 1 player.
    advanceClock(10);
    ASSERT_EQ(pulse(server, 1, 2).status, 200);
    EXPECT_EQ(serverList().body, "Bank TDM,2,8,TDM,127.0.0.1,27015,");
    advanceClock(kListingWindowMs);  // 30 s after the second pulse, not the first
    EXPECT_EQ(serverList().body, "Bank TDM,2,8,TDM,127.0.0.1,27015,");
}

TEST_F(ServersTest, BadPulsesAreRefusedAndChangeNothing) {
    const NewServer server = addServer("Bank TDM", 9, 8);
    const NewServer other = addServer("Other", 9, 8, 27016);
    ASSERT_EQ(pulse(server, 1, 2).status, 200);
    const std::string base = "/masterserver.php?action=pulse&serverid=" + std::to_string(server.id);
    struct Case {
        std::string target;
        Headers headers;
        int status;
    };
    Headers wrongSecret = credentials(server);
    // A real secret, but the other server's: it must match the id it is sent with, not merely
    // exist.
    wrongSecret[std::string(kServerSecretHeader)] = other.secret;
    const Case cases[] = {
        {base + "&status=0&players=1", credentials(server), 400},
        {base + "&status=3&players=1", credentials(server), 400},
        {base + "&status=one&players=1", credentials(server), 400},
        {base + "&status=1&players=-1", credentials(server), 400},
        {base + "&status=1&players=9", credentials(server), 400},  // above its maximum
        {base + "&status=1", credentials(server), 400},
        {base + "&status=1&players=1&status=2", credentials(server), 400},
        {"/masterserver.php?action=pulse&status=1&players=1", credentials(server), 400},
        {"/masterserver.php?action=pulse&serverid=x&status=1&players=1", credentials(server), 400},
        // Proving one server and pulsing for another.
        {"/masterserver.php?action=pulse&serverid=" + std::to_string(other.id) +
             "&status=1&players=1",
         credentials(server), 403},
        {base + "&status=1&players=1", wrongSecret, 403},
        {base + "&status=1&players=1", {}, 401},
        {"/masterserver.php?action=pulse;DROP&serverid=1", credentials(server), 400},
        {"/masterserver.php?serverid=1", credentials(server), 400},
    };
    for (const Case& c : cases) {
        const HttpReply reply = http_->get(c.target, c.headers);
        EXPECT_EQ(reply.status, c.status) << c.target;
        EXPECT_NE(reply.body, "1succes") << c.target;
    }
    // The cases that carry a valid count send 1 player, so a 2 here shows that none of them was
    // recorded.
    EXPECT_EQ(serverList().body, "Bank TDM,2,8,TDM,127.0.0.1,27015,");
    for (const char* bad : {"/masterserver.php?action=get", "/masterserver.php?action=get&version=x",
                            "/masterserver.php?action=get&version=-1"})
        EXPECT_EQ(http_->get(bad).status, 400) << bad;
}

// The service has already answered with a list, so changes made on the second connection must
// replace what it holds. serverListShowing() allows for the delay of a notification on PostgreSQL;
// on SQLite it asks once, so there the change must show in the next reply.
TEST_F(ServersTest, ListSeesServersChangedByAnotherProcess) {
    const NewServer server = addServer();
    ASSERT_EQ(pulse(server, 1, 1).status, 200);
    ASSERT_EQ(serverList().body, "Bank TDM,1,8,TDM,127.0.0.1,27015,");

    // The operator's commands open the same database on a connection of their own.
    const auto operatorSide = openStorage(dbPath_);
    // The fields are name, address, port, game type, maximum players and version. The null id
    // leaves the choice of one to the registration.
    const NewServer added = registerServer(*operatorSide, {"Added", "10.0.0.5", 27100, "Coop", 4, 9},
                                           std::nullopt, nowMs_.load());
    ASSERT_TRUE(operatorSide->removeServer(server.id));
    EXPECT_EQ(serverListShowing("").body, "");
    // The removed server's credentials get 403, like a wrong secret, and not the 401 of a request
    // without any.
    EXPECT_EQ(pulse(server, 1, 1).status, 403);
    ASSERT_EQ(pulse(added, 1, 2).body, "1succes");
    EXPECT_EQ(serverList().body, "Added,2,4,Coop,10.0.0.5,27100,");
    // A pulse taken by another process (here: another connection) shows in this one's list.
    ASSERT_TRUE(operatorSide->recordPulse(added.id, 1, 3, nowMs_.load()));
    EXPECT_EQ(serverListShowing("Added,3,4,Coop,10.0.0.5,27100,").body,
              "Added,3,4,Coop,10.0.0.5,27100,");
}

TEST_F(ServersTest, RegistrationRefusesLabelsThatWouldBreakTheList) {
    const ServerRegistration good{"Bank TDM", "127.0.0.1", 27015, "TDM", 8, 9};
    // Spoils one field of a copy of the good registration, so a refusal can only come from that
    // field.
    const auto with = [&](auto change) {
        ServerRegistration r = good;
        change(r);
        return r;
    };
    // A comma inside a label would add a field and shift the ones after it, as the list is read
    // six fields at a time. Ports 0 and 65536 lie just outside the valid 1 to 65535.
    const ServerRegistration bad[] = {
        with([](auto& r) { r.name = "Bank,TDM"; }),
        with([](auto& r) { r.name = "Bank;TDM"; }),
        with([](auto& r) { r.name = ""; }),
        with([](auto& r) { r.name = std::string(33, 'n'); }),
        with([](auto& r) { r.gameType = "T,DM"; }),
        with([](auto& r) { r.address = "1.2.3.4,5"; }),
        with([](auto& r) { r.address = "host name"; }),
        with([](auto& r) { r.port = 0; }),
        with([](auto& r) { r.port = 65536; }),
        with([](auto& r) { r.maxPlayers = 0; }),
    };
    for (const ServerRegistration& r : bad)
        EXPECT_THROW(registerServer(*storage_, r, std::nullopt, 0), std::invalid_argument) << r.name;
    // A refused registration must leave no row behind. The unspoiled one is then accepted, which
    // shows that the shared fields were not the cause.
    EXPECT_TRUE(storage_->servers().empty());
    const NewServer made = registerServer(*storage_, good, 42, 0);
    EXPECT_EQ(made.id, 42);
    EXPECT_EQ(made.secret.size(), 64u);
    // The labels pass this time and the storage refuses the repeat, hence StorageError instead of
    // std::invalid_argument.
    EXPECT_THROW(registerServer(*storage_, good, 42, 0), StorageError);
    EXPECT_EQ(storage_->servers().size(), 1u);
}

}  // namespace
}  // namespace korvane::web::test
