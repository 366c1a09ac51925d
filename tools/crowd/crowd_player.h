#pragma once
// One player of the crowd: a whole game in its own World, joined to a team server from its own
// loopback address and played only through what a player has: the match screen's buttons,
// the walking keys, mouse movement, the fire, reload, grenade and drone buttons, and now and
// then a quick message. It reads the world to decide (where the other avatars are, paths on the navigation
// mesh, rays for sight, the screen's result panels) and never writes game state.
#include <cstdint>
#include <filesystem>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/world.h"
#include "tools/pilot/pilot.h"

namespace engine {
class Console;
class Network;
class Object;
class Registry;
}  // namespace engine
namespace game {
class MPPlayerSettings;
class MultiplayerManager;
class PlayerController;
}  // namespace game

namespace crowd {

struct PlayerConfig {
    int number = 1;                 // 1 for the first player of the crowd
    std::string name;               // the player's name in the match
    std::string localAddress;       // the loopback address its host binds
    std::string serverAddress;
    int serverPort = 0;
    std::string web;                // the web service's base address; empty: none (no player id)
    std::uint64_t seed = 1;
    int lagMilliseconds = 0;        // each send waits up to this long
    bool holdFire = false;          // walks and aims but never fires (a match that runs out of time)
    std::filesystem::path assets, dataDir;
    bool trace = false;
    std::ostream* report = nullptr;  // one line of network figures per match, if given
};

// What a player's host had received up to a moment (for the report), and the rates per wall
// second between two such marks: every UDP datagram with its 28 bytes of IP and UDP, and those
// that carried stream updates.
struct TrafficMark {
    std::chrono::steady_clock::time_point at;
    std::uint64_t bytes = 0, datagrams = 0;
    std::int64_t streamBytes = 0, streamDatagrams = 0;
};
struct TrafficRates {
    double seconds = 0, all = 0, streams = 0;
};
TrafficMark trafficMark(const engine::Network& net);
TrafficRates trafficRates(const TrafficMark& from, const TrafficMark& to);

// What a player sees when a match ends: the result panel that opened and the best player's line.
struct MatchSeen {
    int winner = -1;                // 0 SWAT, 1 ROBBER, -1 time out
    std::string best = "-";
};

class CrowdPlayer {
public:
    static constexpr double kFrame = 1.0 / 60;
    // How long a player waits, on the wall clock, for its id from the web service.
    static constexpr double kIdWaitSeconds = 15;

    CrowdPlayer(engine::Registry& registry, PlayerConfig config, std::ostream& trace);
    ~CrowdPlayer();
    CrowdPlayer(const CrowdPlayer&) = delete;
    CrowdPlayer& operator=(const CrowdPlayer&) = delete;

    // Makes the world and boots it to the main menu. False with the reason.
    bool start(std::string& error);
    // Decides, feeds the input and runs one frame.
    void frame();

    // The run ends: a match still being played is reported as far as it went.
    void stop();
    // A match that ended since the last call, as this player saw it.
    std::optional<MatchSeen> takeMatchEnd();
    // The connection to the server broke or could not be made (the reason in `why`).
    bool gone(std::string& why) const;
    const std::string& name() const { return config_.name; }
    engine::World& world() { return *world_; }
    int kills() const { return kills_; }
    // What it used in its matches: grenades and stun grenades thrown, drones launched.
    int grenadesThrown() const { return grenadesThrown_; }
    int dronesLaunched() const { return dronesLaunched_; }

private:
    enum class Stage { Menu, Joining, InScene };

    // ---- what the player sees ----
    bool readField(const std::string& path, std::string& out) const;
    bool readNumber(const std::string& path, double& out) const;
    void findOwnAvatar();
    struct Enemy {
        engine::Object* object;
        engine::Vec3 aimPoint;
        float distance;
        bool visible;
    };
    std::vector<Enemy> enemies(const game::MPPlayerSettings& mine) const;
    engine::Vec3 eye() const;
    bool sees(engine::Vec3 point, const engine::Object& target) const;
    // A shown button bound to `method` with that argument (empty: any), the screen's or a panel's.
    engine::Object* buttonFor(const std::string& method, const std::string& argument) const;
    void watchResults();

