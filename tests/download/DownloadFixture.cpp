#include "DownloadFixture.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "boot/GameMain.h"
#include "boot/MonoTool.h"

namespace keel::test {

namespace fs = std::filesystem;

DownloadFixture::DownloadFixture()
    : m_persistent(KSN::MonoTool::GetPersistentPath()),
      m_manager(BackgroundDownloadManager::CreateInstance(m_world.world())) {
    m_cdn.ServeFolder(m_cdnFolder.path());
    GameMain::m_remoteAsssetsDownloadURLRoot = m_cdn.Url("/");
    fs::create_directories(m_persistent);
}

void DownloadFixture::Publish(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    Publish(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void DownloadFixture::Publish(const std::string& name, std::string_view text) const {
    const fs::path target = m_cdnFolder.path() / name;
    fs::create_directories(target.parent_path());
    std::ofstream output(target, std::ios::binary | std::ios::trunc);
    output.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!output) {
        throw std::runtime_error("cannot publish " + name);
    }
}

bool DownloadFixture::StepUntil(const std::function<bool()>& condition, double seconds,
                                std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        m_world.Frame(seconds);
    }
    return true;
}

long DownloadFixture::LogIndex(std::string_view text) {
    const auto entries = m_world.log().Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].line.find(text) != std::string::npos) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

std::string DownloadFixture::ReadPersistent(const std::string& relative) const {
    std::ifstream input(m_persistent / relative, std::ios::binary);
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
