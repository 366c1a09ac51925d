#pragma once
// Three police trucks drive in, turn and park. While `startRestart` is off they are held at
// their start.
#include <array>

#include "engine/core/object.h"

namespace game {

class tst final : public engine::Behaviour {
public:
    std::array<engine::ObjRef, 3> swatTrucks;
    std::array<int, 3> trucksMoveStep{1, 1, 1};  // 1 driving in, 2 turning in, 3 parked
    bool startRestart = true;

    void start() override;
    void update() override;

    static void describe(engine::Describe<tst>& d) {
        d.field("swatTrucks", &tst::swatTrucks)
            .state("trucksMoveStep", &tst::trucksMoveStep)
            .field("startRestart", &tst::startRestart);
    }
    static constexpr const char* kType = "tst";
};

}  // namespace game
