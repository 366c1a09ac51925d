#pragma once
// What the online match sees of a bot of a co-operative game: its id (its place, and its index in
// the match's bots), whether the controller has released it, and the targeting the match asks of
// it. The online bot itself (game/bots/mp_ai.h) derives from it, so the multiplayer layer needs
// nothing of the bots.
#include "engine/core/object.h"
#include "game/player/bot.h"

namespace game {

class OnlineBot : public Bot {
public:
    int id = 0;             // its place index, also its index in the match's mpAI
    bool isActive = false;  // released by the controller: only active bots move, fire and stream

    // A player's avatar arrived: the first free one of the bot's four target slots takes it.
    virtual void AddEnemy(engine::Object& enemy) = 0;
    // The avatar of target slot `slot` becomes the bot's target.
    virtual void SetEnemy(int slot) = 0;
    // The target is dropped: nothing spotted, no fire.
    virtual void HideEnemy() = 0;
    // Released by the controller: down to its place, the agent on, streaming to the players.
    virtual void activate() = 0;
    bool alive() const { return health > 0; }

    static constexpr const char* kType = "MPAI";
};

}  // namespace game
