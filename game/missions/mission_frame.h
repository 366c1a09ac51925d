#pragma once
// What every single-player mission controller shares: the scene objects it names (the player,
// the two bot groups, the intro cameras and pictures, the objective window), the intro overlay
// with its Skip button, the objective window, the background gunfire, releasing bots (shown,
// then sent to their checkpoints), scripted deaths with blood, the vault test and the loot
// display, the mission music and the advertising request.
//
// A controller derives from MissionFrame, registers the frame's fields with
// `d.base<MissionFrame>()` and adds its own. It is enabled by its location behaviour when the
// scene starts; it runs its set-up in start(), its numbered events in fixedUpdate(), and draws
// in onGUI() with the helpers below.
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/gui/gui.h"
#include "game/bots/ai.h"
#include "game/core/music.h"
#include "game/core/player_settings.h"

namespace game {

class PlayerStats;
class PlayerController;
class HUD;

// An axis-aligned rectangle on the ground plane: x from minX to maxX (both included), z from
// minZ to maxZ (both excluded, unless zIncluded).
struct GroundBox {
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    bool zIncluded = false;
    bool contains(engine::Vec3 p) const {
        if (p.x < minX || p.x > maxX) return false;
        return zIncluded ? (p.z >= minZ && p.z <= maxZ) : (p.z > minZ && p.z < maxZ);
    }
};

// A wave of bots in a mission's table of waves: at event `event`, once the player's kills reach
// `kills` (at least: two can fall in one step, and a wave waiting for an exact count would
// never come) and `where` holds, the bots of `show` are shown and those of `send` shown and
// sent to their checkpoints (`show` first, unless `sendFirst`), and `then` runs. The mission
// then moves on to event + 1, so one step can release several waves in turn.
struct Wave {
    int event = 0;
    int kills = 0;
    std::vector<int> show;
    std::vector<int> send;
    bool sendFirst = false;
    std::function<bool()> where;  // empty: the kills alone
    std::function<void()> then;   // empty: nothing more
};

class MissionFrame : public engine::Behaviour {
public:
    // ---- scene objects ----
    engine::Ref<PlayerSettings> playerSettings;  // tag "Player Settings"
    engine::ObjRef Player;                       // scene: the player's body
    engine::Ref<PlayerStats> playerStats;        // the player's health behaviour
    engine::Ref<Music> backgroundMusic;          // tag "Music"
    int currentEvent = 0;
    engine::Asset<engine::Picture> secgui1, secgui2;  // scan lines and the camera frame of the intro
    float secEffectTop = -20;
    engine::ObjRef shootingSounds;  // carries the background gunfire's sound source
    float ssRate = 0.15f;
    float lastShot = 0;
    int shoots = 0;
    float nextEventIn = 0;
    std::vector<engine::ObjRef> SWATS, Robbers;
    std::vector<engine::Ref<AI>> SWATAI, RobberAI;
    engine::Asset<engine::Template> blood;
    engine::Asset<engine::Picture> objectiveWindows;
    float objFade = 1;
    engine::GUIStyle infoStyle, skipStyle;
    // ---- loot (the vault robberies) ----
    bool robbing = false;
    float stolenMoney = 0;
    engine::Asset<engine::Picture> ingot;
    int ingotid = 0;
    float lastMoney = 0;

    // The kill count a controller writes to end its mission as failed (the overlay reads
    // -999 to -889 so).
    static constexpr int kMissionFailedKills = -999;
    // A cop side's intro gunfire: `ssStartTime` holds kIntroGunfireRunning while it runs, then
    // the time the last officer fell; the shots go on for kIntroGunfireTail seconds more.
    static constexpr float kIntroGunfireRunning = -1;
    static constexpr float kIntroGunfireTail = 1;
    // `shoots` after an officer falls: the next beat of the intro gunfire is silent.
    static constexpr int kSilentBeat = -1;
    // The background gunfire counts its shots in `shoots` from 1; at this count the burst of 9
    // is over and `shoots` goes back to 0.
    static constexpr int kBackgroundBurstEnd = 10;

    static constexpr float kLootTarget = 2000000;
    static constexpr float kLootPerStep = 1800;
    static constexpr const char* kAdPlacement = "ADShowNative";
    static constexpr const char* kAdArgument = "108";

