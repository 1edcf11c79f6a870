/*
 * Builds asset bundles in memory, instantiates a template from them and checks the resource list
 * its linker component receives. The writer packs a JSON document and the assets, the prefab
 * creates the objects, and each list entry is resolved to an asset of the template's bundle or of
 * a dependency. One case uses a linker type declared and registered here, the other uses
 * SpriteResLinker.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetReference.h"
#include "platform/assets/PrefabAsset.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/Texture2D.h"
#include "platform/raster/Image.h"
#include "platform/raster/Png.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "publisher/AssetBundleWriter.h"
#include "resources/ResLinker.h"
#include "resources/SpriteResLinker.h"
#include "support/ExpectSuccess.h"
#include "support/TestWorld.h"

namespace sample {

// Adds nothing to ResLinker; it gives the instantiation a class name of its own that can be
// registered and named in a document.
class TextureLinker final : public ResLinker<engine::Texture2D> {};

}  // namespace sample

// Documents refer to this type as sample.TextureLinker and to its list as resList, so both names
// here have to match the ones in the JSON below.
KEEL_COMPONENT(sample::TextureLinker, resList);

namespace {

// A template's linker holds its textures in document order, those of its own bundle and of a
// dependency alike; an unresolved entry stays as an empty slot, so the indices the game uses hold.
TEST(ResLinkerTest, ATemplatesLinkerHoldsItsResourcesInDocumentOrder) {
    keel::test::TestWorld world;
    auto common = keel::test::ExpectSuccess(engine::AssetBundle::LoadFromMemory(
        engine::AssetBundleWriter()
            .AddTexture("hero_bg", engine::EncodePng(engine::Image(512, 256)))
            .ToBytes()));
    // The name has to equal the bundle value in the document, since that is how the second entry
    // points to this bundle.
    common->SetListName("ui/common.jpg");
    const nlohmann::json document = nlohmann::json::parse(R"({"objects": [{"name": "Window", "components": [
        {"type": "sample.TextureLinker", "fields": {"resList": [
            {"asset": "icon"}, {"asset": "hero_bg", "bundle": "ui/common.jpg"}, {"asset": "gone"}]}}]}]})");
    auto hero = keel::test::ExpectSuccess(
        engine::AssetBundle::LoadFromMemory(engine::AssetBundleWriter()
                                                .AddPrefab("Window", document)
                                                .AddTexture("icon", engine::EncodePng(engine::Image(16, 16)))
                                                .ToBytes()));
    hero->SetListName("ui/hero.jpg");
    hero->SetDependencies({engine::Ref<engine::AssetBundle>(common.get())});

    const auto built = hero->LoadAsset<engine::PrefabAsset>("Window")->Instantiate(world.world());
    const auto& linker = *built.at(0)->GetComponent<sample::TextureLinker>();
    ASSERT_EQ(linker.resList.size(), 3u);
    ASSERT_TRUE(linker.resList[0] && linker.resList[1]);
    EXPECT_EQ(linker.resList[0]->GetName(), "icon");
    // 512 is the width of hero_bg, against 16 for icon, so this shows the entry came from the
    // dependency.
    EXPECT_EQ(linker.resList[1]->Width(), 512);
    EXPECT_FALSE(linker.resList[2]);

    common->Unload(true);
    EXPECT_FALSE(linker.resList[1]) << "freed with its bundle";
}

// A 32 by 32 cut of atlas starting at x; with an atlas 64 wide, 0 and 32 give two sprites side by
// side without overlap.
engine::Sprite::Layout Frame(float x) {
    engine::Sprite::Layout layout;
    layout.texture = "atlas";
    layout.rect = {x, 0, 32, 32};
    return layout;
}

// The registered linker of sprites reads its list from a document as the game's templates carry it.
TEST(ResLinkerTest, SpriteResLinkerReadsTheSpritesOfItsTemplate) {
    keel::test::TestWorld world;
    // The second entry names no kind and still has to resolve to a sprite.
    const nlohmann::json document = nlohmann::json::parse(R"({"objects": [{"name": "Icons", "components": [
        {"type": "SpriteResLinker", "fields": {"resList": [{"asset": "star", "kind": "sprite"}, {"asset": "moon"}]}}]}]})");
    auto bundle = keel::test::ExpectSuccess(engine::AssetBundle::LoadFromMemory(
        engine::AssetBundleWriter()
            .AddPrefab("Icons", document)
            .AddTexture("atlas", engine::EncodePng(engine::Image(64, 32)))
            .AddSprite("star", Frame(0))
            .AddSprite("moon", Frame(32))
            .ToBytes()));
    const auto built = bundle->LoadAsset<engine::PrefabAsset>("Icons")->Instantiate(world.world());
    const auto& linker = *built.at(0)->GetComponent<SpriteResLinker>();
    ASSERT_EQ(linker.resList.size(), 2u);
    ASSERT_TRUE(linker.resList[0] && linker.resList[1]);
    EXPECT_EQ(linker.resList[0]->GetName(), "star");
    EXPECT_EQ(linker.resList[1]->GetRect().x, 32);
    EXPECT_EQ(linker.resList[1]->GetTexture()->Width(), 64);
}

}  // namespace