    // ---- what the player does ----
    void chooseSide();
    void play();
    void fight(const std::vector<Enemy>& seen);
    // A granted drone is launched, flown at the nearest enemy and fired when its camera's ray
    // finds one, then recalled after a while or once its ammunition is out. True while it flies.
    bool flyDrone(const std::vector<Enemy>& seen);
    // A grenade at two or more enemies standing together within a throw: true while it aims or throws.
    bool throwAtGroup(const std::vector<Enemy>& seen);
    // The controller's grenades going from held to thrown, counted once each.
    void countUsed();
    bool walkTo(engine::Vec3 goal);
    void roam();
    void aimAt(engine::Vec3 point);
    void lookAlong(engine::Vec3 direction);
    void maybeSendQuickMessage();
    bool press(engine::Object& button);
    void feedInput();
    void releasePresses();
    void holdAxisKeys(float value, int& held, const char* negative, const char* positive);
    void traceLine(const std::string& line);
    void watchTraffic();
    void reportTraffic(bool unfinished);

    engine::Registry& registry_;
    PlayerConfig config_;
    std::ostream& trace_;
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<engine::Console> console_;
    std::mt19937_64 random_;
    pilot::MouseAim mouse_;
    game::MultiplayerManager* manager_ = nullptr;
    game::MPPlayerSettings* mine_ = nullptr;          // this frame's own living avatar
    game::PlayerController* controller_ = nullptr;    // and its controller
    std::vector<game::MPPlayerSettings*> others_;     // the other players' avatars
    long screenFrames_ = 0;

    Stage stage_ = Stage::Menu;
    double now_ = 0;             // game seconds since the start
    double stageSince_ = 0;
    bool wasConnected_ = false;
    std::string goneWhy_;
    int preferredSide_ = 1;      // 1 SWAT, 2 ROBBER: the button this player presses
    double sideAskedAt_ = -100;  // when it last chose a side
    bool sideAsked_ = false;
    bool wasInMatch_ = false;
    double nextQuickMessage_ = 0;
    static constexpr int kChatFinger = 9;
    bool chatTouched_ = false;   // the chat icon's finger is down: up in the next frame
    double quickTouchAt_ = -100;
    int quickTouches_ = 0;
    int kills_ = 0;
    bool playing_ = false;       // it had an avatar to play last frame
    double lastPlayTrace_ = -100;

    // The result panels' clocks, to see one open.
    double lastCopsWon_ = 0, lastRobbersWon_ = 0, lastTimeOut_ = 0;
    std::optional<MatchSeen> matchEnd_;
    std::optional<MatchSeen> heardEnd_;  // the manager's "MatchEnd" as it reached the screen

    // What arrived during the match being played, for the report.
    std::optional<TrafficMark> matchTraffic_;
    bool trafficInMatch_ = false;
    int matchesReported_ = 0;

    // Walking.
    std::optional<engine::Vec3> goal_;
    std::vector<engine::Vec3> corners_;
    size_t next_ = 0;
    double plannedAt_ = -100;
    engine::Vec3 checkPosition_{0, 0, 0};
    double checkAt_ = 0;
    double unstickUntil_ = -1;
    float unstickSide_ = 1;
    std::optional<engine::Vec3> roamGoal_;
    double roamSince_ = 0;

    // Fighting.
    engine::Object* target_ = nullptr;
    double targetSince_ = 0;
    double lastThrowAt_ = -100;
    std::optional<engine::Vec3> throwAim_;  // the group's feet, aimed at before the key goes down
    double throwAimSince_ = 0;
    const char* throwKey_ = nullptr;        // "Grenade" or "Stun" pressed this frame

    // What was used, and the grenades the current avatar held last frame.
    int grenadesThrown_ = 0;
    const game::PlayerController* countedController_ = nullptr;
    int heldGrenade_ = 0, heldStun_ = 0;

    // Input for the next frame.
    float vertical_ = 0, horizontal_ = 0, climb_ = 0;  // climb: the drone's up and down buttons
    int verticalKeys_ = 0, horizontalKeys_ = 0, climbKeys_ = 0;
    float yawDelta_ = 0, pitchDelta_ = 0;
    bool firing_ = false, mouseHeld_ = false;
    bool pressReload_ = false;
    bool pressDrone_ = false;
    bool flying_ = false;        // its drone flew last frame
    double launchedAt_ = 0;
    std::vector<engine::Vec3> droneCorners_;  // the mesh's path toward the enemy it flies at
    size_t droneNext_ = 0;
    double dronePlannedAt_ = -100;
    int dronesLaunched_ = 0;
    static constexpr double kDroneFlight = 25;  // game seconds before it recalls its drone
    engine::Vec2 mousePosition_{-1.0e6f, -1.0e6f};  // far from every button: the view is captured
};

}  // namespace crowd
