#include "engine/navigation/navigation.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>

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

// An upright box: a footprint (four corners in x and z, in order round it) from ymin to ymax.
// Most of a level is made of these; they are filled into the voxels directly, which is several
// times quicker than rasterising their twelve triangles.
struct Column {
    float x[4], z[4];
    float ymin, ymax;
};

// World-space geometry gathered from the scenes: upright boxes, and triangles in Recast's flat
// layout for everything else.
struct Geometry {
    std::vector<Column> columns;
    std::vector<float> verts;
    std::vector<int> tris;
    // Per triangle: +1 when its winding (a, b, c) turns about its upper side, -1 when the other.
    std::vector<signed char> facing;

    int vertexCount() const { return static_cast<int>(verts.size() / 3); }
    int triangleCount() const { return static_cast<int>(tris.size() / 3); }
    bool empty() const { return columns.empty() && tris.empty(); }
    int vertex(Vec3 v) {
        verts.push_back(v.x), verts.push_back(v.y), verts.push_back(v.z);
        return vertexCount() - 1;
    }
    void triangle(int a, int b, int c, signed char up = 1) {
        tris.push_back(a), tris.push_back(b), tris.push_back(c);
        facing.push_back(up);
    }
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
    const Vec3 up = at.rotation * kUp;
    if (std::abs(up.y) > 0.99999f) {
        // Turned about y only (or upside down, which is the same box): a column.
        Column c{};
        c.ymin = std::numeric_limits<float>::infinity(), c.ymax = -c.ymin;
        const float sx[4] = {-h.x, h.x, h.x, -h.x}, sz[4] = {-h.z, -h.z, h.z, h.z};
        for (int i = 0; i < 4; ++i)
            for (float sy : {-h.y, h.y}) {
                const Vec3 p = at(center + Vec3(sx[i], sy, sz[i]));
                c.x[i] = p.x, c.z[i] = p.z;
                c.ymin = std::min(c.ymin, p.y), c.ymax = std::max(c.ymax, p.y);
            }
        g.columns.push_back(c);
        return;
    }
    int v[8];
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
        v[i] = g.vertex(at(center + corner));
    }
    // Corner i has x from bit 0, y from bit 1, z from bit 2. Wound so that each face's normal
    // points out of the box (the top faces up); a mirroring scale turns the winding over.
    const signed char winding = at.scale.x * at.scale.y * at.scale.z < 0 ? -1 : 1;
    const int faces[6][4] = {{2, 6, 7, 3}, {0, 1, 5, 4}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
        g.triangle(v[f[0]], v[f[1]], v[f[2]], winding);
        g.triangle(v[f[0]], v[f[2]], v[f[3]], winding);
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
            g.triangle(top[0], top[i], top[j]);
            g.triangle(bottom[0], bottom[j], bottom[i]);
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
                    // A scene's triangles may be wound either way (the physics does not mind):
                    // a mesh that mostly faces down by its winding is taken as wound the other
                    // way. A closed mesh faces up as much as down and is taken as the primitives
                    // are wound, outward.
                    std::vector<Vec3> worldCorners(corners.size());
                    for (size_t i = 0; i < corners.size(); ++i) worldCorners[i] = at(corners[i]);
                    float upward = 0, downward = 0;
                    for (size_t i = 0; i + 2 < worldCorners.size(); i += 3) {
                        const float ny = glm::cross(worldCorners[i + 1] - worldCorners[i], worldCorners[i + 2] - worldCorners[i]).y;
                        (ny > 0 ? upward : downward) += std::abs(ny);
                    }
                    const signed char up = downward > upward * 1.01f ? -1 : 1;
                    for (size_t i = 0; i + 2 < worldCorners.size(); i += 3) {
                        const int a = g.vertex(worldCorners[i]);
                        const int b = g.vertex(worldCorners[i + 1]);
                        const int c2 = g.vertex(worldCorners[i + 2]);
                        g.triangle(a, b, c2, up);
                    }
                    break;
                }
            }
        }
    }
    // A corner that is not a number would spoil the bounds: such pieces go.
    std::erase_if(g.columns, [](const Column& c) {
        bool ok = std::isfinite(c.ymin) && std::isfinite(c.ymax);
        for (int i = 0; i < 4; ++i) ok = ok && std::isfinite(c.x[i]) && std::isfinite(c.z[i]);
        return !ok;
    });
    Geometry clean;
    clean.columns = std::move(g.columns);
    clean.verts = std::move(g.verts);
    for (size_t i = 0; i < g.tris.size(); i += 3) {
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            const float* v = &clean.verts[3 * static_cast<size_t>(g.tris[i + k])];
            ok = ok && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
        }
        if (ok) clean.triangle(g.tris[i], g.tris[i + 1], g.tris[i + 2], g.facing[i / 3]);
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
    h = mix(h, g.columns.size());
    for (const Column& c : g.columns) {
        for (int i = 0; i < 4; ++i) h = mix(h, bits(c.x[i]) | (bits(c.z[i]) << 32));
        h = mix(h, bits(c.ymin) | (bits(c.ymax) << 32));
    }
    h = mix(h, g.verts.size());
    for (size_t i = 0; i + 1 < g.verts.size(); i += 2) h = mix(h, bits(g.verts[i]) | (bits(g.verts[i + 1]) << 32));
    if (g.verts.size() % 2) h = mix(h, bits(g.verts.back()));
    for (size_t i = 0; i + 1 < g.tris.size(); i += 2)
        h = mix(h, static_cast<std::uint32_t>(g.tris[i]) | (std::uint64_t(static_cast<std::uint32_t>(g.tris[i + 1])) << 32));
    if (g.tris.size() % 2) h = mix(h, static_cast<std::uint32_t>(g.tris.back()));
    for (signed char f : g.facing) h = mix(h, static_cast<std::uint64_t>(f + 2));
    return h;
}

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

