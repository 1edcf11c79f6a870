#include "platform/ui/CanvasUpdate.h"

#include <algorithm>
#include <optional>

#include "platform/raster/Image.h"
#include "platform/raster/Rasteriser.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"

namespace engine {
namespace {

// Overlay canvases come after every camera's.
int KindOrder(const Canvas& canvas) {
    return canvas.IsDrawnAsOverlay() ? 1 : 0;
}

// The depth of the camera that draws or hits the canvas, 0 without one.
float CameraDepth(const Canvas& canvas) {
    const Camera* camera = canvas.EventCamera();
    return camera != nullptr ? camera->depth : 0.0f;
}

// How far in front of the camera the canvas lies, along the camera's forward axis.
float DistanceFrom(const Camera& camera, const Canvas& canvas) {
    return TransformPoint(camera.WorldToCameraMatrix(), canvas.GetSceneObject().GetTransform().Position()).z;
}

// The same from the camera that draws or hits it, 0 without one.
float EventCameraDistance(const Canvas& canvas) {
    const Camera* camera = canvas.EventCamera();
    return camera != nullptr ? DistanceFrom(*camera, canvas.RootCanvas()) : 0.0f;
}

// Where world positions land in the frame's pixels (rows from the top), and which pixels may be
// drawn. Overlay canvases are in screen pixels already; a camera projects through its matrices.
class PixelMapping {
public:
    explicit PixelMapping(const Image& frame) : m_imageHeight(static_cast<float>(frame.Height())) {}
    PixelMapping(const Camera& camera, const Image& frame)
        : m_imageHeight(static_cast<float>(frame.Height())),
          m_worldToClip(camera.ProjectionMatrix() * camera.WorldToCameraMatrix()),
          m_pixels(camera.PixelRect(frame.Width(), frame.Height())),
          m_throughCamera(true) {}

    // Nothing for a point behind the camera's near plane.
    std::optional<Vector2> ToImage(const Vector3& world) const {
        if (!m_throughCamera) {
            return Vector2(world.x, m_imageHeight - world.y);
        }
        const Vector4 clip = m_worldToClip * Vector4(world, 1.0f);
        if (!(clip.w > 0.0f) || clip.z < -clip.w) {
            return std::nullopt;
        }
        const float x = static_cast<float>(m_pixels.x) + (clip.x / clip.w + 1.0f) * 0.5f * m_pixels.width;
        const float y = static_cast<float>(m_pixels.y) + (clip.y / clip.w + 1.0f) * 0.5f * m_pixels.height;
        return Vector2(x, m_imageHeight - y);
    }

