#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "UiTestScene.h"
#include "platform/assets/Texture2D.h"
#include "platform/raster/Png.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/World.h"
#include "platform/ui/UIImage.h"
#include "support/GoldenImage.h"

namespace {

using engine::Rect;
using engine::SpriteFrame;
using engine::UIImage;
using engine::Vector2;
using engine::VertexHelper;

// A texture of the given size; the mesh only reads its size.
engine::Texture2D MakeTexture(int32_t width, int32_t height) {
    return engine::Texture2D(engine::Texture2D::Data{width, height, {}});
}

// `size` texels square: a frame `border` texels wide (light grey, dark corners) around four
// quadrants of red, yellow, blue and green (top left, top right, bottom left, bottom right), so
// tiles, their cuts and their orientation show.
engine::Texture2D MakeQuadrants(int32_t size, int32_t border) {
    engine::Image image(size, size);
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const bool edgeX = x < border || x >= size - border;
            const bool edgeY = y < border || y >= size - border;
            const bool left = x < size / 2;
            const bool top = y < size / 2;  // image rows run from the top
            engine::Color32 colour =
                top ? (left ? engine::Color32{220, 50, 50, 255} : engine::Color32{240, 210, 40, 255})
                    : (left ? engine::Color32{50, 90, 220, 255} : engine::Color32{60, 190, 90, 255});
            if (edgeX && edgeY) {
                colour = {70, 70, 80, 255};
            } else if (edgeX || edgeY) {
                colour = {200, 200, 200, 255};
            }
            image.SetPixel(x, y, colour);
        }
    }
    return engine::Texture2D(engine::Texture2D::Decode(engine::EncodePng(image)));
}

