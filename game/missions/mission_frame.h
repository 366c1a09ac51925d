#pragma once
// What every mission controller shares: the scene objects it names (the player, the two bot
// groups, the intro cameras and pictures, the objective window), each side's set-up, the
// two-view intro with its overlay and Skip button, the cops' opening (the officers under fire and
// falling) and its gunfire, the vault robbery of the bank, the casino and the museum, the
// objective window, the background gunfire, the table of waves, releasing bots (shown, then sent
// to their checkpoints), scripted deaths with blood, the loot display, the mission music and the
// advertising request.
//
// A controller derives from MissionFrame, registers the frame's fields with
// `d.base<MissionFrame>()` and adds its own. It is enabled by its location behaviour when the
// scene starts; it runs its set-up in start(), its numbered events in fixedUpdate(), and draws
// in onGUI() with the helpers below. What a location's script adds is its own events, its texts
// and places, and its wave table (waveTable()).
#include <functional>
#include <optional>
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

// The vault robbery of the bank, the casino and the museum: both players inside rob the vault
// (event `robbery`); once the loot is complete (`lootComplete`: `lootIn` says who arrives) nothing
// happens until one of them has left the vault; then the alarm (`alarm`) sounds with a burst of
// gunfire that takes down crew member `fallingCrewMember`, the rest of the crew leaves,
// `crewDown` runs and the mission goes on at `next`.
struct VaultScript {
    int robbery = 0, lootComplete = 0, alarm = 0, next = 0;
    GroundBox vault;
    const char* refusal = "";  // the player alone in the vault
    int fallingCrewMember = 0;
    std::function<void()> lootIn;
    std::function<void()> crewDown;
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
    // The intro's two views (a location with one view names it "SecurityCamera").
    engine::ObjRef SecurityCamera1, SecurityCamera2;
    // The cops' intro gunfire: kIntroGunfireRunning while it runs, then when the last officer fell.
    float ssStartTime = kIntroGunfireRunning;
    std::vector<engine::ObjRef> SWATS, Robbers;
    std::vector<engine::Ref<AI>> SWATAI, RobberAI;
    // The location's marks a side's script tests the player against, and the betting centre's
    // doors (the glass door whole and broken, the inner door, the safe's): declared once for the
    // location's sides, alone and online alike; each scene names those its sides use.
    engine::ObjRef stairs, Civilians, checkpoint1, checkpoint2, checkpoint3, checkpoint4;
    std::vector<engine::ObjRef> checkpoints;
    engine::ObjRef firstDoor, firstDoorBroken, secondDoor, safeDoor;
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

