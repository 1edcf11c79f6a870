/*
 * Checks how screens get their large textures: a container component registers itself globally on
 * Init and finds textures by name, and an adapter on a screen asks the registered container as the
 * screen comes alive and sets the textures on its raw images. The textures come from a small
 * bundle built in memory. The registration is shared by the whole process, so the order of Init,
 * screen creation and dropping matters in every test here. Lookups that fail must leave an image
 * showing what it showed before.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/Texture2D.h"
#include "platform/raster/Image.h"
#include "platform/raster/Png.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/ui/RawImage.h"
#include "publisher/AssetBundleWriter.h"
#include "resources/BigTextureAdapter.h"
#include "resources/BigTextureContainer.h"
#include "support/ExpectSuccess.h"
#include "support/TestWorld.h"

namespace {

using engine::RawImage;
using engine::Ref;
using engine::Texture2D;

class BigTextureContainerTest : public ::testing::Test {
protected:
    BigTextureContainerTest() {
        // The registered container is static and outlives a test, so one left by an earlier test
        // is dropped first.
        BigTextureContainer::DropInstance();
        // "big/bg" and "alt/bg" are both named "bg"; the width tells them apart.
        engine::AssetBundleWriter writer;
        // The widths 100, 200, 300 and 400 make each picture distinct, and the height is the same
        // for all.
        writer.AddTexture("big/bg", engine::EncodePng(engine::Image(100, 4)))
            .AddTexture("alt/bg", engine::EncodePng(engine::Image(200, 4)))
            .AddTexture("big/map", engine::EncodePng(engine::Image(300, 4)))
            .AddTexture("own", engine::EncodePng(engine::Image(400, 4)));
        bundle = keel::test::ExpectSuccess(engine::AssetBundle::LoadFromMemory(writer.ToBytes(), "big.jpg"));
    }

    // Loading a name again is expected to give the same object, since the tests compare these
    // pointers with the ones bound to images.
    Texture2D* Load(const std::string& name) { return bundle->LoadAsset<Texture2D>(name).Get(); }

    // Only fills the list. Nothing is registered until the caller runs Init, which lets tests
    // choose the moment.
    BigTextureContainer& Container(std::vector<Ref<Texture2D>> textures) {
        BigTextureContainer& container = world->CreateObject("Textures").AddComponent<BigTextureContainer>();
        container.m_Textures = std::move(textures);
        return container;
    }

    // A screen whose adapter binds `names` to new raw images showing `shown`, created when the
    // screen becomes active.
    std::vector<RawImage*> Screen(const std::vector<std::string>& names, Texture2D* shown) {
        engine::SceneObject& screen = world->CreateObject("Screen");
        // The screen is switched off before the adapter is added. On an active screen the adapter
        // could come alive while m_Binders is still empty and bind nothing.
        screen.SetActive(false);
        std::vector<RawImage*> images;
        BigTextureAdapter& adapter = screen.AddComponent<BigTextureAdapter>();
        for (const std::string& name : names) {
            RawImage& image = world->CreateObject(name + "Image", &screen).AddComponent<RawImage>();
            image.texture = shown;
            images.push_back(&image);
            adapter.m_Binders.push_back({&image, name});
        }
        // A binder without an image ends every list, so each test that builds a screen also checks
        // that the adapter passes over it. \"bg\" is a name that can be found, so the lookup alone
        // does not stop it.
        adapter.m_Binders.push_back({nullptr, "bg"});
        screen.SetActive(true);
        return images;
    }

    keel::test::TestWorld world;
    std::unique_ptr<engine::AssetBundle> bundle;
};

TEST_F(BigTextureContainerTest, InitFindsEachTextureUnderItsOwnNameTheLaterOfTwoWinning) {
    Texture2D* first = Load("big/bg");
    Texture2D* second = Load("alt/bg");
    Texture2D* map = Load("big/map");
    const auto madeInCode = std::make_unique<Texture2D>(Texture2D::Data{8, 8, {}});
    // Both textures named \"bg\" are in the list, with second after first, so the name must lead
    // to the one of width 200.
    BigTextureContainer& container = Container({first, map, second, madeInCode.get()});
    EXPECT_EQ(BigTextureContainer::GetBigTextureContainer(), nullptr) << "nothing registered before Init";

    container.Init();
    EXPECT_EQ(BigTextureContainer::GetBigTextureContainer(), &container);
    EXPECT_EQ(container.FindTexture("bg"), second);
    EXPECT_EQ(container.FindTexture("map"), map);
    // \"big/bg\" is the path in the bundle and not the texture's name, \"BG\" differs in case, and
    // \"own\" is in the bundle but was not given to the container.
    for (const char* absent : {"big/bg", "BG", "", "own"}) {
        EXPECT_EQ(container.FindTexture(absent), nullptr) << absent;
    }
    // Unload(true) also frees the textures already loaded. The container's references must then
    // read as null and not as stale pointers.
    bundle->Unload(true);
    EXPECT_EQ(container.FindTexture("map"), nullptr) << "a freed texture is not handed out";
}

TEST_F(BigTextureContainerTest, ADestroyedOrDroppedContainerIsNoLongerRegistered) {
    for (const bool destroy : {true, false}) {
        BigTextureContainer& container = Container({Load("big/bg")});
        container.Init();
        ASSERT_EQ(BigTextureContainer::GetBigTextureContainer(), &container);
        if (destroy) {
            world->Destroy(container.GetSceneObject());
        } else {
            BigTextureContainer::DropInstance();
        }
        // Runs after both ways of removal: it lets the destruction take effect, and it shows that
        // a dropped container, whose object is still in the world, does not register again.
        world.Frame();
        EXPECT_EQ(BigTextureContainer::GetBigTextureContainer(), nullptr)
            << (destroy ? "destroyed" : "dropped");
    }
}

TEST_F(BigTextureContainerTest, AnAdapterBindsFoundNamesAndLeavesTheRestAsTheyWere) {
    Texture2D* own = Load("own");
    Container({Load("big/bg"), Load("big/map")}).Init();
    // The first two names are known to the container, the last two are not, and all four images
    // start out showing own.
    const std::vector<RawImage*> images = Screen({"bg", "map", "unknown", ""}, own);
    EXPECT_EQ(images[0]->texture.Get(), Load("big/bg"));
    EXPECT_EQ(images[1]->texture.Get(), Load("big/map"));
    EXPECT_EQ(images[2]->texture.Get(), own);
    EXPECT_EQ(images[3]->texture.Get(), own);
}

TEST_F(BigTextureContainerTest, AnAdapterWithoutARegisteredContainerBindsNothing) {
    Texture2D* own = Load("own");
    struct Case {
        const char* label;
        std::function<void()> before;
    };
    // The order matters: \"never registered\" has to come first, while nothing has been registered
    // yet.
    const std::vector<Case> cases{
        {"never registered", [] {}},
        {"destroyed",
         [&] {
             BigTextureContainer& container = Container({Load("big/bg")});
             container.Init();
             world->Destroy(container.GetSceneObject());
             world.Frame();
         }},
    };
    for (const Case& c : cases) {
        c.before();
        const std::vector<RawImage*> images = Screen({"bg"}, own);
        Container({Load("big/bg")}).Init();  // too late for the adapter made already
        world.Frame();
        EXPECT_EQ(images[0]->texture.Get(), own) << c.label;
        // Drops the container registered just above, which would otherwise still be there for the
        // next case.
        BigTextureContainer::DropInstance();
    }
}

TEST_F(BigTextureContainerTest, AScreenTemplatesBindersAreInPlaceWhenItsAdapterBinds) {
    Container({Load("big/bg")}).Init();
    // The adapter stands before the child image that it names by the path \"Screen/Image\". The
    // reference can only be filled in once the child exists, so binding has to wait until the
    // whole template is built.
    const nlohmann::json screen = nlohmann::json::parse(R"({"objects": [{
        "name": "Screen",
        "components": [{"type": "BigTextureAdapter", "fields": {"m_Binders": [
            {"m_Graphic": {"object": "Screen/Image", "type": "engine.RawImage"}, "m_TextureName": "bg"}]}}],
        "children": [{"name": "Image", "components": [{"type": "engine.RawImage"}]}]}]})");
    const std::vector<engine::SceneObject*> roots = engine::SceneDocument::Instantiate(world.world(), screen);
    ASSERT_EQ(roots.size(), 1u);
    const RawImage* image = roots[0]->Find("Image")->GetComponent<RawImage>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->texture.Get(), Load("big/bg"));
}

}  // namespace
