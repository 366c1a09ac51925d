#pragma once
// The screen of a team-match scene. When the scene starts it hands the manager the scene's
// spawn points per side and the two avatar templates, lowers the loading screen and, on a
// client, registers the player with the server. The team choice, panels and match clock grow
// on this behaviour; on the dedicated server only the start-up hand-over runs.
#include <array>
#include <string>

#include "engine/core/assets.h"
#include "engine/core/object.h"

namespace game {

class MultiplayerManager;
class PlayerSettings;

class TDMLevel final : public engine::Behaviour {
public:
    engine::Ref<MultiplayerManager> multiplayerManager;
    engine::Ref<PlayerSettings> playerSettings;
    std::array<std::string, 2> spawnTags{"CopSpawn", "RobberSpawn"};
    engine::Asset<engine::Template> copsPlayer, robbersPlayer;
    std::string bestPlayer = "-";  // best player of the last match

    void start() override;

    static void describe(engine::Describe<TDMLevel>& d);
    static constexpr const char* kType = "TDMLevel";
};

}  // namespace game
