#pragma once
// The betting centre's robbery pieces that both of its robber sides use, alone and online.
#include "engine/core/reflection.h"

namespace game::bet {

// The robbery's fields both robber sides register under the same names: the glass's and the
// alarm's sounds, the glass door's button, the alarm bell, the doors swinging open, the cracking
// time and the police countdown, the trucks and their drive, and the glass door's button press.
template <class T>
void describeRobbery(engine::Describe<T>& d) {
    d.field("breakSound", &T::breakSound)
        .field("alarmSound", &T::alarmSound)
        .field("crackButton", &T::crackButton)
        .field("alarm", &T::alarm)
        .state("doorOpen", &T::doorOpen)
        .state("safeDoorOpen", &T::safeDoorOpen)
        .field("crackTime", &T::crackTime)
        .field("countDown", &T::countDown)
        .field("swatTrucks", &T::swatTrucks)
        .state("trucksMoveStep", &T::trucksMoveStep)
        .method("CrackGlass", &T::CrackGlass);
}

}  // namespace game::bet
