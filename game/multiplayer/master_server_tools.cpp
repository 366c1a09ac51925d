/*
 * Reports the server to the web service, one request per SendServerPulse call; the coroutine only
 * counts failures, and update() turns that count into the offline flag.
 */
#include "game/multiplayer/master_server_tools.h"

#include "engine/core/world.h"
#include "engine/http/http_client.h"
#include "game/core/player_settings.h"
#include "game/core/web_client.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

void MasterServerTools::describe(engine::Describe<MasterServerTools>& d) {
    d.state("multiplayerManager", &MasterServerTools::multiplayerManager)
        .state("masterServerFails", &MasterServerTools::masterServerFails)
        .state("serverOffline", &MasterServerTools::serverOffline)
        .field("serverSecret", &MasterServerTools::serverSecret)
        .method("SendServerPulse", &MasterServerTools::SendServerPulse);
}

void MasterServerTools::start() { multiplayerManager = object().getComponent<MultiplayerManager>(); }

void MasterServerTools::update() {
    // The third failure trips this (3 > 2). Successes in between do not lower the count, and
    // nothing here clears the flag.
    if (masterServerFails > 2) serverOffline = true;
}

engine::Routine MasterServerTools::SendServerPulse(int serverId, int status, int players) {
    const engine::Object* o = world().findWithTag("Player Settings");
    const PlayerSettings* ps = o ? o->getComponent<PlayerSettings>() : nullptr;
    // Without a settings object the base is empty, yet the request still goes out, and its outcome
    // is judged like any other.
    const std::string base = ps ? ps->db_Address : std::string();
    const engine::HttpResponse reply =
        co_await world().http().get(web::pulseUrl(base, serverId, status, players), web::serverHeaders(serverId, serverSecret));
    if (!web::pulseSucceeded(reply)) {
        ++masterServerFails;
        // The failure counts even with no manager to log it. A reply that arrived but was refused
        // logs at most 80 characters of its text.
        if (multiplayerManager)
            multiplayerManager->serverLog("pulse refused (" + std::to_string(masterServerFails) + " so far): " +
                                          (reply.ok() ? reply.text.substr(0, 80) : reply.error));
    }
}

}  // namespace game
