#pragma once
// What the mission tests share: a mission scene loaded from the menu with a side and a
// difficulty, reading and placing things through the console, stepping to an event, and
// finding a text in the GUI pass. Paths follow the mission scenes' layout (docs/architecture.md).
#include <cstdio>
#include <string>

#include "engine/core/math.h"
#include "support.h"

namespace mission_tests {

using engine::Vec3;
using game_tests::TestWorld;

// The scene loaded from the menu with the profile's side ("SWAT", "ROBBER", "NONE") and difficulty.
inline TestWorld inMission(const char* scene, const char* side, int difficulty = 2) {
    TestWorld w(game_tests::offline());
    w.bootToMenu();
    w.run(std::string("set @PlayerSettings.team ") + side + "; set @PlayerSettings.difficulty " +
          std::to_string(difficulty) + "; load \"" + scene + "\"");
    return w;
}

inline float num(TestWorld& w, const std::string& path) { return std::stof(w.get(path)); }
inline int event(TestWorld& w, const char* controller) { return std::stoi(w.get(std::string(controller) + ".currentEvent")); }
inline bool shown(TestWorld& w, const std::string& path) { return w.get(path + ".activeInHierarchy") == "true"; }
inline bool walking(TestWorld& w, const std::string& path) { return w.get(path + ".NavMeshAgent.hasPath") == "true"; }
inline float health(TestWorld& w, const std::string& path) { return num(w, path + ".AI.health"); }

inline std::string swat(int i) { return "/RobberMission/SWATS/SWAT" + std::to_string(i); }
inline std::string robber(int i) { return "/CopMission/Robbers/Robber" + std::to_string(i); }
inline std::string crew(int i) { return "/RobberMission/Robbers/Robber" + std::to_string(i); }

inline std::string words(Vec3 p) {
    return engine::formatFloat(p.x) + " " + engine::formatFloat(p.y) + " " + engine::formatFloat(p.z);
}
inline Vec3 vec(const std::string& text) {
    Vec3 v{};
    std::sscanf(text.c_str(), "%f %f %f", &v.x, &v.y, &v.z);
    return v;
}
inline Vec3 position(TestWorld& w, const std::string& path) { return vec(w.get(path + ".transform.position")); }
inline void putPlayer(TestWorld& w, Vec3 p) { w.run("set @PlayerController.transform.position " + words(p)); }
inline void putAlly(TestWorld& w, const std::string& side, Vec3 p) {
    w.run("set /" + side + "/Ally.transform.position " + words(p));
}

// Fixed steps until the controller reaches `target`; the number of steps it took, -1 if never.
inline int stepsUntilEvent(TestWorld& w, const char* controller, int target, int limit) {
    for (int n = 0; n < limit; ++n) {
        if (event(w, controller) == target) return n;
        w.run("step 1");
    }
    return event(w, controller) == target ? limit : -1;
}

// Whether this frame's GUI pass drew `text` (the draw list prints line breaks as \n).
inline bool drawn(TestWorld& w, const std::string& text) {
    std::string escaped;
    for (char c : text) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    return w.run("gui").find("\"" + escaped + "\"") != std::string::npos;
}

}  // namespace mission_tests
