#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "boot/GameMain.h"
#include "boot/MonoTool.h"
#include "download/BackgroundDownloadManager.h"
#include "platform/host/ApplicationConfig.h"
#include "support/LoopbackCdn.h"
#include "support/TestFiles.h"
#include "support/TestWorld.h"

namespace {

using namespace std::chrono_literals;
using keel::test::LoopbackCdn;
using keel::test::TestWorld;

struct SlowCdn {
    const char* name;
    nlohmann::json settings;
    LoopbackCdn::Fault fault;
    const char* error;
};

void PrintTo(const SlowCdn& cdn, std::ostream* out) {
    *out << cdn.name;
}

class TransferLimitsTest : public ::testing::TestWithParam<SlowCdn> {};

// The app.json settings bound a real transfer over the network: a sub-package that the CDN drips
// below the minimum rate, or too slowly for the deadline, fails like a dropped connection after
// about the window or the deadline of the settings, and is not marked.
TEST_P(TransferLimitsTest, ADripFailsTheDownloadAtTheLimitOfTheSettings) {
    const SlowCdn& slow = GetParam();
    TestWorld world(engine::RuntimePlatform::Android,
                    [&slow](engine::ApplicationConfig& config) { config.settings.update(slow.settings); });
    LoopbackCdn cdn;
    cdn.SetRoute("/pkg.7z", keel::test::IncompressibleBytes(100'000));
    cdn.InjectFault("/pkg.7z", slow.fault);
    GameMain::m_remoteAsssetsDownloadURLRoot = cdn.Url("/");
    std::filesystem::create_directories(KSN::MonoTool::GetPersistentPath());
    const std::string failure =
        std::string("[BackgroundDownloadManager] 下载资源分包遇到错误 pkg ") + slow.error;

    const auto started = std::chrono::steady_clock::now();
    BackgroundDownloadManager::CreateInstance(world.world()).Init({{{"pkg", 100'000}}});
    // The transfer runs on the network thread in real time: frames are stepped while it does.
    while (!world.log().Contains(failure) && std::chrono::steady_clock::now() - started < 10s) {
        world.Frame(0.1);
        std::this_thread::sleep_for(10ms);
    }

    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(world.log().Contains(failure));
    EXPECT_GE(elapsed, 900ms);
    EXPECT_LT(elapsed, 5s);
    EXPECT_FALSE(std::filesystem::exists(KSN::MonoTool::GetPersistentPath() + "pkg.exist"));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, TransferLimitsTest,
    ::testing::Values(SlowCdn{"BelowTheMinimumRate",
                              {{"transferMinBytesPerSecond", 1024}, {"transferRateWindowSeconds", 1}},
                              {.dripBytesPerSecond = 200},
                              "Operation too slow"},
                      SlowCdn{"PastTheDeadline",
                              {{"transferBaseSeconds", 1}, {"transferSecondsPerMegabyte", 0}},
                              {.dripBytesPerSecond = 20'000},
                              "Operation timed out"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
