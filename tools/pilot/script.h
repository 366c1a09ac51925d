#pragma once
// A mission script: the short list of objectives the pilot plays through for one mission and
// side, read from tools/pilot/missions/<location>-<side>.json. docs/pilot.md describes the
// format; this header is its typed form.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace pilot {

// An axis-aligned rectangle on the ground plane (x and z), bounds included. Written as numbers,
// or as two marks of the level (its opposite corners) taken in by `inset` on every side.
struct Box {
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    std::string fromMark, toMark;  // resolved when the mission scene has loaded
    float inset = 0;
    bool contains(engine::Vec3 p) const { return p.x >= minX && p.x <= maxX && p.z >= minZ && p.z <= maxZ; }
    engine::Vec3 centre() const { return {(minX + maxX) / 2, 0, (minZ + maxZ) / 2}; }
};

// A place: a fixed point, a scene object ("/Level/Marks/Stairs") wherever it is now, or the
// middle of one of the script's boxes.
struct Spot {
    engine::Vec3 point{0, 0, 0};
    std::string path;  // an object, or empty
    std::string box;   // a box's centre, or empty
};

// Something the pilot can test about the world without touching it.
struct Condition {
    enum class Kind {
        Field,       // a field read as the console reads it, compared with a number or text
        PlayerIn,    // the player's feet inside a box
        Near,        // the player within `within` of a spot
        AllyIn,      // the ally inside a box
        AllyNear,    // the ally within `within` of the player
        Hostiles,    // living hostile bots shown in the scene, compared with `number`
        After,       // seconds since the step began
        ButtonShown, // a shown button with this label (world or this frame's GUI pass)
        All,
        Any,
        Not,
    };
    Kind kind = Kind::All;
    std::string path;         // Field: "@Type.field", "/Object.field", or ".field" on the controller
    std::string op = "==";    // Field, Hostiles: == != < <= > >=
    double number = 0;
    std::string text;         // Field compared with text when not a number; ButtonShown's label
    bool isText = false;
    std::string box;          // PlayerIn, AllyIn
    float within = 3;         // AllyNear, Near
    Spot spot;                // Near
    std::vector<Condition> children;
};

struct Step {
    enum class Kind {
        Skip,    // press "Skip" while the intro draws it; done once the player has control
        Goto,    // walk along the navigation mesh to `to`
        Stay,    // keep within `within` of `to` (walking back when pushed out) until `until`
        Wait,    // stand where the pilot is until `until`
        Press,   // press a named button (or key) once
        Click,   // press the button labelled `label` once it is shown, walking to `to` first
        Tap,     // press the nearest shown world button labelled `label` again and again until `until`
        Hunt,    // walk toward the nearest living hostile bot until `until` (default: the end)
    };
    Kind kind = Kind::Wait;
    std::optional<Spot> to;
    float within = 1.0f;
    std::optional<Condition> until;
    std::string label;        // Click, Tap
    std::string key;          // Press
    float reach = 2.5f;       // Tap: how close the pilot walks to a button before pressing it
    std::string allyBox;      // Stay, Wait: call the ally (follow) while it is outside this box
    bool fight = true;        // fire at hostile bots while doing this step
    bool moveWhileFighting = false;  // keep walking while a hostile is in sight
    double timeout = 0;       // seconds; 0 for none. A step that times out is left, and traced
    std::string note;         // what the step is for, printed by --trace
};

struct Script {
    std::string file;
    int mission = 0;
    std::string side;                  // "cop" or "robber"
    std::string controller;            // the controller type, for ".field" paths
    std::map<std::string, Box> boxes;
    std::vector<Step> steps;
    std::vector<Step> loseSteps;       // --lose: empty for the steps, played without firing
    std::vector<Step> partnerSteps;    // --lose-by partner: the steps that leave the partner to die
};

// What a script's conditions read of the game, from the one playing it (the pilot, or a crowd
// player online, where there is no ally).
class ConditionReader {
public:
    virtual ~ConditionReader() = default;
    virtual bool readField(const std::string& path, std::string& out) const = 0;  // as the console prints it
    virtual bool playerIn(const std::string& box) const = 0;
    virtual float distanceTo(const Spot& spot) const = 0;  // on the ground, from the player's feet
    virtual bool allyIn(const std::string& box) const = 0;
    virtual bool allyNear(float within) const = 0;
    virtual std::size_t hostileCount() = 0;
    virtual double stepSeconds() const = 0;  // since the running step began
    virtual bool buttonShown(const std::string& label) const = 0;
};

// A field condition's comparison (== != >= <= > <), and a field's printed value as a number
// (whole numbers, floats, true/false).
bool compare(double value, const std::string& op, double number);
bool asNumber(const std::string& text, double& out);

// Whether the condition holds now, as `reader` sees the game.
bool holds(const Condition& c, ConditionReader& reader);

// Reads a script; false with a message naming the file and the step at fault.
bool loadScript(const std::filesystem::path& file, Script& out, std::string& error);

// The file of a mission and side under `dir`: bank-cop.json, casino-robber.json ...
std::filesystem::path scriptFile(const std::filesystem::path& dir, int mission, const std::string& side);

// "bank", "casino", "city", "museum", "bank2", "bet" for missions 1 to 6; empty otherwise.
const char* locationName(int mission);
// The mission scene's name ("Bank Robbery"...) for missions 1 to 6; empty otherwise.
const char* missionScene(int mission);

}  // namespace pilot
