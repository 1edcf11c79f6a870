#include "platform/ui/CanvasUpdate.h"

#include <algorithm>

#include "platform/raster/Image.h"
#include "platform/raster/Rasteriser.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextPainter.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Text.h"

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

uint8_t Scaled(uint8_t channel, float factor) {
    return static_cast<uint8_t>(static_cast<float>(channel) * factor + 0.5f);
}

// The graphic's mesh through its world matrix into image pixels (world y up, image rows down).
void DrawGraphic(Graphic& graphic, Rasteriser& rasteriser, const Image* texture, float imageHeight) {
    const VertexHelper& mesh = graphic.UpdateMesh();
    const Matrix4x4& toWorld = graphic.GetRectTransform().LocalToWorldMatrix();
    const float alpha = CanvasGroup::EffectiveAlpha(graphic.GetSceneObject());
    RasterState state;
    state.texture = texture;
    state.filter = TextureFilter::Bilinear;
    const std::vector<uint32_t>& indices = mesh.Indices();
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        std::array<RasterVertex, 3> corners;
        for (size_t k = 0; k < 3; ++k) {
            const VertexHelper::Vertex& vertex = mesh.GetVertex(indices[i + k]);
            const Vector3 world = TransformPoint(toWorld, vertex.position);
            Color32 color = vertex.color;
            color.a = Scaled(color.a, alpha);
            corners[k] = {{world.x, imageHeight - world.y}, color, {vertex.uv0.x, 1.0f - vertex.uv0.y}};
        }
        rasteriser.DrawTriangle(corners, state);
    }
}

// The label's layout (y up, in its rect's local units) through its world matrix into image pixels.
void DrawLabel(Text& label, Rasteriser& rasteriser, float imageHeight) {
    const Matrix4x4 toImage =
        TextPainter::FlipToImage(imageHeight) * label.GetSceneObject().GetTransform().LocalToWorldMatrix();
    TextPainter::Draw(rasteriser, label.Layout(), FontRegistry::Instance().Atlas(), toImage);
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
        for (Component* drawn : canvas->CollectDrawn()) {
            if (auto* graphic = dynamic_cast<Graphic*>(drawn)) {
                graphic->UpdateMesh();
            } else if (auto* label = dynamic_cast<Text*>(drawn)) {
                // Laid out before any draw: a new glyph changes the atlas the queued draws read.
                label->Layout();
            }
        }
    }
}

void CanvasUpdate::OnRenderPhase(Image& framebuffer) {
    Update({static_cast<float>(framebuffer.Width()), static_cast<float>(framebuffer.Height())});
    m_textures.DropFreed();
    Rasteriser rasteriser(framebuffer);
    const auto height = static_cast<float>(framebuffer.Height());
    for (Canvas* canvas : DrawOrder()) {
        for (Component* drawn : canvas->CollectDrawn()) {
            if (auto* label = dynamic_cast<Text*>(drawn)) {
                DrawLabel(*label, rasteriser, height);
                continue;
            }
            auto& graphic = dynamic_cast<Graphic&>(*drawn);
            const Texture2D* texture = graphic.MainTexture();
            const Image* pixels = texture == nullptr ? nullptr : m_textures.Pixels(*texture);
            if (texture == nullptr || pixels != nullptr) {
                DrawGraphic(graphic, rasteriser, pixels, height);
            }
        }
    }
    rasteriser.Flush();
}

}  // namespace engine
