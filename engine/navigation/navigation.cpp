#include "engine/navigation/navigation.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/registry.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {

// Every walkable polygon carries this flag: Detour's default filter rejects polygons with none.
constexpr unsigned short kWalkFlag = 1;
constexpr int kMaxPathPolys = 512;
constexpr int kMaxCorners = 256;
constexpr int kQueryNodes = 4096;
// How far the ends of a path may lie from the mesh: across, and up or down.
constexpr float kEndReach = 2.0f;
constexpr float kEndReachUp = 4.0f;
// The largest height field a build may ask for (cells across times cells along).
constexpr long long kMaxCells = 16'000'000;
constexpr size_t kCacheEntries = 8;

// World-space triangles gathered from the scenes, in Recast's flat layout.
struct Geometry {
    std::vector<float> verts;
    std::vector<int> tris;

    int vertexCount() const { return static_cast<int>(verts.size() / 3); }
    int triangleCount() const { return static_cast<int>(tris.size() / 3); }
    int vertex(Vec3 v) {
        verts.push_back(v.x), verts.push_back(v.y), verts.push_back(v.z);
        return vertexCount() - 1;
    }
    void triangle(int a, int b, int c) { tris.push_back(a), tris.push_back(b), tris.push_back(c); }
};

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A shape's local point (before scale) in world space, as the physics places it.
struct Placement {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
    Vec3 operator()(Vec3 local) const { return position + rotation * (local * scale); }
};

void addBox(Geometry& g, const Placement& at, Vec3 center, Vec3 size) {
    const Vec3 h = glm::abs(size) * 0.5f;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
        v[i] = g.vertex(at(center + corner));
    }
    // Corner i has x from bit 0, y from bit 1, z from bit 2. Wound so that each face's normal
    // points out of the box (the top faces up).
    const int faces[6][4] = {{2, 6, 7, 3}, {0, 1, 5, 4}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
        g.triangle(v[f[0]], v[f[1]], v[f[2]]);
        g.triangle(v[f[0]], v[f[2]], v[f[3]]);
    }
}

// Spheres and capsules stand in as eight-sided prisms around their axis, wide enough to hold
// the round shape: good enough for an obstacle, and a flat top for anything stood on one.
void addPrism(Geometry& g, const Placement& at, Vec3 center, float radius, float length, int axis) {
    constexpr int kSides = 8;
    const float r = radius / std::cos(glm::pi<float>() / kSides);
    const int a = std::clamp(axis, 0, 2), u = (a + 1) % 3, w = (a + 2) % 3;
    int bottom[kSides], top[kSides];
    for (int i = 0; i < kSides; ++i) {
        const float t = 2 * glm::pi<float>() * static_cast<float>(i) / kSides;
        Vec3 p{0, 0, 0};
        p[u] = r * std::cos(t), p[w] = r * std::sin(t);
        p[a] = -length * 0.5f;
        bottom[i] = g.vertex(at(center + p));
        p[a] = length * 0.5f;
        top[i] = g.vertex(at(center + p));
    }
    for (int i = 0; i < kSides; ++i) {
        const int j = (i + 1) % kSides;
        g.triangle(bottom[i], top[i], top[j]);
        g.triangle(bottom[i], top[j], bottom[j]);
        if (i > 0 && j > 0) {
            g.triangle(top[0], top[j], top[i]);
            g.triangle(bottom[0], bottom[i], bottom[j]);
        }
    }
}

