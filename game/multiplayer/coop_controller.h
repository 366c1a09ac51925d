#pragma once
// What the multiplayer manager asks of the online mission controller that runs the match: the
// controller of the server's mission and side, whose object the controller writes into the
// manager's field for them when its scene starts (bankRobberyCop ... betRobberyRobber). The
// controllers live in the missions layer above; they implement this beside their behaviour.
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace game {

class CoopController {
public:
    virtual ~CoopController() = default;
    // The server creates the mission's bots, once every player has loaded the scene.
    virtual void CreateMultiplayerAI() = 0;
    // Activates the bots of a script event (the cop side's first ones once every player has them).
    virtual void EnableAI(int tmpEvent) = 0;
    // "StartMatch": the waiting screen ends and the script runs.
    virtual void matchStarted() = 0;
    // The places of the bots of the other side: the cop side's Robbers, the robber side's SWATS.
    // Each online bot takes the first free one when it arrives (game/bots/mp_ai.h).
    virtual std::vector<engine::ObjRef>* enemyBotPlaces() { return nullptr; }
    // A bot took place `index`: the bot array of that side (RobberAI or SWATAI) holds it there.
    virtual void botRegistered(int /*index*/, engine::Object& /*bot*/) {}
    // "ChangeEvent": a player reached a scripted place; the script goes on from `ev`.
    virtual void changeEvent(int /*ev*/) {}
    // What the server's script makes of a client's claim that its player, standing at `at`,
    // reached the place of event `ev`: believed when `ev` is what a place of the script hands on
    // next from where the script stands (past what it moves through by itself: kills, waits)
    // and `at` is in that place with the place's other condition holding.
    enum class EventClaim { Believed, NotNext, NotThere };
    virtual EventClaim judgeEventClaim(int /*ev*/, engine::Vec3 /*at*/) { return EventClaim::NotNext; }
    // The robbery calls of the catalogue that a mission side acts on ("StartRobbery",
    // "StopRobbery", "StartJewelryRobbery", "StealJewelryI", "StartJewelryAssault",
    // "CrackBetGlassDoor", "OpenSecondDoor", "StartUnlockingI"); the others ignore them.
    virtual void robberyEvent(const std::string& /*call*/) {}
    // Whether a player standing at `p` can be in this side's vault (a little slack for the
    // avatar's stream lagging its owner); sides without a vault have none.
    virtual bool nearVault(engine::Vec3 /*p*/) const { return false; }
};

}  // namespace game