// The x extent of a convex footprint between two z values; false when it has none there.
bool spanAcross(const Column& c, float za, float zb, float& xlo, float& xhi) {
    xlo = std::numeric_limits<float>::infinity(), xhi = -xlo;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const float x0 = c.x[i], z0 = c.z[i], x1 = c.x[j], z1 = c.z[j];
        if (z0 >= za && z0 <= zb) xlo = std::min(xlo, x0), xhi = std::max(xhi, x0);
        for (float zc : {za, zb}) {
            if ((z0 < zc) == (z1 < zc) || z0 == z1) continue;
            const float x = x0 + (x1 - x0) * (zc - z0) / (z1 - z0);
            xlo = std::min(xlo, x), xhi = std::max(xhi, x);
        }
    }
    return xlo <= xhi;
}

// Fills an upright box into the height field: a solid span in every cell its footprint
// overlaps (touching a cell's edge is not overlapping it), with a walkable top.
bool fillColumn(rcContext& ctx, rcHeightfield& hf, const Column& c, int flagMergeThr) {
    constexpr float kEdge = 1e-3f;  // in cells
    const float cs = hf.cs, ics = 1.0f / hf.cs, ich = 1.0f / hf.ch;
    const float height = hf.bmax[1] - hf.bmin[1];
    float y0 = c.ymin - hf.bmin[1], y1 = c.ymax - hf.bmin[1];
    if (y1 < 0 || y0 > height) return true;
    y0 = std::max(y0, 0.0f), y1 = std::min(y1, height);
    const int smin = std::clamp(static_cast<int>(std::floor(y0 * ich)), 0, RC_SPAN_MAX_HEIGHT);
    const int smax = std::clamp(static_cast<int>(std::ceil(y1 * ich)), smin + 1, RC_SPAN_MAX_HEIGHT);
    const float zmin = std::min({c.z[0], c.z[1], c.z[2], c.z[3]}), zmax = std::max({c.z[0], c.z[1], c.z[2], c.z[3]});
    const auto cellRange = [&](float lo, float hi, float origin, int count, int& a, int& b) {
        a = static_cast<int>(std::floor((lo - origin) * ics + kEdge));
        b = static_cast<int>(std::ceil((hi - origin) * ics - kEdge)) - 1;
        b = std::max(a, b);  // thinner than a cell: still one
        a = std::max(a, 0), b = std::min(b, count - 1);
        return a <= b;
    };
    int z0, z1;
    if (!cellRange(zmin, zmax, hf.bmin[2], hf.height, z0, z1)) return true;
    for (int z = z0; z <= z1; ++z) {
        const float za = std::max(zmin, hf.bmin[2] + static_cast<float>(z) * cs);
        const float zb = std::min(zmax, hf.bmin[2] + static_cast<float>(z + 1) * cs);
        float xlo, xhi;
        if (!spanAcross(c, za, zb, xlo, xhi)) continue;
        int x0, x1;
        if (!cellRange(xlo, xhi, hf.bmin[0], hf.width, x0, x1)) continue;
        for (int x = x0; x <= x1; ++x)
            if (!rcAddSpan(&ctx, hf, x, z, static_cast<unsigned short>(smin), static_cast<unsigned short>(smax),
                           RC_WALKABLE_AREA, flagMergeThr))
                return false;
    }
    return true;
}

