// The public page in a real browser: Debian's Chromium, headless, loads "/" from the real
// korvane-web; its screenshot shows the page's colours and the players' flags, and the page it
// built holds the hostile names as text, not as markup.
#include <signal.h>
#include <stb_image.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support.h"

namespace korvane::web::test {
namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Pixels within a small distance of a colour.
int pixelsNear(const std::uint8_t* px, int count, std::uint32_t rgb) {
    const int r = static_cast<int>(rgb >> 16), g = static_cast<int>((rgb >> 8) & 255), b = static_cast<int>(rgb & 255);
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += std::abs(px[3 * i] - r) + std::abs(px[3 * i + 1] - g) + std::abs(px[3 * i + 2] - b) <= 12;
    return n;
}

TEST(Browser, ChromiumShowsThePageWithFlagsAndHostileNamesAsText) {
    if (std::system("command -v chromium > /dev/null") != 0) FAIL() << "chromium is not installed (tools/setup.sh installs it)";
    TestDatabase db;
    TempDir dir;
    const NewServer server = registerWithProgram(db.location(), "<i>Bank</i> & Co");
    ASSERT_GT(server.id, 0);
    const Headers credentials = serverCredentials(server);
    Program web({"--db", db.location(), "--listen", "127.0.0.1:0"});
    const int port = web.waitForPort();
    ASSERT_GT(port, 0);
    Http http(port);
    const std::string hostile = "<b>Eve</b><script>x()</script>";  // within the 32 bytes a name keeps
    // Flag 7 is three bands down in green, yellow and red; flag 14 a red disc on black with a
    // yellow band at the hoist.
    const struct {
        std::string id, name, kills, flag;
    } players[] = {{"p1", hostile, "30", "7"}, {"p2", "Ann", "20", "14"}, {"p3", "Bo", "10", "0"}};
    for (const auto& p : players) {
        ASSERT_EQ(http.post("/post.php", {{"id", p.id}, {"name", p.name}, {"kills", p.kills}}, credentials).status, 200);
        ASSERT_EQ(http.post("/setflag.php", {{"id", p.id}, {"flag", p.flag}}).status, 200);
    }
    ASSERT_EQ(http.get("/masterserver.php?action=pulse&serverid=" + std::to_string(server.id) +
                           "&status=1&players=3",
                       credentials)
                  .status,
              200);

    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    const std::string browser = "timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-dev-shm-usage "
                                "--hide-scrollbars --no-first-run --user-data-dir=" +
                                dir.file("profile") + " --window-size=1000,800 ";
    const std::string shot = dir.file("page.png"), dom = dir.file("dom.html");
    ASSERT_EQ(std::system((browser + "--screenshot=" + shot + " " + url + " > /dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system((browser + "--dump-dom " + url + " > " + dom + " 2> /dev/null").c_str()), 0);

    const std::string page = fileText(dom);
    EXPECT_NE(page.find("<title>Korvane: top players and servers</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;b&gt;Eve&lt;/b&gt;&lt;script&gt;x()&lt;/script&gt;"), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;i&gt;Bank&lt;/i&gt; &amp; Co"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<i>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;

    int w = 0, h = 0, channels = 0;
    std::uint8_t* px = stbi_load(shot.c_str(), &w, &h, &channels, 3);
    ASSERT_NE(px, nullptr) << "no screenshot";
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 800);
    const int all = w * h;
    EXPECT_GT(pixelsNear(px, all, 0x1d2a3a), all / 20) << "the header band";
    EXPECT_GT(pixelsNear(px, all, 0xf2f0eb), all / 4) << "the page's background";
    EXPECT_GT(pixelsNear(px, all, 0xffffff), all / 5) << "the white cards";
    // Flags 7 and 14, a row in each list: their own colours, each over 100 pixels.
    for (std::uint32_t colour : {0x009246u, 0xfcd116u, 0xce1126u, 0x000000u, 0xdd0000u, 0xffce00u})
        EXPECT_GT(pixelsNear(px, all, colour), 100) << std::hex << colour;
    // Flag 1's blue is nobody's.
    EXPECT_LT(pixelsNear(px, all, 0x0039a6), 10);
    stbi_image_free(px);
    web.signal(SIGTERM);
    EXPECT_EQ(web.wait(std::chrono::seconds(10)), 0);
}

}  // namespace
}  // namespace korvane::web::test
