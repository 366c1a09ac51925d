#pragma once
// The single-player bot, so far only what the player's shots and commands touch: its side,
// its health, GetHit, whether it is the player's ally, and the ally's standing command. The
// decision loop (targets, walking, bursts, hit reactions, death) comes with the bots; keep
// this small until then and grow it in place.
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/core/teams.h"

namespace game {

class AI final : public engine::Behaviour {
public:
    enum class friendlyCommands : int { follow = 0, stay = 1, cover = 2, fall = 3, coverover = 4 };

    Teams Team = Teams::SWAT;
    float health = 100;
    bool friendly = false;
    friendlyCommands currentCommand = friendlyCommands::follow;
    engine::Quat cpRotation = engine::kIdentity;  // the facing the bot returns to while idle
    engine::Vec3 destination{0, 0, 0};            // where StartWalking last sent it

    // Damage from any source; revtime is the recovery time the hit costs the bot.
    void GetHit(float damage, float revtime);
    void StartWalking(engine::Vec3 dest);

    static void describe(engine::Describe<AI>& d);
    static constexpr const char* kType = "AI";
};

inline const engine::EnumNames& enumNames(AI::friendlyCommands) {
    static const engine::EnumNames names{{{"follow", 0}, {"stay", 1}, {"cover", 2}, {"fall", 3}, {"coverover", 4}}};
    return names;
}

}  // namespace game
