/*
 * Checks sprites cut from a shared texture: their fields and defaults, their use in scene
 * documents, how long they live once the bundle is unloaded, and the documents that must be
 * refused. The first test loads two sprites from one atlas and follows their references until
 * nothing is left detached. The second feeds malformed sprite documents to the loader and matches
 * the logged reasons, then checks that the bundle writer turns down bad sprites itself. Detached
 * assets sit in one shared instance, so the first test has to leave it empty for its counts to
 * hold.
 */
#include "platform/assets/Sprite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AssetSamples.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetReference.h"
#include "platform/assets/BundleScope.h"
#include "platform/assets/DetachedAssets.h"
#include "platform/core/Exception.h"
#include "platform/scene/SceneDocument.h"
#include "publisher/AssetBundleWriter.h"
#include "support/ExpectSuccess.h"
#include "support/LogCapture.h"
#include "support/TestWorld.h"

namespace sample {

// A component with nothing but a sprite reference, there so that a scene document can name a
// sprite in a field.
class SpriteHolder : public engine::Component {
public:
    engine::Ref<engine::Sprite> sprite;
};

}  // namespace sample

// Makes the type and its field known by name, which the document below needs to address them as
// "sample.SpriteHolder" and "sprite". It stands outside the namespaces and names the class in
// full.
KEEL_COMPONENT(sample::SpriteHolder, sprite);

namespace engine {
namespace {

using keel::test::PngImage;
using ::testing::HasSubstr;

// Turns the document's text into the raw bytes that AddEntry takes, with no terminating zero.
std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// An atlas of 256 x 128 texels with two sprites over it.
AssetBundleWriter Atlas() {
    // The texture goes in first because AddSprite checks against textures already added. The
    // frame's rectangle ends exactly at the atlas's edges, 64 + 192 = 256 and 32 + 96 = 128, so a
    // sprite may touch the border without being refused.
    AssetBundleWriter writer;
    writer.AddTexture("ui/atlas", PngImage(256, 128))
        .AddSprite("ui/star", {"ui/atlas", {0, 0, 64, 64}, {0.5f, 0.5f}, {}, 100})
        .AddSprite("ui/frame", {"ui/atlas", {64, 32, 192, 96}, {0, 1}, {8, 4, 8, 4}, 32});
    return writer;
}

TEST(SpriteTest, SpritesOfAnAtlasShareTheBundlesTexture) {
    keel::test::TestWorld world;
    auto bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(Atlas().ToBytes()));
    Ref<Sprite> star = bundle->LoadAsset<Sprite>("ui/star");
    // The request is dropped right after its result is taken, so the sprite has to live on through
    // the reference in `frame` alone.
    auto frameLoad = bundle->LoadAssetAsync<Sprite>("ui/frame");
    Ref<Sprite> frame = frameLoad->Get();
    frameLoad.reset();
    ASSERT_TRUE(star && frame);

    EXPECT_EQ(star->GetName(), "star");
    EXPECT_EQ(star->GetRect(), (Sprite::Rect{0, 0, 64, 64}));
    EXPECT_EQ(frame->GetRect(), (Sprite::Rect{64, 32, 192, 96}));
    EXPECT_EQ(frame->GetBorder(), (Sprite::Border{8, 4, 8, 4}));
    EXPECT_EQ(frame->Pivot(), (std::array<float, 2>{0, 1}));
    EXPECT_FLOAT_EQ(frame->PixelsPerUnit(), 32);
    // Loaded last, yet both sprites must point to this same object: loading a sprite brings in the
    // texture once, and a later load by name gets that one.
    Ref<Texture2D> atlas = bundle->LoadAsset<Texture2D>("ui/atlas");
    EXPECT_EQ(star->GetTexture(), atlas.Get());
    EXPECT_EQ(frame->GetTexture(), atlas.Get());
    EXPECT_EQ(atlas->GetName(), "atlas");

