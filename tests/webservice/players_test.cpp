// Player ids, kill posts, ranks, flags, top lists and account joins, over HTTP.
#include <fstream>
#include <iterator>
#include <regex>

#include "support.h"

namespace korvane::web::test {
namespace {

using PlayersTest = WebServiceTest;

// Fetches two ids and checks the shape of each before comparing them, so two identical error pages
// could not pass for valid ids.
TEST_F(PlayersTest, IssuedIdsCarryStatus1337AndAreNeverRepeated) {
    const HttpReply first = http_->get("/getid.php");
    const HttpReply second = http_->get("/getid.php");
    ASSERT_EQ(first.status, 200);
    // regex_match compares the whole body, so a trailing newline, an upper-case hex digit or a
    // 49th digit fails here.
    const std::regex shape("1337,[0-9a-f]{48}");
    EXPECT_TRUE(std::regex_match(first.body, shape)) << first.body;
    EXPECT_TRUE(std::regex_match(second.body, shape)) << second.body;
    EXPECT_NE(first.body, second.body);
}

TEST_F(PlayersTest, RankOfAnUnknownIdIsMinusOneThenTheStoredRecord) {
    // The answer reads "name,kills,flag". For an id without a record the name is empty, the kills
    // are -1 and the flag is 0, so a client can tell it from a stored player by the -1.
    EXPECT_EQ(rank("g1234").body, ",-1,0");
    const NewServer server = addServer();
    ASSERT_EQ(postKills(server, "g1234", "Bob", "30").body, "1succes");
    ASSERT_EQ(postKills(server, "g1234", "Bobby", "20").body, "1succes");
    EXPECT_EQ(rank("g1234").body, "Bobby,50,0");  // the latest name, all kills
    // "g12345" begins with the stored "g1234", so this shows that ids are matched whole and not by
    // prefix.
    EXPECT_EQ(rank("g12345").body, ",-1,0");
}

TEST_F(PlayersTest, MalformedIdsAreRefused) {
    // In turn: no parameter, an empty one, a comma, an encoded semicolon, an encoded space, 129
    // characters, and the parameter given twice. Commas and semicolons separate fields and records
    // in the /getplayersdata.php answers, so an id holding one would break them up.
    const std::vector<std::string> targets = {
        "/getfullrank.php", "/getfullrank.php?nick=", "/getfullrank.php?nick=a,b",
        "/getfullrank.php?nick=a%3Bb", "/getfullrank.php?nick=a%20b",
        "/getfullrank.php?nick=" + std::string(129, 'x'), "/getfullrank.php?nick=a&nick=b"};
    for (const std::string& target : targets) {
        EXPECT_EQ(http_->get(target).status, 400) << target;
    }
    // 128 characters is the longest id accepted. It has no record, yet the answer is 200, because
    // an unknown id is not an error here.
    EXPECT_EQ(http_->get("/getfullrank.php?nick=" + std::string(128, 'x')).status, 200);
}

TEST_F(PlayersTest, KillPostsAreAcceptedOnlyFromARegisteredServerWithItsSecret) {
    const NewServer server = addServer("One");
    const NewServer other = addServer("Two");
    const NewServer removed = addServer("Three");
    // The removed server keeps an id and a secret that were once valid, so its case below tests
    // removal and not a made-up id.
    ASSERT_TRUE(storage_->removeServer(removed.id));
    const std::string sid = std::string(kServerIdHeader), sec = std::string(kServerSecretHeader);
    struct Case {
        const char* what;
        Headers headers;
        int status;
    };
    // Missing credentials give 401, and credentials that are sent but do not match give 403. The
    // last case adds one character to the right secret, which a comparison stopping at the
    // expected length would accept.
    const Case cases[] = {
        {"no credentials", {}, 401},
        {"no secret", {{sid, std::to_string(server.id)}}, 401},
        {"wrong secret", {{sid, std::to_string(server.id)}, {sec, std::string(64, '0')}}, 403},
        {"another server's secret", {{sid, std::to_string(server.id)}, {sec, other.secret}}, 403},
        {"unknown server", {{sid, "999"}, {sec, server.secret}}, 403},
        {"server id not a number", {{sid, "1 OR 1=1"}, {sec, server.secret}}, 403},
        {"removed server", credentials(removed), 403},
        {"secret with a tail", {{sid, std::to_string(server.id)}, {sec, server.secret + "0"}}, 403},
    };
    for (const Case& c : cases) {
        const HttpReply reply =
            http_->post("/post.php", {{"id", "p1"}, {"name", "Eve"}, {"kills", "5"}}, c.headers);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_NE(reply.body, "1succes") << c.what;
    }
    // The kills stay at -1, so none of the refused posts created the player, not even with a count
    // of 0.
    EXPECT_EQ(rank("p1").body, ",-1,0");
    // The same fields pass once the headers are right, which shows that the refusals above came
    // from the credentials alone.
    EXPECT_EQ(postKills(server, "p1", "Eve", "5").body, "1succes");
    EXPECT_EQ(rank("p1").body, "Eve,5,0");
}

TEST_F(PlayersTest, KillPostsWithBadFieldsChangeNothing) {
    const NewServer server = addServer();
    ASSERT_EQ(postKills(server, "p1", "Eve", "7").status, 200);
    const Fields good{{"id", "p1"}, {"name", "Eve"}, {"kills", "3"}};
    // Copies the good post with one field's value replaced. Each case then differs from a valid
    // post in one place, so a 400 can be put down to that field.
    const auto with = [&](const std::string& field, const std::string& value) {
        Fields f;
        for (const auto& [k, v] : good) f.emplace_back(k, k == field ? value : v);
        return f;
    };
    const auto without = [&](const std::string& field) {
        Fields f;
        for (const auto& [k, v] : good)
            if (k != field) f.emplace_back(k, v);
        return f;
    };
    // This form holds kills=3 and then kills=900. It must be refused as a whole, since taking
    // either value would be a guess.
    Fields repeated = good;
    repeated.emplace_back("kills", "900");
    // Kills must be plain digits from 1 to 1000. A lenient number parser would read "1e2" as 100
    // and both "+3" and " 3" as 3, so those spellings have their own cases. The last name ends
    // after two bytes of a three-byte UTF-8 character.
    const std::vector<std::pair<const char*, Fields>> cases = {
        {"kills 0", with("kills", "0")},
        {"kills negative", with("kills", "-3")},
        {"kills above a match's worth", with("kills", "1001")},
        {"kills not a number", with("kills", "abc")},
        {"kills with an exponent", with("kills", "1e2")},
        {"kills with a plus", with("kills", "+3")},
        {"kills with a space", with("kills", " 3")},
        {"kills overflowing", with("kills", "99999999999999999999999")},
        {"kills empty", with("kills", "")},
        {"kills repeated", repeated},
        {"no kills", without("kills")},
        {"no id", without("id")},
        {"no name", without("name")},
        {"id with a comma", with("id", "p1,p2")},
        {"id with a quote and space", with("id", "p1' OR '1'='1")},
        {"id too long", with("id", std::string(129, 'p'))},
        {"name not UTF-8", with("name", "Eve\xff")},
        {"name with a cut UTF-8 sequence", with("name", "Eve\xe2\x82")},
    };
    for (const auto& [what, fields] : cases) {
        const HttpReply reply = http_->post("/post.php", fields, credentials(server));
        EXPECT_EQ(reply.status, 400) << what;
    }
    // A name of 102400 bytes makes the request itself too large, so it gets 413 and is not cut to
    // fit as a slightly long name would be.
    EXPECT_EQ(postKills(server, "p1", std::string(100 * 1024, 'E'), "3").status, 413);
    // Still the 7 kills of the first post: nothing from the refused ones was added.
    EXPECT_EQ(rank("p1").body, "Eve,7,0");
    EXPECT_EQ(postKills(server, "p1", "Eve", "1000").status, 200);  // the top of the range
    // 7 + 1000 = 1007, so the largest count allowed in one post is added in full.
    EXPECT_EQ(rank("p1").body, "Eve,1007,0");
}

TEST_F(PlayersTest, NamesAreCleanedOfSeparatorsAndCutOnCharacterBoundaries) {
    const NewServer server = addServer();
    const std::string euro = "\xe2\x82\xac";  // 3 bytes
    std::string euros;
    for (int i = 0; i < 15; ++i) euros += euro;
    // Fifteen euros are sent (45 bytes, 46 with the leading "a") and ten are expected back. The
    // limit counts bytes: 1 + 10 * 3 = 31 fits in 32, while 1 + 11 * 3 = 34 does not.
    std::string tenEuros;
    for (int i = 0; i < 10; ++i) tenEuros += euro;
    struct Case {
        std::string sent, stored;
    };
    // Commas, semicolons, tabs and newlines are dropped, because a comma in a name would shift the
    // fields of "name,kills,flag". Quotes and dashes stay: the SQL-like name loses just its two
    // semicolons. The last case, two three-byte characters, must come through unchanged.
    const Case cases[] = {
        {"Ro,b;ert", "Robert"},
        {"Tab\tand\nnewline", "Tabandnewline"},
        {std::string(40, 'a'), std::string(32, 'a')},
        {"a" + euros, "a" + tenEuros},  // 31 bytes: an eleventh euro would not fit
        {"x'); DROP TABLE players;--", "x') DROP TABLE players--"},
        {"\xe5\xb0\x8f\xe6\x98\x8e", "\xe5\xb0\x8f\xe6\x98\x8e"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh id for each case keeps the kills at 1 and stops one case's name from hiding the
        // next one's. The first case becomes "p0", which the check after the loop uses again.
        const std::string id = "p" + std::to_string(n++);
        ASSERT_EQ(postKills(server, id, c.sent, "1").status, 200) << c.sent;
        EXPECT_EQ(rank(id).body, c.stored + ",1,0") << c.sent;
    }
    // A name that cleans to nothing keeps the stored one.
    ASSERT_EQ(postKills(server, "p0", ",;,", "1").status, 200);
    // The name is still the one from the first case, while the kills went from 1 to 2: an empty
    // cleaned name does not make the post fail.
    EXPECT_EQ(rank("p0").body, "Robert,2,0");
}

TEST_F(PlayersTest, SqlInIdsIsKeptAsPlainText) {
    const NewServer server = addServer();
    ASSERT_EQ(postKills(server, "victim", "Victim", "10").status, 200);
    // It has no space, comma or semicolon, so it passes the id rules and reaches the database. The
    // similar id with spaces in the bad-fields test is refused before that.
    const std::string hostile = "x'OR'1'='1'--";
    // If the quotes were read as SQL, the '1'='1' condition could match the victim's row. The
    // unknown-id answer shows that they were not.
    EXPECT_EQ(rank(hostile).body, ",-1,0");
    ASSERT_EQ(postKills(server, hostile, "Mallory", "2").status, 200);
    EXPECT_EQ(rank(hostile).body, "Mallory,2,0");
    EXPECT_EQ(rank("victim").body, "Victim,10,0");
    // Records come back in the order asked for, and the comma at the end of the list adds no empty
    // record.
    EXPECT_EQ(http_->get("/getplayersdata.php?info=" + encode("victim,x'OR'1'='1'--,")).body,
              "victim,10,0;x'OR'1'='1'--,2,0");
}

TEST_F(PlayersTest, FlagsFrom0To35AreStoredForKnownPlayers) {
    const NewServer server = addServer();
    ASSERT_EQ(postKills(server, "p1", "Eve", "120").status, 200);
    // 36 and -1 lie just outside the range at either end. "5.0" is a whole number in value but not
    // in spelling, so it is refused as well.
    for (const char* flag : {"36", "-1", "abc", "", "5.0"}) {
        EXPECT_EQ(http_->post("/setflag.php", {{"id", "p1"}, {"flag", flag}}).status, 400) << flag;
    }
    EXPECT_EQ(rank("p1").body, "Eve,120,0");
    EXPECT_EQ(http_->post("/setflag.php", {{"id", "p1"}, {"flag", "35"}}).body, "1succes");
    EXPECT_EQ(rank("p1").body, "Eve,120,35");
    // 0 is a valid flag and also what a player without one shows, so setting it brings the answer
    // back to its first form.
    EXPECT_EQ(http_->post("/setflag.php", {{"id", "p1"}, {"flag", "0"}}).status, 200);
    EXPECT_EQ(rank("p1").body, "Eve,120,0");
    // Setting a flag does not create a player: the id gets 404 and still reads as unknown on the
    // next line.
    EXPECT_EQ(http_->post("/setflag.php", {{"id", "nobody"}, {"flag", "3"}}).status, 404);
    EXPECT_EQ(rank("nobody").body, ",-1,0");
}

TEST_F(PlayersTest, MultipartFormPostsAreReadLikeUrlEncodedOnes) {
    const NewServer server = addServer();
    // The last argument selects the multipart form; fields and expected answers match those of the
    // ordinary posts. A kill post needs the server's credentials in this form too, while the flag
    // post below sends none.
    ASSERT_EQ(http_->post("/post.php", {{"id", "p1"}, {"name", "Eve"}, {"kills", "4"}},
                          credentials(server), true)
                  .body,
              "1succes");
    ASSERT_EQ(http_->post("/setflag.php", {{"id", "p1"}, {"flag", "9"}}, {}, true).status, 200);
    EXPECT_EQ(rank("p1").body, "Eve,4,9");
}

// The game reads exactly ten rows of "unused,name,kills".
std::vector<std::pair<std::string, std::string>> rowsOf(const std::string& body) {
    const auto fields = split(body, ',');
    // Ten rows of three fields, with the empty fields of blank rows counted. EXPECT is used
    // because GoogleTest's ASSERT macros return without a value and so cannot stand in a function
    // that returns one.
    EXPECT_EQ(fields.size(), 30u) << body;
    std::vector<std::pair<std::string, std::string>> rows;
    // The k + 2 test keeps a short answer from being read past its end: with 29 fields the last
    // row starts at 24 and nine rows are returned. Callers that index further should check the
    // size first.
    for (std::size_t k = 0; k + 2 < fields.size() && k < 30; k += 3) {
        // The first field holds the row's position, from "1" at k = 0 to "10" at k = 27, and blank
        // rows have it too.
        EXPECT_EQ(fields[k], std::to_string(k / 3 + 1));
        rows.emplace_back(fields[k + 1], fields[k + 2]);
    }
    return rows;
}

TEST_F(PlayersTest, TopListsAlwaysHoldTenRowsBlankPastTheLastPlayer) {
    // Before any player exists, both lists must already have their full shape, with numbered rows
    // and empty names and kills.
    for (const char* type : {"1", "2"}) {
        const auto rows = rowsOf(http_->get(std::string("/index.php?type=") + type).body);
        for (const auto& [name, kills] : rows) EXPECT_TRUE(name.empty() && kills.empty());
    }
    const NewServer server = addServer();
    ASSERT_EQ(postKills(server, "a", "Ann", "5").status, 200);
    ASSERT_EQ(postKills(server, "b", "Ben", "9").status, 200);
    const auto rows = rowsOf(http_->get("/index.php?type=2").body);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Ben", "9"}));
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"Ann", "5"}));
    // The row after the last player has empty kills and not "0", so it cannot be taken for a
    // player without kills.
    EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"", ""}));
}