// The static geometry of the loaded scenes that the mesh is made from.
Geometry gather(const World& world, std::uint32_t layerMask) {
    Geometry g;
    std::string error;
    for (const auto& owned : world.objects()) {
        const Object& o = *owned;
        if (o.isDestroyed() || !o.activeInHierarchy()) continue;
        if (o.layer < 0 || o.layer >= 32 || !(layerMask & (1u << o.layer))) continue;
        if (const auto* body = o.getComponent<Rigidbody>(); body && body->enabled()) continue;
        bool placed = false;
        Placement at{};
        for (const auto& c : o.components()) {
            const auto* collider = dynamic_cast<const Collider*>(c.get());
            if (!collider || !collider->enabled() || collider->isTrigger) continue;
            if (!placed) {
                at = {o.transform.position(), o.transform.rotation(), o.transform.lossyScale()};
                placed = true;
                if (!finite(at.position) || !finite(at.scale)) break;
            }
            const ColliderShape s = collider->shape();
            const Vec3 as = glm::abs(at.scale);
            switch (s.kind) {
                case ColliderShape::Box: addBox(g, at, s.center, s.size); break;
                case ColliderShape::Sphere: {
                    const float k = std::max({as.x, as.y, as.z});
                    // Unscaled here, since the placement scales: divide the radius back out.
                    const Placement round{at.position + at.rotation * (s.center * at.scale), at.rotation, {1, 1, 1}};
                    addPrism(g, round, {0, 0, 0}, s.radius * k, 2 * s.radius * k, 1);
                    break;
                }
                case ColliderShape::Capsule: {
                    const int axis = std::clamp(s.direction, 0, 2);
                    const float across = std::max(as[(axis + 1) % 3], as[(axis + 2) % 3]);
                    const float radius = s.radius * across;
                    const float length = std::max(s.height * as[axis], 2 * radius);
                    const Placement round{at.position + at.rotation * (s.center * at.scale), at.rotation, {1, 1, 1}};
                    addPrism(g, round, {0, 0, 0}, radius, length, axis);
                    break;
                }
                case ColliderShape::Mesh: {
                    const auto* mesh = static_cast<const MeshCollider*>(collider);
                    error.clear();
                    const std::vector<Vec3> corners = mesh->meshCorners(error);
                    if (!error.empty()) break;  // the physics leaves such a mesh out too
                    for (size_t i = 0; i + 2 < corners.size(); i += 3) {
                        const int a = g.vertex(at(corners[i]));
                        const int b = g.vertex(at(corners[i + 1]));
                        const int c2 = g.vertex(at(corners[i + 2]));
                        g.triangle(a, b, c2);
                    }
                    break;
                }
            }
        }
    }
    // A corner that is not a number would spoil the bounds: such triangles go.
    Geometry clean;
    clean.verts = std::move(g.verts);
    for (size_t i = 0; i < g.tris.size(); i += 3) {
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            const float* v = &clean.verts[3 * static_cast<size_t>(g.tris[i + k])];
            ok = ok && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
        }
        if (ok) clean.triangle(g.tris[i], g.tris[i + 1], g.tris[i + 2]);
    }
    return clean;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t word) {
    h ^= word + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdull;
}

std::uint64_t hashOf(const Geometry& g, const NavMeshSettings& s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    const auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return static_cast<std::uint64_t>(u);
    };
    for (float f : {s.cellSize, s.cellHeight, s.agentHeight, s.agentRadius, s.agentMaxClimb, s.agentMaxSlope})
        h = mix(h, bits(f));
    h = mix(h, s.layerMask);
    h = mix(h, g.verts.size());
    for (size_t i = 0; i + 1 < g.verts.size(); i += 2) h = mix(h, bits(g.verts[i]) | (bits(g.verts[i + 1]) << 32));
    if (g.verts.size() % 2) h = mix(h, bits(g.verts.back()));
    for (size_t i = 0; i + 1 < g.tris.size(); i += 2)
        h = mix(h, static_cast<std::uint32_t>(g.tris[i]) | (std::uint64_t(static_cast<std::uint32_t>(g.tris[i + 1])) << 32));
    if (g.tris.size() % 2) h = mix(h, static_cast<std::uint32_t>(g.tris.back()));
    return h;
}

