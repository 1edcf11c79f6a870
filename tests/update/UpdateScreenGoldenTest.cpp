#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/host/Screen.h"
#include "platform/raster/ImageReduce.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "support/GoldenImage.h"
#include "support/TestFiles.h"
#include "support/TestWorld.h"
#include "support/UpdateScreenDocument.h"
#include "update/UpdateLanguage.h"
#include "update/UpdateScreenLayout.h"
#include "update/UpdateUI.h"

namespace {

using keel::test::GoldenImage;

constexpr const char* kDownloading = "正在下载更新 0.40MB/1.00MB";
constexpr const char* kStackTrace =
    "更新出现未知错误\n<size=16>version record 12: the signature does not match the publisher's key</size>"
    "<size=16>\n  at UpdateManager.CheckRecord (update/UpdateManager.cpp:318)\n"
    "  at UpdateManager.OnRemoteConfig (update/UpdateManager.cpp:447)\n"
    "  at engine.RoutineScheduler.Resume (platform/scene/RoutineScheduler.cpp:92)</size>";

// The update screen of the demo package's boot scene on a screen of the asked size, the labels
// from the package's string table, downloading at 40 %.
// The middle of the progress bar's filled part in the frame's last row of it, in pixels.
float BarCentre(const engine::Image& frame) {
    const engine::Color32 fill{79, 194, 250, 255};
    for (int32_t y = frame.Height() - 1; y >= 0; --y) {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t x = 0; x < frame.Width(); ++x) {
            if (frame.GetPixel(x, y) == fill) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        if (first >= 0) {
            return static_cast<float>(first + last) / 2.0f;
        }
    }
    ADD_FAILURE() << "no bar fill in the frame";
    return 0.0f;
}

class UpdateScreenGoldenTest : public ::testing::Test {
protected:
    void Load(int32_t width, int32_t height) {
        m_world.world().GetScreen().SetResolution(width, height);
        const nlohmann::json document = keel::test::UpdateScreenDocument();
        engine::SceneObject* root = engine::SceneDocument::Instantiate(m_world.world(), document).at(0);
        m_ui = root->GetComponentInChildren<UpdateUI>();
        ASSERT_NE(m_ui, nullptr);
        m_world.WritePackageFile(
            "resources/c_language.csv",
            keel::test::ReadFile(KEEL_SOURCE_DIR "/examples/demo-package/resources/c_language.csv"));
        UpdateLanguage lang;
        lang.Init();
        m_ui->Init(lang);
        m_ui->SetInfo(kDownloading);
        m_ui->SetProgress(0.4f);
    }

    const engine::Image& Draw() {
        m_world.world().Frame(1.0 / 30.0);
        return m_world.world().Framebuffer();
    }

    // The frame drawn, reduced to fit the goldens' size.
    static engine::Image Reduced(const engine::Image& frame) {
        const double scale = std::min({1.0, double(GoldenImage::kMaxWidth) / frame.Width(),
                                       double(GoldenImage::kMaxHeight) / frame.Height()});
        return engine::ReduceImage(frame, static_cast<int32_t>(frame.Width() * scale + 0.5),
                                   static_cast<int32_t>(frame.Height() * scale + 0.5));
    }

    engine::Image Picture() { return Reduced(Draw()); }

