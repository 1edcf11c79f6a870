#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "boot/MonoTool.h"
#include "platform/core/Hash128.h"
#include "platform/scene/World.h"
#include "publisher/AssetBundleManifestWriter.h"
#include "publisher/AssetBundleWriter.h"
#include "resources/AssetbundleLoader.h"
#include "support/TestWorld.h"

namespace keel::bench {

// A world with one loader of the UI set ("codeconfig") on a kept "GameMain", over bundles that a
// program writes to the writable folder with their list. Frames run on the driven clock.
class LoaderBench {
public:
    struct Bundle {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> deps;
    };

    explicit LoaderBench(const std::vector<Bundle>& bundles)
        : m_Folder(std::filesystem::path(KSN::MonoTool::GetPersistentPath()) / "codeconfig") {
        engine::AssetBundleManifestWriter list;
        for (const Bundle& bundle : bundles) {
            Write(bundle.name, bundle.bytes);
            list.Add(bundle.name, engine::Hash128::OfBytes(bundle.bytes), bundle.deps);
        }
        Write("codeconfig.jpg", list.ToBundle());
        engine::SceneObject& gameMain = m_World->CreateObject("GameMain");
        gameMain.DontDestroyOnLoad();
        m_Loader = &gameMain.AddComponent<AssetbundleLoader>();
        bool ready = false;
        m_Loader->Initialize("codeconfig", "codeconfig.jpg", [&](bool success) {
            if (!success) {
                throw std::runtime_error("the bundle list was not read");
            }
            ready = true;
        });
        StepUntil([&] { return ready; });
    }

    AssetbundleLoader& Loader() { return *m_Loader; }
    engine::World& World() { return m_World.world(); }
    std::filesystem::path File(const std::string& name) const { return m_Folder / name; }

    // Frames until `done`, as fast as they go, or each lasting at least 1/60 s of real time, as a
    // game's do (`paced`); how many. Each frame's main-thread time goes to `frameTimes` when given.
    template <class Condition>
    int StepUntil(const Condition& done, std::vector<double>* frameTimes = nullptr, bool paced = false) {
        int frames = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            const auto start = std::chrono::steady_clock::now();
            if (start > deadline) {
                throw std::runtime_error("the loads never finished");
            }
            m_World.Frame(1.0 / 60);
            if (paced) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
            }
            if (frameTimes != nullptr) {
                frameTimes->push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                        .count());
            }
            ++frames;
        }
        return frames;
    }

    // The main-thread time of `count` frames with nothing to do.
    std::vector<double> IdleFrames(int count) {
        std::vector<double> times;
        int frames = 0;
        StepUntil([&] { return frames++ == count; }, &times);
        return times;
    }

    static double Percentile(std::vector<double> values, double fraction) {
        if (values.empty()) {
            return 0.0;
        }
        std::sort(values.begin(), values.end());
        return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
    }

private:
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::filesystem::path target = m_Folder / name;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    keel::test::TestWorld m_World;
    std::filesystem::path m_Folder;
    AssetbundleLoader* m_Loader = nullptr;
};

}  // namespace keel::bench