// Recast's working sets, freed however the build ends.
struct RecastBuild {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* contours = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~RecastBuild() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(contours);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

std::string checkSettings(const NavMeshSettings& s) {
    const auto positive = [](float v) { return std::isfinite(v) && v > 0; };
    if (!positive(s.cellSize) || !positive(s.cellHeight)) return "cell size and height must be above zero";
    if (!positive(s.agentHeight) || !std::isfinite(s.agentRadius) || s.agentRadius < 0 ||
        !std::isfinite(s.agentMaxClimb) || s.agentMaxClimb < 0)
        return "agent height must be above zero, radius and climb not below";
    if (!std::isfinite(s.agentMaxSlope) || s.agentMaxSlope <= 0 || s.agentMaxSlope >= 90)
        return "agent slope must lie between 0 and 90 degrees";
    return {};
}

// Runs Recast over the triangles and makes the data of one Detour tile.
bool buildTileData(const Geometry& g, const NavMeshSettings& s, std::vector<unsigned char>& out, std::string& error) {
    if (g.triangleCount() == 0) {
        error = "no static geometry on the walkable layers";
        return false;
    }
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / s.cellHeight));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
    cfg.maxEdgeLen = static_cast<int>(12.0f / s.cellSize);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = s.cellSize * 6;
    cfg.detailSampleMaxError = s.cellHeight;
    rcCalcBounds(g.verts.data(), g.vertexCount(), cfg.bmin, cfg.bmax);
    // Recast puts a surface at the top of the voxel it falls in, and a flat one a voxel higher
    // still. Starting the voxels a hair above a whole number of cell heights puts floors at such
    // heights (0, -0.6, -3.5 with cells of 0.1) on the surface they stand for.
    const double layers = std::floor(static_cast<double>(cfg.bmin[1]) / cfg.ch) - 1;
    cfg.bmin[1] = static_cast<float>(layers * cfg.ch + 0.01 * cfg.ch);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    if (static_cast<long long>(cfg.width) * cfg.height > kMaxCells) {
        error = "the static geometry spans " + std::to_string(cfg.bmax[0] - cfg.bmin[0]) + " x " +
                std::to_string(cfg.bmax[2] - cfg.bmin[2]) + " m, too wide for cells of " +
                std::to_string(cfg.cs) + " m";
        return false;
    }

    rcContext ctx(false);
    RecastBuild b;
    b.solid = rcAllocHeightfield();
    if (!b.solid || !rcCreateHeightfield(&ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        error = "out of memory for the height field";
        return false;
    }
    // Marked walkable by slope from either side: a mesh collider's triangles may be wound either
    // way, and the physics treats them as two-sided.
    std::vector<unsigned char> areas(static_cast<size_t>(g.triangleCount()), RC_NULL_AREA);
    const float walkableY = std::cos(glm::radians(cfg.walkableSlopeAngle));
    for (int i = 0; i < g.triangleCount(); ++i) {
        const float* v0 = &g.verts[3 * static_cast<size_t>(g.tris[3 * i])];
        const float* v1 = &g.verts[3 * static_cast<size_t>(g.tris[3 * i + 1])];
        const float* v2 = &g.verts[3 * static_cast<size_t>(g.tris[3 * i + 2])];
        const Vec3 n = glm::cross(Vec3(v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]),
                                  Vec3(v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]));
        const float len = glm::length(n);
        if (len > 0 && std::abs(n.y) / len > walkableY) areas[static_cast<size_t>(i)] = RC_WALKABLE_AREA;
    }
    if (!rcRasterizeTriangles(&ctx, g.verts.data(), g.vertexCount(), g.tris.data(), areas.data(), g.triangleCount(),
                              *b.solid, cfg.walkableClimb)) {
        error = "rasterising the static geometry failed";
        return false;
    }
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *b.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *b.solid);

    b.chf = rcAllocCompactHeightfield();
    if (!b.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid, *b.chf)) {
        error = "building the compact height field failed";
        return false;
    }
    rcFreeHeightField(b.solid);
    b.solid = nullptr;
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *b.chf)) {
        error = "eroding by the agent radius failed";
        return false;
    }
    // Watershed regions: the tidiest polygons (fewer, rounder), which keeps path queries short.
    if (!rcBuildDistanceField(&ctx, *b.chf) ||
        !rcBuildRegions(&ctx, *b.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) {
        error = "building the walkable regions failed";
        return false;
    }
    b.contours = rcAllocContourSet();
    if (!b.contours ||
        !rcBuildContours(&ctx, *b.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.contours)) {
        error = "tracing the region contours failed";
        return false;
    }
    b.pmesh = rcAllocPolyMesh();
    if (!b.pmesh || !rcBuildPolyMesh(&ctx, *b.contours, cfg.maxVertsPerPoly, *b.pmesh)) {
        error = "building the polygon mesh failed";
        return false;
    }
    b.dmesh = rcAllocPolyMeshDetail();
    if (!b.dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *b.pmesh, *b.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *b.dmesh)) {
        error = "building the detail mesh failed";
        return false;
    }
    // The detail mesh comes a cell height above the polygons it refines; level the two.
    for (int i = 0; i < b.dmesh->nverts; ++i) b.dmesh->verts[3 * i + 1] -= cfg.ch;
    if (b.pmesh->npolys == 0) {
        error = "no walkable surface in the static geometry";
        return false;
    }
    for (int i = 0; i < b.pmesh->npolys; ++i) {
        b.pmesh->flags[i] = kWalkFlag;
        if (b.pmesh->areas[i] == RC_WALKABLE_AREA) b.pmesh->areas[i] = 0;
    }

    dtNavMeshCreateParams p{};
    p.verts = b.pmesh->verts;
    p.vertCount = b.pmesh->nverts;
    p.polys = b.pmesh->polys;
    p.polyAreas = b.pmesh->areas;
    p.polyFlags = b.pmesh->flags;
    p.polyCount = b.pmesh->npolys;
    p.nvp = b.pmesh->nvp;
    p.detailMeshes = b.dmesh->meshes;
    p.detailVerts = b.dmesh->verts;
    p.detailVertsCount = b.dmesh->nverts;
    p.detailTris = b.dmesh->tris;
    p.detailTriCount = b.dmesh->ntris;
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentMaxClimb;
    rcVcopy(p.bmin, b.pmesh->bmin);
    rcVcopy(p.bmax, b.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) {
        error = "making the Detour mesh failed (" + std::to_string(b.pmesh->nverts) + " vertices, " +
                std::to_string(b.pmesh->npolys) + " polygons; one tile holds under 65535 vertices)";
        return false;
    }
    out.assign(data, data + size);
    dtFree(data);
    return true;
}

