/*
 * Builds the world, the table of served files and the manager that the download tests share, and
 * drives them frame by frame. Publish and the download root both take their addresses from Url, so
 * they share one prefix. A test typically publishes files, asks the manager for them, steps until
 * a condition holds, then checks the log or the persistent folder.
 */
#include "DownloadFixture.h"

#include <fstream>
#include <iterator>

#include "boot/GameMain.h"
#include "boot/MonoTool.h"
#include "platform/core/TaskPool.h"

namespace keel::test {

namespace fs = std::filesystem;

// Members are built in the order the header declares them: m_net before the world that takes it,
// the world before the manager made from it.
DownloadFixture::DownloadFixture()
    : m_world(engine::RuntimePlatform::Android, nullptr, std::nullopt, m_net),
      m_persistent(KSN::MonoTool::GetPersistentPath()),
      m_manager(BackgroundDownloadManager::CreateInstance(m_world.world())) {
    GameMain::m_remoteAsssetsDownloadURLRoot = Url("");
    fs::create_directories(m_persistent);
}

std::string DownloadFixture::Url(std::string_view name) {
    return "http://cdn.test/" + std::string(name);
}

void DownloadFixture::Publish(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    Publish(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void DownloadFixture::Publish(const std::string& name, std::string_view text) const {
    m_net->Serve(Url(name), text);
}

bool DownloadFixture::StepUntil(const std::function<bool()>& condition, double seconds, int maxFrames) {
    for (int frame = 0; frame < maxFrames; ++frame) {
        if (condition()) {
            return true;
        }
        engine::TaskPool::Instance().WaitAll();
        m_world.Frame(seconds);
    }
    // Checks once more after the last frame, so 1000 frames allow 1001 checks.
    return condition();
}

bool DownloadFixture::StepFramesUntil(const std::function<bool()>& condition, int maxFrames) {
    for (int frame = 0; frame < maxFrames && !condition(); ++frame) {
        m_world.Frame(0.1);
    }
    return condition();
}

long DownloadFixture::LogIndex(std::string_view text) {
    const auto entries = m_world.log().Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].line.find(text) != std::string::npos) {
            return static_cast<long>(i);
        }
    }
    // -1 is below every real position, so in a comparison a missing line counts as earliest.
    return -1;
}

std::string DownloadFixture::ReadPersistent(const std::string& relative) const {
    std::ifstream input(m_persistent / relative, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(input), {});
}

void DownloadFixture::WriteMarker(const std::string& name) const {
    std::ofstream(m_persistent / (name + ".exist")).flush();
}

std::string DownloadFixture::DumpLog() {
    std::string text;
    for (const auto& entry : m_world.log().Entries()) {
        text += "\n  " + entry.line;
    }
    return text;
}

}  // namespace keel::test
