#pragma once
// What the player's side sees of a computer-controlled fighter: its side, its health, whether
// it is the ally that takes the player's commands, and the hits and orders the player gives.
// The bot itself (game/bots/ai.h) derives from it, so the player needs nothing of the bots.
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/reflection.h"
#include "game/core/teams.h"

namespace game {

class Bot : public engine::Behaviour {
public:
    enum class friendlyCommands : int { follow = 0, stay = 1, cover = 2, fall = 3, coverover = 4 };

    Teams Team = Teams::SWAT;
    float health = 100;
    bool friendly = false;
    friendlyCommands currentCommand = friendlyCommands::follow;
    engine::Quat cpRotation = engine::kIdentity;  // the facing the bot returns to while idle
    float takeABreak = 0;                         // seconds a stun holds it still

    // Damage from any source; revtime is the recovery time the hit costs the bot.
    virtual void GetHit(float damage, float revtime) = 0;
    virtual void StartWalking(engine::Vec3 dest) = 0;

    // References to a bot name it as the scenes do.
    static constexpr const char* kType = "AI";
};

inline const engine::EnumNames& enumNames(Bot::friendlyCommands) {
    static const engine::EnumNames names{{{"follow", 0}, {"stay", 1}, {"cover", 2}, {"fall", 3}, {"coverover", 4}}};
    return names;
}

}  // namespace game
