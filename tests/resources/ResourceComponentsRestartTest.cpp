/*
 * Runs a restart teardown while a music download is in flight and a texture container is
 * registered, and checks that one frame later both are gone. The loader and the container share an
 * object marked to outlive scene changes, so the teardown itself has to end their work.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "boot/BootServices.h"
#include "platform/assets/Texture2D.h"
#include "platform/host/RuntimePlatform.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "resources/BigTextureContainer.h"
#include "resources/WebAudioLoader.h"
#include "support/AudioFiles.h"
#include "support/TableWebFetcher.h"
#include "support/TestWorld.h"

namespace {

using keel::test::TableWebFetcher;

TEST(ResourceComponentsRestartTest, TheRestartAbortsMusicDownloadsAndForgetsTheTextureContainer) {
    auto fetcher = std::make_shared<TableWebFetcher>();
    keel::test::TestWorld world(engine::RuntimePlatform::Android, nullptr, std::nullopt, fetcher);
    const std::vector<std::uint8_t> music = keel::test::ToneFile({keel::test::ToneCodec::Vorbis});
    // The answer is held back for 30 frames, so the download is still in flight after the one
    // frame that runs before the teardown.
    fetcher->Serve("https://cdn.test/theme.ogg",
                   TableWebFetcher::Answer{.body = std::string(music.begin(), music.end()), .frames = 30});

    // A loader on an object kept across scenes: the restart does not destroy it, so its download
    // must end with the teardown.
    engine::SceneObject& kept = world->CreateObject("Music");
    kept.DontDestroyOnLoad();
    KSN::WebAudioLoader& loader = kept.AddComponent<KSN::WebAudioLoader>();
    loader.m_AudioURL = "https://cdn.test/theme.ogg";
    loader.StartPlay();
    const std::unique_ptr<engine::Texture2D> texture =
        std::make_unique<engine::Texture2D>(engine::Texture2D::Data{8, 8, {}});
    BigTextureContainer& container = kept.AddComponent<BigTextureContainer>();
    container.m_Textures = {texture.get()};
    container.Init();
    world.Frame();
    ASSERT_EQ(fetcher->InFlight(), 1u);

    BootServices::Instance().RunRestartTeardown();
    world.Frame();
    EXPECT_EQ(fetcher->InFlight(), 0u);
    EXPECT_EQ(BigTextureContainer::GetBigTextureContainer(), nullptr);
    // 40 frames are more than the 30 the answer needs, so a download that had survived would have
    // delivered its clip by now.
    world.Frames(40);
    EXPECT_EQ(loader.WebAudio(), nullptr);
}

}  // namespace