float horizontal(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Collects the polygon nearest to a point, by true distance to the detail surface.
class NearestCollector final : public dtPolyQuery {
public:
    NearestCollector(const dtNavMeshQuery& q, const float* point) : query_(q), point_(point) {}
    void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
        for (int i = 0; i < count; ++i) {
            float closest[3];
            bool over = false;
            if (dtStatusFailed(query_.closestPointOnPoly(refs[i], point_, closest, &over))) continue;
            const float d = dtVdistSqr(closest, point_);
            if (d < best) {
                best = d;
                ref = refs[i];
                dtVcopy(position, closest);
            }
        }
    }
    float best = std::numeric_limits<float>::infinity();
    dtPolyRef ref = 0;
    float position[3] = {0, 0, 0};

private:
    const dtNavMeshQuery& query_;
    const float* point_;
};

}  // namespace

// ---- the mesh ------------------------------------------------------------------------------------

struct NavMesh::Impl {
    struct Cached {
        std::uint64_t key = 0;
        std::vector<unsigned char> data;
    };
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    std::uint64_t key = 0;                 // hash of the input the current mesh was made from
    std::int64_t builtFor = -1;            // the world's scene load count at the last build
    std::int64_t serial = 0;               // counts the meshes made, for the agents
    double milliseconds = 0;
    bool fromCache = false;
    int polygons = 0;
    std::string lastError;
    std::vector<Cached> cache;             // most recently used first

    Impl() {
        filter.setIncludeFlags(kWalkFlag);
        filter.setExcludeFlags(0);
    }
    ~Impl() { clear(); }
    void clear() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        query = nullptr;
        mesh = nullptr;
        polygons = 0;
        key = 0;
    }

    bool install(const std::vector<unsigned char>& data, std::string& error) {
        clear();
        auto* copy = static_cast<unsigned char*>(dtAlloc(data.size(), DT_ALLOC_PERM));
        if (!copy) {
            error = "out of memory for the navigation mesh";
            return false;
        }
        std::memcpy(copy, data.data(), data.size());
        mesh = dtAllocNavMesh();
        if (!mesh || dtStatusFailed(mesh->init(copy, static_cast<int>(data.size()), DT_TILE_FREE_DATA))) {
            if (!mesh) dtFree(copy);  // once init has it, the mesh frees it
            clear();
            error = "Detour refused the navigation mesh";
            return false;
        }
        query = dtAllocNavMeshQuery();
        if (!query || dtStatusFailed(query->init(mesh, kQueryNodes))) {
            clear();
            error = "out of memory for the navigation query";
            return false;
        }
        const dtNavMesh& m = *mesh;
        for (int i = 0; i < m.getMaxTiles(); ++i)
            if (const dtMeshTile* t = m.getTile(i); t && t->header) polygons += t->header->polyCount;
        return true;
    }

    // The nearest polygon to a point within a box of half extents (across, up, across).
    bool nearest(Vec3 p, float across, float up, dtPolyRef& ref, float out[3]) const {
        if (!query) return false;
        const float point[3] = {p.x, p.y, p.z};
        const float extents[3] = {across, up, across};
        ref = 0;
        if (dtStatusFailed(query->findNearestPoly(point, extents, &filter, &ref, out)) || !ref) return false;
        return true;
    }
};

