/*
 * Builds the world, CDN and store that the store tests share, with helpers to write bundles and to
 * step frames. A test writes its list and bundles first, calls Initialise, and then runs frames
 * with StepUntil until its condition holds. A test picks the source of a bundle by writing it to
 * the writable folder or to the CDN folder.
 */
#include "StoreFixture.h"

#include <fstream>
#include <stdexcept>

#include "boot/GameMain.h"
#include "boot/MonoTool.h"
#include "publisher/AssetBundleManifestWriter.h"
#include "publisher/AssetBundleWriter.h"

namespace keel::test {

namespace fs = std::filesystem;

namespace {

// Creates the parent folders, so names such as ui/remote.jpg work, and throws on failure so that a
// test does not run on without its data.
void WriteBytes(const fs::path& target, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(target.parent_path());
    std::ofstream output(target, std::ios::binary | std::ios::trunc);
    output.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!output) {
        throw std::runtime_error("cannot write " + target.string());
    }
}

}  // namespace

// The member order in the class matters: the world comes first because the manager and the store
// are built on it, and the store comes last so that it is destroyed before the world.
StoreFixture::StoreFixture()
    : m_folder(fs::path(KSN::MonoTool::GetPersistentPath()) / "codeconfig"),
      m_manager(BackgroundDownloadManager::CreateInstance(m_world.world())),
      m_store(std::make_unique<BundleStore>(m_world.world())) {
    m_cdn.ServeFolder(m_cdnFolder.path());
    GameMain::m_remoteAsssetsDownloadURLRoot = m_cdn.Url("/");
    fs::create_directories(m_folder);
    m_store->SetBaseLocations({(m_world.packageFolder() / "resources" / "codeconfig").string(),
                               "file://" + m_folder.string(), m_folder.string()});
    m_store->SetSubFolder("codeconfig");
}

std::vector<std::uint8_t> StoreFixture::MakeBundle(const std::string& name) {
    return engine::AssetBundleWriter().AddText("id", name).ToBytes();
}

void StoreFixture::WriteWritable(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    WriteBytes(m_folder / name, bytes);
}

void StoreFixture::PublishOnCdn(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    WriteBytes(m_cdnFolder.path() / "codeconfig" / name, bytes);
}

void StoreFixture::WriteList(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& bundles) const {
    engine::AssetBundleManifestWriter list;
    for (const auto& [name, deps] : bundles) {
        // The hash is that of MakeBundle(name), so other bytes written under this name count as
        // broken.
        list.Add(name, HashOf(MakeBundle(name)), deps);
    }
    WriteBytes(m_folder / kList, list.ToBundle());
}

// A store that does not report at all throws instead of giving false, so a test expecting a failed
// list cannot pass on a hang.
bool StoreFixture::Initialise() {
    std::optional<bool> reported;
    m_store->Initialise(kList, true, [&](bool success) { reported = success; });
    if (!StepUntil([&] { return reported.has_value(); })) {
        throw std::runtime_error("the store never reported its list" + DumpLog());
    }
    return *reported;
}

// The condition is checked before the first frame, so one that holds already runs no frame. The
// deadline is real time, while each frame advances the world by 0.1 s of driven time.
bool StoreFixture::StepUntil(const std::function<bool()>& condition, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        m_world.Frame(0.1);
    }
    return true;
}

// Counts log entries, not occurrences: a line with the text twice adds 1.
long StoreFixture::Count(std::string_view text) {
    long count = 0;
    for (const auto& entry : m_world.log().Entries()) {
        count += entry.line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

std::string StoreFixture::DumpLog() {
    std::string text;
    for (const auto& entry : m_world.log().Entries()) {
        text += "\n  " + entry.line;
    }
    return text;
}

}  // namespace keel::test