float MeshArea(const VertexHelper& mesh) {
    float area = 0.0f;
    const auto& indices = mesh.Indices();
    for (size_t i = 0; i < indices.size(); i += 3) {
        const auto a = Vector2(mesh.GetVertex(indices[i]).position);
        const auto b = Vector2(mesh.GetVertex(indices[i + 1]).position);
        const auto c = Vector2(mesh.GetVertex(indices[i + 2]).position);
        area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return area;
}

// The area-weighted centre of the mesh.
Vector2 MeshCentroid(const VertexHelper& mesh) {
    Vector2 sum(0.0f);
    float area = 0.0f;
    const auto& indices = mesh.Indices();
    for (size_t i = 0; i < indices.size(); i += 3) {
        const auto a = Vector2(mesh.GetVertex(indices[i]).position);
        const auto b = Vector2(mesh.GetVertex(indices[i + 1]).position);
        const auto c = Vector2(mesh.GetVertex(indices[i + 2]).position);
        const float part = std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
        sum += (a + b + c) / 3.0f * part;
        area += part;
    }
    return area > 0.0f ? sum / area : sum;
}

std::vector<float> Distinct(const VertexHelper& mesh, int axis, bool uv) {
    std::set<float> values;
    for (size_t i = 0; i < mesh.VertexCount(); ++i) {
        values.insert(uv ? mesh.GetVertex(i).uv0[axis] : mesh.GetVertex(i).position[axis]);
    }
    return {values.begin(), values.end()};
}

// A filled part of the 90 x 60 image centred on its pivot: its area as a share of the rect, which
// side of the centre it lies on (0: balanced), and vertices inside the rect whose texture
// coordinates are their normalised positions in it.
void ExpectFilledPart(const VertexHelper& mesh, float areaShare, const Vector2& centroidSigns,
                      const std::string& name) {
    EXPECT_NEAR(MeshArea(mesh), areaShare * 90.0f * 60.0f, 1e-2f) << name;
    const Vector2 centroid = MeshCentroid(mesh);
    for (int axis = 0; axis < 2; ++axis) {
        const float sign = std::abs(centroid[axis]) < 1e-3f ? 0.0f : std::copysign(1.0f, centroid[axis]);
        EXPECT_EQ(sign, centroidSigns[axis]) << name << " axis " << axis << " centroid " << centroid[axis];
    }
    for (size_t i = 0; i < mesh.VertexCount(); ++i) {
        const auto& vertex = mesh.GetVertex(i);
        EXPECT_LE(std::abs(vertex.position.x), 45.0f) << name;
        EXPECT_LE(std::abs(vertex.position.y), 30.0f) << name;
        EXPECT_NEAR(vertex.uv0.x, (vertex.position.x + 45.0f) / 90.0f, 1e-5f) << name;
        EXPECT_NEAR(vertex.uv0.y, (vertex.position.y + 30.0f) / 60.0f, 1e-5f) << name;
    }
}

class UIImageTest : public ::testing::Test {
protected:
    UIImageTest() : m_canvas(m_scene.AddCanvas("Canvas")) {}

    // A 90 x 60 image, its pivot in the middle: the rect is (-45, -30) to (45, 30).
    UIImage& MakeImage() {
        UIImage& image = m_scene.Add<UIImage>(m_canvas.GetSceneObject(), "Image", {100, 100, 90, 60});
        image.GetRectTransform().SetPivot({0.5f, 0.5f});
        return image;
    }

    keel::test::UiTestScene m_scene;
    engine::Canvas& m_canvas;
};

TEST_F(UIImageTest, WithoutASpriteItIsAQuadOfItsColour) {
    UIImage& image = MakeImage();
    image.SetColor({1, 0, 0, 0.5f});
    const VertexHelper& mesh = image.UpdateMesh();
    ASSERT_EQ(mesh.VertexCount(), 4u);
    EXPECT_EQ(Distinct(mesh, 0, false), (std::vector<float>{-45, 45}));
    EXPECT_EQ(Distinct(mesh, 1, false), (std::vector<float>{-30, 30}));
    EXPECT_EQ(mesh.GetVertex(0).color, (engine::Color32{255, 0, 0, 128}));
    EXPECT_EQ(MeshArea(mesh), 90.0f * 60.0f);
}

TEST_F(UIImageTest, SimpleShowsTheSpritesPartOfTheTextureAndCanKeepItsAspect) {
    engine::Texture2D texture = MakeTexture(64, 64);
    UIImage& image = MakeImage();
    image.SetSprite(SpriteFrame{&texture, {16, 16, 32, 16}});
    const VertexHelper& stretched = image.UpdateMesh();
    EXPECT_EQ(Distinct(stretched, 0, true), (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(Distinct(stretched, 1, true), (std::vector<float>{0.25f, 0.5f}));
    EXPECT_EQ(MeshArea(stretched), 90.0f * 60.0f);

    image.preserveAspect = true;
    image.SetVerticesDirty();
    // A 2:1 sprite in a 3:2 rect: full width, 45 high, centred.
    const VertexHelper& kept = image.UpdateMesh();
    EXPECT_EQ(Distinct(kept, 0, false), (std::vector<float>{-45, 45}));
    EXPECT_EQ(Distinct(kept, 1, false), (std::vector<float>{-22.5f, 22.5f}));
}

TEST_F(UIImageTest, SlicedKeepsTheCornersAndShrinksBordersThatDoNotFit) {
    engine::Texture2D texture = MakeTexture(30, 30);
    UIImage& image = MakeImage();
    image.type = UIImage::Type::Sliced;
    image.SetSprite(SpriteFrame{&texture, {0, 0, 30, 30}, {10, 10, 10, 10}});
    const VertexHelper& mesh = image.UpdateMesh();
    EXPECT_EQ(mesh.VertexCount(), 9u * 4u);
    EXPECT_EQ(Distinct(mesh, 0, false), (std::vector<float>{-45, -35, 35, 45}));
    EXPECT_EQ(Distinct(mesh, 1, false), (std::vector<float>{-30, -20, 20, 30}));
    EXPECT_EQ(Distinct(mesh, 0, true), (std::vector<float>{0, 10.0f / 30, 1.0f - 10.0f / 30, 1}));
    EXPECT_EQ(MeshArea(mesh), 90.0f * 60.0f);

    // 16 x 12: the 20-unit borders become 8 and 6, the centre has no area and no quad.
    image.GetRectTransform().SetSizeDelta({16, 12});
    const VertexHelper& small = image.UpdateMesh();
    EXPECT_EQ(small.VertexCount(), 4u * 4u);
    EXPECT_EQ(Distinct(small, 0, false), (std::vector<float>{-8, 0, 8}));
    EXPECT_EQ(Distinct(small, 1, false), (std::vector<float>{-6, 0, 6}));

    // Half the pixels per unit: the border covers twice the units.
    image.SetSprite(SpriteFrame{&texture, {0, 0, 30, 30}, {10, 10, 10, 10}, 50.0f});
    image.GetRectTransform().SetSizeDelta({90, 60});
    EXPECT_EQ(Distinct(image.UpdateMesh(), 0, false), (std::vector<float>{-45, -25, 25, 45}));
}

TEST_F(UIImageTest, TiledRepeatsTheSpriteAtItsSizeAndCutsTheLastColumnAndRow) {
    const struct {
        engine::Rect spriteRect;
        float pixelsPerUnit;
        size_t quads;
        std::vector<float> xs;
        std::vector<float> ys;
        std::vector<float> us;
        std::vector<float> vs;
    } cases[] = {
        // 40-unit tiles over 90 x 60: columns of 40, 40 and 10, rows of 40 and 20.
        {{0, 0, 40, 40},
         100,
         6,
         {-45, -5, 35, 45},
         {-30, 10, 30},
         {0, 0.15625f, 0.625f},
         {0, 0.3125f, 0.625f}},
        // Twice the pixels per unit: 20-unit tiles, 4.5 across and exactly 3 up.
        {{0, 0, 40, 40},
         200,
         15,
         {-45, -25, -5, 15, 35, 45},
         {-30, -10, 10, 30},
         {0, 0.3125f, 0.625f},
         {0, 0.625f}},
        // A sprite inside the texture: 32 x 16 tiles, the cut ones starting from the sprite's corner.
        {{16, 16, 32, 16},
         100,
         12,
         {-45, -13, 19, 45},
         {-30, -14, 2, 18, 30},
         {0.25f, 0.25f + 0.5f * 26 / 32, 0.75f},
         {0.25f, 0.25f + 0.25f * 12 / 16, 0.5f}},
    };
    engine::Texture2D texture = MakeTexture(64, 64);
    UIImage& image = MakeImage();
    image.type = UIImage::Type::Tiled;
    for (const auto& c : cases) {
        image.SetSprite(SpriteFrame{&texture, c.spriteRect, {}, c.pixelsPerUnit});
        const VertexHelper& mesh = image.UpdateMesh();
        const std::string name = "sprite " + std::to_string(c.spriteRect.width) + " at " +
                                 std::to_string(c.pixelsPerUnit) + " pixels per unit";
        EXPECT_EQ(mesh.VertexCount(), c.quads * 4) << name;
        EXPECT_EQ(Distinct(mesh, 0, false), c.xs) << name;
        EXPECT_EQ(Distinct(mesh, 1, false), c.ys) << name;
        EXPECT_EQ(Distinct(mesh, 0, true), c.us) << name;
        EXPECT_EQ(Distinct(mesh, 1, true), c.vs) << name;
        EXPECT_NEAR(MeshArea(mesh), 90.0f * 60.0f, 1e-2f) << name;
    }
}

TEST_F(UIImageTest, TiledWithABorderDrawsTheBorderAsSlicedAndTilesTheCentre) {
    engine::Texture2D texture = MakeTexture(30, 30);
    UIImage& image = MakeImage();
    image.type = UIImage::Type::Tiled;
    // At 50 pixels per unit the border is 20 units and a centre tile 20 x 20; the centre of the
    // rect is 50 x 20: two whole tiles and a half one.
    image.SetSprite(SpriteFrame{&texture, {0, 0, 30, 30}, {10, 10, 10, 10}, 50.0f});
    const VertexHelper& mesh = image.UpdateMesh();
    EXPECT_EQ(mesh.VertexCount(), (8u + 3u) * 4u);
    EXPECT_EQ(Distinct(mesh, 0, false), (std::vector<float>{-45, -25, -5, 15, 25, 45}));
    EXPECT_EQ(Distinct(mesh, 1, false), (std::vector<float>{-30, -10, 10, 30}));
    EXPECT_EQ(Distinct(mesh, 0, true), (std::vector<float>{0, 10.0f / 30, 0.5f, 1.0f - 10.0f / 30, 1}));
    EXPECT_EQ(MeshArea(mesh), 90.0f * 60.0f);
}

TEST_F(UIImageTest, TiledMakesAtMostTheMostTilesAndStretchesWholeOnesBeyond) {
    const struct {
        Vector2 size;
        size_t columns;
        size_t rows;
    } cases[] = {
        {{100000, 100000}, 128, 128},  // ten thousand million 1-unit tiles asked for
        {{1000000, 0.5f}, UIImage::kMaxTiles, 1},
        {{2, 1000000}, 1, UIImage::kMaxTiles},
    };
    engine::Texture2D texture = MakeTexture(64, 64);
    UIImage& image = MakeImage();
    image.type = UIImage::Type::Tiled;
    image.SetSprite(SpriteFrame{&texture, {0, 0, 1, 1}});
    for (const auto& c : cases) {
        image.GetRectTransform().SetSizeDelta(c.size);
        const VertexHelper& mesh = image.UpdateMesh();
        const std::string name = std::to_string(c.size.x) + " x " + std::to_string(c.size.y);
        EXPECT_EQ(mesh.VertexCount(), c.columns * c.rows * 4) << name;
        EXPECT_EQ(Distinct(mesh, 0, false).size(), c.columns + 1) << name;
        EXPECT_EQ(Distinct(mesh, 1, false).size(), c.rows + 1) << name;
        // Every tile shows the whole sprite: none is cut.
        EXPECT_EQ(Distinct(mesh, 0, true), (std::vector<float>{0, 1.0f / 64})) << name;
        EXPECT_EQ(Distinct(mesh, 1, true), (std::vector<float>{0, 1.0f / 64})) << name;
        EXPECT_NEAR(MeshArea(mesh), c.size.x * c.size.y, c.size.x * c.size.y * 1e-3f) << name;
    }
}

TEST_F(UIImageTest, ABorderedSpriteWhoseTextureIsGoneIsOneQuadOfItsColour) {
    UIImage& image = MakeImage();
    {
        engine::Texture2D texture = MakeTexture(30, 30);
        image.SetSprite(SpriteFrame{&texture, {0, 0, 30, 30}, {10, 10, 10, 10}});
    }  // as when the bundle is unloaded with its objects
    for (UIImage::Type type : {UIImage::Type::Sliced, UIImage::Type::Tiled}) {
        image.type = type;
        image.SetVerticesDirty();
        const VertexHelper& mesh = image.UpdateMesh();
        EXPECT_EQ(mesh.VertexCount(), 4u) << static_cast<int>(type);
        EXPECT_EQ(MeshArea(mesh), 90.0f * 60.0f) << static_cast<int>(type);
        EXPECT_EQ(Distinct(mesh, 0, true), (std::vector<float>{0, 1})) << static_cast<int>(type);
    }
}

TEST_F(UIImageTest, FilledHorizontalAndVerticalCutTheQuadFromTheOrigin) {
    const struct {
        UIImage::FillMethod method;
        int32_t origin;
        std::vector<float> xs;
        std::vector<float> ys;
        std::vector<float> us;
    } cases[] = {
        {UIImage::FillMethod::Horizontal, 0, {-45, -22.5f}, {-30, 30}, {0, 0.25f}},
        {UIImage::FillMethod::Horizontal, 1, {22.5f, 45}, {-30, 30}, {0.75f, 1}},
        {UIImage::FillMethod::Vertical, 0, {-45, 45}, {-30, -15}, {0, 1}},
        {UIImage::FillMethod::Vertical, 1, {-45, 45}, {15, 30}, {0, 1}},
    };
    UIImage& image = MakeImage();
    image.type = UIImage::Type::Filled;
    image.SetFillAmount(0.25f);
    for (const auto& c : cases) {
        image.fillMethod = c.method;
        image.fillOrigin = c.origin;
        image.SetVerticesDirty();
        const VertexHelper& mesh = image.UpdateMesh();
        EXPECT_EQ(Distinct(mesh, 0, false), c.xs) << static_cast<int>(c.method) << " origin " << c.origin;
        EXPECT_EQ(Distinct(mesh, 1, false), c.ys) << static_cast<int>(c.method) << " origin " << c.origin;
        EXPECT_EQ(Distinct(mesh, 0, true), c.us) << static_cast<int>(c.method) << " origin " << c.origin;
    }
    image.SetFillAmount(-3.0f);
    EXPECT_EQ(image.FillAmount(), 0.0f);
    EXPECT_EQ(image.UpdateMesh().VertexCount(), 0u);
    image.SetFillAmount(7.0f);
    EXPECT_EQ(MeshArea(image.UpdateMesh()), 90.0f * 60.0f);
}

TEST_F(UIImageTest, Radial360SweepsFromTheOriginInTheGivenSense) {
    const struct {
        float amount;
        int32_t origin;
        bool clockwise;
        Vector2 centroidSigns;  // which side of the centre the filled part lies on (0: balanced)
    } cases[] = {
        {0.25f, 0, true, {-1, -1}},  // from the bottom, clockwise: the bottom-left quarter
        {0.25f, 0, false, {1, -1}},  // anticlockwise: the bottom-right quarter
        {0.25f, 2, true, {1, 1}},    // from the top, clockwise: the top-right quarter
        {0.5f, 1, true, {0, -1}},    // from the right, clockwise: the bottom half
        {0.5f, 3, false, {0, -1}},   // from the left, anticlockwise: the bottom half
        {0.125f, 0, true, {-1, -1}}, {0.875f, 0, true, {-1, 1}},  // all but the eighth right of the bottom
        {1.0f, 0, true, {0, 0}},
    };
    UIImage& image = MakeImage();
    image.type = UIImage::Type::Filled;
    image.fillMethod = UIImage::FillMethod::Radial360;
    for (const auto& c : cases) {
        image.fillOrigin = c.origin;
        image.fillClockwise = c.clockwise;
        image.SetFillAmount(c.amount);
        const VertexHelper& mesh = image.UpdateMesh();
        const std::string name = std::to_string(c.amount) + " from " + std::to_string(c.origin) +
                                 (c.clockwise ? " clockwise" : " anticlockwise");
        // At multiples of 45 degrees the swept part of the square is exactly that share of it.
        ExpectFilledPart(mesh, c.amount, c.centroidSigns, name);
    }
}

TEST_F(UIImageTest, Radial90And180SweepAboutACornerOrAnEdgesMiddle) {
    using Method = UIImage::FillMethod;
    const struct {
        Method method;
        int32_t origin;
        bool clockwise;
        float amount;
        Vector2 pivot;
        float areaShare;
        Vector2 centroidSigns;  // which side of the rect's centre the filled part lies on (0: balanced)
    } cases[] = {
        // About the bottom-left corner: clockwise from the left edge, anticlockwise from the bottom.
        {Method::Radial90, 0, true, 0.5f, {-45, -30}, 0.5f, {-1, 1}},
        {Method::Radial90, 0, false, 0.5f, {-45, -30}, 0.5f, {1, -1}},
        // About the top left, clockwise from the top edge: 22.5 degrees cover tan(22.5) / 2.
        {Method::Radial90, 1, true, 0.25f, {-45, 30}, 0.2071068f, {1, 1}},
        {Method::Radial90, 2, true, 0.5f, {45, 30}, 0.5f, {1, -1}},
        {Method::Radial90, 3, false, 1.0f, {45, -30}, 1.0f, {0, 0}},
        {Method::Radial90, 7, true, 0.5f, {-45, -30}, 0.5f, {-1, 1}},  // no such corner: as 0
        // About the middle of the bottom edge: clockwise from its left half.
        {Method::Radial180, 0, true, 0.25f, {0, -30}, 0.25f, {-1, -1}},
        {Method::Radial180, 0, false, 0.5f, {0, -30}, 0.5f, {1, 0}},
        {Method::Radial180, 1, true, 0.5f, {-45, 0}, 0.5f, {0, 1}},
        {Method::Radial180, 2, false, 0.75f, {0, 30}, 0.75f, {-1, -1}},
        {Method::Radial180, 3, true, 0.5f, {45, 0}, 0.5f, {0, -1}},
        {Method::Radial180, -1, true, 0.5f, {0, -30}, 0.5f, {-1, 0}},  // no such edge: as 0
        {Method::Radial360, 9, true, 0.25f, {0, 0}, 0.25f, {-1, -1}},  // as from the bottom
    };
    UIImage& image = MakeImage();
    image.type = UIImage::Type::Filled;
    for (const auto& c : cases) {
        image.fillMethod = c.method;
        image.fillOrigin = c.origin;
        image.fillClockwise = c.clockwise;
        image.SetFillAmount(c.amount);
        const VertexHelper& mesh = image.UpdateMesh();
        const std::string name = "method " + std::to_string(static_cast<int>(c.method)) + " origin " +
                                 std::to_string(c.origin) +
                                 (c.clockwise ? " clockwise " : " anticlockwise ") + std::to_string(c.amount);
        ASSERT_GE(mesh.VertexCount(), 3u) << name;
        EXPECT_EQ(Vector2(mesh.GetVertex(0).position), c.pivot) << name;
        ExpectFilledPart(mesh, c.areaShare, c.centroidSigns, name);
    }
}

TEST_F(UIImageTest, AMeshIsRebuiltOnlyWhenDirtyOrResized) {
    UIImage& image = MakeImage();
    m_scene.Frame();
    const int64_t built = image.MeshBuilds();
    EXPECT_GE(built, 1);
    m_scene.Frame();
    EXPECT_EQ(image.MeshBuilds(), built) << "a clean mesh is kept";
    image.SetColor({0, 1, 0, 1});
    m_scene.Frame();
    EXPECT_EQ(image.MeshBuilds(), built + 1);
    image.GetRectTransform().SetSizeDelta({10, 10});
    m_scene.Frame();
    EXPECT_EQ(image.MeshBuilds(), built + 2) << "a new size rebuilds";
}

TEST(UIImageDrawTest, TiledAndRadialImagesDrawAsTheirGolden) {
    keel::test::UiTestScene scene(256, 256);
    engine::SceneObject& root = scene.AddCanvas("Canvas").GetSceneObject();
    engine::Texture2D quadrants = MakeQuadrants(8, 0);
    engine::Texture2D framed = MakeQuadrants(24, 6);
    scene.Add<UIImage>(root, "Background", {0, 0, 256, 256}).SetColor({0.1f, 0.12f, 0.2f, 1});
    // 16-unit tiles over 116 x 76: the last column and row are cut.
    UIImage& tiled = scene.Add<UIImage>(root, "Tiled", {8, 168, 116, 76});
    tiled.type = UIImage::Type::Tiled;
    tiled.SetSprite(SpriteFrame{&quadrants, {0, 0, 8, 8}, {}, 50.0f});
    // A 6-unit frame around a centre of 12-unit tiles.
    UIImage& bordered = scene.Add<UIImage>(root, "Bordered", {132, 168, 116, 76});
    bordered.type = UIImage::Type::Tiled;
    bordered.SetSprite(SpriteFrame{&framed, {0, 0, 24, 24}, {6, 6, 6, 6}});
    const struct {
        UIImage::FillMethod method;
        int32_t origin;
        bool clockwise;
        float amount;
    } fills[] = {
        {UIImage::FillMethod::Radial90, 0, true, 0.3f},   {UIImage::FillMethod::Radial90, 1, false, 0.55f},
        {UIImage::FillMethod::Radial90, 2, true, 0.8f},   {UIImage::FillMethod::Radial90, 3, false, 1.0f},
        {UIImage::FillMethod::Radial180, 0, true, 0.25f}, {UIImage::FillMethod::Radial180, 1, false, 0.5f},
        {UIImage::FillMethod::Radial180, 2, true, 0.7f},  {UIImage::FillMethod::Radial180, 3, false, 0.9f},
    };
    for (size_t i = 0; i < std::size(fills); ++i) {
        const engine::Rect area{8.0f + 64.0f * static_cast<float>(i % 4), i < 4 ? 96.0f : 24.0f, 56, 56};
        scene.Add<UIImage>(root, "Track", area).SetColor({0.25f, 0.25f, 0.3f, 1});
        UIImage& fill = scene.Add<UIImage>(root, "Fill", area);
        fill.type = UIImage::Type::Filled;
        fill.fillMethod = fills[i].method;
        fill.fillOrigin = fills[i].origin;
        fill.fillClockwise = fills[i].clockwise;
        fill.SetFillAmount(fills[i].amount);
        fill.SetSprite(SpriteFrame::Whole(quadrants));
    }
    scene.Frame();
    EXPECT_TRUE(keel::test::GoldenImage::FromEnvironment().Check(scene.world().Framebuffer(),
                                                                 "ui_image_tiled_radial"));
}

}  // namespace
