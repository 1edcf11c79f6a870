#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/assets/Texture2D.h"
#include "platform/scene/World.h"
#include "resources/BigTextureContainer.h"
#include "support/TestWorld.h"

namespace {

using engine::Texture2D;

std::unique_ptr<Texture2D> Texture(int width) {
    return std::make_unique<Texture2D>(Texture2D::Data{width, 16, {}});
}

class BigTextureContainerTest : public ::testing::Test {
protected:
    BigTextureContainerTest() { BigTextureContainer::DropInstance(); }

    keel::test::TestWorld world;
};

TEST_F(BigTextureContainerTest, InitRegistersAndFindsEachTextureUnderItsNameTheLaterOfTwoWinning) {
    const std::unique_ptr<Texture2D> first = Texture(100);
    const std::unique_ptr<Texture2D> second = Texture(200);
    std::unique_ptr<Texture2D> freed = Texture(300);
    BigTextureContainer& container = world->CreateObject("Textures").AddComponent<BigTextureContainer>();
    container.m_Textures = {{"bg", first.get()}, {"map", freed.get()}, {"bg", second.get()}};
    EXPECT_EQ(BigTextureContainer::GetBigTextureContainer(), nullptr) << "nothing registered before Init";

    container.Init();
    EXPECT_EQ(BigTextureContainer::GetBigTextureContainer(), &container);
    EXPECT_EQ(container.FindTexture("bg"), second.get());
    EXPECT_EQ(container.FindTexture("map"), freed.get());
    EXPECT_EQ(container.FindTexture("BG"), nullptr);
    EXPECT_EQ(container.FindTexture(""), nullptr);
    freed.reset();
    EXPECT_EQ(container.FindTexture("map"), nullptr) << "a freed texture is not handed out";
}

TEST_F(BigTextureContainerTest, ADestroyedOrDroppedContainerIsNoLongerRegistered) {
    const std::unique_ptr<Texture2D> texture = Texture(64);
    for (const bool destroy : {true, false}) {
        BigTextureContainer& container = world->CreateObject("Textures").AddComponent<BigTextureContainer>();
        container.m_Textures = {{"bg", texture.get()}};
        container.Init();
        ASSERT_EQ(BigTextureContainer::GetBigTextureContainer(), &container);
        if (destroy) {
            world->Destroy(container.GetSceneObject());
        } else {
            BigTextureContainer::DropInstance();
        }
        world.Frame();
        EXPECT_EQ(BigTextureContainer::GetBigTextureContainer(), nullptr)
            << (destroy ? "destroyed" : "dropped");
    }
}

}  // namespace