    // The camera's pixel rect in image rows; none for the overlay.
    std::optional<RectInt> Scissor() const {
        if (!m_throughCamera) {
            return std::nullopt;
        }
        const int32_t top = static_cast<int32_t>(m_imageHeight) - m_pixels.y - m_pixels.height;
        return RectInt{m_pixels.x, top, m_pixels.width, m_pixels.height};
    }

private:
    float m_imageHeight;
    Matrix4x4 m_worldToClip{1.0f};
    RectInt m_pixels;
    bool m_throughCamera = false;
};

// Whether the six indices from `first` are the two triangles of VertexHelper::AddQuad.
bool IsQuad(const std::vector<uint32_t>& indices, size_t first) {
    if (first + 6 > indices.size()) {
        return false;
    }
    const uint32_t corner = indices[first];
    const uint32_t expected[] = {corner, corner + 1, corner + 2, corner + 2, corner + 3, corner};
    return std::equal(std::begin(expected), std::end(expected),
                      indices.begin() + static_cast<ptrdiff_t>(first));
}

// The graphic's mesh through its world matrix into image pixels. The quads go to the rasteriser
// as quads, so axis-aligned ones take its rectangle path; it draws the same pixels as their two
// triangles. A triangle with a corner behind a camera's near plane is left out.
void DrawGraphic(Graphic& graphic, Rasteriser& rasteriser, const Image* texture,
                 const PixelMapping& mapping) {
    const VertexHelper& mesh = graphic.UpdateMesh();
    const Matrix4x4& toWorld = graphic.GetRectTransform().LocalToWorldMatrix();
    const uint8_t alpha =
        static_cast<uint8_t>(CanvasGroup::EffectiveAlpha(graphic.GetSceneObject()) * 255.0f + 0.5f);
    RasterState state;
    state.filter = TextureFilter::Bilinear;
    state.scissor = mapping.Scissor();
    const auto corner = [&](uint32_t index) -> std::optional<RasterVertex> {
        const VertexHelper::Vertex& vertex = mesh.GetVertex(index);
        const std::optional<Vector2> pixel = mapping.ToImage(TransformPoint(toWorld, vertex.position));
        if (!pixel) {
            return std::nullopt;
        }
        Color32 color = vertex.color;
        color.a = static_cast<uint8_t>((color.a * alpha + 127) / 255);
        return RasterVertex{*pixel, color, {vertex.uv0.x, 1.0f - vertex.uv0.y}};
    };
    const std::vector<uint32_t>& indices = mesh.Indices();
    for (size_t i = 0; i + 2 < indices.size();) {
        state.texture = graphic.TrianglePixels(i / 3, texture);
        if (IsQuad(indices, i)) {
            const uint32_t first = indices[i];
            const auto a = corner(first), b = corner(first + 1), c = corner(first + 2), d = corner(first + 3);
            if (a && b && c && d) {
                rasteriser.DrawQuad({*a, *b, *c, *d}, state);
            }
            i += 6;
        } else {
            const auto a = corner(indices[i]), b = corner(indices[i + 1]), c = corner(indices[i + 2]);
            if (a && b && c) {
                rasteriser.DrawTriangle({*a, *b, *c}, state);
            }
            i += 3;
        }
    }
}

// Draws the canvases' graphics, first to last, in one rasteriser pass.
void DrawCanvases(const std::vector<Canvas*>& canvases, Image& framebuffer, const PixelMapping& mapping,
                  TextureCache& textures) {
    if (canvases.empty()) {
        return;
    }
    Rasteriser rasteriser(framebuffer);
    for (Canvas* canvas : canvases) {
        for (Graphic* graphic : canvas->CollectGraphics()) {
            const Texture2D* texture = graphic->MainTexture();
            const Image* pixels = texture == nullptr ? nullptr : textures.Pixels(*texture);
            if (texture == nullptr || pixels != nullptr) {
                DrawGraphic(*graphic, rasteriser, pixels, mapping);
            }
        }
    }
    rasteriser.Flush();
}

}  // namespace

CanvasUpdate& CanvasUpdate::Instance() {
    static CanvasUpdate update;
    return update;
}

void CanvasUpdate::Add(Canvas& canvas) {
    if (std::find(m_canvases.begin(), m_canvases.end(), &canvas) == m_canvases.end()) {
        m_canvases.push_back(&canvas);
    }
    canvas.GetWorld().AddStageListener(*this);
}

void CanvasUpdate::Remove(Canvas& canvas) {
    std::erase(m_canvases, &canvas);
    if (m_canvases.empty()) {
        canvas.GetWorld().RemoveStageListener(*this);
        m_textures.Clear();
    }
}

std::vector<Canvas*> CanvasUpdate::DrawOrder() const {
    std::vector<Canvas*> order;
    for (Canvas* canvas : m_canvases) {
        if (canvas->IsActiveAndEnabled() && canvas->IsSortingCanvas() && canvas->HasKnownRenderMode()) {
            order.push_back(canvas);
        }
    }
    std::stable_sort(order.begin(), order.end(), [](const Canvas* a, const Canvas* b) {
        if (KindOrder(*a) != KindOrder(*b)) {
            return KindOrder(*a) < KindOrder(*b);
        }
        if (CameraDepth(*a) != CameraDepth(*b)) {
            return CameraDepth(*a) < CameraDepth(*b);
        }
        if (a->sortingOrder != b->sortingOrder) {
            return a->sortingOrder < b->sortingOrder;
        }
        return EventCameraDistance(*a) > EventCameraDistance(*b);
    });
    return order;
}

void CanvasUpdate::Update(const Vector2& screenSize) {
    for (Canvas* canvas : m_canvases) {
        if (canvas->IsActiveAndEnabled()) {
            canvas->FitToScreen(screenSize);
        }
    }
    for (Canvas* canvas : DrawOrder()) {
        for (Graphic* graphic : canvas->CollectGraphics()) {
            graphic->UpdateMesh();
        }
    }
}

void CanvasUpdate::OnRenderBegin(Image& framebuffer, bool /*drawPixels*/) {
    Update({static_cast<float>(framebuffer.Width()), static_cast<float>(framebuffer.Height())});
    m_textures.DropFreed();
}

std::vector<Canvas*> CanvasUpdate::DrawOrder(const Camera& camera) const {
    std::vector<Canvas*> order;
    for (Canvas* canvas : DrawOrder()) {
        if (canvas->IsDrawnBy(camera)) {
            order.push_back(canvas);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&camera](const Canvas* a, const Canvas* b) {
        if (a->sortingOrder != b->sortingOrder) {
            return a->sortingOrder < b->sortingOrder;
        }
        return DistanceFrom(camera, a->RootCanvas()) > DistanceFrom(camera, b->RootCanvas());
    });
    return order;
}

void CanvasUpdate::OnCameraRender(Camera& camera, Image& framebuffer, bool drawPixels) {
    if (drawPixels) {
        DrawCanvases(DrawOrder(camera), framebuffer, PixelMapping(camera, framebuffer), m_textures);
    }
}

void CanvasUpdate::OnOverlayRender(Image& framebuffer, bool drawPixels) {
    if (!drawPixels) {
        return;
    }
    std::vector<Canvas*> overlay = DrawOrder();
    std::erase_if(overlay, [](const Canvas* canvas) { return !canvas->IsDrawnAsOverlay(); });
    DrawCanvases(overlay, framebuffer, PixelMapping(framebuffer), m_textures);
}

}  // namespace engine
