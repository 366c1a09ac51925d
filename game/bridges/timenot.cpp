/*
 * Schedules one local reminder with fixed texts, due at the service's current time plus the delay.
 * start cancels first and schedules last; the other way round, the new reminder would be cancelled
 * too. The service's events are subscribed to just while the behaviour is enabled.
 */
#include "game/bridges/timenot.h"

#include "engine/core/world.h"

namespace game {

engine::LocalNotification timenot::CreateNotification(std::int64_t fireAfterSec, std::int64_t repeatInterval) {
    engine::LocalNotification n;
    n.fireDate = world().notifications().now() + fireAfterSec;
    n.repeatInterval = repeatInterval;
    n.alertBody = "Wanna fight some robbers?";
    n.soundName = "Notification.mp3";
    n.userInfoKey = "data";
    n.userInfoValue = "custom data";
    n.hasAction = true;
    n.alertAction = "Korvane 2";
    n.contentTitle = "Korvane 2";
    n.tickerText = "Korvane 2";
    n.largeIcon = "noticon.png";
    return n;
}

void timenot::start() {
    auto& n = world().notifications();
    n.cancelAll();
    n.registerKinds(engine::kBadge | engine::kSound | engine::kAlert);
    n.schedule(CreateNotification(time, 0));
}

void timenot::onEnable() { world().notifications().subscribe(); }
void timenot::onDisable() { world().notifications().unsubscribe(); }

}  // namespace game