// What a build makes: the layout of the tiles and the Detour data of each one that has floor.
struct MeshData {
    dtNavMeshParams params{};
    std::vector<std::vector<unsigned char>> tiles;
};

// The shared part of every tile's Recast configuration, and the tile grid over the geometry.
struct TilePlan {
    rcConfig cfg{};    // for one tile, border included; bmin and bmax are the whole level's
    int tileCells = 0; // cells across a tile, border not included
    int tilesX = 0, tilesZ = 0;
};

// Cells across a tile. Tiles are built side by side on several threads; one this size keeps
// the border each carries (the agent's radius and a few cells) a small share of its work.
constexpr int kTileCells = 192;

bool planTiles(const Geometry& g, const NavMeshSettings& s, TilePlan& plan, std::string& error) {
    if (g.empty()) {
        error = "no static geometry on the walkable layers";
        return false;
    }
    rcConfig& cfg = plan.cfg;
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / s.cellHeight));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
    cfg.maxEdgeLen = 0;  // long straight edges stay whole: fewer polygons, quicker searches
    // Under a cell: a coarser outline cuts the corners of walls by a cell, closer than the radius.
    cfg.maxSimplificationError = 0.9f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = s.cellSize * 6;
    cfg.detailSampleMaxError = s.cellHeight;
    cfg.borderSize = cfg.walkableRadius + 3;
    for (int k = 0; k < 3; ++k) {
        cfg.bmin[k] = std::numeric_limits<float>::infinity();
        cfg.bmax[k] = -cfg.bmin[k];
    }
    for (size_t i = 0; i < g.verts.size(); i += 3)
        for (size_t k = 0; k < 3; ++k) {
            cfg.bmin[k] = std::min(cfg.bmin[k], g.verts[i + k]);
            cfg.bmax[k] = std::max(cfg.bmax[k], g.verts[i + k]);
        }
    for (const Column& c : g.columns) {
        for (int i = 0; i < 4; ++i) {
            cfg.bmin[0] = std::min(cfg.bmin[0], c.x[i]), cfg.bmax[0] = std::max(cfg.bmax[0], c.x[i]);
            cfg.bmin[2] = std::min(cfg.bmin[2], c.z[i]), cfg.bmax[2] = std::max(cfg.bmax[2], c.z[i]);
        }
        cfg.bmin[1] = std::min(cfg.bmin[1], c.ymin), cfg.bmax[1] = std::max(cfg.bmax[1], c.ymax);
    }
    // Recast puts a surface at the top of the voxel it falls in, and a flat one a voxel higher
    // still. Starting the voxels a hair above a whole number of cell heights puts floors at such
    // heights (0, -0.6, -3.5 with cells of 0.1) on the surface they stand for.
    const double layers = std::floor(static_cast<double>(cfg.bmin[1]) / cfg.ch) - 1;
    cfg.bmin[1] = static_cast<float>(layers * cfg.ch + 0.01 * cfg.ch);
    int w = 0, h = 0;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &w, &h);
    if (static_cast<long long>(w) * h > kMaxCells) {
        error = "the static geometry spans " + std::to_string(cfg.bmax[0] - cfg.bmin[0]) + " x " +
                std::to_string(cfg.bmax[2] - cfg.bmin[2]) + " m, too wide for cells of " +
                std::to_string(cfg.cs) + " m";
        return false;
    }
    plan.tileCells = kTileCells;
    plan.tilesX = (w + kTileCells - 1) / kTileCells;
    plan.tilesZ = (h + kTileCells - 1) / kTileCells;
    cfg.tileSize = kTileCells;
    cfg.width = cfg.height = kTileCells + 2 * cfg.borderSize;
    return true;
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

