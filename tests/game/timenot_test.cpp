/*
 * Starts offline worlds over one data folder with a wall clock the test sets, to check that a
 * start leaves one reminder due a day later, that the next start replaces it, and that nothing
 * listens once the boot scene is gone.
 */
#include <gtest/gtest.h>

#include "engine/platform/notifications.h"
#include "support.h"

using namespace game_tests;

TEST(Reminder, EachStartLeavesOneReminderADayAfterIt) {
    testing_support::TempDir data;
    std::int64_t now = 2'000'000'000;
    auto launch = [&] {
        TestWorldOptions o = offline();
        o.dataDir = data.path();
        o.wallClock = [&] { return now; };
        TestWorld w(o);
        w.frames(3);
        return w.run("log");
    };
    const std::string first = launch();
    EXPECT_NE(first.find("notification 86400 Wanna fight some robbers?\n"), std::string::npos) << first;
    // The entry must now be due at 2000001800 + 86400 = 2000088200. One kept from the first start
    // would still say 2000086400 and make two pending.
    now += 1800;  // half an hour later
    launch();
    TestWorldOptions o = offline();
    o.dataDir = data.path();
    // With no scene loaded, the list holds just what the two starts left in the folder.
    o.loadFirstScene = false;
    TestWorld w(o);
    auto& pending = w->notifications().pending;
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].fireDate, now + 86400);
    EXPECT_EQ(pending[0].repeatInterval, 0);
    EXPECT_EQ(pending[0].soundName, "Notification.mp3");
    EXPECT_EQ(pending[0].contentTitle, "Korvane 2");
    EXPECT_EQ(pending[0].userInfoKey, "data");
    EXPECT_EQ(pending[0].userInfoValue, "custom data");
}

TEST(Reminder, RegistersBadgeSoundAndAlertAndListensWhileEnabled) {
    TestWorld w(offline());
    w.frames(3);
    EXPECT_EQ(w.get("@Notifications.registeredKinds"), "7");
    EXPECT_EQ(w.get("@Notifications.subscribers"), "1");
    w.bootToMenu();  // the boot scene and its reminder behaviour are gone
    EXPECT_EQ(w.get("@Notifications.subscribers"), "0");
}
