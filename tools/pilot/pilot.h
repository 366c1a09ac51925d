#pragma once
// The pilot: plays one single-player mission from the main menu to its end panel, headless,
// only through what a player has: the named axes and buttons, mouse movement and presses of
// on-screen buttons. It reads the world to decide (where the hostile bots and the ally are,
// what the controller's event is, paths on the navigation mesh) and never writes game state.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/world.h"
#include "tools/pilot/script.h"

namespace engine {
class Console;
class Object;
}  // namespace engine
namespace game {
class AI;
class HUD;
class MissionFrame;
class PlayerController;
class PlayerStats;
class PlayerSettings;
}  // namespace game

namespace pilot {

struct Options {
    int mission = 0;          // 1..6
    std::string side;         // "cop" or "robber"
    int difficulty = 1;       // 1..3
    std::uint64_t seed = 1;
    bool lose = false;        // lose as the mission allows
    bool byPartner = false;   // lose by the partner's death (the script's "losePartner" steps)
    double timeLimit = 900;   // seconds of game time in the mission
    bool trace = false;       // steps, events and kills on the trace stream
};

enum class Outcome { Won, Lost, TimedOut };

struct Result {
    Outcome outcome = Outcome::TimedOut;
    double seconds = 0;           // game time since the mission scene loaded
    bool failedByController = false;  // lost by the controller's failure mark on the kills, the player alive
};

// The aim of the key model: how many pixels of mouse movement turn the view by a number of
// degrees in one frame. The controller turns by "Mouse X" x dt x (lookSensitivity x 10), and
// "Mouse X" is the mouse's movement in pixels times the input map's sensitivity.
struct MouseAim {
    float axisSensitivity = 0.1f;  // of "Mouse X" and "Mouse Y" in the input map
    float lookSensitivity = 10;    // the profile's
    float degreesPerPixel(float dt) const { return axisSensitivity * dt * lookSensitivity * 10; }
    // Whole pixels a hand would move this frame to close `error` degrees: a fast flick that
    // settles, never more than `maxDegrees` a frame.
    int pixels(float error, float dt, float maxDegrees = 12, float gain = 0.45f) const;
};

class Pilot : private ConditionReader {
public:
    Pilot(engine::World& world, Options options, Script script, std::ostream& trace);
    ~Pilot();
    Pilot(const Pilot&) = delete;
    Pilot& operator=(const Pilot&) = delete;

    // From the boot to the mission scene through the menu's buttons: the mission, the
    // difficulty and the side chosen as a player chooses them. False with the reason.
    bool startMission(std::string& error);
    // Plays until the overlay shows its end panel or the time limit runs out.
    Result play();

private:
    struct Bot {
        game::AI* ai;
        engine::Object* object;
        float distance;
        bool visible;
        engine::Vec3 aimPoint;
    };
    struct Walk {
        std::optional<engine::Vec3> goal;
        std::vector<engine::Vec3> corners;
        size_t next = 0;
        double plannedAt = -1;
        engine::Vec3 checkPosition{0, 0, 0};
        double checkAt = 0;
        double unstickUntil = -1;
        float unstickSide = 1;
    };

    // ---- the menu ----
    bool click(const std::string& path, std::string& error);
    bool waitFor(const std::function<bool()>& done, double seconds);
    void frames(int n);

    // ---- what the pilot sees ----
    void observe();
    engine::Vec3 at(const Spot& spot) const;
    bool resolveScript(std::string& error);  // boxes from marks; every object the script names exists
    bool missionOver(Outcome& outcome) const;
    engine::Vec3 feet() const;
    engine::Vec3 eye() const;
    game::AI* ally() const;
    const std::vector<Bot>& hostiles();  // living hostile bots shown in the scene, nearest first
    bool test(const Condition& c);
    // What the script's conditions read.
    bool readField(const std::string& path, std::string& out) const override;
    bool playerIn(const std::string& box) const override;
    float distanceTo(const Spot& spot) const override;
    bool allyIn(const std::string& box) const override;
    bool allyNear(float within) const override;
    std::size_t hostileCount() override;
    double stepSeconds() const override;
    bool buttonShown(const std::string& label) const override;
    engine::Object* worldButton(const std::string& label, bool nearest) const;