TEST_F(PlayersTest, TopListsShowTheTenBestInOrder) {
    const NewServer server = addServer();
    // P1 gets 10 kills and P12 gets 120, so posting order is the reverse of the expected ranking.
    for (int i = 1; i <= 12; ++i)
        ASSERT_EQ(postKills(server, "p" + std::to_string(i), "P" + std::to_string(i),
                            std::to_string(i * 10))
                      .status,
                  200);
    // "p0" sorts before "p12", so Tie comes first although it was posted last. With it there are
    // thirteen players, and the ten rows run from Tie and P12 down to P4 with 40, leaving out P3,
    // P2 and P1.
    ASSERT_EQ(postKills(server, "p0", "Tie", "120").status, 200);  // ties go by id
    const auto rows = rowsOf(http_->get("/index.php?type=2").body);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].first, "Tie");
    EXPECT_EQ(rows[1].first, "P12");
    EXPECT_EQ(rows[9].first, "P4");
    EXPECT_EQ(rows[9].second, "40");
    for (const char* bad : {"/index.php", "/index.php?type=0", "/index.php?type=3",
                            "/index.php?type=x"})
        EXPECT_EQ(http_->get(bad).status, 400) << bad;
}

TEST_F(PlayersTest, MonthlyListStartsAfreshEachCalendarMonthInUtc) {
    const NewServer server = addServer();
    // The clock is set to the last millisecond of January and then moved on by one, so a month
    // boundary that is off by a single step would show.
    setClock(kFebruary2025Ms - 1);  // 2025-01-31T23:59:59.999Z
    ASSERT_EQ(postKills(server, "a", "Ann", "5").status, 200);
    setClock(kFebruary2025Ms);
    ASSERT_EQ(postKills(server, "b", "Ben", "3").status, 200);
    ASSERT_EQ(postKills(server, "a", "Ann", "1").status, 200);

    // Type 1 is the monthly list. Ann's 5 January kills do not count in February, so her 1 ranks
    // below Ben's 3.
    auto monthly = rowsOf(http_->get("/index.php?type=1").body);
    EXPECT_EQ(monthly[0], (std::pair<std::string, std::string>{"Ben", "3"}));
    EXPECT_EQ(monthly[1], (std::pair<std::string, std::string>{"Ann", "1"}));
    EXPECT_EQ(monthly[2].first, "");
    // Type 2 covers all time: Ann has 5 + 1 = 6 and passes Ben, the reverse of the monthly order.
    const auto allTime = rowsOf(http_->get("/index.php?type=2").body);
    EXPECT_EQ(allTime[0], (std::pair<std::string, std::string>{"Ann", "6"}));
    EXPECT_EQ(allTime[1], (std::pair<std::string, std::string>{"Ben", "3"}));

    // Turning the clock back brings January's list back. Monthly counts are kept per month and
    // picked by the current time, not wiped when a new month starts.
    setClock(kFebruary2025Ms - 1);
    monthly = rowsOf(http_->get("/index.php?type=1").body);
    EXPECT_EQ(monthly[0], (std::pair<std::string, std::string>{"Ann", "5"}));
    EXPECT_EQ(monthly[1].first, "");

    // Ann has 5 kills in January 2025, so an empty list here shows that the year is part of the
    // month's key.
    setClock(1767225600000);  // 2026-01-01T00:00:00Z: a new year, a new month
    EXPECT_EQ(rowsOf(http_->get("/index.php?type=1").body)[0].first, "");
}

