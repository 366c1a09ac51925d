#pragma once
// What the twelve online mission controllers share, on the single-player mission frame: the
// registration with the multiplayer manager, the waiting events and their screen, the bots made
// by the server and woken by script events (EnableAI), positional triggers that the player who
// reaches them hands to every peer ("ChangeEvent"), the cops' opening with its gunfire and the
// robbers' vault that robs only with every player inside, and the mission's end.
//
// A mission side is a script: rules in order, each "at event E, when C holds, do X, go to N",
// run on every fixed step on every peer, so one step can pass several events. The server decides
// what depends on the bots (releasing and sending them), the client whose player meets a
// positional condition decides that trigger, and every peer counts kills itself (coopKills).
// A side adds its rules (script()), its table of bot groups (botGroups()), its texts and its
// set pieces; the location's marks and texts are the scene's.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "game/core/teams.h"
#include "game/missions/mission_frame.h"
#include "game/multiplayer/coop_controller.h"

namespace game {

class MultiplayerManager;
class LevelSettings;
class MPAI;

class OnlineMission : public MissionFrame, public CoopController {
public:
    engine::Ref<MultiplayerManager> multiplayerManager;  // tag "Multiplayer Manager"
    engine::Ref<LevelSettings> levelSettings;            // on this object: mpEnemy is the bots' template
    engine::Ref<engine::AudioSource> musicAudio;         // the music player's source
    engine::Asset<engine::SoundClip> cutGunSound;

    // ---- the controllers' operations ----
    void SetAIActive(MPAI* tmpAI);
    void SendChatMessageToServer();
    // Shows the in-match chat's input, or hides it again.
    void ToggleChatInput();
    // Sends the bots of a script event's group to their checkpoints (a scene may bind it).
    void MPStartWalking(int tmpEvent);

    // ---- CoopController ----
    void CreateMultiplayerAI() override;
    void EnableAI(int tmpEvent) override;
    void matchStarted() override;
    void changeEvent(int ev) override { currentEvent = ev; }
    EventClaim judgeEventClaim(int ev, engine::Vec3 at) override;
    std::vector<engine::ObjRef>* enemyBotPlaces() override;
    // The bots each script event wakes (EnableAI), by place index.
    virtual std::map<int, std::vector<int>> botGroups() const = 0;

    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onGUI() override;

    static void describe(engine::Describe<OnlineMission>& d);
    static constexpr const char* kType = "OnlineMission";

    // The waiting events of every side: the first camera view, then the second while every
    // player's scene loads, until "StartMatch".
    static constexpr int kFirstWait = 1, kWaitForStart = 2, kMatchRuns = 3;
    static constexpr float kUntilStartMatch = 100000000;

protected:
    // One rule of a script (see the top of this file). `next` kStay keeps the event.
    struct Rule {
        int event = 0;
        std::function<bool()> when;  // empty: at once
        std::function<void()> then;  // empty: nothing but the move
        int next = kStay;
        // A positional trigger's place and other condition, for the server to judge a claim
        // of it (empty for the other rules).
        std::function<bool(engine::Vec3)> where;
        std::function<bool()> also;
    };
    static constexpr int kStay = -1;

    // ---- what a side tells ----
    virtual Teams playersSide() const = 0;
    virtual engine::ObjRef MultiplayerManager::*managerField() const = 0;
    virtual float startDelay() const = 0;
    virtual void sideStart() {}
    virtual std::vector<Rule> script() = 0;
    virtual std::string objectiveText() const = 0;
    // Whether the waiting screen shows at this event.
    virtual bool waitingScreen() const { return currentEvent == kFirstWait || currentEvent == kWaitForStart; }
    // Whether the objective panel fades at this event.
    virtual bool panelFades() const { return true; }
    // Every frame (the sides' gunfire, doors, trucks) and every GUI pass after the panel.
    virtual void everyFrame() {}
    virtual void sideGUI() {}
    // Before the rules, on every fixed step (the vault's test).
    virtual void beforeRules() {}

