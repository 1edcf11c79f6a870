#include "support/UpdateFlowFixture.h"

#include "boot/GameMain.h"
#include "boot/MonoTool.h"
#include "platform/core/TaskPool.h"
#include "platform/host/Application.h"
#include "platform/scene/SceneDocument.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "support/SevenZipBuilder.h"
#include "support/TestFiles.h"
#include "support/ZipBuilder.h"
#include "update/UpdateUI.h"

namespace keel::test {

namespace {

namespace fs = std::filesystem;

std::string CdnFolder(int cdn) { return "cdn" + std::to_string(cdn); }

constexpr double kFrameSeconds = 0.1;
constexpr int kSettleFrames = 6000;

}  // namespace

UpdateFlowFixture::UpdateFlowFixture() = default;

UpdateFlowFixture::~UpdateFlowFixture() = default;

void UpdateFlowFixture::ShipPackage(int resVersion, const Files& files) {
    m_shippedVersion = resVersion;
    m_shippedFiles = files;
}

void UpdateFlowFixture::ShipMinimalPackage(const std::vector<std::pair<std::string, Files>>& subPackages,
                                           bool listDigests) {
    m_shipPackZip = false;
    nlohmann::ordered_json list = {{"infos", nlohmann::ordered_json::array()}};
    for (const auto& [name, files] : subPackages) {
        SevenZipBuilder archive;
        for (const auto& [entry, content] : files) {
            archive.Add(entry, content);
        }
        const std::vector<uint8_t> bytes = archive.Build();
        PublishRawPatch(0, name + ".7z", bytes);
        list["infos"].push_back({{"name", name}, {"size", static_cast<int64_t>(bytes.size())}});
        if (listDigests) {
            list["infos"].back()["sha256"] =
                engine::Sha256Digest::ToHex(engine::Sha256Digest::OfBytes(bytes));
        }
    }
    m_minimalBundles = list.dump(2);
}

std::string UpdateFlowFixture::PatchPath(int cdn, const std::string& name) const {
    return PatchPathIn(CdnFolder(cdn), name);
}

std::string UpdateFlowFixture::PatchPathIn(const std::string& cdnFolder, const std::string& name) const {
    return "/" + cdnFolder + "/" + m_cdnVersion + "/" + name;
}

void UpdateFlowFixture::PublishRemoteConfig(int cdn, int resVersion, int64_t fullPatchSize,
                                            const std::vector<std::pair<int, int64_t>>& patchSizes) {
    nlohmann::ordered_json config = {{"resVersion", resVersion},
                                     {"cdns", nlohmann::ordered_json::array()},
                                     {"fullPatchSize", fullPatchSize},
                                     {"patchFileInfos", nlohmann::ordered_json::array()}};
    for (const std::string& folder : m_remoteCdnFolders) {
        config["cdns"].push_back({{"patchUrl", Url("/" + folder)}});
    }
    for (const auto& [version, size] : patchSizes) {
        config["patchFileInfos"].push_back({{"version", version}, {"size", size}});
    }
    PublishRawRemoteConfig(cdn, config.dump(2));
}

void UpdateFlowFixture::PublishRawRemoteConfig(int cdn, const std::string& text) {
    PublishFile(CdnFolder(cdn), "versionconfig.json", text);
}

engine::Sha256Digest::Value UpdateFlowFixture::PublishPatch(int cdn, const std::string& archiveName,
                                                            const Files& files) {
    return PublishPatchIn(CdnFolder(cdn), archiveName, files);
}

engine::Sha256Digest::Value UpdateFlowFixture::PublishPatchIn(const std::string& cdnFolder,
                                                              const std::string& archiveName,
                                                              const Files& files) {
    SevenZipBuilder archive;
    for (const auto& [name, content] : files) {
        archive.Add(name, content);
    }
    const std::vector<uint8_t> bytes = archive.Build();
    PublishFile(cdnFolder, archiveName,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return engine::Sha256Digest::OfBytes(bytes);
}

void UpdateFlowFixture::PublishRawPatch(int cdn, const std::string& archiveName, const std::vector<uint8_t>& bytes) {
    PublishFile(CdnFolder(cdn), archiveName,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void UpdateFlowFixture::PublishFile(const std::string& cdnFolder, const std::string& name,
                                    std::string_view content) const {
    m_net->Serve(Url(PatchPathIn(cdnFolder, name)), content);
}

std::string UpdateFlowFixture::Url(std::string_view path) const {
    return m_cdnBase + (path.starts_with('/') ? "" : "/") + std::string(path);
}

std::string UpdateFlowFixture::ShippedConfiguration() const {
    const nlohmann::ordered_json shipped = {
        {"resVersion", m_shippedVersion},
        {"cdns", {{{"patchUrl", Url("/cdn0")}}, {{"patchUrl", Url("/cdn1")}}}}};
    return shipped.dump(2);
}

void UpdateFlowFixture::WritePackageFiles(TestWorld& world) const {
    const fs::path source = KEEL_SOURCE_DIR "/examples/demo-package";
    world.WritePackageFile("resources/c_language.csv", ReadFile(source / "resources/c_language.csv"));
    world.WritePackageFile("scenes/boot.scene", ReadFile(source / "scenes/boot.scene"));
    if (m_minimalBundles) {
        world.WritePackageFile("resources/minimal_bundles", *m_minimalBundles);
    }
    ServePackageFile("versionconfig.json", ShippedConfiguration());
    std::optional<std::string> packZip;
    if (m_rawPackZip) {
        packZip.emplace(m_rawPackZip->begin(), m_rawPackZip->end());
    } else if (m_shipPackZip) {
        ZipBuilder zip;
        for (const auto& [name, content] : m_shippedFiles) {
            zip.Add(name, content);
        }
        const std::vector<uint8_t> bytes = zip.Build();
        packZip.emplace(bytes.begin(), bytes.end());
    }
    ServePackageFile("pack.zip", packZip);
}

void UpdateFlowFixture::ServePackageFile(const std::string& name,
                                         const std::optional<std::string>& content) const {
    const std::string address = KSN::MonoTool::GetDataPath() + name;
    if (content) {
        m_net->Serve(address, *content);
    } else {
        m_net->Remove(address);
    }
}

void UpdateFlowFixture::Start(const std::string& appVersion) {
    m_world.reset();
    const fs::path writable = m_writable.path();
    m_world = std::make_unique<TestWorld>(
        engine::RuntimePlatform::Android,
        [this, &appVersion, &writable](engine::ApplicationConfig& config) {
            config.version = appVersion;
            config.persistentDataPath = writable.string();
            config.settings.update(m_appSettings);
            config.moduleKeys = m_moduleKeys;
        },
        m_package.path(), m_net);
    WritePackageFiles(*m_world);
    engine::SceneDocument::LoadScene(m_world->world(), m_world->packageFolder() / "scenes/boot.scene");
}

void UpdateFlowFixture::RunUntilSettled() {
    for (int frame = 0; frame < kSettleFrames && !GameStarted() && !DialogText() &&
                        !m_world->world().GetApplication().IsQuitRequested();
         ++frame) {
        Step();
    }
}

void UpdateFlowFixture::RunFrames(int count) {
    for (int frame = 0; frame < count; ++frame) {
        Step();
    }
}

void UpdateFlowFixture::Step() {
    engine::TaskPool::Instance().WaitAll();
    m_world->Frame(kFrameSeconds);
}

bool UpdateFlowFixture::GameStarted() const { return GameMain::m_Instance && GameMain::m_Instance->m_IsStartGame; }

UpdateUI* UpdateFlowFixture::Screen() const { return m_world->world().FindObjectOfType<UpdateUI>(); }

std::optional<std::string> UpdateFlowFixture::DialogText() const {
    const UpdateUI* screen = Screen();
    if (screen == nullptr || !screen->dialog || !screen->dialog->ActiveInHierarchy()) {
        return std::nullopt;
    }
    return screen->dialogContent->text;
}

void UpdateFlowFixture::ConfirmDialog() { Screen()->dialogBtn0->Press(); }

fs::path UpdateFlowFixture::PersistentPath() const { return m_writable.path() / "android"; }

std::optional<std::string> UpdateFlowFixture::ReadPersistent(const std::string& relative) const {
    const fs::path file = PersistentPath() / relative;
    return fs::exists(file) ? std::optional<std::string>(ReadFile(file)) : std::nullopt;
}

int UpdateFlowFixture::LocalResVersion() const {
    const std::optional<std::string> local = ReadPersistent("versionconfig.json");
    return local ? nlohmann::json::parse(*local).at("resVersion").get<int>() : -1;
}

}  // namespace keel::test
