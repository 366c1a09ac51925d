#pragma once
// What the mission tests share: a mission scene loaded from the menu with a side and a
// difficulty, reading and placing things through the console, stepping to an event, and
// finding a text in the GUI pass. Paths follow the mission scenes' layout (docs/architecture.md).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/navigation/navigation.h"
#include "game/bots/ai.h"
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

// The intro skipped: the player is in the mission from the next fixed step.
inline void skipIntro(TestWorld& w) { w.run("click \"Skip\"; step 1"); }

// The intro skipped, fixed steps until the controller reaches `target` (within 200).
inline bool skipIntroUntilEvent(TestWorld& w, const char* controller, int target) {
    w.run("click \"Skip\"");
    return stepsUntilEvent(w, controller, target, 200) >= 0;
}

// A walk from `from` reaches `to` (within 0.6 m).
inline void expectWalkable(engine::NavMesh& mesh, Vec3 from, Vec3 to) {
    std::vector<Vec3> corners;
    ASSERT_TRUE(mesh.findPath(from, to, corners)) << words(from) << " -> " << words(to);
    ASSERT_FALSE(corners.empty());
    EXPECT_LT(glm::length(corners.back() - to), 0.6f) << words(from) << " -> " << words(to);
}

// Every shown bot under `group` ("" for all) that has a checkpoint can walk from where it
// waits to it; the number of bots checked.
inline int checkpointsReachable(TestWorld& w, const std::string& group = "") {
    auto& mesh = w->part<engine::NavMesh>();
    EXPECT_TRUE(mesh.ready());
    int checked = 0;
    for (auto& o : w->objects()) {
        auto* ai = o->getComponent<game::AI>();
        if (!ai || !ai->navCheckpoint || o->isDestroyed() || o->path().rfind(group, 0) != 0) continue;
        const Vec3 from = o->transform.position(), to = ai->navCheckpoint->transform.position();
        std::vector<Vec3> corners;
        if (!mesh.findPath(from, to, corners) || corners.empty()) {
            ADD_FAILURE() << o->path() << " finds no way to its checkpoint";
            continue;
        }
        EXPECT_LT(glm::length(corners.back() - to), 0.6f) << o->path() << " stops short of its checkpoint";
        ++checked;
    }
    return checked;
}

// The points of a grid (y from y0 to y1 too) right above a floor of the mesh that a walk from
// `start` reaches: `check(floor, x, z)` for each; the number of floors checked.
struct FloorGrid {
    float x0, x1, dx, z0, z1, dz;
    float y0 = 0, y1 = 0, dy = 1;
};
inline int forEachReachableFloor(TestWorld& w, Vec3 start, const FloorGrid& grid,
                                 const std::function<void(Vec3 floor, float x, float z)>& check) {
    auto& mesh = w->part<engine::NavMesh>();
    int reachable = 0;
    std::vector<Vec3> corners;
    for (float x = grid.x0; x <= grid.x1; x += grid.dx) {
        for (float z = grid.z0; z <= grid.z1; z += grid.dz) {
            for (float y = grid.y0; y <= grid.y1; y += grid.dy) {
                auto hit = mesh.samplePosition({x, y, z}, 0.8f);
                if (!hit || std::abs(hit->position.x - x) > 0.3f || std::abs(hit->position.z - z) > 0.3f) continue;
                const Vec3 floor = hit->position;
                if (!mesh.findPath(start, floor, corners) || glm::length(corners.back() - floor) > 0.3f) continue;
                ++reachable;
                check(floor, x, z);
            }
        }
    }
    return reachable;
}

// The side's ally knows the `count` hostile bots of its group by index (robber i / SWAT i in
// slot i), and nothing after them.
inline void expectAllyKnowsHostiles(TestWorld& w, const std::string& side, int count) {
    const bool cop = side == "SWAT";
    const std::string ally = cop ? "/CopMission/Ally" : "/RobberMission/Ally";
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(w.get(ally + ".AI.enemies[" + std::to_string(i) + "]"), cop ? robber(i) : swat(i)) << i;
    EXPECT_EQ(w.get(ally + ".AI.enemies[" + std::to_string(count) + "]"), "null");
}

// The cop's objective is shown until the second kill, then fades: drawn `shownFor` seconds
// after the intro, still drawn `afterOneKill` seconds after the first, gone `fade` seconds
// after the second.
inline void expectObjectiveFadesAtTheSecondKill(TestWorld& w, const std::string& objective, const char* shownFor,
                                                const char* afterOneKill, const char* fade) {
    w.run(std::string("click \"Skip\"; wait ") + shownFor);
    EXPECT_TRUE(drawn(w, objective));
    w.run(std::string("set @PlayerStats.kills 1; wait ") + afterOneKill);
    EXPECT_TRUE(drawn(w, objective));
    w.run(std::string("set @PlayerStats.kills 2; wait ") + fade);
    EXPECT_FALSE(drawn(w, objective));
}

}  // namespace mission_tests
