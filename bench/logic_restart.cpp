// Time and memory of the logic restart. The demo game's two modules are loaded from their signed
// bundles below the persistent path, as a phone loads them, started once by StartGame and then
// restarted 20 times in the same world. Reported: the time of one restart (from RestartLogic to
// the new game running, its frames included) against the first StartGame, and the resident memory
// each restart adds. The module runtime maps a new copy of each module at every load and never
// unloads one, so about the modules' size per restart is expected.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "boot/GameMain.h"
#include "boot/MonoTool.h"
#include "platform/host/ApplicationConfig.h"
#include "platform/scene/SceneDocument.h"
#include "support/BootScene.h"
#include "support/TestFiles.h"
#include "support/TestWorld.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The default number of restarts; the first argument, when given, replaces it.
constexpr int kRestarts = 20;
constexpr double kFrameSeconds = 0.02;
// Frames the game runs between two restarts, so each restarted game ticks its timer.
constexpr int kFramesBetween = 30;
constexpr int kMaximumFramesPerRestart = 10;

const fs::path kDemo = fs::path(KEEL_BINARY_DIR) / "demo";
const fs::path kModuleBundles = kDemo / "resources/codeconfig/gamedll";

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The demo package's own trusted key and metadata list.
void ConfigureLikeTheDemo(engine::ApplicationConfig& config) {
    const nlohmann::json app = nlohmann::json::parse(keel::test::ReadFile(kDemo / "package/app.json"));
    config.moduleKeys = app.at("moduleKeys").get<std::vector<std::string>>();
    config.settings["aotMetadataAssemblies"] = app.at("settings").at("aotMetadataAssemblies");
}

void InstallModuleBundles() {
    const fs::path folder = fs::path(KSN::MonoTool::GetPersistentPath()) / "codeconfig/gamedll";
    fs::create_directories(folder);
    for (const char* name : {"gamedll_firstpass.jpg", "gamedll.jpg", "patched_aot_dlls.jpg"}) {
        fs::copy_file(kModuleBundles / name, folder / name, fs::copy_options::overwrite_existing);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int restarts = argc > 1 ? std::max(1, std::atoi(argv[1])) : kRestarts;
    if (!fs::exists(kModuleBundles / "gamedll.jpg")) {
        std::fprintf(stderr, "logic_restart: no demo module bundles in %s (build demo_package)\n",
                     kModuleBundles.c_str());
        return 1;
    }
    keel::test::TestWorld world(engine::RuntimePlatform::Android, ConfigureLikeTheDemo);
    engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(keel::test::kBootScene));
    InstallModuleBundles();
    GameMain& boot = GameMain::GetInstance();

    const Clock::time_point firstStart = Clock::now();
    boot.StartGame(nullptr);
    const double startSeconds = SecondsSince(firstStart);
    if (!world.log().Contains("[GameDll] 游戏启动")) {
        std::fprintf(stderr, "logic_restart: the demo game did not start\n");
        return 1;
    }
    world.Frames(kFramesBetween, kFrameSeconds);
    const long residentAfterStart = ResidentBytes();

    std::vector<double> restartSeconds;
    int frames = 0;
    for (int restart = 0; restart < restarts; ++restart) {
        const Clock::time_point begun = Clock::now();
        boot.RestartLogic();
        for (int frame = 0; frame < kMaximumFramesPerRestart && !boot.m_IsStartGame; ++frame) {
            world.Frame(kFrameSeconds);
            ++frames;
        }
        restartSeconds.push_back(SecondsSince(begun));
        if (!boot.m_IsStartGame) {
            std::fprintf(stderr, "logic_restart: restart %d did not finish\n", restart + 1);
            return 1;
        }
        world.Frames(kFramesBetween, kFrameSeconds);
    }
    const long residentAfterRestarts = ResidentBytes();

    const double medianRestart = Median(restartSeconds);
    std::printf("first StartGame: %.3f ms\n", startSeconds * 1e3);
    std::printf("restart (median of %d, %.1f frames each): %.3f ms, min %.3f ms, max %.3f ms\n", restarts,
                static_cast<double>(frames) / restarts, medianRestart * 1e3,
                *std::min_element(restartSeconds.begin(), restartSeconds.end()) * 1e3,
                *std::max_element(restartSeconds.begin(), restartSeconds.end()) * 1e3);
    std::printf("ratio restart/first StartGame (time): %.2f\n", medianRestart / startSeconds);
    const double growth = static_cast<double>(residentAfterRestarts - residentAfterStart) / restarts;
    std::printf("resident growth per restart: %.0f KiB over %d restarts\n", growth / 1024, restarts);
    return 0;
}
