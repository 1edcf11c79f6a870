#include <gtest/gtest.h>

#include <vector>

#include "UiTestScene.h"
#include "platform/assets/Texture2D.h"
#include "platform/host/Screen.h"
#include "platform/raster/Png.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/World.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextureCache.h"
#include "platform/ui/UIImage.h"
#include "support/GoldenImage.h"

namespace {

using engine::Color32;
using engine::SpriteFrame;
using engine::Texture2D;
using engine::UIImage;

Texture2D MakeTexture(const engine::Image& pixels) {
    return Texture2D(Texture2D::Decode(engine::EncodePng(pixels)));
}

// 8 x 8 texels of two colours, so a texture's orientation and stretch show.
engine::Image Checker() {
    engine::Image image(8, 8);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            image.SetPixel(
                x, y, (x / 2 + y / 2) % 2 == 0 ? Color32{240, 200, 40, 255} : Color32{40, 120, 220, 255});
        }
    }
    image.SetPixel(0, 0, {255, 0, 0, 255});  // top left of the picture
    return image;
}

// 30 x 30: a 10-texel frame of light grey with red corners around a dark centre.
engine::Image Frame() {
    engine::Image image(30, 30, {60, 60, 70, 255});
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 30; ++x) {
            const bool edgeX = x < 10 || x >= 20;
            const bool edgeY = y < 10 || y >= 20;
            if (edgeX && edgeY) {
                image.SetPixel(x, y, {200, 40, 40, 255});
            } else if (edgeX || edgeY) {
                image.SetPixel(x, y, {200, 200, 200, 255});
            }
        }
    }
    return image;
}

TEST(CanvasDrawTest, ACanvasOfImagesDrawsAsItsGolden) {
    keel::test::UiTestScene scene(480, 270);
    engine::Canvas& canvas = scene.AddCanvas("Canvas");
    engine::SceneObject& root = canvas.GetSceneObject();
    const Texture2D checker = MakeTexture(Checker());
    const Texture2D frame = MakeTexture(Frame());

    scene.Add<UIImage>(root, "Background", {0, 0, 480, 270}).SetColor({0.1f, 0.12f, 0.2f, 1});
    UIImage& simple = scene.Add<UIImage>(root, "Simple", {20, 150, 96, 96});
    simple.SetSprite(SpriteFrame::Whole(const_cast<Texture2D&>(checker)));
    UIImage& sliced = scene.Add<UIImage>(root, "Sliced", {140, 150, 200, 80});
    sliced.type = UIImage::Type::Sliced;
    sliced.SetSprite(SpriteFrame{const_cast<Texture2D*>(&frame), {0, 0, 30, 30}, {10, 10, 10, 10}});
    UIImage& radial = scene.Add<UIImage>(root, "Radial", {370, 150, 90, 90});
    radial.type = UIImage::Type::Filled;
    radial.SetFillAmount(0.6f);
    radial.SetColor({0.3f, 0.9f, 0.4f, 1});
    UIImage& track = scene.Add<UIImage>(root, "Track", {20, 40, 440, 30});
    track.SetColor({0.25f, 0.25f, 0.3f, 1});
    UIImage& bar = scene.Add<UIImage>(root, "Bar", {20, 40, 440, 30});
    bar.type = UIImage::Type::Filled;
    bar.fillMethod = UIImage::FillMethod::Horizontal;
    bar.SetFillAmount(0.4f);
    bar.SetColor({0.95f, 0.6f, 0.1f, 1});
    // Half transparent through a group: white at alpha 0.5 over the track.
    engine::SceneObject& faded = scene.Place(root, "Faded", {300, 20, 100, 70});
    faded.AddComponent<engine::CanvasGroup>().alpha = 0.5f;
    scene.Add<engine::RawImage>(faded, "Veil", {0, 0, 100, 70});
    engine::RawImage& turned = scene.Add<engine::RawImage>(root, "Turned", {200, 90, 40, 40});
    turned.SetTexture(const_cast<Texture2D*>(&checker));
    turned.uvRect = {0, 0, 0.5f, 0.5f};
    turned.GetRectTransform().SetLocalEulerAngles({0, 0, 30});
    scene.Frame();

    const engine::Image& drawn = scene.world().Framebuffer();
    ASSERT_EQ(drawn.Width(), 480);
    // Exact pixels where the rules leave no doubt: the fill stops at 40 % of the track (pixel 196),
    // and the veil is white at half alpha over the background.
    EXPECT_EQ(drawn.GetPixel(195, 270 - 55), (engine::Color{0.95f, 0.6f, 0.1f, 1}.ToColor32()));
    EXPECT_EQ(drawn.GetPixel(196, 270 - 55), (engine::Color{0.25f, 0.25f, 0.3f, 1}.ToColor32()));
    const Color32 background = engine::Color{0.1f, 0.12f, 0.2f, 1}.ToColor32();
    const Color32 veiled = drawn.GetPixel(350, 270 - 30);
    EXPECT_NEAR(veiled.r, (background.r + 255) / 2, 1);
    EXPECT_NEAR(veiled.b, (background.b + 255) / 2, 1);
    // The checker's top-left texel is at the top left of the simple image.
    EXPECT_EQ(drawn.GetPixel(21, 270 - 246 + 1), (Color32{255, 0, 0, 255}));
    EXPECT_TRUE(keel::test::GoldenImage::FromEnvironment().Check(drawn, "ui_canvas_images"));
}

