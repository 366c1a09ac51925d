// /metrics in Prometheus' text format: requests by route and status, handling and database
// time, the servers listed; and the public page at "/" with its names escaped.
#include <regex>

#include "support.h"

namespace korvane::web::test {
namespace {

using MetricsTest = WebServiceTest;

// The value of one sample line ("name{labels} value"), or -1 when it is missing.
double sampleValue(const std::string& text, const std::string& series) {
    const std::size_t at = text.find("\n" + series + " ");
    if (at == std::string::npos) return -1;
    return std::atof(text.c_str() + at + series.size() + 2);
}

TEST_F(MetricsTest, RequestsAreCountedByRouteAndStatusWithTheirTimes) {
    const NewServer server = addServer("Bank TDM");
    addServer("Silent");
    ASSERT_EQ(pulse(server, 1, 3).status, 200);
    ASSERT_EQ(pulse(server, 1, 4).status, 200);
    ASSERT_EQ(serverList().status, 200);
    ASSERT_EQ(serverList().status, 200);  // from the cache
    ASSERT_EQ(http_->get("/masterserver.php?action=pulse&serverid=1&status=1&players=1").status, 401);
    ASSERT_EQ(postKills(server, "p1", "Ann", "3").status, 200);
    ASSERT_EQ(http_->get("/getfullrank.php?nick=a,b").status, 400);
    // Paths nobody serves all count as one route, whatever they hold.
    ASSERT_EQ(http_->get("/no%22such%0Apath").status, 404);
    ASSERT_EQ(http_->get("/other.php").status, 404);

    const HttpReply reply = http_->get("/metrics");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "text/plain; version=0.0.4; charset=utf-8");
    const std::string& m = reply.body;
    const struct {
        std::string series;
        double value;
    } expected[] = {
        {"korvane_web_requests_total{route=\"/masterserver.php?action=pulse\",status=\"200\"}", 2},
        {"korvane_web_requests_total{route=\"/masterserver.php?action=pulse\",status=\"401\"}", 1},
        {"korvane_web_requests_total{route=\"/masterserver.php?action=get\",status=\"200\"}", 2},
        {"korvane_web_requests_total{route=\"/post.php\",status=\"200\"}", 1},
        {"korvane_web_requests_total{route=\"/getfullrank.php\",status=\"400\"}", 1},
        {"korvane_web_requests_total{route=\"other\",status=\"404\"}", 2},
        {"korvane_web_request_duration_seconds_count{route=\"/masterserver.php?action=pulse\"}", 3},
        {"korvane_web_request_duration_seconds_bucket{route=\"/post.php\",le=\"+Inf\"}", 1},
        {"korvane_web_servers_registered", 2},
        {"korvane_web_servers_listed{version=\"9\"}", 1},
        {"korvane_web_pulses_total", 2},
        {"korvane_web_kill_posts_total", 1},
        {"korvane_web_refused_total{reason=\"unauthorised\"}", 1},
        {"korvane_web_storage_errors_total", 0},
    };
    for (const auto& e : expected) EXPECT_EQ(sampleValue(m, e.series), e.value) << e.series << "\n" << m;
    EXPECT_EQ(m.find("such"), std::string::npos);
    // Two lists: one read from the database, the other from the cache, unless (on PostgreSQL)
    // the pulse's own notification or the cache's one-second expiry came between them.
    EXPECT_EQ(sampleValue(m, "korvane_web_server_list_cache_hits_total") +
                  sampleValue(m, "korvane_web_server_list_cache_misses_total"),
              2);
    if (!testingPostgres()) {
        EXPECT_EQ(sampleValue(m, "korvane_web_server_list_cache_hits_total"), 1);
    }
    // Every pulse read the server's credentials and wrote the pulse: at least two calls each.
    EXPECT_GE(sampleValue(m, "korvane_web_database_duration_seconds_count"), 4);
    // Buckets never fall.
    const std::regex bucket("korvane_web_database_duration_seconds_bucket\\{le=\"[^\"]+\"\\} ([0-9]+)");
    double last = 0;
    for (auto it = std::sregex_iterator(m.begin(), m.end(), bucket); it != std::sregex_iterator(); ++it) {
        const double v = std::stod((*it)[1]);
        EXPECT_GE(v, last);
        last = v;
    }
    EXPECT_EQ(last, sampleValue(m, "korvane_web_database_duration_seconds_count"));
    // Each family is described once.
    EXPECT_EQ(m.find("# TYPE korvane_web_requests_total counter"), m.rfind("# TYPE korvane_web_requests_total"));
}

TEST_F(MetricsTest, ThePageShowsTheListsAndServersWithNamesEscaped) {
    const NewServer server = addServer("<i>Bank</i> & Co");
    ASSERT_EQ(pulse(server, 1, 2).status, 200);
    const std::string hostile = "<script>alert(1)</script>\"'";
    ASSERT_EQ(postKills(server, "p1", hostile, "9").status, 200);
    ASSERT_EQ(postKills(server, "p2", "Ann", "4").status, 200);
    ASSERT_EQ(http_->post("/setflag.php", {{"id", "p1"}, {"flag", "7"}}).status, 200);

    const HttpReply page = http_->get("/");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
    EXPECT_EQ(page.body.find("<i>"), std::string::npos);
    EXPECT_NE(page.body.find("&lt;script&gt;alert(1)&lt;/script&gt;&quot;&#39;"), std::string::npos);
    EXPECT_NE(page.body.find("&lt;i&gt;Bank&lt;/i&gt; &amp; Co"), std::string::npos);
    EXPECT_NE(page.body.find("<span class=\"flag f7\""), std::string::npos);
    EXPECT_NE(page.body.find("2 / 8"), std::string::npos);
    // Both lists rank the same two players, in order.
    const std::size_t first = page.body.find("&lt;script"), second = page.body.find(">Ann<");
    EXPECT_LT(first, second);
    EXPECT_NE(page.body.find("&lt;script", second), std::string::npos);
    EXPECT_EQ(http_->post("/", {}).status, 405);
}

}  // namespace
}  // namespace korvane::web::test
