#pragma once
// A menu button that leaves one screen and opens another: a button binds one method, and
// moving between screens takes a hide and a show. Indices of -1 are left out. A screen that
// shows stored values fills its widgets through `onGo`, called after the switch.
#include <string>

#include "engine/core/object.h"
#include "engine/ui/widgets.h"
#include "game/frontend/main_menu.h"

namespace game {

class ScreenLink final : public engine::Behaviour {
public:
    engine::Ref<MainMenu> menu;
    int hide = -1;     // single-player screen to hide
    int show = -1;     // single-player screen to show
    int mpHide = -1;   // multiplayer screen to hide
    int mpShow = -1;   // multiplayer screen to show
    engine::Binding onGo;  // called once the screens are switched (may be unbound)

    void Go() {
        MainMenu* m = menu.get();
        if (!m) return;
        if (hide >= 0) m->HideMenu(hide);
        if (mpHide >= 0) m->MP_HideMenu(mpHide);
        if (show >= 0) m->ShowMenu(show);
        if (mpShow >= 0) m->MP_ShowMenu(mpShow);
        std::string error;
        onGo.invoke(nullptr, error);
    }

    static void describe(engine::Describe<ScreenLink>& d) {
        d.field("menu", &ScreenLink::menu)
            .field("hide", &ScreenLink::hide)
            .field("show", &ScreenLink::show)
            .field("mpHide", &ScreenLink::mpHide)
            .field("mpShow", &ScreenLink::mpShow)
            .field("onGo", &ScreenLink::onGo)
            .method("Go", &ScreenLink::Go);
    }
    static constexpr const char* kType = "ScreenLink";
};

}  // namespace game
