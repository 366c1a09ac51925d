#pragma once
// The whole engine in one call: every part's component types, and the services and parts each
// world is made with. Programs, the game and tests call this once when they fill their registry.
#include "engine/core/registry.h"

namespace engine {

void registerEngineTypes(Registry& registry);

}  // namespace engine
