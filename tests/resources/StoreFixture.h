#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/BackgroundDownloadManager.h"
#include "platform/core/Hash128.h"
#include "resources/BundleStore.h"
#include "support/LoopbackCdn.h"
#include "support/TempFolder.h"
#include "support/TestWorld.h"

namespace keel::test {

// An Android world with a bundle store of the UI set ("codeconfig") over the persistent path, the
// background download manager pointed at a loopback CDN, and helpers that write real bundles (made
// by the publisher's writers) to the writable folder or the CDN. Frames are 0.1 s of driven time.
class StoreFixture {
public:
    static constexpr const char* kList = "codeconfig.jpg";

    StoreFixture();

    TestWorld& world() { return m_world; }
    LoopbackCdn& cdn() { return m_cdn; }
    BundleStore& store() { return *m_store; }
    BackgroundDownloadManager& manager() { return m_manager; }
    std::filesystem::path Writable(const std::string& name) const { return m_folder / name; }

    // A bundle holding the text asset "id" with `name` as its text.
    static std::vector<std::uint8_t> MakeBundle(const std::string& name);
    static engine::Hash128 HashOf(const std::vector<std::uint8_t>& bytes) {
        return engine::Hash128::OfBytes(bytes);
    }
    void WriteWritable(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    void PublishOnCdn(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    // The list: each bundle with the hash of MakeBundle(name) and its dependencies.
    void WriteList(const std::vector<std::pair<std::string, std::vector<std::string>>>& bundles) const;
    // Initialise with a fresh list and step until it reports; the reported success.
    bool Initialise();

    bool StepUntil(const std::function<bool()>& condition,
                   std::chrono::seconds deadline = std::chrono::seconds(20));
    long Count(std::string_view text);
    std::string DumpLog();

private:
    TestWorld m_world;
    TempFolder m_cdnFolder;
    LoopbackCdn m_cdn;
    std::filesystem::path m_folder;
    BackgroundDownloadManager& m_manager;
    std::unique_ptr<BundleStore> m_store;
};

}  // namespace keel::test
