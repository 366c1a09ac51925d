/*
 * Connects the settings page's buttons to the advertising bridge and runs the delayed quit after a
 * log-out. awake asks for the channel information and its callback switches the buttons; the
 * button methods pass a page name to the bridge. Logout hands the count to a QuitCountdown on a
 * separate object, and ADEvent::update merely copies its time. When that count is gone, StartCount
 * drops.
 */
#include "game/bridges/ad_event.h"

#include "engine/core/world.h"
#include "engine/platform/ad_bridge.h"
#include "engine/ui/widgets.h"
#include "game/bridges/channel_info.h"

namespace game {

void ADEvent::describe(engine::Describe<ADEvent>& d) {
    d.field("YsclBtn", &ADEvent::YsclBtn)
        .field("MoreGame", &ADEvent::MoreGame)
        .field("LogoutBtn", &ADEvent::LogoutBtn)
        .field("Email", &ADEvent::Email)
        .state("StartCount", &ADEvent::StartCount)
        .state("timer", &ADEvent::timer)
        .field("CountNum", &ADEvent::CountNum)
        .method("More", &ADEvent::More)
        .method("yinsi", &ADEvent::yinsi)
        .method("Quit", &ADEvent::Quit)
        .method("Logout", &ADEvent::Logout);
}

void ADEvent::awake() {
    engine::Ref<ADEvent> self(this);
    world().ads().requestChannelInfo([self](const std::string& text) {
        ADEvent* e = self.get();
        // The answer may come after the page is destroyed; the reference then gives null and the
        // callback stops.
        if (!e) return;
        const ChannelInfo info = readChannelInfo(text);
        if (e->YsclBtn) e->YsclBtn->setActive(info.privacy);
        if (e->MoreGame) e->MoreGame->setActive(info.moreGames);
        if (e->LogoutBtn) e->LogoutBtn->setActive(info.logout);
        if (e->Email) {
            e->Email->setActive(info.email);
            if (auto* label = e->Email->getComponentInChildren<engine::Label>()) label->text = kEmailPrefix + info.emailAddress;
        }
    });
}

void ADEvent::update() {
    if (!StartCount) return;
    // The page shows the count while it is open; the count goes on without it.
    const QuitCountdown* count = countdown_.get();
    timer = count ? count->timer : 0;
    if (!count) StartCount = false;
}

void ADEvent::More() { world().ads().show("ADShowMoreExciting"); }
void ADEvent::yinsi() { world().ads().show("YinSiZhengCe"); }
void ADEvent::Quit() { world().ads().show("ADShowQuit"); }

void ADEvent::Logout() {
    world().ads().show("ADShowTost", std::string(kLogoutToast));
    StartCount = true;
    timer = 0;
    countdown_ = engine::Ref<QuitCountdown>(&QuitCountdown::startOn(world(), static_cast<float>(CountNum)));
}

void QuitCountdown::update() {
    timer += world().time().deltaTime();
    if (timer < seconds) return;
    world().app().quit();
    // The keeper outlives scene loads, so the count has to remove it itself; the page then finds
    // its reference empty and clears StartCount.
    world().destroy(&object());
}

QuitCountdown& QuitCountdown::startOn(engine::World& w, float seconds) {
    // A second log-out finds the running count and sets it back to 0, so two counts never run side
    // by side.
    QuitCountdown* count = w.findComponent<QuitCountdown>();
    if (!count) {
        engine::Object* keeper = w.createObject("LogoutCountdown");
        keeper->dontDestroyOnLoad();
        count = keeper->addComponent<QuitCountdown>();
    }
    count->timer = 0;
    count->seconds = seconds;
    return *count;
}

}  // namespace game
