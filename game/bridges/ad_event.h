#pragma once
// The settings page's channel buttons: which of them show comes from the advertising bridge's
// channel information; each opens a page of the bridge. A log-out quits two seconds later.
#include "engine/core/object.h"

namespace game {

class ADEvent final : public engine::Behaviour {
public:
    engine::ObjRef YsclBtn;    // privacy policy
    engine::ObjRef MoreGame;
    engine::ObjRef LogoutBtn;
    engine::ObjRef Email;      // an object with the service e-mail label
    bool StartCount = false;
    float timer = 0;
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
};

}  // namespace game