TEST(CanvasDrawTest, ALiveCopyOfARawImageShowsTheSameTexture) {
    keel::test::UiTestScene scene;
    engine::Canvas& canvas = scene.AddCanvas("Canvas");
    Texture2D checker = MakeTexture(Checker());
    engine::RawImage& original =
        scene.Add<engine::RawImage>(canvas.GetSceneObject(), "Picture", {0, 0, 8, 8});
    original.SetTexture(&checker);
    original.uvRect = {0, 0, 0.5f, 1};
    engine::SceneObject& copy =
        engine::SceneDocument::Instantiate(original.GetSceneObject(), &canvas.GetSceneObject());
    const auto* copied = copy.GetComponent<engine::RawImage>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->texture.Get(), &checker);
    EXPECT_EQ(copied->uvRect, (engine::Rect{0, 0, 0.5f, 1}));
}

TEST(CanvasDrawTest, TexturesAreDecodedOnceAndForgottenWhenFreed) {
    engine::TextureCache cache;
    const Texture2D checker = MakeTexture(Checker());
    const engine::Image* first = cache.Pixels(checker);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPixel(0, 0), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(cache.Pixels(checker), first) << "the same pixels, not decoded again";
    {
        const Texture2D other = MakeTexture(Frame());
        EXPECT_EQ(cache.Pixels(other)->Width(), 30);
        EXPECT_EQ(cache.Size(), 2u);
    }
    cache.DropFreed();
    EXPECT_EQ(cache.Size(), 1u);

    // A texture whose pixels do not decode (a valid header, no image data) is refused, not drawn.
    std::vector<uint8_t> png = engine::EncodePng(Checker());
    png.resize(33);
    const Texture2D broken(Texture2D::Decode(png));
    EXPECT_EQ(cache.Pixels(broken), nullptr);
}

}  // namespace

namespace {

int64_t InkIn(const engine::Image& image, const engine::RectInt& area) {
    int64_t inked = 0;
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
        for (int32_t x = area.x; x < area.x + area.width; ++x) {
            inked += image.GetPixel(x, y).g > 128 ? 1 : 0;
        }
    }
    return inked;
}

}  // namespace

// Labels are drawn with the graphics in tree order, at their place on the screen: a panel after a
// label covers it, and a label after it shows at its rect's place.
TEST(CanvasDrawTest, LabelsAreDrawnInTreeOrderAmongTheGraphics) {
    keel::test::UiTestScene scene(200, 100);
    engine::Canvas& canvas = scene.AddCanvas("Canvas");
    engine::SceneObject& root = canvas.GetSceneObject();
    auto& background = scene.Add<UIImage>(root, "Background", {0, 0, 200, 100});
    background.SetColor({0, 0, 0, 1});
    const auto addLabel = [&](const char* name, const engine::Rect& area) -> engine::Text& {
        auto& label = scene.Place(root, name, area).AddComponent<engine::Text>();
        label.text = "HHHH";
        label.fontSize = 20;
        label.color = {0, 1, 0, 1};
        label.alignment = engine::TextAnchor::MiddleCenter;
        return label;
    };
    addLabel("Covered", {0, 50, 100, 50});
    scene.Add<UIImage>(root, "Panel", {0, 50, 100, 50}).SetColor({0.2f, 0.2f, 0.8f, 1});
    engine::Text& shown = addLabel("Shown", {100, 0, 100, 50});
    scene.Frame();
    const engine::Image& image = scene.world().Framebuffer();
    EXPECT_EQ(InkIn(image, {0, 0, 100, 50}), 0) << "the panel drawn later covers the first label";
    EXPECT_GT(InkIn(image, {100, 50, 100, 50}), 40) << "the second label at its rect's place (bottom right)";

    shown.text = "";
    scene.Frame();
    EXPECT_EQ(InkIn(scene.world().Framebuffer(), {100, 50, 100, 50}), 0)
        << "a changed text is laid out again";
}

// A world whose frames nobody looks at lays its canvases over the screen, so pointer events keep
// hitting what a drawn frame would show, and draws no pixel until pictures are wanted again.
TEST(CanvasDrawTest, WithoutFramePixelsCanvasesAreLaidOutButNotDrawn) {
    keel::test::UiTestScene scene(200, 100);
    engine::Canvas& canvas = scene.AddCanvas("Canvas");
    scene.Add<UIImage>(canvas.GetSceneObject(), "Green", {0, 0, 200, 100}).SetColor({0, 1, 0, 1});
    scene.world().SetFramePixelsWanted(false);
    scene.world().GetScreen().SetResolution(300, 150);
    scene.Frame();
    EXPECT_EQ(canvas.GetSceneObject().GetRectTransform()->GetRect().width, 300.0f);
    EXPECT_EQ(InkIn(scene.world().Framebuffer(), {0, 0, 200, 100}), 0);

    scene.world().SetFramePixelsWanted(true);
    scene.Frame();
    EXPECT_GT(InkIn(scene.world().Framebuffer(), {0, 0, 200, 100}), 0);
}
