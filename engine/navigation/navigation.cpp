#include "engine/navigation/navigation.h"

#include "engine/core/registry.h"

namespace engine {

// Placeholder until the Recast/Detour build lands: no mesh, no paths.
struct NavMesh::Impl {};
NavMesh::NavMesh(World& world) : world_(world), impl_(std::make_unique<Impl>()) {}
NavMesh::~NavMesh() = default;
bool NavMesh::build(std::string* error) {
    if (error) *error = "navigation is not built yet";
    return false;
}
bool NavMesh::ready() { return false; }
double NavMesh::lastBuildMilliseconds() const { return 0; }
int NavMesh::polygonCount() const { return 0; }
std::optional<NavMeshHit> NavMesh::samplePosition(Vec3, float) { return std::nullopt; }
bool NavMesh::findPath(Vec3, Vec3, std::vector<Vec3>&) { return false; }
Vec3 NavMesh::moveAlongSurface(Vec3 start, Vec3) { return start; }

bool NavMeshAgent::SetDestination(Vec3 target) {
    destination_ = target;
    return false;
}
bool NavMeshAgent::hasPath() const { return !corners_.empty(); }
float NavMeshAgent::remainingDistance() const { return 0; }
void NavMeshAgent::Stop() { stopped_ = true; }
void NavMeshAgent::Resume() { stopped_ = false; }
void NavMeshAgent::ResetPath() { corners_.clear(); }
bool NavMeshAgent::Warp(Vec3) { return false; }
void NavMeshAgent::onEnable() {}
void NavMeshAgent::onDisable() { velocity_ = {0, 0, 0}; }
void NavMeshAgent::update() {}
void NavMeshAgent::describe(Describe<NavMeshAgent>& d) {
    d.field("speed", &NavMeshAgent::speed)
        .field("angularSpeed", &NavMeshAgent::angularSpeed)
        .field("acceleration", &NavMeshAgent::acceleration)
        .field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .field("updateRotation", &NavMeshAgent::updateRotation)
        .property("destination", &NavMeshAgent::destination)
        .property("pathPending", &NavMeshAgent::pathPending)
        .property("hasPath", &NavMeshAgent::hasPath)
        .property("remainingDistance", &NavMeshAgent::remainingDistance)
        .property("velocity", &NavMeshAgent::velocity)
        .property("isStopped", &NavMeshAgent::isStopped)
        .method("SetDestination", &NavMeshAgent::SetDestination)
        .method("Stop", &NavMeshAgent::Stop)
        .method("Resume", &NavMeshAgent::Resume);
}

void registerNavigationTypes(Registry& registry) { registry.add<NavMeshAgent>(); }

}  // namespace engine
