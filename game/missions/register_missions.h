#pragma once
// The mission types, registered by location: each location's file adds its controllers.
#include "engine/core/registry.h"

namespace game {

void registerMissionTypes(engine::Registry& r);  // the frame's own types, then every location's

void registerBankMissions(engine::Registry& r);    // bank and second bank
void registerCasinoMissions(engine::Registry& r);  // casino and museum
void registerCityMissions(engine::Registry& r);    // the jewellery street
void registerBetMissions(engine::Registry& r);     // the betting centre
void registerOnlineMissions(engine::Registry& r);  // the twelve online sides

}  // namespace game
