#pragma once
// A mask panel that any call hides; the value passed is not used.
#include <string>

#include "engine/core/object.h"

namespace game {

class AdMaskPanel final : public engine::Behaviour {
public:
    engine::ObjRef View;

    void awake() override { Show({}); }
    void Show(std::string val) {
        (void)val;
        if (View) View->setActive(false);
    }

    static void describe(engine::Describe<AdMaskPanel>& d) {
        d.field("View", &AdMaskPanel::View).method("Show", &AdMaskPanel::Show);
    }
    static constexpr const char* kType = "AdMaskPanel";
};

}  // namespace game
