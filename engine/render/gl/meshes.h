#pragma once
// The primitive shapes as triangle lists, built once on the CPU in the shapes' own space with
// the sizes ShapeRenderer::localBounds gives them. No GL here, so tests can check them.
#include <cstdint>
#include <vector>

#include "engine/render/renderer.h"

namespace engine::gl {

struct MeshVertex {
    float position[3];
    float normal[3];
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;
};

MeshData buildMesh(Shape shape);

}  // namespace engine::gl
