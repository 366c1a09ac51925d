#pragma once
// The co-operative lobby screen (scene "Lobby"). When the scene starts it registers with the
// manager, lowers the loading screen and, on a client, registers the player with the server.
// The settings, ready button and chat of the screen grow on this behaviour.
#include "engine/core/object.h"

namespace game {

class MultiplayerManager;
class PlayerSettings;

class Lobby final : public engine::Behaviour {
public:
    engine::Ref<MultiplayerManager> multiplayerManager;
    engine::Ref<PlayerSettings> playerSettings;
    int ready = 0;

    void start() override;

    static void describe(engine::Describe<Lobby>& d);
    static constexpr const char* kType = "Lobby";
};

// What the lobby and the team-match screen send when their scene starts on a client.
void registerWithServer(MultiplayerManager& manager, const PlayerSettings& settings);

}  // namespace game