NavMesh::NavMesh(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
    // Built as soon as a scene has joined, before its behaviours start, so that the first frame
    // does not pay for it.
    auto previous = std::move(world.hooks().sceneLoaded);
    world.hooks().sceneLoaded = [this, previous = std::move(previous)] {
        if (previous) previous();
        ready();
    };
}

NavMesh::~NavMesh() = default;

bool NavMesh::build(std::string* error) {
    const auto began = std::chrono::steady_clock::now();
    Impl& m = *impl_;
    m.builtFor = world_.scenesLoaded();
    std::string why = checkSettings(settings);
    bool ok = why.empty();
    if (ok) {
        const Geometry g = gather(world_, settings.layerMask);
        const std::uint64_t key = hashOf(g, settings);
        m.fromCache = false;
        if (m.mesh && key == m.key) {
            m.fromCache = true;  // the same geometry again (a retry): the mesh stands
        } else {
            auto hit = std::find_if(m.cache.begin(), m.cache.end(), [&](const Impl::Cached& c) { return c.key == key; });
            if (hit != m.cache.end()) {
                std::rotate(m.cache.begin(), hit, hit + 1);
                m.fromCache = true;
            } else {
                Impl::Cached fresh{key, {}};
                ok = buildTileData(g, settings, fresh.data, why);
                if (ok) {
                    m.cache.insert(m.cache.begin(), std::move(fresh));
                    if (m.cache.size() > kCacheEntries) m.cache.pop_back();
                }
            }
            if (ok) ok = m.install(m.cache.front().data, why);
            if (ok) m.key = key;
            else m.clear();
            ++m.serial;
        }
    } else {
        m.clear();
        ++m.serial;
    }
    m.lastError = ok ? std::string() : why;
    m.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    if (!ok && error) *error = "navigation mesh: " + why;
    return ok;
}

bool NavMesh::ready() {
    if (impl_->builtFor != world_.scenesLoaded()) build();
    return impl_->mesh != nullptr;
}

double NavMesh::lastBuildMilliseconds() const { return impl_->milliseconds; }
bool NavMesh::lastBuildFromCache() const { return impl_->fromCache; }
const std::string& NavMesh::lastError() const { return impl_->lastError; }
int NavMesh::polygonCount() const { return impl_->polygons; }
std::int64_t NavMesh::serial() const { return impl_->serial; }

std::optional<NavMeshHit> NavMesh::samplePosition(Vec3 point, float maxDistance) {
    if (!ready() || !finite(point) || !(maxDistance >= 0) || !std::isfinite(maxDistance)) return std::nullopt;
    const float p[3] = {point.x, point.y, point.z};
    const float extents[3] = {maxDistance, maxDistance, maxDistance};
    NearestCollector nearest(*impl_->query, p);
    impl_->query->queryPolygons(p, extents, &impl_->filter, &nearest);
    if (!nearest.ref) return std::nullopt;
    const float d = std::sqrt(nearest.best);
    if (d > maxDistance) return std::nullopt;
    return NavMeshHit{{nearest.position[0], nearest.position[1], nearest.position[2]}, d};
}

