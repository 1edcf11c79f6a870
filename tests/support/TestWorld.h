#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/host/ApplicationConfig.h"
#include "platform/host/RuntimePlatform.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace engine {
class WebFetcher;
}

namespace keel::test {

// A world for tests: a driven clock, temporary writable and package folders, an in-memory
// settings store, the engine log captured (and kept off the console), and any platform. The
// package folder has the layout of an application package (data/, resources/, scenes/).
class TestWorld {
public:
    using Configure = std::function<void(engine::ApplicationConfig&)>;

    // `packageFolder`, when given, is used instead of a temporary one and outlives the world (a
    // test that starts the application several times keeps its package, as a phone does).
    // `webFetcher`, when given, answers the world's web requests instead of the network thread.
    explicit TestWorld(engine::RuntimePlatform platform = engine::RuntimePlatform::Android,
                       const Configure& configure = nullptr,
                       std::optional<std::filesystem::path> packageFolder = std::nullopt,
                       std::shared_ptr<engine::WebFetcher> webFetcher = nullptr);
    ~TestWorld();

    engine::World& world() { return *m_world; }
    engine::World* operator->() { return m_world.get(); }
    engine::CaptureLogSink& log() { return m_log.log(); }
    const std::filesystem::path& writableFolder() const { return m_writable.path(); }
    const std::filesystem::path& packageFolder() const { return m_packageFolder; }

    // One frame of exactly `seconds`, or `count` of them.
    void Frame(double seconds = 0.02) { m_world->Frame(seconds); }
    void Frames(int count, double seconds = 0.02);

    // Writes a file below the package folder, creating its folders.
    void WritePackageFile(const std::filesystem::path& relative, std::string_view bytes) const;

private:
    TempFolder m_writable;
    TempFolder m_package;
    std::filesystem::path m_packageFolder;
    LogCapture m_log;  // outlives the world, which may log while it ends
    std::unique_ptr<engine::World> m_world;
};

}  // namespace keel::test
