#pragma once
// The come-back reminder: every start of its scene replaces any pending reminder with one due
// `time` seconds (a day) later, so it never fires while the player keeps playing.
#include <cstdint>

#include "engine/core/object.h"
#include "engine/platform/notifications.h"

namespace game {

class timenot final : public engine::Behaviour {
public:
    std::int64_t time = 86400;

    void start() override;
    void onEnable() override;
    void onDisable() override;

    engine::LocalNotification CreateNotification(std::int64_t fireAfterSec, std::int64_t repeatInterval);

    // The plug-in's notification events; opening the game from a reminder does nothing special.
    void DidFinishRegisterForRemoteNotificationEvent(std::string /*deviceToken*/, std::string /*error*/) {}
    void DidLaunchWithLocalNotificationEvent() {}
    void DidLaunchWithRemoteNotificationEvent() {}
    void DidReceiveLocalNotificationEvent() {}
    void DidReceiveRemoteNotificationEvent() {}

    static void describe(engine::Describe<timenot>& d) {
        d.field("time", &timenot::time)
            .method("DidLaunchWithLocalNotificationEvent", &timenot::DidLaunchWithLocalNotificationEvent)
            .method("DidReceiveLocalNotificationEvent", &timenot::DidReceiveLocalNotificationEvent);
    }
    static constexpr const char* kType = "timenot";
};

}  // namespace game