TEST_F(PlayersTest, JoiningGivesTheOldIdsRecordToTheNewIdAndKeepsTheOldIdWorking) {
    const NewServer server = addServer();
    // The old id has to be one that the service issued, since a join from any other id is refused.
    const std::string old = newId();
    ASSERT_EQ(postKills(server, old, "Bob", "120").status, 200);
    ASSERT_EQ(http_->post("/setflag.php", {{"id", old}, {"flag", "5"}}).status, 200);

    const Fields join{{"oid", old}, {"nid", "G:signed-in"}, {"name", "Bob"}};
    ASSERT_EQ(http_->post("/updateacc.php", join).body, "1succes");
    EXPECT_EQ(rank("G:signed-in").body, "Bob,120,5");
    EXPECT_EQ(rank(old).body, "Bob,120,5");  // signed out again, the player is the same one

    // One player, one row; later posts under the old id count for the joined record.
    ASSERT_EQ(postKills(server, old, "Bob", "2").status, 200);
    // 120 + 2 = 122 in one row. The blank second row shows that the old id has no entry of its own
    // left in the list.
    const auto rows = rowsOf(http_->get("/index.php?type=2").body);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Bob", "122"}));
    EXPECT_EQ(rows[1].first, "");
    EXPECT_EQ(rowsOf(http_->get("/index.php?type=1").body)[0].second, "122");

    // Every sign-in sends the join again: nothing changes.
    ASSERT_EQ(http_->post("/updateacc.php", join).status, 200);
    // Adding the record again on a repeated join would double it to 244, so a join has to be
    // harmless to repeat.
    EXPECT_EQ(rank("G:signed-in").body, "Bob,122,5");
}

