#pragma once
// The numbered warning panels the multiplayer manager shows before it returns a player to the
// main menu (0 connection failed, 1 game already started, 2 inactive, 3 too many actions,
// 4 rating request, 5 kicked). They live on the boot scene's manager object, so a panel raised
// just before the menu loads stays up over the menu until its button hides it.
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace game {

class MPUIWarnings final : public engine::Behaviour {
public:
    engine::ObjRef blackh;                 // the darkening backdrop
    std::vector<engine::ObjRef> warnings;  // one panel per warning number
    std::string iosStorePage = "https://apps.apple.com/app/korvane";
    std::string androidStorePage = "https://play.google.com/store/apps/details?id=com.korvane.game";

    void ShowWarning(int id);
    void HideWarning(int id);
    void OpenRate(int id);
    bool showing(int id) const;

    static void describe(engine::Describe<MPUIWarnings>& d) {
        d.field("blackh", &MPUIWarnings::blackh)
            .field("warnings", &MPUIWarnings::warnings)
            .field("iosStorePage", &MPUIWarnings::iosStorePage)
            .field("androidStorePage", &MPUIWarnings::androidStorePage)
            .method("ShowWarning", &MPUIWarnings::ShowWarning)
            .method("HideWarning", &MPUIWarnings::HideWarning)
            .method("OpenRate", &MPUIWarnings::OpenRate)
            .method("showing", &MPUIWarnings::showing);
    }
    static constexpr const char* kType = "MPUIWarnings";

private:
    engine::Object* panel(int id) const;
};

}  // namespace game
