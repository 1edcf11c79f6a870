#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "download/BackgroundDownloadManager.h"
#include "support/TableWebFetcher.h"
#include "support/TestWorld.h"

namespace keel::test {

// An Android world whose download root is a CDN answered by a table (no network), and the manager
// on its own object. Helpers publish files on the CDN and step frames of 0.1 s until something
// holds; everything runs on the driven clock.
class DownloadFixture {
public:
    DownloadFixture();

    BackgroundDownloadManager& manager() { return m_manager; }
    TableWebFetcher& net() { return *m_net; }
    // The CDN's address of `name` below the download root.
    static std::string Url(std::string_view name);
    int Requests(std::string_view name) const { return m_net->RequestCount(Url(name)); }
    TestWorld& world() { return m_world; }
    const std::filesystem::path& persistent() const { return m_persistent; }

    void Publish(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    void Publish(const std::string& name, std::string_view text) const;
    // Steps frames of `seconds` until `condition` holds, at most `maxFrames`. Before each frame the
    // worker pool finishes what it was given, so writes and unpackings take the same frames on
    // every machine.
    bool StepUntil(const std::function<bool()>& condition, double seconds = 0.1, int maxFrames = 1000);
    // The same without waiting for the workers, for a test that holds them.
    bool StepFramesUntil(const std::function<bool()>& condition, int maxFrames = 1000);
    bool Logged(std::string_view text) { return m_world.log().Contains(text); }
    // The position of the first log line containing `text`, or -1.
    long LogIndex(std::string_view text);
    std::string ReadPersistent(const std::string& relative) const;
    void WriteMarker(const std::string& name) const;
    std::string DumpLog();

private:
    std::shared_ptr<TableWebFetcher> m_net = std::make_shared<TableWebFetcher>();
    TestWorld m_world;
    std::filesystem::path m_persistent;
    BackgroundDownloadManager& m_manager;
};

}  // namespace keel::test