TEST_F(PlayersTest, JoiningIntoAnExistingRecordAddsEverythingUp) {
    const NewServer server = addServer();
    const std::string old = newId();
    // One second before February. January ends with 30 kills for the old id and 100 for the new
    // one; after the clock moves on, February adds 20 and 4.
    setClock(kFebruary2025Ms - 1000);
    ASSERT_EQ(postKills(server, old, "Old name", "30").status, 200);
    ASSERT_EQ(postKills(server, "G:1", "New name", "100").status, 200);
    ASSERT_EQ(http_->post("/setflag.php", {{"id", "G:1"}, {"flag", "7"}}).status, 200);
    setClock(kFebruary2025Ms);
    ASSERT_EQ(postKills(server, old, "Old name", "20").status, 200);
    ASSERT_EQ(postKills(server, "G:1", "New name", "4").status, 200);

    // The old id already has a name, so the "Typed" sent with the join is not used. "Old name"
    // also replaces "New name", although the new id posted last.
    ASSERT_EQ(http_->post("/updateacc.php", {{"oid", old}, {"nid", "G:1"}, {"name", "Typed"}}).status,
              200);
    // The old name and the kills come along; the old id had no flag, so the new one's stays.
    EXPECT_EQ(rank("G:1").body, "Old name,154,7");
    // Months are added up separately: 20 + 4 = 24 for February and, with the clock set back below,
    // 30 + 100 = 130 for January. Together they make the 154 above.
    const auto february = rowsOf(http_->get("/index.php?type=1").body);
    EXPECT_EQ(february[0], (std::pair<std::string, std::string>{"Old name", "24"}));
    EXPECT_EQ(february[1].first, "");
    setClock(kFebruary2025Ms - 1);
    EXPECT_EQ(rowsOf(http_->get("/index.php?type=1").body)[0].second, "130");
}

