#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Sha256Digest.h"
#include "support/TableWebFetcher.h"
#include "support/TempFolder.h"
#include "support/TestWorld.h"

class UpdateUI;

namespace keel::test {

// A phone that updates a full package: a package with pack.zip and its versionconfig.json, the
// demo's boot scene and language file, a CDN answered by a table (TableWebFetcher, no network), and
// one writable data folder kept across starts. Each Start() is a new application start on the same
// data. The shipped pack.zip and versionconfig.json are served from the table too, at the package
// addresses the update asks for. Everything runs frame by frame on the driven clock.
class UpdateFlowFixture {
public:
    using Files = std::map<std::string, std::string>;

    UpdateFlowFixture();
    ~UpdateFlowFixture();

    // The shipped resources (pack.zip) and configuration of the package.
    void ShipPackage(int resVersion, const Files& files);
    void RemovePackZip() { m_shipPackZip = false; }
    // A minimal package instead: no pack.zip, and the list "minimal_bundles" naming these
    // sub-packages, each published as NAME.7z below CDN 0's patch root; with `listDigests` the list
    // carries each archive's SHA-256.
    void ShipMinimalPackage(const std::vector<std::pair<std::string, Files>>& subPackages,
                            bool listDigests = false);
    void ShipRawPackZip(std::vector<uint8_t> bytes) { m_rawPackZip = std::move(bytes); }
    // An app.json setting of the starts from now on.
    void SetAppSetting(const std::string& key, nlohmann::json value) {
        m_appSettings[key] = std::move(value);
    }
    // The trusted Ed25519 public keys (app.json "moduleKeys") of the starts from now on.
    void TrustKeys(std::vector<std::string> publicKeys) { m_moduleKeys = std::move(publicKeys); }
    // Which application version the Publish calls below publish for (1.0.0 unless changed).
    void PublishFor(std::string appVersion) { m_cdnVersion = std::move(appVersion); }
    // The CDN's remote configuration of CDN `cdn` (0 or 1) for the application version. It lists
    // the CDN folders "cdn0" and "cdn1", the same as the shipped configuration, unless changed.
    void PublishRemoteConfig(int cdn, int resVersion, int64_t fullPatchSize = 0,
                             const std::vector<std::pair<int, int64_t>>& patchSizes = {});
    void PublishRawRemoteConfig(int cdn, const std::string& text);
    // Which CDN folders the remote configurations published after this call list, in CDN order.
    void ListInRemoteConfigs(std::vector<std::string> cdnFolders) {
        m_remoteCdnFolders = std::move(cdnFolders);
    }
    // Each returns the published archive's SHA-256, for configurations that list it.
    engine::Sha256Digest::Value PublishPatch(int cdn, const std::string& archiveName, const Files& files);
    engine::Sha256Digest::Value PublishPatchIn(const std::string& cdnFolder, const std::string& archiveName,
                                               const Files& files);
    void PublishRawPatch(int cdn, const std::string& archiveName, const std::vector<uint8_t>& bytes);

    // A new start with this application version; the previous world is gone first.
    void Start(const std::string& appVersion = "1.0.0");
    // Steps frames of 0.1 s until the game has started, a dialog shows or the application quits,
    // at most ten minutes of game time. Before each frame the worker pool finishes what it was
    // given, so an unpacking takes the same frames on every machine.
    void RunUntilSettled();
    // Steps `count` such frames whatever shows, so that a step still running after a dialog
    // appeared would be done with it.
    void RunFrames(int count);
    // One such frame.
    void Step();

    bool GameStarted() const;
    std::optional<std::string> DialogText() const;
    void ConfirmDialog();

    TestWorld& world() { return *m_world; }
    TableWebFetcher& net() { return *m_net; }
    // Where the CDN is, for the files published and the configurations shipped from now on
    // ("http://cdn.test" unless changed).
    void ServeCdnAt(std::string base) { m_cdnBase = std::move(base); }
    // The CDN's address of `path` ("/cdn0/1.0.0/patch_11.7z"; the leading slash is optional).
    std::string Url(std::string_view path) const;
    int RequestCount(std::string_view path) const { return m_net->RequestCount(Url(path)); }
    std::filesystem::path PersistentPath() const;
    std::optional<std::string> ReadPersistent(const std::string& relative) const;
    int LocalResVersion() const;
    // The versionconfig.json the package ships, as written to the package.
    std::string ShippedConfiguration() const;
    std::string PatchPath(int cdn, const std::string& name) const;
    std::string PatchPathIn(const std::string& cdnFolder, const std::string& name) const;
    // How often the CDN was asked for `name` below CDN `cdn`'s patch root.
    int Requests(int cdn, const std::string& name) const { return RequestCount(PatchPath(cdn, name)); }

private:
    UpdateUI* Screen() const;
    void WritePackageFiles(TestWorld& world) const;
    void ServePackageFile(const std::string& name, const std::optional<std::string>& content) const;
    void PublishFile(const std::string& cdnFolder, const std::string& name, std::string_view content) const;

    TempFolder m_writable;
    TempFolder m_package;
    std::shared_ptr<TableWebFetcher> m_net = std::make_shared<TableWebFetcher>();
    std::unique_ptr<TestWorld> m_world;
    std::string m_cdnBase = "http://cdn.test";
    std::string m_cdnVersion = "1.0.0";
    int m_shippedVersion = 10;
    Files m_shippedFiles;
    bool m_shipPackZip = true;
    std::optional<std::vector<uint8_t>> m_rawPackZip;
    std::optional<std::string> m_minimalBundles;
    std::vector<std::string> m_remoteCdnFolders{"cdn0", "cdn1"};
    std::vector<std::string> m_moduleKeys;
    nlohmann::json m_appSettings = {{"ntpServer", ""},
                                    {"analyticsAppId", "6a1f0c2e9b8d4e7fa3c5d2b1e0f9a8c7"}};
};

}  // namespace keel::test
