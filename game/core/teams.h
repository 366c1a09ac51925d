#pragma once
// Sides and game types shared across the game.
#include "engine/core/reflection.h"

namespace game {

// The profile's side for single-player missions and the multiplayer manager's side.
enum class Teams : int { SWAT = 0, ROBBER = 1, NONE = 2 };
inline const engine::EnumNames& enumNames(Teams) {
    static const engine::EnumNames names{{{"SWAT", 0}, {"ROBBER", 1}, {"NONE", 2}}};
    return names;
}

enum class GameType : int { Coop = 0, TDM = 1 };
inline const engine::EnumNames& enumNames(GameType) {
    static const engine::EnumNames names{{{"Coop", 0}, {"TDM", 1}}};
    return names;
}

// Single-player difficulty.
inline constexpr int kEasy = 1, kNormal = 2, kHard = 3;

}  // namespace game
