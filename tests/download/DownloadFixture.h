#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "download/BackgroundDownloadManager.h"
#include "support/LoopbackCdn.h"
#include "support/TempFolder.h"
#include "support/TestWorld.h"

namespace keel::test {

// An Android world whose download root is a loopback CDN serving a folder, and the manager on its
// own object. Helpers publish files on the CDN and step frames of 0.1 s until something holds.
class DownloadFixture {
public:
    DownloadFixture();

    BackgroundDownloadManager& manager() { return m_manager; }
    LoopbackCdn& cdn() { return m_cdn; }
    TestWorld& world() { return m_world; }
    const std::filesystem::path& persistent() const { return m_persistent; }

    void Publish(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    void Publish(const std::string& name, std::string_view text) const;
    // Steps frames of `seconds` until `condition` holds or `deadline` of real time has passed.
    bool StepUntil(const std::function<bool()>& condition, double seconds = 0.1,
                   std::chrono::seconds deadline = std::chrono::seconds(20));
    bool Logged(std::string_view text) { return m_world.log().Contains(text); }
    // The position of the first log line containing `text`, or -1.
    long LogIndex(std::string_view text);
    std::string ReadPersistent(const std::string& relative) const;
    void WriteMarker(const std::string& name) const;
    std::string DumpLog();

private:
    TestWorld m_world;
    TempFolder m_cdnFolder;
    LoopbackCdn m_cdn;
    std::filesystem::path m_persistent;
    BackgroundDownloadManager& m_manager;
};

}  // namespace keel::test