    keel::test::TestWorld m_world;
    UpdateUI* m_ui = nullptr;
};

TEST_F(UpdateScreenGoldenTest, DownloadingWithTheInformationLineAndAFortyPercentBar) {
    Load(1920, 1080);
    EXPECT_TRUE(GoldenImage::FromEnvironment().Check(Picture(), "update_screen_downloading"));
}

TEST_F(UpdateScreenGoldenTest, ErrorDialogWithAStackTrace) {
    Load(1920, 1080);
    m_ui->ShowDialog(kStackTrace, true);
    EXPECT_TRUE(GoldenImage::FromEnvironment().Check(Picture(), "update_screen_error_dialog"));
}

// Narrower than 16:9: bars above and below; wider than 20:9: bars at the sides.
TEST_F(UpdateScreenGoldenTest, LetterboxAndPillarbox) {
    constexpr engine::Color32 kBar{0, 0, 0, 255};
    Load(1024, 768);
    const engine::Image& letterbox = Draw();
    // 1024 / (16 / 9) = 576 rows of picture, 96 of bar above and below.
    EXPECT_EQ(letterbox.GetPixel(512, 95), kBar);
    EXPECT_NE(letterbox.GetPixel(512, 96), kBar);
    EXPECT_NE(letterbox.GetPixel(512, 671), kBar);
    EXPECT_EQ(letterbox.GetPixel(512, 672), kBar);
    EXPECT_TRUE(GoldenImage::FromEnvironment().Check(Reduced(letterbox), "update_screen_letterbox_1024x768"));

    m_world.world().GetScreen().SetResolution(2560, 1080);
    const engine::Image& pillarbox = Draw();
    // 1080 * 20 / 9 = 2400 columns of picture, 80 of bar at each side.
    EXPECT_EQ(pillarbox.GetPixel(79, 540), kBar);
    EXPECT_NE(pillarbox.GetPixel(80, 540), kBar);
    EXPECT_NE(pillarbox.GetPixel(2479, 540), kBar);
    EXPECT_EQ(pillarbox.GetPixel(2480, 540), kBar);
    EXPECT_TRUE(
        GoldenImage::FromEnvironment().Check(Reduced(pillarbox), "update_screen_pillarbox_2560x1080"));
}

// A phone in landscape with a 100-pixel notch on the left: the controls move out of it (by half
// the notch, as they are centred in what is left), the background still fills the screen. The
// picture shows the notch as the device's black cut-out.
TEST_F(UpdateScreenGoldenTest, SafeAreaKeepsTheControlsOutOfANotch) {
    Load(2340, 1080);
    const engine::Image& full = Draw();
    const float barCentre = BarCentre(full);
    m_world.world().GetScreen().SetSafeArea({100, 0, 2240, 1080});
    engine::Image notched = Draw();
    EXPECT_FLOAT_EQ(BarCentre(notched) - barCentre, 50.0f);
    for (int32_t y = 340; y < 740; ++y) {
        for (int32_t x = 0; x < 100; ++x) {
            notched.SetPixel(x, y, {0, 0, 0, 255});
        }
    }
    EXPECT_TRUE(GoldenImage::FromEnvironment().Check(Reduced(notched), "update_screen_notch_2340x1080"));
}

TEST(UpdateScreenLayoutTest, SafeAreaAnchorsWithinTheFrame) {
    const struct {
        engine::Rect frame;
        engine::Rect area;
        engine::Rect anchors;
    } cases[] = {
        {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {{0, 0, 1, 1}, {0.1f, 0, 0.8f, 1}, {0.1f, 0, 0.8f, 1}},
        // A pillarboxed frame and a notch inside the left bar: the frame is safe already.
        {{0.03125f, 0, 0.9375f, 1}, {0.02f, 0, 0.98f, 1}, {0, 0, 1, 1}},
        // A notch reaching into the frame.
        {{0.25f, 0, 0.5f, 1}, {0.375f, 0, 0.625f, 1}, {0.25f, 0, 0.75f, 1}},
        // A letterboxed frame: the safe area's full height is the frame's full height.
        {{0, 0.125f, 1, 0.75f}, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const engine::Rect anchors = UpdateScreenLayout::AnchorsWithin(c.frame, c.area);
        EXPECT_FLOAT_EQ(anchors.x, c.anchors.x);
        EXPECT_FLOAT_EQ(anchors.y, c.anchors.y);
        EXPECT_FLOAT_EQ(anchors.width, c.anchors.width);
        EXPECT_FLOAT_EQ(anchors.height, c.anchors.height);
    }
}

}  // namespace
