#pragma once
// The numbers of the online bots: how many places each mission's bot side has, how far the bot
// of each place shoots and whether it hunts the players, and the odds and damage of its shots.
// The server's bot brain reads them; they are pure so that each can be checked alone.
#include "engine/core/random.h"
#include "game/core/teams.h"

namespace game {

struct MPBotPlace {
    float shootingDistance = 0;
    bool seeking = false;  // hunts the players from the start
};

// The last place index the bots of `botSide` use in a mission (the cops' enemies are ROBBER
// bots, the robbers' are SWAT); -1 for a mission or side that has none.
int lastBotPlace(int mission, Teams botSide);
// The shooting distance and hunting of the bot at a place (any place of a known side).
MPBotPlace botPlace(int mission, Teams botSide, int place);

// The odds n of a shot at `distance` metres: a draw from [1, n) that comes out 1 hits.
int shotOdds(float distance, float shootingDistance, int difficulty, int coopMode);
// One draw at odds n. Odds of 1 always hit; below 1 the range runs from n up to 1 and never hits.
bool shotHits(int odds, engine::Random& random);
// A hit's damage: 10, or 8 or 9 in normal mode (coopMode 1).
float shotDamage(int coopMode, engine::Random& random);

}  // namespace game