// Runs Recast over the geometry under one tile (and its border) and makes the tile's Detour
// data; no data and true when the tile has no floor.
bool buildTile(const Geometry& g, const std::vector<unsigned char>& areas, const NavMeshSettings& s,
               const TilePlan& plan, int tx, int tz, std::vector<unsigned char>& out, std::string& error) {
    rcConfig cfg = plan.cfg;
    const float tileSize = static_cast<float>(plan.tileCells) * cfg.cs;
    const float pad = static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmin[0] = plan.cfg.bmin[0] + static_cast<float>(tx) * tileSize - pad;
    cfg.bmin[2] = plan.cfg.bmin[2] + static_cast<float>(tz) * tileSize - pad;
    cfg.bmax[0] = plan.cfg.bmin[0] + static_cast<float>(tx + 1) * tileSize + pad;
    cfg.bmax[2] = plan.cfg.bmin[2] + static_cast<float>(tz + 1) * tileSize + pad;

    rcContext ctx(false);
    RecastBuild b;
    b.solid = rcAllocHeightfield();
    if (!b.solid || !rcCreateHeightfield(&ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        error = "out of memory for the height field";
        return false;
    }
    // Only the triangles that reach this tile: Recast clips each one to it anyway.
    bool any = false;
    std::vector<int> tris;
    std::vector<unsigned char> triAreas;
    for (size_t i = 0; i < g.tris.size(); i += 3) {
        float lo[2] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
        float hi[2] = {-lo[0], -lo[1]};
        for (size_t k = 0; k < 3; ++k) {
            const float* v = &g.verts[3 * static_cast<size_t>(g.tris[i + k])];
            lo[0] = std::min(lo[0], v[0]), hi[0] = std::max(hi[0], v[0]);
            lo[1] = std::min(lo[1], v[2]), hi[1] = std::max(hi[1], v[2]);
        }
        if (hi[0] < cfg.bmin[0] || lo[0] > cfg.bmax[0] || hi[1] < cfg.bmin[2] || lo[1] > cfg.bmax[2]) continue;
        tris.insert(tris.end(), g.tris.begin() + static_cast<std::ptrdiff_t>(i),
                    g.tris.begin() + static_cast<std::ptrdiff_t>(i + 3));
        triAreas.push_back(areas[i / 3]);
    }
    if (!tris.empty()) {
        any = true;
        if (!rcRasterizeTriangles(&ctx, g.verts.data(), g.vertexCount(), tris.data(), triAreas.data(),
                                  static_cast<int>(triAreas.size()), *b.solid, cfg.walkableClimb)) {
            error = "rasterising the static geometry failed";
            return false;
        }
    }
    for (const Column& c : g.columns) {
        const float xlo = std::min({c.x[0], c.x[1], c.x[2], c.x[3]}), xhi = std::max({c.x[0], c.x[1], c.x[2], c.x[3]});
        const float zlo = std::min({c.z[0], c.z[1], c.z[2], c.z[3]}), zhi = std::max({c.z[0], c.z[1], c.z[2], c.z[3]});
        if (xhi < cfg.bmin[0] || xlo > cfg.bmax[0] || zhi < cfg.bmin[2] || zlo > cfg.bmax[2]) continue;
        any = true;
        if (!fillColumn(ctx, *b.solid, c, cfg.walkableClimb)) {
            error = "out of memory for the height field";
            return false;
        }
    }
    if (!any) return true;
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
    // Monotone regions: several times quicker than watershed on a level this size, for polygons
    // that are longer and thinner but no more numerous.
    if (!rcBuildRegionsMonotone(&ctx, *b.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
        error = "building the walkable regions failed";
        return false;
    }
    b.contours = rcAllocContourSet();
    if (!b.contours ||
        !rcBuildContours(&ctx, *b.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.contours)) {
        error = "tracing the region contours failed";
        return false;
    }
    if (b.contours->nconts == 0) return true;
    b.pmesh = rcAllocPolyMesh();
    if (!b.pmesh || !rcBuildPolyMesh(&ctx, *b.contours, cfg.maxVertsPerPoly, *b.pmesh)) {
        error = "building the polygon mesh failed";
        return false;
    }
    if (b.pmesh->npolys == 0) return true;
    // The detail mesh gives each polygon the heights of the floor under it: a polygon that runs
    // from the foot of a flight of steps across the street would otherwise tilt between them.
    b.dmesh = rcAllocPolyMeshDetail();
    if (!b.dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *b.pmesh, *b.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *b.dmesh)) {
        error = "building the detail mesh failed";
        return false;
    }
    // It comes a cell height above the polygons it refines; level the two.
    for (int i = 0; i < b.dmesh->nverts; ++i) b.dmesh->verts[3 * i + 1] -= cfg.ch;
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
    p.tileX = tx;
    p.tileY = tz;
    rcVcopy(p.bmin, b.pmesh->bmin);
    rcVcopy(p.bmax, b.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) {
        error = "making the Detour tile failed (" + std::to_string(b.pmesh->nverts) + " vertices, " +
                std::to_string(b.pmesh->npolys) + " polygons; a tile holds under 65535 vertices)";
        return false;
    }
    out.assign(data, data + size);
    dtFree(data);
    return true;
}

// Builds every tile, several at a time.
bool buildMesh(const Geometry& g, const NavMeshSettings& s, MeshData& out, std::string& error) {
    TilePlan plan;
    if (!planTiles(g, s, plan, error)) return false;

    // Walkable by the slope of its upper side: the underside of a floating shape is no floor.
    std::vector<unsigned char> areas(static_cast<size_t>(g.triangleCount()), RC_NULL_AREA);
    const float walkableY = std::cos(glm::radians(plan.cfg.walkableSlopeAngle));
    for (int i = 0; i < g.triangleCount(); ++i) {
        const float* v0 = &g.verts[3 * static_cast<size_t>(g.tris[3 * i])];
        const float* v1 = &g.verts[3 * static_cast<size_t>(g.tris[3 * i + 1])];
        const float* v2 = &g.verts[3 * static_cast<size_t>(g.tris[3 * i + 2])];
        const Vec3 n = glm::cross(Vec3(v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]),
                                  Vec3(v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]));
        const float len = glm::length(n);
        const float up = static_cast<float>(g.facing[static_cast<size_t>(i)]) * n.y;
        if (len > 0 && up / len > walkableY) areas[static_cast<size_t>(i)] = RC_WALKABLE_AREA;
    }

    const int count = plan.tilesX * plan.tilesZ;
    std::vector<std::vector<unsigned char>> tiles(static_cast<size_t>(count));
    std::vector<std::string> errors(static_cast<size_t>(count));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (int i = next++; i < count && !failed; i = next++) {
            const size_t k = static_cast<size_t>(i);
            if (!buildTile(g, areas, s, plan, i % plan.tilesX, i / plan.tilesX, tiles[k], errors[k])) failed = true;
        }
    };
    const unsigned threads = std::min({static_cast<unsigned>(std::max(1, s.buildThreads)),
                                       std::max(1u, std::thread::hardware_concurrency()), static_cast<unsigned>(count)});
    std::vector<std::thread> helpers;
    try {
        for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running (this one at least) share out the rest.
    }
    work();
    for (auto& t : helpers) t.join();
    for (const std::string& e : errors)
        if (!e.empty()) {
            error = e;
            return false;
        }

    out.tiles.clear();
    for (auto& t : tiles)
        if (!t.empty()) out.tiles.push_back(std::move(t));
    if (out.tiles.empty()) {
        error = "no walkable surface in the static geometry";
        return false;
    }
    dtNavMeshParams& params = out.params;
    rcVcopy(params.orig, plan.cfg.bmin);
    params.tileWidth = params.tileHeight = static_cast<float>(plan.tileCells) * plan.cfg.cs;
    params.maxTiles = count;
    // Tile and polygon bits share Detour's 32-bit polygon references (and leave some for the salt).
    int tileBits = 0;
    while ((1 << tileBits) < count) ++tileBits;
    params.maxPolys = 1 << std::min(20, 22 - tileBits);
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
        MeshData data;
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

    bool install(const MeshData& data, std::string& error) {
        clear();
        mesh = dtAllocNavMesh();
        if (!mesh || dtStatusFailed(mesh->init(&data.params))) {
            clear();
            error = "Detour refused the navigation mesh";
            return false;
        }
        // Each tile gets a copy: Detour writes its links into the data it is given.
        for (const auto& tile : data.tiles) {
            auto* copy = static_cast<unsigned char*>(dtAlloc(tile.size(), DT_ALLOC_PERM));
            if (!copy) {
                clear();
                error = "out of memory for the navigation mesh";
                return false;
            }
            std::memcpy(copy, tile.data(), tile.size());
            if (dtStatusFailed(mesh->addTile(copy, static_cast<int>(tile.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
                dtFree(copy);
                clear();
                error = "Detour refused a tile of the navigation mesh";
                return false;
            }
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
                ok = buildMesh(g, settings, fresh.data, why);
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
void NavMesh::forgetKeptMeshes() {
    impl_->cache.clear();
    impl_->key = 0;
}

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