TEST_F(PlayersTest, JoinsThatCannotBeTrustedOrHaveNothingToMoveChangeNothing) {
    const NewServer server = addServer();
    ASSERT_EQ(postKills(server, "G:victim", "Victim", "500").status, 200);
    std::string forged = newId();
    // Choosing 'b' when the first character is already 'a' makes sure that the id changes. Always
    // writing 'a' would now and then leave a genuine id, and the case would fail at random.
    forged[0] = forged[0] == 'a' ? 'b' : 'a';  // same shape, wrong tag
    struct Case {
        const char* what;
        Fields fields;
        int status;
    };
    // An old id that the service did not issue gets 403 even when it has a record, so knowing a
    // player's sign-in id is not enough to take the kills. A genuine id with nothing stored gets
    // 404, and missing or malformed fields get 400.
    const Case cases[] = {
        {"sign-in id as the old id", {{"oid", "G:victim"}, {"nid", "G:thief"}, {"name", "T"}}, 403},
        {"forged issued id", {{"oid", forged}, {"nid", "G:victim"}, {"name", "T"}}, 403},
        {"issued id without a record", {{"oid", newId()}, {"nid", "G:victim"}, {"name", "T"}}, 404},
        {"no name", {{"oid", newId()}, {"nid", "G:victim"}}, 400},
        {"bad new id", {{"oid", newId()}, {"nid", "a,b"}, {"name", "T"}}, 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(http_->post("/updateacc.php", c.fields).status, c.status) << c.what;
    EXPECT_EQ(rank("G:victim").body, "Victim,500,0");
    EXPECT_EQ(rank("G:thief").body, ",-1,0");
}

TEST_F(PlayersTest, PlayersDataAnswersKnownIdsOnly) {
    const NewServer server = addServer();
    ASSERT_EQ(postKills(server, "a", "Ann", "5").status, 200);
    ASSERT_EQ(postKills(server, "b", "Ben", "60").status, 200);
    ASSERT_EQ(http_->post("/setflag.php", {{"id", "b"}, {"flag", "12"}}).status, 200);
    const std::string old = newId();
    ASSERT_EQ(postKills(server, old, "Cy", "1").status, 200);
    ASSERT_EQ(http_->post("/updateacc.php", {{"oid", old}, {"nid", "c"}, {"name", "Cy"}}).status, 200);

    EXPECT_EQ(http_->get("/getplayersdata.php?info=b").body, "b,60,12");
    // The unknown id is left out without an error or a gap, so a client has to match records by id
    // and not by position.
    EXPECT_EQ(http_->get("/getplayersdata.php?info=a,nobody,b,").body, "a,5,0;b,60,12");
    // The answer repeats the id that was asked for and not the "c" it was joined to, so the asker
    // can still recognise it.
    EXPECT_EQ(http_->get("/getplayersdata.php?info=" + old + ",").body, old + ",1,0");
    EXPECT_EQ(http_->get("/getplayersdata.php?info=nobody,").body, "");

    std::string many;
    // 101 ids, each valid by itself, so the refusal comes from the length of the list.
    for (int i = 0; i < 101; ++i) many += "p" + std::to_string(i) + ",";
    const std::vector<std::string> bad = {"/getplayersdata.php", "/getplayersdata.php?info=",
                                          "/getplayersdata.php?info=,",
                                          "/getplayersdata.php?info=a%20b,",
                                          "/getplayersdata.php?info=" + many};
    for (const std::string& target : bad) EXPECT_EQ(http_->get(target).status, 400) << target;
}

TEST_F(PlayersTest, UnknownPathsAndWrongMethodsAreRefused) {
    EXPECT_EQ(http_->get("/health").body, "ok");
    EXPECT_EQ(http_->get("/nothing.php").status, 404);
    // All the fields of a valid post are in the query, so the 405 comes from the method alone.
    EXPECT_EQ(http_->get("/post.php?id=a&name=b&kills=1").status, 405);
    EXPECT_EQ(http_->get("/setflag.php?id=a&flag=1").status, 405);
    EXPECT_EQ(http_->post("/getid.php", {}).status, 405);
    EXPECT_EQ(http_->post("/getfullrank.php", {{"nick", "a"}}).status, 405);
    // A decoded path cannot forge a log line.
    EXPECT_EQ(http_->get("/x%0A2025-01-01T00:00:00.000Z%20korvane-web:%20forged").status, 404);
    // %0A decodes to a newline. Written raw, it would split one log entry in two, and the second
    // half would look like an entry of its own.
    for (const std::string& line : logLines()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST_F(PlayersTest, ServerSecretsAreNeverLoggedNorStoredInTheClear) {
    const NewServer server = addServer();
    ASSERT_EQ(postKills(server, "p1", "Eve", "1").status, 200);
    Headers wrong = credentials(server);
    // The first 63 characters are right and the last one is wrong. A log line quoting the refused
    // secret would therefore be caught by the search for its first 16 characters below.
    wrong[std::string(kServerSecretHeader)] = server.secret.substr(0, 63) + "x";
    EXPECT_EQ(http_->post("/post.php", {{"id", "p1"}, {"name", "E"}, {"kills", "1"}}, wrong).status,
              403);
    ASSERT_EQ(pulse(server, 1, 2).status, 200);
    // Without this check an empty log would pass the loop below without testing anything.
    EXPECT_FALSE(logLines().empty());
    for (const std::string& line : logLines()) {
        // The start and the end of the secret are searched for separately, so a line that prints
        // it shortened is caught as well.
        EXPECT_EQ(line.find(server.secret.substr(0, 16)), std::string::npos) << line;
        EXPECT_EQ(line.find(server.secret.substr(48)), std::string::npos) << line;
    }
    // GoogleTest calls TearDown again when the test ends, so it has to bear being run twice.
    TearDown();  // close the database so every byte is in the files
    const std::string stored = db_.storedBytes();
    // Finding the server's name first proves that the dump really covers the stored rows. Without
    // that, the missing secret below would mean little.
    EXPECT_NE(stored.find("Bank TDM"), std::string::npos);  // the dump holds the server's row
    EXPECT_EQ(stored.find(server.secret), std::string::npos);
}

}  // namespace
}  // namespace korvane::web::test
