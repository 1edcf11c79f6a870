/*
 * Builds up a mesh by appending: vertices go in first, triangles then refer to them by index, and
 * a quad does both steps in one call.
 */
#include "platform/ui/VertexHelper.h"

#include <stdexcept>
#include <string>

namespace engine {

void VertexHelper::AddVert(const Vector3& position, Color32 color, const Vector2& uv0) {
    m_vertices.push_back({position, color, uv0});
}

void VertexHelper::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    // All three indices are checked before the insert, so a refused triangle leaves the index list
    // as it was.
    for (uint32_t index : {a, b, c}) {
        if (index >= m_vertices.size()) {
            throw std::out_of_range("VertexHelper: a triangle names vertex " + std::to_string(index) +
                                    " of " + std::to_string(m_vertices.size()));
        }
    }
    m_indices.insert(m_indices.end(), {a, b, c});
}

void VertexHelper::AddQuad(const Vector2& min, const Vector2& max, Color32 color, const Vector2& uvMin,
                           const Vector2& uvMax) {
    // Indices count on from the vertices already there: with 4 present, the quad adds vertices 4
    // to 7 and the triangles (4, 5, 6) and (6, 7, 4).
    const auto first = static_cast<uint32_t>(m_vertices.size());
    AddVert({min.x, min.y, 0.0f}, color, {uvMin.x, uvMin.y});
    AddVert({min.x, max.y, 0.0f}, color, {uvMin.x, uvMax.y});
    AddVert({max.x, max.y, 0.0f}, color, {uvMax.x, uvMax.y});
    AddVert({max.x, min.y, 0.0f}, color, {uvMax.x, uvMin.y});
    AddTriangle(first, first + 1, first + 2);
    AddTriangle(first + 2, first + 3, first);
}

void VertexHelper::Clear() {
    m_vertices.clear();
    m_indices.clear();
}

}  // namespace engine
