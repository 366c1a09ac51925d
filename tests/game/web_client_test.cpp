// The web service's requests and reply readers: short and broken replies read as nothing.
#include "game/core/web_client.h"

#include <gtest/gtest.h>

using namespace game::web;

// Pins down the exact text of each request address and header and what the reply readers make of
// good and damaged replies, without any network: the functions take and return plain values, so no
// test depends on another. A reader for a single reply gives an empty optional when the reply is
// broken. The two list readers instead return what they could read, which may be an empty list.
TEST(WebClient, IdsAreEncodedSoTheyCannotChangeTheRequest) {
    EXPECT_EQ(rankUrl("http://h/", "3f9c"), "http://h/getfullrank.php?nick=3f9c");
    EXPECT_EQ(rankUrl("http://h/", "a&type=2/../x y"), "http://h/getfullrank.php?nick=a%26type%3D2%2F..%2Fx%20y");
    EXPECT_EQ(serverListUrl("http://h/", 9, "g:1#"), "http://h/masterserver.php?action=get&version=9&adrs=g%3A1%23");
    // Each id is encoded on its own and then followed by a raw comma, so the comma inside "b,c"
    // becomes %2C and cannot be taken for a separator.
    EXPECT_EQ(playersDataUrl("http://h/", {"a", "b,c"}), "http://h/getplayersdata.php?info=a,b%2Cc,");
    EXPECT_EQ(playersDataUrl("http://h/", {}), std::nullopt);
    EXPECT_EQ(playerDataUrl("http://h/", "a"), "http://h/getplayersdata.php?info=a");
    EXPECT_EQ(pulseUrl("http://h/", 12, 1, 3), "http://h/masterserver.php?action=pulse&serverid=12&status=1&players=3");
    EXPECT_EQ(topUrl("http://h/", 2), "http://h/index.php?type=2");
    EXPECT_EQ(serverHeaders(12, "ab")[0], "X-Korvane-Server-Id: 12");
    EXPECT_EQ(serverHeaders(12, "ab")[1], "X-Korvane-Server-Secret: ab");
}

TEST(WebClient, RankReplies) {
    struct Case { const char* reply; bool read; const char* name; int kills, flag; };
    for (auto c : {Case{"Neo,120,7", true, "Neo", 120, 7},
                   Case{",-1,0", true, "", -1, 0},
                   Case{"Neo,-1", true, "", -1, 0},     // no record: name and flag are not read
                   Case{"Neo,120,99", true, "Neo", 120, 0},  // no such flag picture
                   Case{"Neo,120", false, "", 0, 0},   // too few fields
                   Case{"Neo", false, "", 0, 0},
                   Case{"<html>oops</html>", false, "", 0, 0},
                   Case{"Neo,12x,1", false, "", 0, 0},
                   Case{"", false, "", 0, 0}}) {
        auto r = readRank(c.reply);
        ASSERT_EQ(r.has_value(), c.read) << c.reply;
        if (!r) continue;
        EXPECT_EQ(r->name, c.name) << c.reply;
        EXPECT_EQ(r->kills, c.kills) << c.reply;
        EXPECT_EQ(r->flag, c.flag) << c.reply;
    }
}

TEST(WebClient, TopListsNeedAllTenRows) {
    std::string reply;
    // Builds 30 fields, three a row: "1,P1,99", then ",2,P2,98", then ",3,," and so on, where rows
    // without a player keep their number and two empty fields.
    for (int k = 1; k <= 10; ++k) reply += (k > 1 ? "," : "") + std::to_string(k) + (k <= 2 ? ",P" + std::to_string(k) + "," + std::to_string(100 - k) : ",,");
    auto rows = readTop(reply);
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)[0].name, "P1");
    EXPECT_EQ((*rows)[1].kills, "98");
    EXPECT_EQ((*rows)[9].name, "");
    EXPECT_FALSE(readTop("1,P1,99,2,P2,98"));
    EXPECT_FALSE(readTop("ERROR"));
}

TEST(WebClient, ServerListsCountSixFieldsAServer) {
    const std::string one = "Bank TDM,2,8,TDM,127.0.0.1,27015";
    EXPECT_EQ(readServerList(one + ",").size(), 1u);
    EXPECT_EQ(readServerList(one).size(), 0u);  // no trailing ","
    auto two = readServerList(one + "," + "Casino,0,4,Coop,10.0.0.2,27016,");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].players, "0/4");
    EXPECT_EQ(two[1].ipAddress, "10.0.0.2");
    EXPECT_EQ(two[1].port, 27016);
    // The first server's port is "x", so reading stops there and the well-formed server B after it
    // is dropped too.
    EXPECT_EQ(readServerList("A,1,2,TDM,h,x,B,1,2,TDM,h,3,").size(), 0u);  // a bad port ends the list
    EXPECT_EQ(readServerList("").size(), 0u);
}

TEST(WebClient, PlayersDataSkipsBrokenRecords) {
    // Record b has kills that are no number and c is a field short. Record d sends 0 as its third
    // field yet reads as rank 1, which agrees with rankByKills(49).
    auto data = readPlayersData("a,120,3;b,zz,1;c,1;d,49,0");
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].id, "a");
    EXPECT_EQ(data[0].rank, 3);
    EXPECT_EQ(data[1].rank, 1);
    EXPECT_TRUE(readPlayersData("").empty());
}

TEST(WebClient, OnlyTheExactSuccessTextIsASuccessfulPulse) {
    EXPECT_TRUE(pulseSucceeded({"", "1succes", 200}));
    // Status 200 is not enough: one extra newline in the body makes the pulse a failure.
    EXPECT_FALSE(pulseSucceeded({"", "1succes\n", 200}));
    EXPECT_FALSE(pulseSucceeded({"HTTP 403", "error: forbidden", 403}));
    EXPECT_EQ(rankByKills(49), 1);
    EXPECT_EQ(rankByKills(50), 2);
    EXPECT_EQ(rankByKills(120), 3);
}