bool NavMesh::findPath(Vec3 start, Vec3 end, std::vector<Vec3>& corners) {
    corners.clear();
    if (!ready() || !finite(start) || !finite(end)) return false;
    const Impl& m = *impl_;
    dtPolyRef startRef = 0, endRef = 0;
    float s[3], e[3];
    if (!m.nearest(start, kEndReach, kEndReachUp, startRef, s) || !m.nearest(end, kEndReach, kEndReachUp, endRef, e))
        return false;
    dtPolyRef polys[kMaxPathPolys];
    int count = 0;
    if (dtStatusFailed(m.query->findPath(startRef, endRef, s, e, &m.filter, polys, &count, kMaxPathPolys)) ||
        count == 0)
        return false;
    // With the end out of reach the search stops at the polygon nearest to it: walk to the
    // nearest point of that one.
    if (polys[count - 1] != endRef) {
        const float wanted[3] = {end.x, end.y, end.z};
        m.query->closestPointOnPoly(polys[count - 1], wanted, e, nullptr);
    }
    float points[kMaxCorners * 3];
    int n = 0;
    if (dtStatusFailed(m.query->findStraightPath(s, e, polys, count, points, nullptr, nullptr, &n, kMaxCorners)) ||
        n == 0)
        return false;
    corners.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) corners.emplace_back(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
    return true;
}

Vec3 NavMesh::moveAlongSurface(Vec3 start, Vec3 target) {
    if (!ready() || !finite(start) || !finite(target)) return start;
    const Impl& m = *impl_;
    dtPolyRef ref = 0;
    float s[3];
    if (!m.nearest(start, kEndReach, kEndReachUp, ref, s)) return start;
    const float t[3] = {target.x, target.y, target.z};
    float result[3];
    constexpr int kMaxVisited = 32;
    dtPolyRef visited[kMaxVisited];
    int nvisited = 0;
    if (dtStatusFailed(m.query->moveAlongSurface(ref, s, t, &m.filter, result, visited, &nvisited, kMaxVisited)) ||
        nvisited == 0)
        return {s[0], s[1], s[2]};
    // The move is made across the polygons; the height comes from the detail surface under it.
    float h = result[1];
    if (dtStatusSucceed(m.query->getPolyHeight(visited[nvisited - 1], result, &h))) result[1] = h;
    return {result[0], result[1], result[2]};
}

// ---- the agent -----------------------------------------------------------------------------------

namespace {
// How far off the mesh an agent may stand and still be put on it.
constexpr float kSnapDistance = 3.0f;
// Closer than this to a corner is at it.
constexpr float kAtCorner = 1e-3f;
constexpr float kPastStop = 1e-4f;
}  // namespace

NavMesh& NavMeshAgent::mesh() {
    if (!mesh_) mesh_ = &world().part<NavMesh>();
    return *mesh_;
}

bool NavMeshAgent::plan(Vec3 target) {
    NavMesh& nav = mesh();
    std::vector<Vec3> path;
    if (!nav.findPath(transform().position(), target, path)) return false;
    corners_.assign(path.begin() + 1, path.end());
    planSerial_ = nav.serial();
    return true;
}

bool NavMeshAgent::SetDestination(Vec3 target) {
    if (!isActiveAndEnabled()) return false;
    if (!plan(target)) return false;
    destination_ = target;
    return true;
}

bool NavMeshAgent::hasPath() const { return !corners_.empty(); }

float NavMeshAgent::remainingDistance() const {
    if (corners_.empty()) return 0;
    float d = horizontal(transform().position(), corners_.front());
    for (size_t i = 1; i < corners_.size(); ++i) d += horizontal(corners_[i - 1], corners_[i]);
    return d;
}

void NavMeshAgent::setStopped(bool stopped) {
    stopped_ = stopped;
    if (stopped) velocity_ = {0, 0, 0}, speedNow_ = 0;
}

void NavMeshAgent::Stop() { setStopped(true); }
void NavMeshAgent::Resume() { setStopped(false); }

void NavMeshAgent::ResetPath() {
    corners_.clear();
    velocity_ = {0, 0, 0};
    speedNow_ = 0;
}

bool NavMeshAgent::Warp(Vec3 position) {
    const auto hit = mesh().samplePosition(position, kSnapDistance);
    if (!hit) return false;
    transform().setPosition(hit->position);
    ResetPath();
    onMesh_ = true;
    return true;
}

void NavMeshAgent::onEnable() { mesh(); }  // the mesh part, ready to build when the scene has loaded

void NavMeshAgent::onDisable() { ResetPath(); }

