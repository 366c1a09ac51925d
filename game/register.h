#pragma once
#include "engine/core/registry.h"

namespace game {
// Every behaviour of the game, by the name scene files use.
void registerGameTypes(engine::Registry& registry);
}  // namespace game
