#pragma once
// What the player's side sees of the running online match: its kind, the side this peer plays,
// the counters that group one player's grenade, stun and drone calls, the camera the name labels are
// seen from, the living players of a co-operative game, and the avatars' hooks into the match;
// and what the online bots (game/bots/mp_ai.h) need of it: the mission and mode, the bots by
// id, the kill count, the places of the running controller, the damage they deal to players.
// The multiplayer manager (game/multiplayer) derives from it, so the player and the bots need
// nothing of the multiplayer layer.
#include <functional>
#include <vector>

#include "engine/core/object.h"
#include "engine/net/wire.h"
#include "game/core/teams.h"

namespace game {

class Grenade;

class OnlineMatch : public engine::Behaviour {
public:
    GameType gameType = GameType::Coop;
    Teams team = Teams::SWAT;
    int stunGroup = 0, grenadeGroup = 0;
    engine::ObjRef mpPlayerCamera;  // the local player's camera (or its spectator's)
    int alivePlayers = 0;           // living players of a co-operative game
    int mission = 1;
    int coopMode = 1;  // 1 normal, 2 hardcore
    bool matchStarted = false;
    // Co-operative: bots of the other side killed in this match, counted on every peer by itself.
    int coopKills = 0;
    static constexpr int kMaxBots = 35;
    std::vector<engine::ObjRef> mpAI = std::vector<engine::ObjRef>(kMaxBots);  // the bots by id

    // The places of the bots of the other side in the running online controller (its Robbers
    // on the cop side, its SWATS on the robber side); null while no controller runs.
    virtual std::vector<engine::ObjRef>* enemyBotPlaces() { return nullptr; }
    // A bot took place `index`: the running controller's bot array holds it there.
    virtual void botRegistered(int /*index*/, engine::Object& /*bot*/) {}
    // Server, co-operative game: a bot's shot hit the player of `player` for `damage`.
    virtual void DamagePlayer(engine::net::PeerHandle /*player*/, float /*damage*/) {}
    // This client has received all its bots: the ready report of kind 3.
    virtual void botsReceived() {}

    // The server heard of an avatar created over the network by `owner`.
    virtual void avatarCreated(engine::net::PeerHandle /*owner*/, engine::Object& /*avatar*/) {}
    // This peer's own avatar was created: the match wires the player's online hooks into it.
    virtual void ownAvatarCreated(engine::Object& /*avatar*/) {}
    // This peer's spectator (a dead co-operative player's view) was created: the match wires
    // what a spectator may still do (open the chat).
    virtual void spectatorCreated(engine::Object& /*spectator*/) {}
    // A grenade was created over the network on this peer (whoever threw it): the match wires
    // its online hooks.
    virtual void grenadeCreated(Grenade& /*grenade*/) {}
    // The server's movement check caught `owner`'s avatar moving farther than a player can;
    // `expel` once it has happened too often.
    virtual void implausibleMovement(engine::net::PeerHandle /*owner*/, bool /*expel*/) {}
    // The server heard of a drone created over the network by `owner` (the creation was
    // screened already: `owner` held a grant, which it has now spent).
    virtual void droneCreated(engine::net::PeerHandle /*owner*/, engine::Object& /*drone*/) {}
    // The server's check of a hit claimed on `owner`'s drone by `issuer`: false to drop it (the
    // match counts what it refuses). Only a team match lets drones be hurt.
    virtual bool droneHitAllowed(engine::net::PeerHandle /*issuer*/, engine::net::PeerHandle /*owner*/, float /*damage*/) {
        return false;
    }
    // A drone destroyed by `player` counts as his kill (server).
    virtual void GiveDroneKill(engine::net::PeerHandle /*player*/) {}
    // The own avatar's death has run its course in a team match: the match screen offers the
    // side selection again. Filled by the match screen; may be empty.
    std::function<void()> ownAvatarEnded;

    // References to the match name it as the scenes do.
    static constexpr const char* kType = "MultiplayerManager";
};

}  // namespace game
