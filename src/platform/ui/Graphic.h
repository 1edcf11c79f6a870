#pragma once

#include <cstddef>

#include "platform/math/Color.h"
#include "platform/math/Rect.h"
#include "platform/scene/Component.h"
#include "platform/ui/VertexHelper.h"

namespace engine {

class Camera;
class Canvas;
class Image;
class RectTransform;
class Texture2D;

// Something a canvas draws: a mesh in its RectTransform's local units, tinted by `color`, textured
// by MainTexture() (white when there is none). The base class draws its rect as one quad of
// `color`. The mesh is built by OnPopulateMesh and kept until SetVerticesDirty is called or the
// rect changes (or a subclass says it is outdated); the canvas update rebuilds it then, and only then. The
// setters mark the mesh dirty; whoever writes the public fields directly calls SetVerticesDirty after. The
// object gets a RectTransform when it has none (GetRectTransform). Main thread only.
class Graphic : public Component {
public:
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    // Whether pointer ray casts can hit it.
    bool raycastTarget = true;

    void SetColor(const Color& newColor);
    RectTransform& GetRectTransform() const;
    // The nearest canvas at or above this object; null outside a canvas.
    Canvas* GetCanvas() const;

    virtual void SetVerticesDirty() { m_meshDirty = true; }
    // The look changed without the mesh changing (texture, material): nothing is cached for it yet.
    virtual void SetMaterialDirty() {}
    bool IsMeshDirty() const { return m_meshDirty; }

    // The mesh, rebuilt first when it is dirty or the rect changed since it was built.
    const VertexHelper& UpdateMesh();
    // How many times the mesh was built (tests read it to see that clean meshes are kept).
    int64_t MeshBuilds() const { return m_meshBuilds; }

    // Whether a ray cast that already hit the rect at `screenPoint`, seen through `eventCamera`
    // (null for an overlay canvas), counts; every point of the rect for the base class.
    virtual bool Raycast(const Vector2& screenPoint, const Camera* eventCamera) const;
    virtual const Texture2D* MainTexture() const { return nullptr; }
    // The pixels triangle `triangle` of the mesh is drawn with: MainTexture's (`mainPixels`, null
    // without one) for the base class. A graphic whose mesh spans several textures of its own (a
    // label's glyph atlas pages) answers per triangle.
    virtual const Image* TrianglePixels(size_t /*triangle*/, const Image* mainPixels) const {
        return mainPixels;
    }

    // The place in its canvas's drawing order (0 drawn first), as of the last canvas update or ray cast.
    int32_t Depth() const { return m_depth; }
    void SetDepth(int32_t depth) { m_depth = depth; }

protected:
    virtual void OnPopulateMesh(VertexHelper& mesh);
    // Whether something the mesh is made from changed without SetVerticesDirty (a label's text).
    virtual bool IsMeshOutdated() const { return false; }
    void OnEnable() override { SetVerticesDirty(); }
    Color32 VertexColor() const { return color.ToColor32(); }

private:
    VertexHelper m_mesh;
    bool m_meshDirty = true;
    Rect m_meshRect;
    int64_t m_meshBuilds = 0;
    int32_t m_depth = -1;
};

}  // namespace engine
