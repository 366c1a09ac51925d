#pragma once
// A dedicated server's announcement to the web service: pulses carry the server's id, status
// and player count, with its id and secret in headers. Failed pulses are counted for the whole
// run; past two the server counts as offline, and the manager ends it.
#include <string>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace game {

class MultiplayerManager;

class MasterServerTools final : public engine::Behaviour {
public:
    engine::Ref<MultiplayerManager> multiplayerManager;
    int masterServerFails = 0;
    bool serverOffline = false;
    // The secret the web service issued with the server's id. Never printed or logged.
    std::string serverSecret;

    void start() override;
    void update() override;
    engine::Routine SendServerPulse(int serverId, int status, int players);

    static void describe(engine::Describe<MasterServerTools>& d);
    static constexpr const char* kType = "MasterServerTools";
};

}  // namespace game