    // Defaults of a document that leaves them out.
    auto plain = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(
        AssetBundleWriter()
            .AddTexture("atlas", PngImage(8, 8))
            .AddEntry("dot.sprite", Bytes(R"({"texture": "atlas", "rect": [0, 0, 8, 8]})"))
            .ToBytes()));
    const Ref<Sprite> dot = plain->LoadAsset<Sprite>("dot");
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->Pivot(), (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_EQ(dot->GetBorder(), Sprite::Border{});
    EXPECT_FLOAT_EQ(dot->PixelsPerUnit(), 100);

    // A sprite of a document refers to it by kind "sprite".
    const BundleScope scope(bundle.get());
    const auto roots = SceneDocument::Instantiate(
        world.world(),
        {{"objects",
          {{{"name", "Icon"},
            {"components",
             {{{"type", "sample.SpriteHolder"}, {"fields", {{"sprite", {{"asset", "ui/frame"}, {"kind", "sprite"}}}}}}}}}}}},
        nullptr, &scope);
    // The reference in the document resolves to the sprite loaded earlier, not to a second copy of
    // it.
    EXPECT_EQ(roots.at(0)->GetComponent<sample::SpriteHolder>()->sprite.Get(), frame.Get());

    // Unloaded without its objects, a detached sprite keeps its texture until both go unused.
    world->Destroy(*roots[0]);
    // The icon's component also refers to the frame. Its object has to be gone by now, or the
    // frame would still be in use when the last count is taken.
    world.Frame();
    star = nullptr;
    atlas = nullptr;
    bundle->Unload(false);
    // Star and atlas have both lost their handles here, but just the star counts as unused: the
    // atlas is still held by the frame, which `frame` keeps alive.
    EXPECT_EQ(DetachedAssets::Instance().UnloadUnused(), 1u) << "the star";
    EXPECT_EQ(frame->GetTexture()->Width(), 256);
    frame = nullptr;
    // One call must free both. The texture becomes unused only once the frame is gone, so a single
    // pass that looked at the texture first would return 1.
    EXPECT_EQ(DetachedAssets::Instance().UnloadUnused(), 2u) << "the frame, then its texture";
    EXPECT_EQ(DetachedAssets::Instance().Count(), 0u);
}

TEST(SpriteTest, SpriteOutsideItsTextureOrOfAnotherShapeIsRefused) {
    struct Case {
        const char* document;
        const char* reason;
    };
    // Several rows miss by the smallest step: 100 + 29 = 129 is one texel below a height of 128,
    // and a width of 257 is one too many for 256. The borders 5 + 5 = 10 exceed a width of 8. The
    // value 1e39 is a valid double but beyond the range of float, about 3.4e38, so it is refused
    // like something that is not a number.
    const std::vector<Case> cases{
        {R"({"texture": "atlas", "rect": [200, 0, 64, 64]})", "reaches outside the texture \"atlas\" (256 x 128)"},
        {R"({"texture": "atlas", "rect": [0, 100, 16, 29]})", "reaches outside the texture"},
        {R"({"texture": "atlas", "rect": [-1, 0, 16, 16]})", "reaches outside the texture"},
        {R"({"texture": "atlas", "rect": [0, 0, 257, 1]})", "reaches outside the texture"},
        {R"({"texture": "other", "rect": [0, 0, 8, 8]})", "no texture \"other\" in the bundle"},
        {R"({"rect": [0, 0, 8, 8]})", "no texture name"},
        {R"({"texture": "atlas"})", "no \"rect\""},
        {R"({"texture": "atlas", "rect": [0, 0, 0, 8]})", "the rectangle is empty"},
        {R"({"texture": "atlas", "rect": [0, 0, 8]})", "\"rect\" must be 4 numbers"},
        {R"({"texture": "atlas", "rect": [0, 0, 8, "8"]})", "\"rect\" must be 4 numbers"},
        {R"({"texture": "atlas", "rect": [0, 0, 8, 8], "border": [5, 0, 5, 0]})", "the border does not fit"},
        {R"({"texture": "atlas", "rect": [0, 0, 8, 8], "border": [-1, 0, 0, 0]})", "the border does not fit"},
        {R"({"texture": "atlas", "rect": [0, 0, 8, 8], "pixelsPerUnit": 0})", "pixelsPerUnit must be a positive number"},
        {R"({"texture": "atlas", "rect": [0, 0, 8, 8], "pixelsPerUnit": 1e39})", "pixelsPerUnit must be a positive number"},
        {R"({"texture": "atlas", "rect": [1e39, 0, 8, 8]})", "\"rect\" must be 4 numbers"},
        {R"({"texture": "atlas", "rect": [0, 0, 8, 8], "pivot": [0.5]})", "\"pivot\" must be 2 numbers"},
        {R"({"texture": "atlas", "rect": [0, 0, 8, 8], "rotate": 1})", "unknown member \"rotate\""},
        {R"([1])", "not a JSON object"},
    };
    for (const Case& c : cases) {
        AssetBundleWriter writer;
        // AddEntry stores the text as it is. AddSprite could not be used to make these entries,
        // since it throws on bad sprites itself.
        writer.AddTexture("atlas", PngImage(256, 128)).AddEntry("bad.sprite", Bytes(c.document));
        auto bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(writer.ToBytes(), "atlas.jpg"));
        // Starts after the bundle is open, so the count below covers the failed load alone. A bad
        // sprite must not keep the bundle from opening.
        keel::test::LogCapture log;
        EXPECT_FALSE(bundle->LoadAsset<Sprite>("bad")) << c.document;
        // Counted before the asynchronous load further down, which may log the same failure again.
        // An ASSERT, because front() on an empty list would be undefined.
        ASSERT_EQ(log.log().Count(LogType::Error), 1u) << c.document;
        EXPECT_THAT(log.log().Lines(LogType::Error).front(), HasSubstr(c.reason));
        EXPECT_THAT(log.log().Lines(LogType::Error).front(), HasSubstr("atlas.jpg: cannot load sprite bad"));
        EXPECT_FALSE(bundle->LoadAssetAsync<Sprite>("bad")->Get()) << c.document;
    }

    // The writer refuses what the game could not load; the texture must come first.
    AssetBundleWriter writer;
    EXPECT_THROW(writer.AddSprite("early", {"atlas", {0, 0, 8, 8}, {0.5f, 0.5f}, {}, 100}), Exception);
    writer.AddTexture("atlas", PngImage(16, 16));
    // 32 texels do not fit into a width of 16, while the next sprite ends exactly at 8 + 8 = 16
    // and passes.
    EXPECT_THROW(writer.AddSprite("wide", {"atlas", {0, 0, 32, 8}, {0.5f, 0.5f}, {}, 100}), Exception);
    EXPECT_NO_THROW(writer.AddSprite("fits", {"atlas", {8, 8, 8, 8}, {0.5f, 0.5f}, {}, 100}));
}

}  // namespace
}  // namespace engine
