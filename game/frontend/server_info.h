#pragma once
// One row of the server browser: the server's name, its players as "current/maximum", its game
// type, and a join button (wired in the row template) that joins the server at the row's
// address and port.
#include <string>

#include "engine/core/object.h"
#include "engine/ui/widgets.h"

namespace game {

class PlayerSettings;
class MultiplayerManager;

class ServerInfo final : public engine::Behaviour {
public:
    engine::Ref<PlayerSettings> playerSettings;          // given by the browser when the row is filled
    engine::Ref<MultiplayerManager> multiplayerManager;  // found by tag when the row starts
    engine::Ref<engine::Label> Host, Players, Type;
    engine::Ref<engine::Button> Join;
    std::string ipAddress;
    int port = 0;

    void start() override;
    // Joins this row's server through the multiplayer manager (which raises the loading screen).
    void ConnectToServer();
    void DestroyServerRow();

    static void describe(engine::Describe<ServerInfo>& d);
    static constexpr const char* kType = "ServerInfo";

private:
    void findManager();
};

}  // namespace game
