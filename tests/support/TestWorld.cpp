#include "support/TestWorld.h"

#include <fstream>
#include <stdexcept>

#include "platform/core/DrivenClock.h"
#include "platform/host/Application.h"
#include "platform/host/BuiltinResources.h"
#include "platform/host/Settings.h"
#include "platform/net/WebFetcher.h"

namespace keel::test {

TestWorld::TestWorld(engine::RuntimePlatform platform, const Configure& configure,
                     std::optional<std::filesystem::path> packageFolder,
                     std::shared_ptr<engine::WebFetcher> webFetcher)
    : m_packageFolder(packageFolder.value_or(m_package.path())) {
    for (const char* folder : {"data", "resources", "scenes"}) {
        std::filesystem::create_directories(m_packageFolder / folder);
    }
    engine::ApplicationConfig config =
        engine::Application::ForTests(platform, m_writable.path(), m_packageFolder).Config();
    if (configure) {
        configure(config);
    }
    engine::WorldSetup setup;
    setup.application = std::make_unique<engine::Application>(std::move(config));
    setup.settings = engine::Settings::InMemory();
    setup.clock = std::make_unique<engine::DrivenClock>();
    setup.resources = std::make_unique<engine::BuiltinResources>(m_packageFolder / "resources");
    setup.webFetcher = std::move(webFetcher);
    m_world = std::make_unique<engine::World>(std::move(setup));
}

TestWorld::~TestWorld() = default;

void TestWorld::Frames(int count, double seconds) {
    for (int i = 0; i < count; ++i) {
        m_world->Frame(seconds);
    }
}

void TestWorld::WritePackageFile(const std::filesystem::path& relative, std::string_view bytes) const {
    const std::filesystem::path target = m_packageFolder / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream output(target, std::ios::binary | std::ios::trunc);
    output.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!output) {
        throw std::runtime_error("TestWorld: cannot write " + target.string());
    }
}

}  // namespace keel::test
