/*
 * Turns a shape into a triangle list. buildMesh starts an empty mesh and lets helpers append to
 * it: flat faces go through quad, while round shapes are described as a profile that revolve
 * sweeps about y. Both index from the vertex count they find, so several pieces can share one
 * mesh.
 */
#include "engine/render/gl/meshes.h"

#include <cmath>
#include <numbers>

namespace engine::gl {

namespace {

void add(MeshData& m, Vec3 p, Vec3 n) { m.vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}}); }

// A flat face: four corners in order around the face.
void quad(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    // Corners are not shared between faces, as a vertex holds a single normal and the edges would
    // otherwise shade as if rounded.
    add(m, a, n), add(m, b, n), add(m, c, n), add(m, d, n);
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

void cube(MeshData& m) {
    const float h = 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            Vec3 n{0, 0, 0};
            n[axis] = side;
            Vec3 u{0, 0, 0}, v{0, 0, 0};
            // The other two axes follow cyclically: for axis 1, u lies along z and v along x, each
            // half a side long.
            u[(axis + 1) % 3] = h;
            v[(axis + 2) % 3] = h;
            const Vec3 c = n * h;
            quad(m, c - u - v, c + u - v, c + u + v, c - u + v, n);
        }
}

// A surface of revolution about y: rings of (radius, y, normal) profile points.
struct ProfilePoint {
    float radius, y, nr, ny;
};
void revolve(MeshData& m, const std::vector<ProfilePoint>& profile, int segments) {
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    for (const ProfilePoint& p : profile)
        for (int s = 0; s <= segments; ++s) {
            const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(s) / static_cast<float>(segments);
            const float c = std::cos(a), sn = std::sin(a);
            add(m, {p.radius * c, p.y, p.radius * sn}, {p.nr * c, p.ny, p.nr * sn});
        }
    // A ring repeats its first position at the end, so 24 segments make a row of 25. For r = 1, s
    // = 2, a is base + 27 and b is base + 52.
    const auto row = static_cast<std::uint32_t>(segments + 1);
    for (std::uint32_t r = 0; r + 1 < profile.size(); ++r)
        for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
            const std::uint32_t a = base + r * row + s, b = a + row;
            for (std::uint32_t i : {a, b, a + 1, a + 1, b, b + 1}) m.indices.push_back(i);
        }
}

// Quarter circles of `rings` steps from the equator to a pole, around a centre height.
void hemisphere(std::vector<ProfilePoint>& out, float centreY, float radius, int rings, bool top) {
    for (int i = 0; i <= rings; ++i) {
        // The bottom half runs from pole to equator, so a profile climbs in y; revolve relies on
        // that order to wind its triangles outward.
        const int k = top ? i : rings - i;
        const float a = 0.5f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(rings);
        const float sign = top ? 1.0f : -1.0f;
        out.push_back({radius * std::cos(a), centreY + sign * radius * std::sin(a), std::cos(a), sign * std::sin(a)});
    }
}

}  // namespace

MeshData buildMesh(Shape shape) {
    MeshData m;
    constexpr int kSegments = 24, kRings = 8;
    switch (shape) {
    case Shape::Cube: cube(m); break;
    case Shape::Sphere: {
        std::vector<ProfilePoint> p;
        hemisphere(p, 0, 0.5f, kRings, false);
        p.pop_back();  // the equator once
        hemisphere(p, 0, 0.5f, kRings, true);
        revolve(m, p, kSegments);
        break;
    }
    case Shape::Capsule: {
        std::vector<ProfilePoint> p;
        hemisphere(p, -0.5f, 0.5f, kRings, false);
        // Both equators stay here, at y = -0.5 and 0.5: the strip between them is the straight
        // side.
        hemisphere(p, 0.5f, 0.5f, kRings, true);
        revolve(m, p, kSegments);
        break;
    }
    case Shape::Cylinder: {
        // Separate sweeps double the rim vertices, keeping cap and side normals apart.
        revolve(m, {{0, -1, 0, -1}, {0.5f, -1, 0, -1}}, kSegments);
        revolve(m, {{0.5f, -1, 1, 0}, {0.5f, 1, 1, 0}}, kSegments);
        revolve(m, {{0.5f, 1, 0, 1}, {0, 1, 0, 1}}, kSegments);
        break;
    }
    case Shape::Plane: quad(m, {-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, {0, 1, 0}); break;
    case Shape::Quad: quad(m, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0, -1}); break;
    }
    return m;
}

}  // namespace engine::gl