    // The events of the two-view intro (twoViewIntro): the first view, the second, the player in.
    static constexpr int kFirstView = 1, kSecondView = 2, kPlayerIn = 3;
    // The events of the cops' opening on it (copOpening): the second officer falls, then the waves.
    static constexpr int kSecondOfficerFalls = 4, kOpeningOver = 5;
    // The intro gunfire counts beats of ssRate: bursts of 14 shots, then a rest of six beats
    // (shoots runs up from kGunfirePause to 0).
    static constexpr int kGunfireBurst = 15, kGunfirePause = -6;
    static constexpr int kCrewShotAfter = 5;  // beats of the alarm's gunfire before a crew member falls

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
    // A side's start: the profile and the music found, the player hidden until the intro ends,
    // the first view shown (the second hidden), both groups' behaviours taken and the hostile
    // group's reaction times set; then the first event, due in `firstView` seconds.
    // The cops: the SWAT team and robbers 0 .. robbersShown - 1 stay as placed, the other
    // robbers wait hidden for their waves, and the intro gunfire runs.
    void copSetUp(int robbersShown, float firstView);
    // The robbers: the crew stays as placed (hidden when `crewHidden`), the SWAT team waits
    // hidden; the gold bars start at one and the objective shows for 40 s.
    void robberSetUp(bool crewHidden, float firstView);
    // What both set-ups start with: the scene's objects found, the player hidden, the first view on.
    void sceneSetUp();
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
    // The same with the controller's own table (waveTable(), made on first use).
    void releaseWaves(const std::vector<engine::ObjRef>& bots);
    virtual std::vector<Wave> waveTable() { return {}; }
    // Bots of a group that follow the player (and fight whoever he fights).
    void followPlayer(const std::vector<engine::ObjRef>& bots, const std::vector<int>& indices);
    // The shot sound of a group's bot; none when the bot is missing.
    engine::Asset<engine::SoundClip> shotSound(const std::vector<engine::ObjRef>& bots, int i) const;
    // A SWAT officer opens fire (the cops' intro).
    void setShooting(int swat);
    // The position of mark `i` of a list; none when it is out of range or gone.
    static std::optional<engine::Vec3> markAt(const std::vector<engine::ObjRef>& marks, int i);
    // A scene's list of marks must hold exactly `count` (validate()).
    static bool hasMarks(const std::vector<engine::ObjRef>& marks, int count, std::string& error);
    // Whether the intro gunfire goes on: while it runs, and a second past the last officer's fall.
    bool introGunfireGoesOn() const {
        return ssStartTime == kIntroGunfireRunning || now() - ssStartTime < kIntroGunfireTail;
    }
    // The intro gunfire, every frame while it goes on: a beat every ssRate, bursts of
    // burst - 1 shots, then a rest; `shot` plays beat n (default: robber 0's shot from
    // shootingSounds). With sound effects off nothing plays, but the beats go on.
    void introGunfire(int burst = kGunfireBurst, const std::function<void(int beat)>& shot = {});
    // An officer of the opening is shot by robber `shooter`, heard from `source`: a scripted
    // death, and the next beat of the gunfire is silent.
    void officerFalls(int officer, const engine::ObjRef& source, int shooter = 0);
    void officerFalls(int officer) { officerFalls(officer, shootingSounds, 0); }

    // ---- the intro ----
    // Events 1 and 2 of the two-view intro: view 1 until nextEventIn, then view 2 for
    // `secondView` seconds, then the player comes in (facing `facing`, or keeping his heading)
    // and the mission goes on at event 3. Returns the event it moved to this step, or 0.
    int twoViewIntro(float secondView, std::optional<engine::Vec3> facing);
    // The last view goes, the player comes in, the next event is due a second later.
    void playerComesIn(std::optional<engine::Vec3> facing);
    // The cops' opening on the two-view intro (the bank, the betting centre): SWAT 0 under fire
    // from the start, SWAT 1 from the second view; a second after the player is in SWAT 0
    // falls, half a second later SWAT 1, the first two robbers come and the music starts;
    // then event 5. Events 1 to 4.
    void copOpening(float secondView);
    // The one-view opening (the casino, the museum), events 1 and 2: SWAT 0 under fire from the
    // start; when the first view is over SWAT 1 opens fire too, for `bothUnderFire` seconds.
    void underFire(float bothUnderFire);
    // The intro overlay of events 1 and 2 with its Skip, which goes straight to the second view's end.
    void twoViewIntroOverlay();

    // ---- the vault ----
    // The vault test, at the start of every step (see VaultScript), and the events after it.
    void vaultTest(const VaultScript& script);
    void vaultEvents(const VaultScript& script);
    // A crew member is shot; the rest of the crew leave.
    void crewMemberFalls(int member);

    // The player, or the ally when there is one, meets `where`.
    bool playerOrAlly(const std::function<bool(engine::Vec3)>& where) const;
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
    void introPictures(float alpha);  // the overlay without the button
    bool skipButton();
    // Runs objFade down by the frame time (when `fade`), then draws the window and the text.
    void objectiveWindow(const std::string& text, bool fade = true);
    // The gold bars and texts while robbing (and the game is not paused).
    void lootProgress(const std::string& robbingText, const std::string& doneText);
    // Two-layer text: black offset by (1, dy + 1), then `color` at (0, dy), full-screen rects.
    void shadowedText(const std::string& text, float dy, engine::Color color, int fontSize);

private:
    std::vector<Wave> waves_;  // waveTable(), made on first use
};

}  // namespace game
