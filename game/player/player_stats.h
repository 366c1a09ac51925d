#pragma once
// The local player's health, beside the player controller. Every source of damage goes through
// GetHit; the fixed step regenerates where the rules allow; the GUI pass paints the blood or
// fire overlay after a hit. It also carries the kill counter and the mission-passed flag that
// the overlay and the mission controllers use to end a single-player mission.
#include <functional>

#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/widgets.h"
#include "game/core/player_settings.h"
#include "game/core/teams.h"

namespace game {

class PlayerController;
class PlayerStats;
class Bot;

// What health and the overlay ask of an online game: the multiplayer manager writes its
// coopMode and end signals here, the online player its stats; the hooks (the avatar's health,
// the running match's panels) are filled by the online screens and may be empty. Offline
// nothing touches it, and every online branch is reached only through the controller's
// multiplayerObject or spectatePlayer flag.
class OnlineLink final : public engine::WorldPart {
public:
    explicit OnlineLink(engine::World&) {}

    int coopMode = 1;             // 1 normal, 2 hardcore
    bool gameOver = false;        // one-shot end signals of a co-operative game, cleared by the HUD
    bool missionPassed = false;
    engine::Ref<PlayerStats> myPlayerStats;

    // The panels of the running match: the co-operative controller for (mission, team), or
    // the match screen in a team match (which has no mission-passed or game-over panel).
    struct Panels {
        engine::ObjRef pausePanel, gameOverPanel, missionPassedPanel;
        engine::Ref<engine::Button> resumeButton, disconnectButton;
    };
    std::function<Panels()> matchPanels;
    std::function<void(float)> setAvatarHealth;  // the avatar's currentHealth, streamed to peers
    std::function<void()> disconnect;            // leave the online game
    std::function<void()> hideKickPanel;         // the match screen's vote-kick panel
};

class PlayerStats final : public engine::Behaviour {
public:
    engine::Ref<PlayerSettings> playerSettings;
    engine::Ref<PlayerController> playerController;
    Teams Team = Teams::SWAT;
    float health = 100;
    int kills = 0;
    int maxKills = 15;
    bool missionPassed = false;
    engine::Asset<engine::Picture> bloodTex, flamesTex;
    float hitTime = 0;
    bool showFlames = false;
    float needHelp = 0;
    engine::Ref<Bot> attackedBy;
    float totalMpDamage = 13;  // damage taken, offset by 13: past 113 the player dies

    // Whole damage of more than 100 points since this object was made kills outright.
    static constexpr float kDamageLimit = 113;

    void start() override;
    void fixedUpdate() override;
    void onGUI() override;

    void GetHit(float damage);
    // A damage whose fractional part lies in 0.09..0.2 is fire damage.
    static bool isFireDamage(float damage);

    static void describe(engine::Describe<PlayerStats>& d);
    static constexpr const char* kType = "PlayerStats";

private:
    bool online() const;
    void die();
};

}  // namespace game
