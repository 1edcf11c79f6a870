/*
 * Runs the game's update flow from a start to the running game or an error dialog and checks the
 * files, versions, log lines and requests it leaves. A test ships a package, publishes a
 * configuration and patches, starts, lets the flow settle and then looks; starting again keeps the
 * persistent folder, which is how second starts and retries are tested. The shipped resource
 * version is 10, so the published one picks the path: 11 or 12 take single patches, 13 the full
 * patch. Parameterised suites go through stored CDN indexes, broken inputs and refused addresses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "boot/GameMain.h"
#include "download/BackgroundDownloadManager.h"
#include "platform/files/DurableFileBatch.h"
#include "platform/files/FreeSpace.h"
#include "platform/host/Application.h"
#include "platform/host/Settings.h"
#include "platform/host/TransferPolicy.h"
#include "platform/net/ResumableDownload.h"
#include "platform/scene/SceneDocument.h"
#include "platform/sdk/AnalyticsClient.h"
#include "services/BaseAPI.h"
#include "support/ChildProcess.h"
#include "support/SevenZipBuilder.h"
#include "support/TestFiles.h"
#include "support/UpdateFlowFixture.h"
#include "support/ZipBuilder.h"

namespace {

namespace fs = std::filesystem;
using keel::test::SevenZipBuilder;
using keel::test::UpdateFlowFixture;
using keel::test::ZipBuilder;

// The names of the queued analytics events, oldest first; the queue is kept across starts.
std::vector<std::string> SentEvents() {
    // The queue outlives a start, so a test that starts several times sees the events of its
    // earlier starts too.
    std::vector<std::string> names;
    for (const nlohmann::json& event : GameDll::BaseAPI::GetTongJiClient()->Queued()) {
        names.push_back(event.at("event").get<std::string>());
    }
    return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The manager the game modules reach exists and answers as nothing is to be fetched: no
// sub-package, zero sizes, and a single bundle neither queued nor requested.
// `requests` counts the requests the CDN saw for the bundle "ui/a.ab".
void ExpectIdleBackgroundDownloadManager(keel::test::TestWorld& world, const std::function<int()>& requests) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    BackgroundDownloadManager* manager = BackgroundDownloadManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    // The outputs start at values an idle manager would not report, so a call that leaves one of
    // them unset fails below.
    std::int32_t count = -1;
    std::int64_t downloaded = -1;
    std::int64_t total = -1;
    float progress = -1.0f;
    manager->GetBatchBundleDownloadStatus(count, downloaded, total, progress);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(downloaded, 0);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(progress, 0.0f);
    manager->CreateSeperatedBundleDownloadTask("ui/a.ab");
    // Three frames give the manager time to send a request; without them a count of zero would
    // prove little.
    world.Frames(3, 0.1);
    // A bundle with nothing to fetch counts as completed, so a caller waiting for it does not wait
    // for ever.
    EXPECT_TRUE(manager->IsSeperatedBundleDownloadTaskCompleted("ui/a.ab"));
    EXPECT_EQ(requests(), 0);
}

// A full package at resource version 10 on application 1.0.0, updating from the fixture's CDN.
class UpdateFlowTest : public ::testing::Test, protected UpdateFlowFixture {
protected:
    // Two files, so that a test can patch or delete one and use the other to see what was left
    // alone.
    UpdateFlowTest() { ShipPackage(10, {{"res/a.txt", "a10"}, {"res/b.txt", "b10"}}); }

    bool Logged(const std::string& line) { return world().log().Contains(line); }

    // The engine log of this start, for failure messages.
    std::string DumpLog() {
        std::string text;
        for (const auto& entry : world().log().Entries()) {
            text += "\n  " + entry.line;
        }
        return text;
    }

    // The position of the first log line containing `text`, or -1.
    long LogIndex(const std::string& text) {
        // Indexes follow the order of logging, so comparing two tells which line came first. As -1
        // is below any real index, a caller has to assert the earlier one before comparing.
        const auto entries = world().log().Entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].line.find(text) != std::string::npos) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    // A version other than that of the last start plays an application update, since the
    // persistent folder stays.
    void StartAndSettle(const std::string& appVersion = "1.0.0") {
        Start(appVersion);
        RunUntilSettled();
    }

    // The index is set through the running world's settings, so it comes after Start, and before
    // the frames in which the flow reads it.
    void StartWithCdnIndex(int cdnIndex) {
        Start();
        world()->GetSettings().SetInt("UpdateManager.CDNIndex", cdnIndex);
        RunUntilSettled();
    }
};

TEST_F(UpdateFlowTest, FirstStartUnpacksTheShippedArchiveWritesTheStampAndTheLocalConfiguration) {
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("no dialog");
    // Nothing follows the last colon, because a first start finds no stamp to compare with.
    EXPECT_TRUE(Logged("[UpdateManager] AppVersion比对不通过 APK:1.0.0 Persistent:"));
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a10");
    EXPECT_EQ(ReadPersistent("app.version"), "1.0.0");
    // The remote version equals the shipped one, so this value comes from the package's
    // configuration and not from a patch.
    EXPECT_EQ(LocalResVersion(), 10);
    EXPECT_EQ(GameMain::GetInstance().GameResVersion, 10);
    EXPECT_TRUE(Logged("[UpdateManager] 远程ResVersion:10，本地ResVersion:10"));
    // The displayed version is the application version followed by the resource version: 1.0.0 and
    // 10.
    EXPECT_TRUE(Logged("[UpdateManager] 客户端版本1.0.0.10"));
}

TEST_F(UpdateFlowTest, ASecondStartWithTheSameVersionUnpacksNothing) {
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    ASSERT_TRUE(GameStarted());
    const fs::path stamp = PersistentPath() / "app.version";
    const auto stampTime = fs::last_write_time(stamp);
    // The deleted file is the probe: unpacking the archive again would bring it back.
    fs::remove(PersistentPath() / "res/b.txt");

    StartAndSettle();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(Logged("[UpdateManager] APK内资源zip已解压"));
    EXPECT_TRUE(Logged("[UpdateManager] 本地VersionConfig已存在"));
    EXPECT_FALSE(ReadPersistent("res/b.txt")) << "nothing was unpacked again";
    // An unchanged time shows that the stamp was not rewritten, which its content alone could not
    // tell.
    EXPECT_EQ(fs::last_write_time(stamp), stampTime);
}

TEST_F(UpdateFlowTest, AnApplicationUpdateThrowsTheOldResourcesAwayAndUnpacksAnew) {
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    // No package holds this file, so only emptying the folder can remove it; unpacking over it
    // would leave it.
    std::ofstream(PersistentPath() / "left-over.txt") << "old";
    // The CDN's path holds the application version, as in "/1.0.0/", so the remote configuration
    // is published once more for 1.1.0.
    PublishFor("1.1.0");
    PublishRemoteConfig(0, 10);
    StartAndSettle("1.1.0");
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("") << DumpLog();
    EXPECT_TRUE(Logged("[UpdateManager] AppVersion比对不通过 APK:1.1.0 Persistent:1.0.0"));
    EXPECT_FALSE(ReadPersistent("left-over.txt"));
    EXPECT_EQ(ReadPersistent("app.version"), "1.1.0");
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a10");
}

TEST_F(UpdateFlowTest, TwoMissingVersionsArePatchedInOrderThenSavedAsLocal) {
    // From 10 to 12 two versions are missing, which is still fetched patch by patch. The pairs
    // give a patch's version and its listed size in bytes.
    PublishRemoteConfig(0, 12, 0, {{11, 500}, {12, 600}});
    PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    PublishPatch(0, "patch_12.7z", {{"res/b.txt", "b12"}, {"res/c.txt", "c12"}});
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a11");
    EXPECT_EQ(ReadPersistent("res/c.txt"), "c12");
    EXPECT_EQ(LocalResVersion(), 12);
    // Had the full patch been asked for, the contents could be right and the path still wrong.
    EXPECT_EQ(Requests(0, "full_patch.7z"), 0);
    const long unpacked11 = LogIndex("[UpdateManager] 补丁11已解压缩");
    const long requested12 = LogIndex("[UpdateManager] 下载补丁" + Url(PatchPath(0, "patch_12.7z")));
    // Without this check a missing line, at -1, would satisfy the comparison that follows.
    ASSERT_GE(unpacked11, 0);
    EXPECT_GT(requested12, unpacked11) << "patch 11 is unpacked before patch 12 is asked for";
    EXPECT_EQ(GameMain::GetInstance().GameResVersion, 12);
}

TEST_F(UpdateFlowTest, PartialDownloadsNoPlannedArchiveResumesGoOnceTheRecordIsReadAndTheOthersWhenUnpacked) {
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    // The partial file's path depends on the listed size as well as on the name: 500 and 400 give
    // two different files for one archive. nullopt stands for a patch listed without a digest.
    const fs::path planned =
        engine::ResumableDownload::PathFor(PersistentPath(), "patch_11.7z", 500, std::nullopt);
    const fs::path stale =
        engine::ResumableDownload::PathFor(PersistentPath(), "patch_11.7z", 400, std::nullopt);
    keel::test::WriteFile(planned, "bytes of another attempt");
    keel::test::WriteFile(stale, "bytes of an archive the record no longer lists");

    PublishRemoteConfig(0, 11, 0, {{11, 500}});
    // Answers the patch with a server error, so the flow ends in its dialog before the archive is
    // unpacked.
    net().Queue(Url(PatchPath(0, "patch_11.7z")), {.status = 503});
    StartAndSettle();
    ASSERT_TRUE(DialogText());
    // The record now lists 500 bytes, so the file for 400 can no longer be resumed and goes even
    // though the update failed.
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(planned)) << "the planned patch's partial download is kept for the retry";

    // The planted text is no beginning of this archive, so the update succeeds only if those bytes
    // are dropped and the whole answer is used.
    PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    ConfirmDialog();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a11") << "a server answering the whole archive starts it over";
    EXPECT_FALSE(fs::exists(planned)) << "an unpacked archive's partial download goes";
}

TEST_F(UpdateFlowTest, ThreeOrMoreMissingVersionsTakeTheFullPatchOnly) {
    // From 10 to 13 three versions are missing, one more than the single patches are used for;
    // 4096 is the listed size of the full patch.
    PublishRemoteConfig(0, 13, 4096);
    PublishPatch(0, "full_patch.7z", {{"res/a.txt", "a13"}, {"res/b.txt", "b13"}});
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_TRUE(Logged("[UpdateManager] 下载全量补丁 " + Url(PatchPath(0, "full_patch.7z"))));
    EXPECT_TRUE(Logged("[UpdateManager] 全量补丁已解压缩"));
    // Counts are not negative, so a sum of zero means that none of the three was requested.
    EXPECT_EQ(Requests(0, "patch_11.7z") + Requests(0, "patch_12.7z") + Requests(0, "patch_13.7z"), 0);
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a13");
    EXPECT_EQ(LocalResVersion(), 13);
}

TEST_F(UpdateFlowTest, ARemoteVersionAtOrBelowTheLocalOnePatchesNothing) {
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    ASSERT_TRUE(GameStarted());
    const fs::path local = PersistentPath() / "versionconfig.json";
    ASSERT_EQ(ReadPersistent("versionconfig.json"), ShippedConfiguration());
    // Besides the content the time is kept, as rewriting the same bytes would go unnoticed
    // otherwise.
    const auto installedTime = fs::last_write_time(local);

    // 10 equals the local version and 8 lies below it, as when a release is taken back on the CDN.
    for (const int remote : {10, 8}) {
        PublishRemoteConfig(0, remote);
        StartAndSettle();
        ASSERT_TRUE(GameStarted()) << remote;
        // The game is told the remote version even when it is the lower one, while the local
        // record goes on saying 10.
        EXPECT_EQ(GameMain::GetInstance().GameResVersion, remote);
        EXPECT_EQ(ReadPersistent("versionconfig.json"), ShippedConfiguration()) << remote;
        EXPECT_EQ(fs::last_write_time(local), installedTime)
            << remote << ": the local configuration is not rewritten";
        EXPECT_FALSE(Logged("[UpdateManager] 下载补丁")) << remote;
    }
    const std::vector<std::string> sent = SentEvents();
    ASSERT_EQ(std::count(sent.begin(), sent.end(), "bbjycg"), 3) << "each of the three starts checked the remote";
    EXPECT_FALSE(Contains(sent, "qgtc") || Contains(sent, "rgks")) << "no start began patching";
}

TEST_F(UpdateFlowTest, ASecondPatchFailingLeavesTheLocalVersionAndTheNextRunStartsOver) {
    // Two patches are needed, but only the first is published, so the flow breaks off between
    // them.
    PublishRemoteConfig(0, 12);
    PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    StartAndSettle();
    ASSERT_TRUE(DialogText()) << "patch_12.7z is missing on the CDN";
    EXPECT_FALSE(GameStarted());
    // The version is saved once the whole chain is through. Patch 11 was fetched, yet the device
    // still counts as version 10 and asks for it again.
    EXPECT_EQ(LocalResVersion(), 10);
    EXPECT_TRUE(Logged("[UpdateManager] 下载远程资源错误 " + Url(PatchPath(0, "patch_12.7z"))));
    EXPECT_EQ(Requests(0, "patch_11.7z"), 1);

    PublishPatch(0, "patch_12.7z", {{"res/b.txt", "b12"}});
    ConfirmDialog();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_EQ(Requests(0, "patch_11.7z"), 2) << "the confirm runs the whole update again";
    EXPECT_EQ(LocalResVersion(), 12);
}

// The remote configuration of version `resVersion` on CDN 0 listing these patches with their digests,
// and the full patch with `fullPatchSha256` when given.
std::string ConfigWithDigests(const UpdateFlowFixture& cdn, int resVersion,
                              const std::vector<std::pair<int, engine::Sha256Digest::Value>>& patches,
                              const std::optional<engine::Sha256Digest::Value>& fullPatchSha256 = {}) {
    // One listed size serves for each archive: these tests look at the digests, and the size only
    // has to be large enough not to get in the way.
    nlohmann::ordered_json config = {{"resVersion", resVersion},
                                     {"cdns", nlohmann::ordered_json::array()},
                                     {"fullPatchSize", 4096},
                                     {"patchFileInfos", nlohmann::ordered_json::array()}};
    // ordered_json allows the arrays to be filled after the object is made; `cdns` gets one entry,
    // for CDN 0.
    config["cdns"].push_back({{"patchUrl", cdn.Url("/cdn0")}});
    for (const auto& [version, digest] : patches) {
        config["patchFileInfos"].push_back(
            {{"version", version}, {"size", 4096}, {"sha256", engine::Sha256Digest::ToHex(digest)}});
    }
    // Without a digest the key is left out altogether rather than written empty.
    if (fullPatchSha256) {
        config["fullPatchSha256"] = engine::Sha256Digest::ToHex(*fullPatchSha256);
    }
    return config.dump(2);
}

// Takes a copy, so the caller keeps the true digest for the second half of its test. XOR with 0xFF
// flips the eight bits of the first byte, so the result differs from any input.
engine::Sha256Digest::Value Tampered(engine::Sha256Digest::Value digest) {
    digest[0] ^= 0xFF;
    return digest;
}

TEST_F(UpdateFlowTest, APatchNotMatchingItsListedDigestIsRefusedBeforeUnpackingAndNothingIsMarked) {
    // PublishPatch hands back the digest of the archive it built, so the record can list the true
    // value or an altered one.
    const auto digest11 = PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    const auto digest12 = PublishPatch(0, "patch_12.7z", {{"res/b.txt", "b12"}});
    PublishRawRemoteConfig(0, ConfigWithDigests(*this, 12, {{11, digest11}, {12, Tampered(digest12)}}));
    StartAndSettle();
    ASSERT_TRUE(DialogText()) << "patch_12.7z does not match its digest";
    EXPECT_FALSE(GameStarted());
    EXPECT_TRUE(Logged("[UpdateManager] 下载的资源校验失败，不解压 " + Url(PatchPath(0, "patch_12.7z"))));
    // The expected digest in the log is the altered one from the record, not that of the archive.
    EXPECT_TRUE(Logged("SHA-256 mismatch: expected " + engine::Sha256Digest::ToHex(Tampered(digest12))));
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a11") << "the patch that matched was unpacked";
    EXPECT_EQ(ReadPersistent("res/b.txt"), "b10") << "nothing of the refused patch";
    // Patch 11 is already unpacked, but the version stays at 10 because the second patch was
    // refused.
    EXPECT_EQ(LocalResVersion(), 10);

    // Only the record changes here. The archive on the CDN is the same as before, so the refusal
    // came from the digest alone.
    PublishRawRemoteConfig(0, ConfigWithDigests(*this, 12, {{11, digest11}, {12, digest12}}));
    ConfirmDialog();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_EQ(ReadPersistent("res/b.txt"), "b12");
    EXPECT_EQ(LocalResVersion(), 12);
}

TEST_F(UpdateFlowTest, TheFullPatchIsCheckedAgainstItsListedDigest) {
    const auto digest = PublishPatch(0, "full_patch.7z", {{"res/a.txt", "a13"}});
    // Version 13 is three above the local 10 and takes the full patch, so the list of single
    // patches can stay empty.
    PublishRawRemoteConfig(0, ConfigWithDigests(*this, 13, {}, Tampered(digest)));
    StartAndSettle();
    ASSERT_TRUE(DialogText());
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a10");
    EXPECT_EQ(LocalResVersion(), 10);

    PublishRawRemoteConfig(0, ConfigWithDigests(*this, 13, {}, digest));
    ConfirmDialog();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a13");
    EXPECT_EQ(LocalResVersion(), 13);
}

TEST_F(UpdateFlowTest, APatchedLanguageFileWithABadRowStillLetsTheUpdateRun) {
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    ASSERT_TRUE(GameStarted());
    std::ofstream(PersistentPath() / "c_language.csv.bytes") << "h1\nh2\nh3\nh4\nshort,row\n";

    PublishRemoteConfig(0, 11);
    PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    // The second start reads the damaged table from the persistent folder, and the update has to
    // get through all the same.
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("") << DumpLog();
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a11");
    EXPECT_TRUE(Logged("c_language.csv.bytes line 5")) << DumpLog();
}

// The remote configuration lists CDN folders of its own: the shipped configuration's entry only
// says where the remote configuration is, the remote one's entry where the patches are.
class UpdateFlowCdnIndexTest : public UpdateFlowTest, public ::testing::WithParamInterface<int> {};

TEST_P(UpdateFlowCdnIndexTest, TheRemoteConfigurationComesFromTheLocalEntryAndThePatchesFromTheRemoteOne) {
    const int index = GetParam();
    // Named unlike the shipped cdn0 and cdn1, so a request's address shows which of the two lists
    // it came from.
    const std::vector<std::string> remoteFolders{"cdn0r", "cdn1r"};
    const std::string& remoteFolder = remoteFolders.at(static_cast<size_t>(index));
    ListInRemoteConfigs(remoteFolders);
    PublishRemoteConfig(index, 11);
    PublishPatchIn(remoteFolder, "patch_11.7z", {{"res/a.txt", "a11 from " + remoteFolder}});
    StartWithCdnIndex(index);
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("") << DumpLog();
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a11 from " + remoteFolder);
    EXPECT_EQ(RequestCount(PatchPathIn(remoteFolder, "patch_11.7z")), 1);
    // The game's download root is the remote folder plus the application version and a closing
    // slash.
    EXPECT_EQ(GameMain::m_remoteAsssetsDownloadURLRoot, Url(remoteFolder) + "/1.0.0/");
    EXPECT_EQ(Requests(index, "versionconfig.json"), 1);
    // 1 - index is the other CDN: 1 for index 0 and 0 for index 1.
    EXPECT_EQ(Requests(1 - index, "versionconfig.json"), 0);
    // Looks at both shipped folders: a patch request there would mean that the local list was used
    // for the patches.
    for (const int localOnly : {0, 1}) {
        EXPECT_EQ(Requests(localOnly, "patch_11.7z") + Requests(localOnly, "full_patch.7z"), 0) << localOnly;
    }
    EXPECT_EQ(LocalResVersion(), 11);
}

INSTANTIATE_TEST_SUITE_P(StoredIndex, UpdateFlowCdnIndexTest, ::testing::Values(0, 1));

// Operations may take a CDN out of the configuration: a device that stored its index must go on
// updating, from the first CDN, instead of stopping at every start.
struct StaleCdnIndexCase {
    const char* name;
    // The shipped list has the indexes 0 and 1. Thus 2 and -1 fit neither list, while 1 can fit
    // the shipped list and still lie outside a shorter remote one.
    int storedIndex;
    std::vector<std::string> remoteFolders;  // the CDN folders the remote configuration lists
    const char* patchFolder;                 // where the patch is then fetched from
    int remoteFrom;                          // which CDN of the shipped list the remote one comes from
};

void PrintTo(const StaleCdnIndexCase& value, std::ostream* out) {
    *out << value.name;
}

class UpdateFlowStaleCdnIndexTest : public UpdateFlowTest,
                                    public ::testing::WithParamInterface<StaleCdnIndexCase> {};

TEST_P(UpdateFlowStaleCdnIndexTest, AnIndexOutsideTheListIsLoggedAndTheFirstCdnIsUsed) {
    const StaleCdnIndexCase& stale = GetParam();
    ListInRemoteConfigs(stale.remoteFolders);
    // Both CDNs serve the record, so the request count shows which one was chosen and not which
    // one could answer.
    PublishRemoteConfig(0, 11);
    PublishRemoteConfig(1, 11);
    PublishPatchIn(stale.patchFolder, "patch_11.7z",
                   {{"res/a.txt", std::string("a11 from ") + stale.patchFolder}});
    StartWithCdnIndex(stale.storedIndex);
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("") << DumpLog();
    EXPECT_EQ(ReadPersistent("res/a.txt"), std::string("a11 from ") + stale.patchFolder);
    EXPECT_EQ(Requests(stale.remoteFrom, "versionconfig.json"), 1);
    const std::string warning = "[UpdateManager] the stored CDN index " + std::to_string(stale.storedIndex);
    const std::vector<std::string> warnings = world().log().Lines(engine::LogType::Warning);
    // Exactly one warning: an index outside both lists is met twice in a start but reported once.
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [&warning](const std::string& line) { return line.starts_with(warning); }),
              1)
        << DumpLog();
    EXPECT_EQ(LocalResVersion(), 11);
}

// In the last case index 1 is valid in the shipped list, so the record comes from CDN 1. That
// record lists a single folder, so the patch comes from its first entry, cdn0r.
INSTANTIATE_TEST_SUITE_P(
    StoredIndex, UpdateFlowStaleCdnIndexTest,
    ::testing::Values(StaleCdnIndexCase{"BeyondBothLists", 2, {"cdn0r", "cdn1r"}, "cdn0r", 0},
                      StaleCdnIndexCase{"Negative", -1, {"cdn0r", "cdn1r"}, "cdn0r", 0},
                      StaleCdnIndexCase{"RemovedFromTheRemoteList", 1, {"cdn0r"}, "cdn0r", 1}),
    [](const ::testing::TestParamInfo<StaleCdnIndexCase>& info) { return std::string(info.param.name); });

// One way to break the package or the CDN, with the dialog it must lead to and what the confirm
// then does.
struct BrokenInput {
    const char* name;
    // Runs after a sound package was shipped and before the start, so it only has to spoil the
    // part it is about.
    std::function<void(UpdateFlowFixture&)> arrange;
    const char* dialogStart;  // the start of the dialog's text in the demo's language file
    // The failure comes after the shipped resources were installed: the stamp, the local
    // configuration and the remote check are there. Otherwise nothing is, not even a CDN request.
    bool failsAfterInstalling;
    // Relative to the persistent path: "../escape.txt" would land beside that folder.
    const char* escapingEntry = nullptr;  // an archive entry naming a file outside the persistent path
    // What the confirm's new run asks CDN 0 for again; nullptr: the confirm quits.
    const char* confirmFetchesAgain = nullptr;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const BrokenInput& input, std::ostream* out) {
    *out << input.name;
}

class BrokenInputTest : public ::testing::TestWithParam<BrokenInput>, protected UpdateFlowFixture {
protected:
    // Counts both shipped CDNs, so trying the second one after a failure would show as well.
    int RemoteConfigRequests() const {
        return Requests(0, "versionconfig.json") + Requests(1, "versionconfig.json");
    }

    void ExpectTheShippedResourcesOnly() {
        EXPECT_EQ(ReadPersistent("app.version"), "1.0.0");
        EXPECT_EQ(ReadPersistent("versionconfig.json"), ShippedConfiguration()) << "no version is saved";
        EXPECT_EQ(ReadPersistent("res/a.txt"), "a10") << "no patched file is written";
        // One request in all: a failure waits for the player and is not retried by itself.
        EXPECT_EQ(RemoteConfigRequests(), 1);
    }

    // The stamp and the local configuration have to be absent together with the files, since
    // either one would make the next start believe the package is installed.
    void ExpectNothingInstalled() {
        EXPECT_FALSE(ReadPersistent("app.version"));
        EXPECT_FALSE(ReadPersistent("versionconfig.json"));
        EXPECT_FALSE(ReadPersistent("res/a.txt"));
        EXPECT_EQ(RemoteConfigRequests(), 0) << "no CDN is asked without a local configuration";
    }
};

TEST_P(BrokenInputTest, EndsInItsDialogAndNeverStartsTheGame) {
    const BrokenInput& input = GetParam();
    ShipPackage(10, {{"res/a.txt", "a10"}});
    input.arrange(*this);
    Start();
    RunUntilSettled();
    ASSERT_TRUE(DialogText());
    // Thirty more frames without a confirm: the dialog must not close and the flow must not go on
    // behind it.
    RunFrames(30);
    ASSERT_TRUE(DialogText()) << "the dialog waits for its confirm";
    EXPECT_EQ(DialogText()->rfind(input.dialogStart, 0), 0u) << *DialogText();
    EXPECT_FALSE(GameStarted());
    if (input.failsAfterInstalling) {
        ExpectTheShippedResourcesOnly();
    } else {
        ExpectNothingInstalled();
    }
    if (input.escapingEntry != nullptr) {
        // lexically_normal works out ".." on the text alone. Asking the disk for
        // "res/../../outside.txt" would fail whenever `res` does not exist, even if the file had
        // been written.
        EXPECT_FALSE(fs::exists((PersistentPath() / input.escapingEntry).lexically_normal()));
    }

    // Taken before the confirm, so the repeated request shows as a difference of one whatever the
    // first run needed.
    const int fetchedBefore = input.confirmFetchesAgain ? Requests(0, input.confirmFetchesAgain) : 0;
    ConfirmDialog();
    // A quit is requested within the confirm itself, so no frame has to run before the check.
    EXPECT_EQ(world()->GetApplication().IsQuitRequested(), input.confirmFetchesAgain == nullptr);
    if (input.confirmFetchesAgain != nullptr) {
        RunUntilSettled();
        // The cause is still there, so the new run asks once more and fails again.
        EXPECT_EQ(Requests(0, input.confirmFetchesAgain), fetchedBefore + 1);
        EXPECT_FALSE(GameStarted());
    }
}

// The cases that name no file to fetch again end with the confirm: a broken shipped archive, and a
// remote record that is not JSON. The other failures lie in a transfer or a patch, where a new
// attempt may succeed, so their confirm starts the update over.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenInputTest,
    ::testing::Values(
        BrokenInput{.name = "MissingPackZip",
                    .arrange = [](UpdateFlowFixture& f) { f.RemovePackZip(); },
                    .dialogStart = "读取安装包资源失败",
                    .failsAfterInstalling = false},
        // A failed unpacking is detected: no stamp, the shipped archive's dialog, confirm quits.
        BrokenInput{.name = "CorruptPackZip",
                    .arrange =
                        [](UpdateFlowFixture& f) {
                            // Begins like a zip archive and breaks off after six bytes, so the
                            // file exists and fails only when it is read.
                            f.ShipRawPackZip({'P', 'K', 3, 4, 0, 0});
                        },
                    .dialogStart = "读取安装包资源失败",
                    .failsAfterInstalling = false},
        BrokenInput{.name = "HostilePackZip",
                    .arrange =
                        [](UpdateFlowFixture& f) {
                            ZipBuilder zip;
                            // The sound entry comes first, yet it must not be found afterwards:
                            // one refused name means that nothing of the archive is installed.
                            zip.Add("res/a.txt", "a10").Add("../escape.txt", "outside");
                            f.ShipRawPackZip(zip.Build());
                        },
                    .dialogStart = "读取安装包资源失败",
                    .failsAfterInstalling = false,
                    .escapingEntry = "../escape.txt"},
        BrokenInput{.name = "MalformedRemoteConfiguration",
                    .arrange = [](UpdateFlowFixture& f) { f.PublishRawRemoteConfig(0, "{\"resVersion\": "); },
                    .dialogStart = "更新出现未知错误",
                    .failsAfterInstalling = true},
        // The size cap of a record: announced past it, the request fails before a byte is held.
        BrokenInput{.name = "OversizedRemoteConfiguration",
                    .arrange =
                        [](UpdateFlowFixture& f) {
                            // The body is two bytes long; only the announced length lies one byte
                            // above the limit, so the refusal cannot come from counting what
                            // arrived.
                            f.net().Serve(f.Url(f.PatchPath(0, "versionconfig.json")),
                                          {.body = "{}",
                                           .announcedBytes = engine::TransferPolicy::kRecordMaxBytes + 1});
                        },
                    .dialogStart = "检查更新失败",
                    .failsAfterInstalling = true,
                    .confirmFetchesAgain = "versionconfig.json"},
        BrokenInput{.name = "MissingRemoteConfiguration",
                    .arrange = [](UpdateFlowFixture&) {},
                    .dialogStart = "检查更新失败",
                    .failsAfterInstalling = true,
                    .confirmFetchesAgain = "versionconfig.json"},
        BrokenInput{.name = "CorruptPatch",
                    .arrange =
                        [](UpdateFlowFixture& f) {
                            // The patch is listed without a size, so the broken archive is not
                            // stopped by a cap taken from the record.
                            f.PublishRemoteConfig(0, 11);
                            // Starts like a 7z archive and ends after eleven bytes, so it
                            // downloads well and fails when it is opened.
                            f.PublishRawPatch(0, "patch_11.7z",
                                              {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4, 1, 2, 3});
                        },
                    .dialogStart = "下载更新失败",
                    .failsAfterInstalling = true,
                    .confirmFetchesAgain = "patch_11.7z"},
        // A sound patch, but larger than the record lists it: a patch is capped at its listed size.
        BrokenInput{.name = "PatchLargerThanListed",
                    .arrange =
                        [](UpdateFlowFixture& f) {
                            // The cap is the listed 146 bytes plus the allowance. The content
                            // alone uses up the allowance, as it cannot be compressed, and what
                            // the archive adds around it takes the file over the cap.
                            f.PublishRemoteConfig(0, 11, 0, {{11, 146}});
                            f.PublishPatch(0, "patch_11.7z",
                                           {{"res/a.txt", keel::test::IncompressibleBytes(
                                                              engine::TransferPolicy::kSizeAllowanceBytes)}});
                        },
                    .dialogStart = "下载更新失败",
                    .failsAfterInstalling = true,
                    .confirmFetchesAgain = "patch_11.7z"},
        // The ".." segments are in the middle of the name and climb out of the persistent path.
        BrokenInput{.name = "HostilePatch",
                    .arrange =
                        [](UpdateFlowFixture& f) {
                            f.PublishRemoteConfig(0, 11);
                            SevenZipBuilder hostile;
                            // As with the hostile package, a good entry precedes the refused one,
                            // and res/a.txt has to stay a10.
                            hostile.Add("res/a.txt", "a11").Add("res/../../outside.txt", "x");
                            f.PublishRawPatch(0, "patch_11.7z", hostile.Build());
                        },
                    .dialogStart = "下载更新失败",
                    .failsAfterInstalling = true,
                    .escapingEntry = "res/../../outside.txt",
                    .confirmFetchesAgain = "patch_11.7z"}),
    [](const ::testing::TestParamInfo<BrokenInput>& info) { return std::string(info.param.name); });

struct LocalAddress {
    const char* name;
    // Written into the record as it stands; the log message has to quote it in the same form.
    const char* address;
    bool secondCdnOnly;  // the first CDN stays a web address, so the update itself could go on
};

void PrintTo(const LocalAddress& local, std::ostream* out) {
    *out << local.name;
}

class RemoteLocalAddressTest : public UpdateFlowTest, public ::testing::WithParamInterface<LocalAddress> {};

// A record from the network that names a local address is refused like a malformed one: nothing
// is read from that address, nothing is patched, and the record is not saved as the local one.
TEST_P(RemoteLocalAddressTest, IsRefusedWithTheRecordsDialogAndNothingIsSaved) {
    const LocalAddress& local = GetParam();
    // The address the device would build from this entry: the folder, the application version and
    // the patch's name.
    const std::string localPatch = std::string(local.address) + "/1.0.0/patch_11.7z";
    // What the player would find there if it looked.
    const std::vector<uint8_t> planted = SevenZipBuilder().Add("res/a.txt", "from the disk").Build();
    net().Serve(localPatch, std::string(planted.begin(), planted.end()));
    // CDN 0 offers a sound patch. When only the second entry is local, the update could finish
    // from here, so zero requests show that the whole record is refused.
    PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    const nlohmann::ordered_json config = {
        {"resVersion", 11},
        {"cdns",
         {{{"patchUrl", local.secondCdnOnly ? Url("/cdn0") : local.address}},
          {{"patchUrl", local.address}}}}};
    PublishRawRemoteConfig(0, config.dump(2));

    StartAndSettle();

    ASSERT_TRUE(DialogText()) << DumpLog();
    EXPECT_EQ(DialogText()->rfind("更新出现未知错误", 0), 0u) << *DialogText();
    // The message names the entry at fault, so whoever runs the CDN can find it in the record.
    EXPECT_TRUE(Logged("patchUrl \"" + std::string(local.address) + "\" is not an http or https address"))
        << DumpLog();
    EXPECT_FALSE(GameStarted());
    EXPECT_EQ(net().RequestCount(localPatch), 0);
    EXPECT_EQ(Requests(0, "patch_11.7z"), 0);
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a10");
    EXPECT_EQ(ReadPersistent("versionconfig.json"), ShippedConfiguration());
}

// The rule asks for http or https and is no list of forbidden forms: a path without a scheme, jar:
// and ftp: fall under it just as file: does.
INSTANTIATE_TEST_SUITE_P(Addresses, RemoteLocalAddressTest,
                         ::testing::Values(LocalAddress{"FileAddress", "file:///tmp/keel-cdn", false},
                                           LocalAddress{"BarePath", "/tmp/keel-cdn", false},
                                           LocalAddress{"ArchiveEntry", "jar:file:///tmp/keel.zip!", false},
                                           LocalAddress{"OtherScheme", "ftp://cdn.test/keel", false},
                                           LocalAddress{"OnTheSecondCdnOnly", "file:///tmp/keel-cdn", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a record from the network is held to web addresses: a CDN the shipped record places on the
// disk may name the disk in its own record, as the tests' and the demo's folders do.
TEST_F(UpdateFlowTest, ACdnOnTheDiskMayNameLocalAddresses) {
    // Called before anything is published, so that the record and the patch are placed at the file
    // address.
    ServeCdnAt("file:///srv/keel");
    PublishRemoteConfig(0, 11);
    PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("") << DumpLog();
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a11");
    EXPECT_EQ(LocalResVersion(), 11);
    EXPECT_EQ(Requests(0, "patch_11.7z"), 1);
}

// The settings and the listed sizes reach every transfer of the update: records are capped at the
// record limit, a listed patch at its size and the allowance, an unlisted one at the unlisted limit,
// and each deadline is reckoned from that cap.
TEST_F(UpdateFlowTest, EveryTransferIsBoundedByTheSettingsAndItsListedSize) {
    // Four different values, so two settings mixed up on their way to a transfer would show.
    SetAppSetting("transferBaseSeconds", 7);
    SetAppSetting("transferSecondsPerMegabyte", 2);
    SetAppSetting("transferMinBytesPerSecond", 99);
    SetAppSetting("transferRateWindowSeconds", 3);
    // Patch 11 is listed with 1 << 20 = 1048576 bytes; patch 12 is left out on purpose, to get the
    // limit for unlisted ones.
    PublishRemoteConfig(0, 12, 0, {{11, 1 << 20}});
    PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    PublishPatch(0, "patch_12.7z", {{"res/a.txt", "a12"}});
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");

    struct Expected {
        std::string name;
        std::uint64_t maxBytes;
        std::int64_t deadlineMs;
    };
    using engine::TransferPolicy;
    // A deadline is the base of 7 s plus 2 s for each megabyte of the cap. The 32'000 ms stand for
    // 16 megabytes, the 2'125 ms for 1.0625, which is the listed megabyte with its allowance, and
    // the 2'048'000 ms for 1024.
    const Expected expected[] = {
        {"versionconfig.json", TransferPolicy::kRecordMaxBytes, 7'000 + 32'000},
        {"patch_11.7z", (1 << 20) + TransferPolicy::kSizeAllowanceBytes, 7'000 + 2'125},
        {"patch_12.7z", TransferPolicy::kUnlistedMaxBytes, 7'000 + 2'048'000},
    };
    for (const Expected& transfer : expected) {
        // The checks are the same for each transfer, so the trace is what names the failing one.
        SCOPED_TRACE(transfer.name);
        const engine::TransferLimits* limits = net().LatestLimits(Url(PatchPath(0, transfer.name)));
        // Asserted because the lines below read through the pointer.
        ASSERT_NE(limits, nullptr);
        EXPECT_EQ(limits->maxBytes, transfer.maxBytes);
        EXPECT_EQ(limits->deadline.count(), transfer.deadlineMs);
        EXPECT_EQ(limits->minBytesPerSecond, 99u);
        // The window is counted in seconds, the deadline above in milliseconds.
        EXPECT_EQ(limits->rateWindow.count(), 3);
    }
}

TEST_F(UpdateFlowTest, AFailedUnpackingIsNeitherStampedNorSavedAndTheNextStartTriesAgain) {
    ZipBuilder hostile;
    hostile.Add("res/a.txt", "a10").Add("../escape.txt", "outside");
    ShipRawPackZip(hostile.Build());
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    ASSERT_TRUE(DialogText());
    EXPECT_FALSE(ReadPersistent("app.version"));
    // The entry's name climbs one level, so the file would lie next to the persistent folder.
    EXPECT_FALSE(fs::exists(PersistentPath().parent_path() / "escape.txt"));
    EXPECT_FALSE(ReadPersistent("res/a.txt")) << "a refused entry writes nothing";

    // The application version is the same as before, so only the absent stamp makes this start
    // unpack the repaired archive.
    ShipRawPackZip(ZipBuilder().Add("res/a.txt", "a10").Build());
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_EQ(ReadPersistent("app.version"), "1.0.0");
}

// What the space dialog says for `missing` bytes, from the demo's language table.
std::string SpaceDialog(std::uint64_t missing) {
    // Megabytes of 1048576 bytes with two decimals: 2097158 missing bytes, 2 megabytes and 6
    // bytes, read as 2.00.
    return "存储空间不足，请再清理出" +
           fmt::format("{:.2f}", static_cast<double>(missing) / (1024.0 * 1024.0)) + "MB后重试";
}

engine::FreeSpace::Query FreeBytes(std::uint64_t bytes) {
    // Captures the number by value, so the query stays usable after this function has returned. It
    // gives the same answer for any path.
    return [bytes](const fs::path&) -> engine::Outcome<std::uint64_t> { return bytes; };
}

TEST_F(UpdateFlowTest, TooLittleSpaceForTheShippedArchiveShowsTheSpaceDialogAndWritesNothing) {
    PublishRemoteConfig(0, 10);
    {
        // Leaves 2 megabytes less than the margin. The archive also needs room for its content, so
        // what is missing is those 2097152 bytes plus the unpacked files. The real query comes
        // back when the block ends.
        const engine::FreeSpace::ScopedQuery full(FreeBytes(engine::FreeSpace::kMarginBytes - (2 << 20)));
        StartAndSettle();
        // The two shipped files hold "a10" and "b10", six bytes together, which is what the joined
        // string counts.
        EXPECT_EQ(DialogText(), SpaceDialog((2 << 20) + std::string("a10b10").size()));
        EXPECT_FALSE(ReadPersistent("app.version"));
        EXPECT_FALSE(ReadPersistent("res/a.txt"));
    }
    // A start after space was made: nothing was stamped, so the archive is unpacked as on a first
    // start.
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a10");
}

TEST_F(UpdateFlowTest, APatchListedLargerThanTheFreeSpaceIsNotDownloaded) {
    // The archive itself is tiny. The listed 50 megabytes decide, so the device can refuse before
    // it asks for a byte.
    PublishRemoteConfig(0, 11, 0, {{11, 50 << 20}});
    PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    // One megabyte is free above the margin, so of the 50 listed 49 are missing.
    const engine::FreeSpace::ScopedQuery tight(FreeBytes(engine::FreeSpace::kMarginBytes + (1 << 20)));
    StartAndSettle();
    EXPECT_EQ(DialogText(), SpaceDialog(49 << 20)) << DumpLog();
    EXPECT_EQ(Requests(0, "patch_11.7z"), 0);
    EXPECT_EQ(LocalResVersion(), 10);
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a10");
}

TEST_F(UpdateFlowTest, AnalyticsEventsFollowTheFlowInOrder) {
    PublishRemoteConfig(0, 11);
    PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    StartAndSettle();
    ASSERT_TRUE(GameStarted());
    // The expected events in order; the first is named by the application's id.
    const std::vector<std::string> flow{GameMain::AppId(), "device", "sdkcshcg", "sp",   "dl",  "cshkj",
                                        "cshjs",           "bbjycg", "qgtc",     "rgks", "jzks"};
    std::vector<std::string> sent = SentEvents();
    // Events outside the list are dropped before comparing. An event of the list sent twice would
    // still fail, as the two lists have to be equal.
    std::erase_if(sent, [&flow](const std::string& name) { return !Contains(flow, name); });
    EXPECT_EQ(sent, flow);
}

TEST_F(UpdateFlowTest, ClearDataFlagEmptiesThePersistentPathOnce) {
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    // Not part of the package, so it can only vanish if the folder is emptied.
    std::ofstream(PersistentPath() / "user.txt") << "x";
    Start();
    // Set after Start and before the first frames, so this same start finds it.
    world()->GetSettings().SetInt("clear_data_flag", 1);
    RunUntilSettled();
    ASSERT_TRUE(GameStarted());
    EXPECT_FALSE(ReadPersistent("user.txt"));
    // The flag goes with the data; if it stayed, the next start would empty the folder again.
    EXPECT_FALSE(world()->GetSettings().HasKey("clear_data_flag"));
    EXPECT_TRUE(Logged("[UpdateManager] 删除PersistentData成功"));
}

// A full package and the editor have the background download manager too, idle: only a minimal
// package hands it a list.
TEST_F(UpdateFlowTest, AFullPackageHasAnIdleBackgroundDownloadManager) {
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    ExpectIdleBackgroundDownloadManager(world(), [&] { return Requests(0, "ui/a.ab"); });
}

TEST(UpdateInTheEditorTest, TheEditorHasAnIdleBackgroundDownloadManager) {
    // Shared, because the test still counts requests after handing the fetcher to the world.
    const auto net = std::make_shared<keel::test::TableWebFetcher>();
    // Built by hand, without the update fixture: no package version and no CDN are needed where
    // the update is skipped.
    keel::test::TestWorld editor(engine::RuntimePlatform::WindowsEditor, nullptr, std::nullopt, net);
    const fs::path demo = KEEL_SOURCE_DIR "/examples/demo-package";
    // Copies just the language table and the boot scene from the demo package.
    for (const std::string file : {"resources/c_language.csv", "scenes/boot.scene"}) {
        editor.WritePackageFile(file, keel::test::ReadFile(demo / file));
    }
    engine::SceneDocument::LoadScene(editor.world(), editor.packageFolder() / "scenes/boot.scene");
    editor.Frames(2, 0.1);
    ASSERT_TRUE(editor.log().Contains("[UpdateManager] 编辑器环境，跳过更新流程"));
    // The skipped flow did not set this root, so the test does. A request, if one were sent, would
    // then go to the address counted below.
    GameMain::m_remoteAsssetsDownloadURLRoot = "http://cdn.test/";
    ExpectIdleBackgroundDownloadManager(editor, [&] { return net->RequestCount("http://cdn.test/ui/a.ab"); });
}

// A process killed while it unpacks leaves the temporary files of its batch; the next start
// removes them before it writes anything, and keeps every other file, also one named alike.
TEST_F(UpdateFlowTest, TheNextStartRemovesTheTemporaryFilesOfAKilledUnpack) {
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    ASSERT_TRUE(GameStarted());
    // One megabyte per file, which also gives the byte count in the log line a definite value.
    const std::string big(1 << 20, 'x');
    // The work runs in a process that is killed once it returns, so the batch cannot tidy up after
    // itself.
    const keel::test::ChildProcess::Killed killed = keel::test::ChildProcess::KillAfter([&] {
        // Left open on purpose: the kill comes while the batch is still uncommitted.
        auto* batch = new engine::DurableFileBatch(PersistentPath(), engine::ExistingFiles::Replace);
        // One name stands for an installed file and the other needs a new folder, so the clean-up
        // has to look into folders no package brought.
        for (const char* name : {"res/a.txt", "res/new/c.txt"}) {
            batch->WriteFile(engine::SafeEntryPath::Parse(name).GetValue(), [&big](const auto& sink) {
                sink({reinterpret_cast<const std::uint8_t*>(big.data()), big.size()});
            });
        }
    });
    // If the work had not come to its end, the number of files left behind would mean nothing.
    ASSERT_TRUE(killed.workReturned);
    // Both files are still under temporary names, as nothing was committed.
    ASSERT_EQ(keel::test::TemporaryFilesBelow(PersistentPath()).size(), 2u);
    // TemporaryFilesBelow must not count this one: the list is expected to be empty at the end
    // while this file is still there.
    keel::test::WriteFile(PersistentPath() / "res/.keel-notes.tmp", "user data");

    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DumpLog();
    // Two files of 1048576 bytes make the 2097152 the line has to report; the user's file is in
    // neither number.
    EXPECT_TRUE(Logged("[UpdateManager] 清理中断写入留下的临时文件 2 个, 共 " +
                       std::to_string(2 * big.size()) + " 字节"))
        << DumpLog();
    EXPECT_EQ(keel::test::TemporaryFilesBelow(PersistentPath()), std::vector<fs::path>{});
    EXPECT_EQ(ReadPersistent("res/.keel-notes.tmp"), "user data");
    // The replacement was not committed, so the installed content is the old one.
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a10");
}

}  // namespace