void NavMeshAgent::update() {
    const float dt = world().time().deltaTime();
    if (dt <= 0) return;  // a paused game: everything stays as it is
    if (corners_.empty() || stopped_) {
        velocity_ = {0, 0, 0}, speedNow_ = 0;
        return;
    }
    NavMesh& nav = mesh();
    if (!nav.ready()) {
        ResetPath();
        return;
    }
    // A new mesh (another scene for an agent that survived the load): plan again on it.
    if (planSerial_ != nav.serial()) {
        onMesh_ = false;
        if (!plan(destination_)) {
            ResetPath();
            return;
        }
    }
    Vec3 pos = transform().position();
    if (!onMesh_) {
        const auto hit = nav.samplePosition(pos, kSnapDistance);
        if (!hit) {
            velocity_ = {0, 0, 0}, speedNow_ = 0;  // too far from the mesh to walk
            return;
        }
        pos = hit->position;
        transform().setPosition(pos);
        onMesh_ = true;
    }
    const Vec3 from = pos;

    // Up to `speed`, and braking so as to stand still on arriving at the stopping distance.
    const float remaining = remainingDistance();
    const float left = remaining - stoppingDistance;
    float step = 0;
    bool arriving = left <= kAtCorner;
    if (!arriving) {
        const float brake = acceleration > 0 ? std::sqrt(2 * acceleration * left) : speed;
        const float wanted = std::max(0.0f, std::min(speed, brake));
        speedNow_ = acceleration > 0 ? std::min(wanted, speedNow_ + acceleration * dt) : wanted;
        step = speedNow_ * dt;
        arriving = step >= left;
    }
    // The last step goes a hair past the stopping distance, so that rounding leaves the agent
    // within it rather than just outside.
    if (arriving) step = left > 0 ? std::min(remaining, left + kPastStop) : 0;

    // Along the corners, each leg across the surface so that walls hold and floors carry.
    size_t reached = 0;
    bool blocked = false;
    while (step > 0 && reached < corners_.size()) {
        const Vec3 corner = corners_[reached];
        const float d = horizontal(pos, corner);
        Vec3 aim = corner;
        if (d > step) aim = pos + (corner - pos) * (step / d);
        const Vec3 moved = nav.moveAlongSurface(pos, aim);
        blocked = horizontal(moved, aim) > 0.05f;
        pos = moved;
        if (blocked) break;
        if (d > step) break;
        step -= d;
        ++reached;
    }
    if (!blocked) {
        // Rounding must not leave a sliver of the path at the end.
        if (arriving && stoppingDistance <= kAtCorner) reached = corners_.size();
        while (reached < corners_.size() && horizontal(pos, corners_[reached]) <= kAtCorner) ++reached;
    }
    corners_.erase(corners_.begin(), corners_.begin() + static_cast<std::ptrdiff_t>(reached));
    transform().setPosition(pos);
    velocity_ = (pos - from) / dt;

    if (updateRotation && horizontal(pos, from) > 1e-5f) {
        const float want = glm::degrees(std::atan2(pos.x - from.x, pos.z - from.z));
        const Vec3 fwd = transform().forward();
        const float have = glm::degrees(std::atan2(fwd.x, fwd.z));
        float turn = std::remainder(want - have, 360.0f);
        const float most = angularSpeed * dt;
        turn = std::clamp(turn, -most, most);
        transform().setRotation(glm::angleAxis(glm::radians(turn), kUp) * transform().rotation());
    }

    if (arriving && !blocked) velocity_ = {0, 0, 0}, speedNow_ = 0;
    // Pushed off the path (a wall where the plan had none): plan again from here.
    if (blocked && !plan(destination_)) ResetPath();
}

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
        .property("isStopped", &NavMeshAgent::isStopped, &NavMeshAgent::setStopped)
        .method("SetDestination", &NavMeshAgent::SetDestination)
        .method("Stop", &NavMeshAgent::Stop)
        .method("Resume", &NavMeshAgent::Resume)
        .method("ResetPath", &NavMeshAgent::ResetPath)
        .method("Warp", &NavMeshAgent::Warp);
}

void registerNavigationTypes(Registry& registry) { registry.add<NavMeshAgent>(); }

}  // namespace engine