    static void describe(engine::Describe<MissionFrame>& d);
    static constexpr const char* kType = "MissionFrame";

protected:
    float now() const;
    float screenWidth() const;
    float screenHeight() const;
    float guiScale() const;  // the profile's GUIResolution
    bool sfx() const;
    int difficulty() const;

    // Set-up: the profile and the music by tag, playerStats from Player.
    void findCommon();
    // Takes each bot's behaviour into `ai` (same indices); hides the bots when asked.
    void takeBots(const std::vector<engine::ObjRef>& bots, std::vector<engine::Ref<AI>>& ai, bool hide);
    // The reaction time of every bot of a group by difficulty: 1 -> 1.0 +- 0.2, 2 -> 0.6 +- 0.2,
    // 3 -> 0.3 - 0.1 .. + 0.2.
    void setReactionTimes(std::vector<engine::Ref<AI>>& ai);
    // A bot of a group by index; null when the index is out of range or the bot was destroyed.
    engine::Object* bot(const std::vector<engine::ObjRef>& bots, int i) const;
    AI* botAI(const std::vector<engine::ObjRef>& bots, int i) const;
    // Shows bots (a bot that is gone is skipped); send also walks them to their checkpoints.
    void show(const std::vector<engine::ObjRef>& bots, const std::vector<int>& indices);
    void send(const std::vector<engine::ObjRef>& bots, const std::vector<int>& indices);
    void hide(const std::vector<engine::ObjRef>& bots, std::initializer_list<int> indices);
    // Releases the waves of `table` whose turn has come, in order (see Wave).
    void releaseWaves(const std::vector<engine::ObjRef>& bots, const std::vector<Wave>& table);
    // Whether the intro gunfire goes on, given the controller's ssStartTime.
    bool introGunfireGoesOn(float ssStartTime) const {
        return ssStartTime == kIntroGunfireRunning || now() - ssStartTime < kIntroGunfireTail;
    }
    // A scripted death: GetHit(110, 0) and two blood splashes, at the bot and 1.2 above it.
    void scriptedDeath(AI* bot);
    void bloodSplash(engine::Vec3 at);

    // The player: shown with the given Euler angles, or with pitch and roll cleared.
    void showPlayer(engine::Vec3 euler);
    void showPlayerKeepingYaw();
    engine::Vec3 playerPosition() const;
    PlayerController* playerController() const;
    AI* ally() const;  // the player's ally (PlayerController.teamAI), null when none
    int kills() const;
    void setActive(const engine::ObjRef& o, bool active);
    HUD* hud() const;
    void flash(const std::string& text, float seconds);  // the overlay's big message

    void requestAd();
    // When music is on and the music player is silent: the mission music at volume 0.1.
    void startMissionMusic();

    // Background gunfire: `shoots` = 1 starts a burst of 9 shots ssRate apart, using `clip`.
    void backgroundGunfire(const engine::Asset<engine::SoundClip>& clip);
    void playOnce(const engine::ObjRef& holder, const engine::Asset<engine::SoundClip>& clip);

    // The vault test of a robbery event: both inside -> robbing (and loot while below the
    // target); the player alone -> the refusal text; outside -> not robbing.
    void vaultRobbery(const GroundBox& vault, const std::string& refusal);
    // After the loot is complete: robbing holds while both stay inside.
    void vaultHold(const GroundBox& vault);

    // ---- GUI pass helpers ----
    // The intro overlay (scan lines at `alpha`, camera frame) and the Skip button; true when
    // Skip was pressed this pass.
    bool introOverlay(float alpha);
    bool skipButton();
    // Runs objFade down by the frame time (when `fade`), then draws the window and the text.
    void objectiveWindow(const std::string& text, bool fade = true);
    // The gold bars and texts while robbing (and the game is not paused).
    void lootProgress(const std::string& robbingText, const std::string& doneText);
    // Two-layer text: black offset by (1, dy + 1), then `color` at (0, dy), full-screen rects.
    void shadowedText(const std::string& text, float dy, engine::Color color, int fontSize);
};

}  // namespace game
