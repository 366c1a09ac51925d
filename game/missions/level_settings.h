#pragma once
// The level set-up of an online mission scene: hands the multiplayer manager this scene's
// spawn points (every object carrying the spawn tag) and the template of the networked player.
#include <string>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "game/multiplayer/multiplayer_manager.h"

namespace game {

class LevelSettings final : public engine::Behaviour {
public:
    engine::Ref<MultiplayerManager> multiplayerManager;  // tag "Multiplayer Manager"
    engine::Asset<engine::Template> mpPlayer;            // the networked player avatar
    engine::Asset<engine::Template> mpEnemy;             // the online bot the controllers create
    std::string spawnTag;
    // For load measurements only (`--set LevelSettings.everyBotAwake=true` on the server): the
    // server wakes every bot group of the mission as the match starts, instead of when the
    // script reaches each. No scene sets it.
    bool everyBotAwake = false;

    void start() override;

    static void describe(engine::Describe<LevelSettings>& d) {
        d.state("multiplayerManager", &LevelSettings::multiplayerManager)
            .field("mpPlayer", &LevelSettings::mpPlayer)
            .field("mpEnemy", &LevelSettings::mpEnemy)
            .field("spawnTag", &LevelSettings::spawnTag)
            .field("everyBotAwake", &LevelSettings::everyBotAwake);
    }
    static constexpr const char* kType = "LevelSettings";
};

// The online twin of a location: the side comes from the multiplayer manager, and each side
// also has its settings object (its online mission controller and level set-up).
class CoopLocation : public engine::Behaviour {
public:
    engine::Ref<MultiplayerManager> multiplayerManager;
    engine::ObjRef copMission, robberMission, copsUI, robbersUI, copSettings, robberSettings;

    void start() override;
    // The chat input's send button: the side being played sends what the input holds.
    void SendChatMessageToServer();

    static void describe(engine::Describe<CoopLocation>& d) {
        d.state("multiplayerManager", &CoopLocation::multiplayerManager)
            .field("copMission", &CoopLocation::copMission)
            .field("robberMission", &CoopLocation::robberMission)
            .field("copsUI", &CoopLocation::copsUI)
            .field("robbersUI", &CoopLocation::robbersUI)
            .field("copSettings", &CoopLocation::copSettings)
            .field("robberSettings", &CoopLocation::robberSettings)
            .method("SendChatMessageToServer", &CoopLocation::SendChatMessageToServer);
    }
    static constexpr const char* kType = "CoopLocation";
};

#define KORVANE_COOP_LOCATION(TypeName)                                                              \
    class TypeName final : public CoopLocation {                                                     \
    public:                                                                                          \
        static void describe(engine::Describe<TypeName>& d) { d.base<CoopLocation>(); }              \
        static constexpr const char* kType = #TypeName;                                              \
    }

// The second bank's online scene uses CoopBank: the two banks switch their halves alike.
KORVANE_COOP_LOCATION(CoopBank);
KORVANE_COOP_LOCATION(CoopCasino);
KORVANE_COOP_LOCATION(CoopCity);
KORVANE_COOP_LOCATION(CoopMuseum);
KORVANE_COOP_LOCATION(CoopBet);

#undef KORVANE_COOP_LOCATION

}  // namespace game
