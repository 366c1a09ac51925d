#pragma once
// Navigation on Recast/Detour: one navigation mesh per World, built from the loaded scenes'
// static geometry, nearest-point sampling and paths on it, and agents that walk along them.
// Recast and Detour stay inside engine/navigation/*.cpp; this header is light.
//
// What the mesh is made of: every enabled, non-trigger collider on an active object whose layer
// is in the settings' layer mask (walls, floors and furniture: layers 0 and 1), and that has no
// enabled rigid body on it. Boxes and mesh colliders count as they are; spheres and capsules as
// eight-sided prisms around them. Set pieces that move (doors that swing open, trucks) sit on
// another layer and are not part of it, and neither are the characters (players on 8, bots on 9).
// The mesh is built when a scene has loaded, before its behaviours start, and otherwise on the
// next query after a load; geometry made by code after a load needs an explicit build().
// The same geometry again (a retried mission) reuses the mesh made for it last time.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace engine {

class Registry;

struct NavMeshSettings {
    float cellSize = 0.2f;       // metres across a voxel
    float cellHeight = 0.1f;     // metres up a voxel
    float agentHeight = 1.8f;
    float agentRadius = 0.4f;
    float agentMaxClimb = 0.4f;  // a step the agents walk up
    float agentMaxSlope = 45;    // degrees
    std::uint32_t layerMask = 0b11;
    int buildThreads = 4;        // tiles of the mesh built at once (at most one a core)
};

struct NavMeshHit {
    Vec3 position{0, 0, 0};  // the point on the mesh
    float distance = 0;      // from the point asked about
};

class NavMesh final : public WorldPart {
public:
    explicit NavMesh(World& world);
    ~NavMesh() override;
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    NavMeshSettings settings;

    // Builds from the loaded scenes now; false (with the reason) when nothing walkable exists.
    bool build(std::string* error = nullptr);
    // Built for the scenes loaded now (builds first when a load happened since).
    bool ready();
    double lastBuildMilliseconds() const;
    bool lastBuildFromCache() const;      // the last build reused a mesh made for the same geometry
    const std::string& lastError() const; // why the last build made no mesh; empty when it did
    int polygonCount() const;
    std::int64_t serial() const;          // changes whenever the mesh is made again
    void forgetKeptMeshes();              // the next build of any geometry starts from scratch

    // The nearest point of the mesh within maxDistance of `point`, over all areas.
    std::optional<NavMeshHit> samplePosition(Vec3 point, float maxDistance);
    // The corners of a walkable path from start to end, both ends included, each on the mesh.
    // When `end` cannot be reached the path ends at the reachable point nearest to it (still
    // true). False when either end is more than 2 m across (4 m up or down) from the mesh.
    bool findPath(Vec3 start, Vec3 end, std::vector<Vec3>& corners);
    // Moves from `start` toward `target` along the surface, sliding along walls; the point
    // reached, its height on the surface. `start` off the mesh is put on it first.
    Vec3 moveAlongSurface(Vec3 start, Vec3 target);

    struct Impl;

private:
    World& world_;
    std::unique_ptr<Impl> impl_;
};

// A walker on the navigation mesh. Setting a destination plans a path at once; each frame the
// agent moves its object along the path's corners, speeding up to `speed` at `acceleration` and
// braking to stand still at `stoppingDistance` from the end, turning it toward where it walks,
// and keeps it on the mesh's surface (the object's position is its feet; an agent placed up to
// 3 m off the mesh is put on it when it first walks). Distances are measured across the ground.
// Arrived, it stands still with remainingDistance <= stoppingDistance; on the very end of the
// path (a stopping distance of 0) the path is done and hasPath false. A stopped agent keeps its
// path and goes on when resumed. A disabled agent does nothing and answers no path.
class NavMeshAgent final : public Behaviour {
public:
    float speed = 3.5f;             // metres per second
    float angularSpeed = 360;       // degrees per second of turning toward the walk
    float acceleration = 8;         // metres per second per second
    float stoppingDistance = 0;     // arrival within this of the destination
    bool updateRotation = true;

    // Plans a path to the nearest reachable point of `target`; false when there is none.
    bool SetDestination(Vec3 target);
    Vec3 destination() const { return destination_; }
    bool pathPending() const { return false; }  // paths are planned at once
    bool hasPath() const;
    float remainingDistance() const;  // along the rest of the path; 0 with none
    Vec3 velocity() const { return velocity_; }
    bool isStopped() const { return stopped_; }
    void setStopped(bool stopped);
    void Stop();    // stands still, keeping the path
    void Resume();  // walks on along the path
    void ResetPath();
    // Puts the agent at the nearest mesh point of `position` at once, dropping its path.
    bool Warp(Vec3 position);
    const std::vector<Vec3>& corners() const { return corners_; }

    void onEnable() override;
    void onDisable() override;
    void update() override;

    static void describe(Describe<NavMeshAgent>& d);
    static constexpr const char* kType = "NavMeshAgent";

private:
    NavMesh& mesh();
    bool plan(Vec3 target);

    NavMesh* mesh_ = nullptr;
    std::vector<Vec3> corners_;  // the rest of the path; the first is the next corner
    Vec3 destination_{0, 0, 0};
    Vec3 velocity_{0, 0, 0};
    float speedNow_ = 0;
    std::int64_t planSerial_ = -1;  // the mesh the path was planned on
    bool stopped_ = false;
    bool onMesh_ = false;
};

// Adds the navigation component types to a registry (called from registerEngineTypes).
void registerNavigationTypes(Registry& registry);

}  // namespace engine
