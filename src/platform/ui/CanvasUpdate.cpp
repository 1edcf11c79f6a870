#include "platform/ui/CanvasUpdate.h"

#include <algorithm>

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

int KindOrder(const Canvas& canvas) {
    switch (canvas.RootCanvas().renderMode) {
        case Canvas::RenderMode::WorldSpace:
            return 0;
        case Canvas::RenderMode::ScreenSpaceCamera:
            return 1;
        case Canvas::RenderMode::ScreenSpaceOverlay:
            break;
    }
    return 2;
}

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

// The graphic's mesh through its world matrix into image pixels (world y up, image rows down). The
// quads go to the rasteriser as quads, so axis-aligned ones take its rectangle path; it draws the
// same pixels as their two triangles.
void DrawGraphic(Graphic& graphic, Rasteriser& rasteriser, const Image* texture, float imageHeight) {
    const VertexHelper& mesh = graphic.UpdateMesh();
    const Matrix4x4& toWorld = graphic.GetRectTransform().LocalToWorldMatrix();
    const uint8_t alpha =
        static_cast<uint8_t>(CanvasGroup::EffectiveAlpha(graphic.GetSceneObject()) * 255.0f + 0.5f);
    RasterState state;
    state.filter = TextureFilter::Bilinear;
    const auto corner = [&](uint32_t index) {
        const VertexHelper::Vertex& vertex = mesh.GetVertex(index);
        const Vector3 world = TransformPoint(toWorld, vertex.position);
        Color32 color = vertex.color;
        color.a = static_cast<uint8_t>((color.a * alpha + 127) / 255);
        return RasterVertex{{world.x, imageHeight - world.y}, color, {vertex.uv0.x, 1.0f - vertex.uv0.y}};
    };
    const std::vector<uint32_t>& indices = mesh.Indices();
    for (size_t i = 0; i + 2 < indices.size();) {
        state.texture = graphic.TrianglePixels(i / 3, texture);
        if (IsQuad(indices, i)) {
            const uint32_t first = indices[i];
            rasteriser.DrawQuad({corner(first), corner(first + 1), corner(first + 2), corner(first + 3)},
                                state);
            i += 6;
        } else {
            rasteriser.DrawTriangle({corner(indices[i]), corner(indices[i + 1]), corner(indices[i + 2])},
                                    state);
            i += 3;
        }
    }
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
        if (canvas->IsActiveAndEnabled() && canvas->IsSortingCanvas()) {
            order.push_back(canvas);
        }
    }
    std::stable_sort(order.begin(), order.end(), [](const Canvas* a, const Canvas* b) {
        const int kindA = KindOrder(*a);
        const int kindB = KindOrder(*b);
        return kindA != kindB ? kindA < kindB : a->sortingOrder < b->sortingOrder;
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

void CanvasUpdate::OnOverlayRender(Image& framebuffer, bool drawPixels) {
    if (!drawPixels) {
        return;
    }
    Rasteriser rasteriser(framebuffer);
    for (Canvas* canvas : DrawOrder()) {
        for (Graphic* graphic : canvas->CollectGraphics()) {
            const Texture2D* texture = graphic->MainTexture();
            const Image* pixels = texture == nullptr ? nullptr : m_textures.Pixels(*texture);
            if (texture == nullptr || pixels != nullptr) {
                DrawGraphic(*graphic, rasteriser, pixels, static_cast<float>(framebuffer.Height()));
            }
        }
    }
    rasteriser.Flush();
}

}  // namespace engine