    // ---- what the pilot does ----
    void runStep();
    void beginStep();
    void nextStep(const char* why);
    bool stepOver(const Step& s);           // its timeout or its condition: on to the next
    void skipIntro(bool inControl);
    void standInTheirSight();               // --lose, once the enemies have come
    void playStep(const Step& s);           // one frame of the step, by its kind
    void playClick(const Step& s);
    void playTap(const Step& s);
    void playHunt(const Step& s);
    void callAllyIntoBox(const Step& s);
    // Presses a world button as a player with keys and mouse does: from a place within reach
    // where it can be looked at, with the crosshair on it, the use key. True in the frame the
    // key goes down.
    bool useWorldButton(engine::Object& button, float standOff);
    bool crosshairOn(const engine::Object& button) const;
    bool walkTo(engine::Vec3 goal, float within);  // true once there
    void standStill();
    void aimAt(engine::Vec3 point);
    void lookAlong(engine::Vec3 direction);
    void fight(bool allowed);
    void maybeThrowGrenade(const std::vector<Bot>& seen);
    void feedInput();
    void holdAxisKeys(float value, int& held, const char* negative, const char* positive);
    void traceLine(const std::string& line);

    engine::World& world_;
    Options options_;
    Script script_;
    std::ostream& trace_;
    std::unique_ptr<engine::Console> console_;

    // The scene's pieces, found once the mission scene has loaded.
    game::PlayerController* controller_ = nullptr;
    game::PlayerStats* stats_ = nullptr;
    game::HUD* hud_ = nullptr;
    game::PlayerSettings* profile_ = nullptr;
    game::MissionFrame* mission_ = nullptr;
    engine::Object* passedPanel_ = nullptr;
    engine::Object* gameOverPanel_ = nullptr;
    MouseAim mouse_;

    // The steps being played and where the pilot is in them.
    const std::vector<Step>* steps_ = nullptr;
    size_t step_ = 0;
    double stepStarted_ = 0;
    bool stepBegun_ = false;
    int stepClicks_ = 0;
    double lastAllyCall_ = -100;
    int allyCalls_ = 0;       // calls of the ally in this step
    bool allyHeld_ = false;   // the ally was told to stay
    double lastSkip_ = -100;
    double lastTap_ = -100;
    std::vector<Bot> seen_;          // this frame's hostiles
    std::int64_t seenFrame_ = -1;

    // Input for the next frame, fed just before it. The walking axes are held by their keys,
    // so they only ever read -1, 0 or 1.
    float vertical_ = 0, horizontal_ = 0;
    int verticalKeys_ = 0, horizontalKeys_ = 0;  // -1, 0, 1: which key of the pair is held
    engine::Vec3 moveDir_{0, 0, 0};        // where the walk goes this frame, on the ground
    float yawDelta_ = 0, pitchDelta_ = 0;  // degrees to turn this frame
    bool firing_ = false;
    bool pressReload_ = false, pressGrenade_ = false;
    std::string pressButton_;
    std::string armLabel_;
    engine::Vec2 mouse_position_{-1.0e6f, -1.0e6f};  // far from every button: the view is captured
    bool mouseHeld_ = false;

    // Fighting.
    game::AI* target_ = nullptr;
    bool fighting_ = false;
    bool enemiesCame_ = false;  // --lose: a hostile has been in sight
    double lastSeenHostile_ = -100;
    double lastGrenade_ = -100;
    double lastFightTrace_ = -100;
    double lastFired_ = -100;
    double lastHurt_ = -100;   // when the target last lost health
    float targetHealth_ = 0;
    Walk walk_;

    double missionStart_ = 0;
    int lastEvent_ = -1;
    int lastKills_ = 0;
    double now_ = 0;  // game time since the mission scene loaded
};

}  // namespace pilot
