/*
 * Backs one row of the server browser: a press hands the row's address and port to the multiplayer
 * manager, which is looked up by tag at start and again on a press that finds the reference empty.
 */
#include "game/frontend/server_info.h"

#include "engine/core/world.h"
#include "game/core/player_settings.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

void ServerInfo::describe(engine::Describe<ServerInfo>& d) {
    d.state("playerSettings", &ServerInfo::playerSettings)
        .state("multiplayerManager", &ServerInfo::multiplayerManager)
        .field("Host", &ServerInfo::Host)
        .field("Players", &ServerInfo::Players)
        .field("Type", &ServerInfo::Type)
        .field("Join", &ServerInfo::Join)
        .state("ipAddress", &ServerInfo::ipAddress)
        .state("port", &ServerInfo::port)
        .method("ConnectToServer", &ServerInfo::ConnectToServer)
        .method("DestroyServerRow", &ServerInfo::DestroyServerRow);
}

void ServerInfo::findManager() {
    // With no tagged object the reference stays as it was, so a later press can search again.
    if (engine::Object* o = world().findWithTag("Multiplayer Manager")) multiplayerManager = o->getComponent<MultiplayerManager>();
}

void ServerInfo::start() { findManager(); }

void ServerInfo::ConnectToServer() {
    // A row pressed in the frame it was made has not started yet.
    if (!multiplayerManager) findManager();
    // If the second search fails too, the press does nothing.
    if (MultiplayerManager* m = multiplayerManager.get()) m->ConnectToServer(ipAddress, port);
}

// Removes the row's whole object, not just this behaviour.
void ServerInfo::DestroyServerRow() { world().destroy(&object()); }

}  // namespace game