    // ---- conditions ----
    int coopKills() const;
    std::function<bool()> killsAbove(int n) const;
    std::function<bool()> killsEqual(int n) const;
    std::function<bool()> killsAtLeast(int n) const;
    std::function<bool()> waitOver() const;

    // ---- rules ----
    static std::vector<Rule> join(std::vector<Rule> a, const std::vector<Rule>& b);
    static std::vector<Rule> join(std::vector<Rule> a, const std::vector<Rule>& b, const std::vector<Rule>& c);
    // At event `ev`, when `when` holds (or at once), `then`, then event `next`.
    Rule at(int ev, std::function<bool()> when, std::function<void()> then, int next) const;
    // A positional trigger: a client whose own player stands where `where` holds (and, when
    // given, `also` holds) sets event `trigger` and tells the other peers.
    Rule trigger(int ev, std::function<bool(engine::Vec3)> where, int trigger, std::function<bool()> also = {});
    // The standard waiting events: event 1 (the second view, the scene-loaded report, or with
    // no camera change only the report) and event 2 (the match has started: views off, the
    // advertisement, a second's wait, event 3). `every` runs on each step of event 1.
    std::vector<Rule> waitingEvents(bool secondView, std::function<void()> every = {});
    // Event 1 alone, for the sides whose match starts in a script of their own.
    std::vector<Rule> firstWait(bool secondView, std::function<void()> every = {});
    // The waiting step at event `ev`: the second view when asked, the report, the long wait
    // that "StartMatch" ends, then event `next`; `then` runs first.
    Rule waitingStep(int ev, bool secondView, int next, std::function<void()> then = {});
    // The scene-loaded report (ready kind 2), or, for a peer no longer connected, the warning
    // that the game has started and the way back to the menu.
    void reportSceneLoaded();

    // ---- effects ----
    // Server: wakes group `k` (relayed to the clients).
    void release(int k);
    // Server: bots walk to their checkpoints / hunt the players.
    void go(std::initializer_list<int> bots);
    void hunt(std::initializer_list<int> bots);
    // The mission passed: through the manager's restart, or by raising its flags directly.
    void passed();
    void passedByFlags();
    void wait(float seconds);
    // A bot of the side the players fight (by place index), or null.
    MPAI* enemy(int i) const;
    // The player's own side's scripted bots (the officers, the crew), or null.
    AI* own(int i) const;
    bool enemyActive(int i) const;
    // The players' side's scripted bot falls (a hit of 110 and blood), its gunfire heard.
    void scriptedFall(AI* bot);
    engine::Asset<engine::SoundClip> enemyShotSound(int i) const;
    bool isServer() const;
    bool isClient() const;
    bool dedicated() const;
    // The local player's avatar, once it exists.
    engine::Object* localPlayer();
    bool localPlayerWhere(const std::function<bool(engine::Vec3)>& where);
    // Mark `i` of a list, or the origin when there is none.
    static engine::Vec3 markOr(const std::vector<engine::ObjRef>& marks, int i) {
        return markAt(marks, i).value_or(engine::Vec3{0, 0, 0});
    }
    // Within `r` of a mark, on the ground plane and height alike.
    static std::function<bool(engine::Vec3)> near(const engine::ObjRef& mark, float r);
    static std::function<bool(engine::Vec3)> near(engine::Vec3 p, float r);
    void callServer(const char* method);
    void markActive();  // the manager's inactivity clock

    // The gunfire heard while the intro's shooting goes on (beats of ssRate, `burst` a burst,
    // `beat` playing one), and the mission music from the second kill; not on the server.
    void backgroundGunfireAndMusic(int burst, const std::function<void(int beat)>& beat);

    // The waiting screen of every side: the overlay and the red line about the others.
    void waitingOverlay();

private:
    const std::vector<Rule>& rules();
    std::vector<Rule> rules_;
    bool rulesMade_ = false;
};

}  // namespace game
