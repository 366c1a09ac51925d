#pragma once
// Objects a scene switches on or off as it starts, for a scene that begins a shared location in
// another state than its template holds: the team match's betting centre opens with the glass
// door already broken, so that its entrance is a way in for both sides.
#include <vector>

#include "engine/core/object.h"

namespace game {

class StartSwitches final : public engine::Behaviour {
public:
    std::vector<engine::ObjRef> show, hide;

    void awake() override {
        for (const engine::ObjRef& o : hide)
            if (o) o->setActive(false);
        for (const engine::ObjRef& o : show)
            if (o) o->setActive(true);
    }

    static void describe(engine::Describe<StartSwitches>& d) {
        d.field("show", &StartSwitches::show).field("hide", &StartSwitches::hide);
    }
    static constexpr const char* kType = "StartSwitches";
};

}  // namespace game
