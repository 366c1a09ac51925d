#pragma once
// The settings page's channel buttons: which of them show comes from the advertising bridge's
// channel information; each opens a page of the bridge. A log-out quits two seconds later.
#include "engine/core/object.h"

namespace game {

// The count from a log-out to the quit. It runs on an object of its own that survives scene
// loads: the settings page is switched off once the player leaves it, and the menu may be left
// within the two seconds, but the log-out still ends the game on time.
class QuitCountdown final : public engine::Behaviour {
public:
    float timer = 0;     // seconds counted
    float seconds = 2;   // when the application quits

    void update() override;
    // Starts the count on its keeper object, or restarts the one under way.
    static QuitCountdown& startOn(engine::World& world, float seconds);

    static void describe(engine::Describe<QuitCountdown>& d) {
        d.state("timer", &QuitCountdown::timer).field("seconds", &QuitCountdown::seconds);
    }
    static constexpr const char* kType = "QuitCountdown";
};

class ADEvent final : public engine::Behaviour {
public:
    engine::ObjRef YsclBtn;    // privacy policy
    engine::ObjRef MoreGame;
    engine::ObjRef LogoutBtn;
    engine::ObjRef Email;      // an object with the service e-mail label
    bool StartCount = false;   // a log-out is counting down
    float timer = 0;           // its seconds so far (the count runs on its QuitCountdown)
    int CountNum = 2;

    static constexpr const char* kLogoutToast = "已清除数据，即将退出游戏！";
    static constexpr const char* kEmailPrefix = "客服邮箱:";

    void awake() override;
    void update() override;
    void More();
    void yinsi();
    void Quit();
    void Logout();

    static void describe(engine::Describe<ADEvent>& d);
    static constexpr const char* kType = "ADEvent";

private:
    engine::Ref<QuitCountdown> countdown_;
};

}  // namespace game
