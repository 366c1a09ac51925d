#pragma once
// One player of the co-operative crowd: the team crowd's player harness (a whole game in its own
// World, booted to the menu, named, joined from its own loopback address) played through a
// co-operative game. In the lobby it taps the screen's buttons as a finger does (the mission,
// the side, the mode, ready); in the mission it plays an objective script per mission and side,
// in the mission pilot's format (docs/pilot.md), through the walking keys, the mouse, the fire
// and reload buttons and the use key. It reads the world to decide and never writes game state.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/world.h"
#include "game/core/teams.h"
#include "tools/crowd/crowd_player.h"
#include "tools/pilot/pilot.h"
#include "tools/pilot/script.h"

namespace engine {
class Component;
class Console;
class Object;
class Registry;
}  // namespace engine
namespace game {
class Lobby;
class MultiplayerManager;
class MPPlayerSettings;
class PlayerController;
}  // namespace game

namespace crowd {

struct CoopConfig {
    PlayerConfig player;            // name, addresses, lag, profile folder, trace
    bool leader = false;            // this player sets the lobby's mission, side and mode
    std::string leaderName;         // the others declare ready once the lobby shows it ready
    int mission = 0;                // 1..6; 0: the one the lobby shows
    game::Teams side = game::Teams::SWAT;
    int mode = 1;                   // 1 normal, 2 hardcore
    bool lose = false;              // never fire; stand in the bots' sight until killed
    std::filesystem::path scripts;  // the objective scripts, <location>-<side>.json
};

// How a game ended as this player saw it.
struct GameSeen {
    bool won = false;
    double seconds = 0;  // game time since the mission scene loaded
    int mission = 0;
};

class CoopPlayer : private pilot::ConditionReader {
public:
    static constexpr double kFrame = CrowdPlayer::kFrame;

    CoopPlayer(engine::Registry& registry, CoopConfig config, std::ostream& trace);
    ~CoopPlayer();
    CoopPlayer(const CoopPlayer&) = delete;
    CoopPlayer& operator=(const CoopPlayer&) = delete;

    // Boots the game to the main menu as the team crowd's player does. False with the reason.
    bool start(std::string& error);
    // Decides, feeds the input and runs one frame.
    void frame();
    // A game that ended since the last call.
    std::optional<GameSeen> takeGameEnd();
    // The server was lost or never answered, or the game could not be played (the reason in
    // `why`); `unplayable` tells the second kind (a missing script, a scene without its pieces).
    bool gone(std::string& why, bool& unplayable) const;
    const std::string& name() const { return config_.player.name; }
    // Whether this player is to join the restarted server for another game once this one ends.
    void playAgain(bool again) { again_ = again; }

private:
    enum class Stage { Menu, Joining, Lobby, Mission, Over };
    struct Hostile {
        engine::Object* object;
        float distance;
        bool visible;
        engine::Vec3 aimPoint;
        float health;
    };
    struct Walk {
        std::optional<engine::Vec3> goal;
        std::vector<engine::Vec3> corners;
        size_t next = 0;
        double plannedAt = -100;
        engine::Vec3 checkPosition{0, 0, 0};
        double checkAt = 0;
        double unstickUntil = -1;
        float unstickSide = 1;
    };

    // ---- the stages ----
    void join();
    void playLobby();
    void enterMission();
    void playMission();
    void watchOutcome();
    void fail(const std::string& why, bool unplayable = false);

    // ---- the lobby ----
    engine::Object* lobbyButton(const std::string& method, const std::string& argument) const;
    bool tapWidget(engine::Object& button);
    bool leaderShownReady() const;

    // ---- what the player sees ----
    void findOwnAvatar();
    const std::vector<Hostile>& hostiles();
    engine::Vec3 feet() const;
    engine::Vec3 eye() const;
    bool test(const pilot::Condition& c);
    // What the script's conditions read.
    bool readField(const std::string& path, std::string& out) const override;
    bool playerIn(const std::string& box) const override;
    float distanceTo(const pilot::Spot& spot) const override;
    bool allyIn(const std::string& box) const override;
    bool allyNear(float within) const override;
    std::size_t hostileCount() override;
    double stepSeconds() const override;
    bool buttonShown(const std::string& label) const override;
    engine::Vec3 at(const pilot::Spot& spot) const;
    engine::Object* worldButton(const std::string& label) const;

    // ---- what the player does ----
    void runStep();
    void nextStep(const char* why);
    void playStep(const pilot::Step& s);
    bool useWorldButton(engine::Object& button, float standOff);
    bool fight(bool allowed, bool keepWalking);
    bool teammateAt(const engine::Object& hit) const;  // another player's avatar
    void standInTheirSight();
    bool walkTo(engine::Vec3 goal, float within);
    void aimAt(engine::Vec3 point);
    void lookAlong(engine::Vec3 direction);
    void feedInput();
    void releasePresses();
    void traceLine(const std::string& line);
    void traceChat();
    void watchTraffic();
    void reportTraffic();

    CoopConfig config_;
    std::ostream& trace_;
    std::unique_ptr<CrowdPlayer> body_;  // the shared harness: world, boot, name, address
    engine::World* world_ = nullptr;
    std::unique_ptr<engine::Console> console_;
    game::MultiplayerManager* manager_ = nullptr;
    pilot::MouseAim mouse_;
    bool again_ = false;

    Stage stage_ = Stage::Menu;
    double now_ = 0;  // game seconds since the start
    double stageSince_ = 0;
    bool wasConnected_ = false;
    bool tryingToJoin_ = false;  // after a game: the manager's tries to join the restarted server
    std::string goneWhy_;
    bool unplayable_ = false;
    std::optional<GameSeen> gameEnd_;
    size_t heardRecords_ = 0;

    // The lobby.
    double lastPress_ = -100, lastReady_ = -100;
    static constexpr int kTapFinger = 8;
    bool fingerDown_ = false;

    // The mission.
    pilot::Script script_;
    double missionStart_ = 0;  // world time when the mission scene had loaded
    double lostSeenAt_ = -1;   // when a game over showed (a mission passed may still follow it)
    bool passedSeen_ = false;  // the mission passed showed
    bool gameRan_ = false;     // "StartMatch" had come
    bool hadAvatar_ = false;   // it has played in this game (a dead player has no avatar)
    game::MPPlayerSettings* mine_ = nullptr;
    game::PlayerController* controller_ = nullptr;
    std::vector<Hostile> seen_;
    std::int64_t seenFrame_ = -1;
    size_t step_ = 0;
    double stepStarted_ = 0;
    bool stepBegun_ = false;
    int lastEvent_ = -100000;
    int lastKills_ = -1;
    double lastStatusTrace_ = -100;
    bool enemiesCame_ = false;  // --lose: a bot has been in sight
    engine::Object* target_ = nullptr;
    double lastHurt_ = -100;
    float targetHealth_ = 0;
    Walk walk_;
    std::deque<std::pair<double, engine::Vec3>> trail_;  // (time, feet) a second apart
    bool retreating_ = false;

    // What arrived while the match ran, for the report.
    std::optional<TrafficMark> matchTraffic_;
    int gamesReported_ = 0;

    // Input for the next frame.
    float vertical_ = 0, horizontal_ = 0;
    int verticalKeys_ = 0, horizontalKeys_ = 0;
    float yawDelta_ = 0, pitchDelta_ = 0;
    bool firing_ = false, mouseHeld_ = false;
    bool pressReload_ = false;
    std::string pressKey_;
    engine::Vec2 mousePosition_{-1.0e6f, -1.0e6f};
};

}  // namespace crowd
