#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/math/Color32.h"
#include "platform/math/Vector.h"

namespace engine {

// The mesh a Graphic builds: vertices (position in the graphic's local units, colour, texture
// coordinate 0..1 with (0, 0) at the texture's bottom left) and triangles as index triples.
// Plain data, main thread only.
class VertexHelper {
public:
    struct Vertex {
        Vector3 position{0.0f};
        Color32 color{255, 255, 255, 255};
        Vector2 uv0{0.0f};
    };

    size_t VertexCount() const { return m_vertices.size(); }
    size_t TriangleCount() const { return m_indices.size() / 3; }
    // Throws std::out_of_range for an index past the last vertex.
    const Vertex& GetVertex(size_t index) const { return m_vertices.at(index); }
    const std::vector<uint32_t>& Indices() const { return m_indices; }

    void AddVert(const Vector3& position, Color32 color, const Vector2& uv0);
    // Throws std::out_of_range when an index names no vertex.
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    // Four vertices in order around a quad and its two triangles (0, 1, 2) and (2, 3, 0).
    void AddQuad(const Vector2& min, const Vector2& max, Color32 color, const Vector2& uvMin,
                 const Vector2& uvMax);
    void Clear();

private:
    std::vector<Vertex> m_vertices;
    std::vector<uint32_t> m_indices;
};

}  // namespace engine
