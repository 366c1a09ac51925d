/*
 * Holds the reminders and the notification state a game works with, and exposes both to the
 * reflection through describe(). Time comes from the clock given to the constructor, so the owner
 * decides what now() returns. The log is held by reference and must outlive this object.
 */
#pragma once
// Stand-in for the platform's local notifications. It keeps the scheduled reminders in a file
// under the data folder (so a reminder outlives the run, as on a phone) and records each one as
// "notification SECONDS BODY".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/event_log.h"
#include "engine/core/reflection.h"

namespace engine {

struct LocalNotification {
    std::int64_t fireDate = 0;        // seconds since 1970
    std::int64_t repeatInterval = 0;  // 0: no repeat
    std::string alertBody;
    std::string soundName;
    bool hasAction = false;
    std::string alertAction;
    std::string contentTitle;
    std::string tickerText;
    std::string largeIcon;
    std::string userInfoKey;
    std::string userInfoValue;

    // The strings are the names the reflection knows the fields by. They are independent of the
    // C++ members, so renaming a member here leaves its described name as it was.
    static void describe(Describe<LocalNotification>& d) {
        d.field("fireDate", &LocalNotification::fireDate)
            .field("repeatInterval", &LocalNotification::repeatInterval)
            .field("alertBody", &LocalNotification::alertBody)
            .field("soundName", &LocalNotification::soundName)
            .field("hasAction", &LocalNotification::hasAction)
            .field("alertAction", &LocalNotification::alertAction)
            .field("contentTitle", &LocalNotification::contentTitle)
            .field("tickerText", &LocalNotification::tickerText)
            .field("largeIcon", &LocalNotification::largeIcon)
            .field("userInfoKey", &LocalNotification::userInfoKey)
            .field("userInfoValue", &LocalNotification::userInfoValue);
    }
    static constexpr const char* kType = "LocalNotification";
};

// Badge 1, sound 2, alert 4.
enum NotificationKinds { kBadge = 1, kSound = 2, kAlert = 4 };

class Notifications {
public:
    Notifications(EventLog& log, std::filesystem::path file, std::function<std::int64_t()> clock);

    std::vector<LocalNotification> pending;
    // The values of NotificationKinds are separate bits, so one int can hold a combination: sound
    // and alert give 2 + 4 = 6.
    int registeredKinds = 0;
    int subscribers = 0;

    // Asks the clock again on each call; an empty std::function would throw std::bad_function_call
    // here.
    std::int64_t now() const { return clock_(); }
    void cancelAll();
    void registerKinds(int kinds);
    void schedule(const LocalNotification& n);
    void subscribe() { ++subscribers; }
    // Stops at zero, so a surplus call cannot cancel a later subscribe(): after one subscribe()
    // and two unsubscribe() calls the count is 0, and the next subscribe() makes it 1.
    void unsubscribe() {
        if (subscribers > 0) --subscribers;
    }

    static void describe(Describe<Notifications>& d) {
        d.field("pending", &Notifications::pending)
            .field("registeredKinds", &Notifications::registeredKinds)
            .field("subscribers", &Notifications::subscribers);
    }
    static constexpr const char* kType = "Notifications";

private:
    void save();
    EventLog& log_;
    std::filesystem::path file_;
    std::function<std::int64_t()> clock_;
};

}  // namespace engine
