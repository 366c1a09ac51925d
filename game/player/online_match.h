#pragma once
// What the player's side sees of the running online match: its kind, the side this peer plays,
// and the counters that group one player's grenade and stun calls. The multiplayer manager
// (game/multiplayer) derives from it, so the player needs nothing of the multiplayer layer.
#include "engine/core/object.h"
#include "game/core/teams.h"

namespace game {

class OnlineMatch : public engine::Behaviour {
public:
    GameType gameType = GameType::Coop;
    Teams team = Teams::SWAT;
    int stunGroup = 0, grenadeGroup = 0;

    // References to the match name it as the scenes do.
    static constexpr const char* kType = "MultiplayerManager";
};

}  // namespace game
