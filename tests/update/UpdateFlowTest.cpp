#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "boot/GameMain.h"
#include "platform/Application.h"
#include "platform/AnalyticsClient.h"
#include "platform/Settings.h"
#include "services/BaseAPI.h"
#include "support/SevenZipBuilder.h"
#include "support/UpdateFlowFixture.h"
#include "support/ZipBuilder.h"

namespace {

namespace fs = std::filesystem;
using keel::test::SevenZipBuilder;
using keel::test::UpdateFlowFixture;
using keel::test::ZipBuilder;

// A full package at resource version 10 on application 1.0.0, updating from the loopback CDN.
class UpdateFlowTest : public ::testing::Test, protected UpdateFlowFixture {
protected:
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
        const auto entries = world().log().Entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].line.find(text) != std::string::npos) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    void StartAndSettle(const std::string& appVersion = "1.0.0") {
        Start(appVersion);
        RunUntilSettled();
    }

    int Requests(int cdnIndex, const std::string& name) { return cdn().RequestCount(PatchPath(cdnIndex, name)); }
};

TEST_F(UpdateFlowTest, FirstStartUnpacksTheShippedArchiveWritesTheStampAndTheLocalConfiguration) {
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("no dialog");
    EXPECT_TRUE(Logged("[UpdateManager] AppVersion比对不通过 APK:1.0.0 Persistent:"));
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a10");
    EXPECT_EQ(ReadPersistent("app.version"), "1.0.0");
    EXPECT_EQ(LocalResVersion(), 10);
    EXPECT_EQ(GameMain::GetInstance().GameResVersion, 10);
    EXPECT_TRUE(Logged("[UpdateManager] 远程ResVersion:10，本地ResVersion:10"));
    EXPECT_TRUE(Logged("[UpdateManager] 客户端版本1.0.0.10"));
}

TEST_F(UpdateFlowTest, ASecondStartWithTheSameVersionUnpacksNothing) {
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    ASSERT_TRUE(GameStarted());
    const fs::path stamp = PersistentPath() / "app.version";
    const auto stampTime = fs::last_write_time(stamp);
    fs::remove(PersistentPath() / "res/b.txt");

    StartAndSettle();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(Logged("[UpdateManager] APK内资源zip已解压"));
    EXPECT_TRUE(Logged("[UpdateManager] 本地VersionConfig已存在"));
    EXPECT_FALSE(ReadPersistent("res/b.txt")) << "nothing was unpacked again";
    EXPECT_EQ(fs::last_write_time(stamp), stampTime);
}

TEST_F(UpdateFlowTest, AnApplicationUpdateThrowsTheOldResourcesAwayAndUnpacksAnew) {
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    std::ofstream(PersistentPath() / "left-over.txt") << "old";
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
    PublishRemoteConfig(0, 12, 0, {{11, 500}, {12, 600}});
    PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    PublishPatch(0, "patch_12.7z", {{"res/b.txt", "b12"}, {"res/c.txt", "c12"}});
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a11");
    EXPECT_EQ(ReadPersistent("res/c.txt"), "c12");
    EXPECT_EQ(LocalResVersion(), 12);
    EXPECT_EQ(Requests(0, "full_patch.7z"), 0);
    const long unpacked11 = LogIndex("[UpdateManager] 补丁11已解压缩");
    const long requested12 = LogIndex("[UpdateManager] 下载补丁" + cdn().Url(PatchPath(0, "patch_12.7z")));
    ASSERT_GE(unpacked11, 0);
    EXPECT_GT(requested12, unpacked11) << "patch 11 is unpacked before patch 12 is asked for";
    EXPECT_EQ(GameMain::GetInstance().GameResVersion, 12);
}

TEST_F(UpdateFlowTest, ThreeOrMoreMissingVersionsTakeTheFullPatchOnly) {
    PublishRemoteConfig(0, 13, 4096);
    PublishPatch(0, "full_patch.7z", {{"res/a.txt", "a13"}, {"res/b.txt", "b13"}});
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_TRUE(Logged("[UpdateManager] 下载全量补丁 " + cdn().Url(PatchPath(0, "full_patch.7z"))));
    EXPECT_TRUE(Logged("[UpdateManager] 全量补丁已解压缩"));
    EXPECT_EQ(Requests(0, "patch_11.7z") + Requests(0, "patch_12.7z") + Requests(0, "patch_13.7z"), 0);
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a13");
    EXPECT_EQ(LocalResVersion(), 13);
}

TEST_F(UpdateFlowTest, ARemoteVersionAtOrBelowTheLocalOnePatchesNothing) {
    for (const int remote : {10, 8}) {
        PublishRemoteConfig(0, remote);
        StartAndSettle();
        ASSERT_TRUE(GameStarted()) << remote;
        EXPECT_EQ(GameMain::GetInstance().GameResVersion, remote);
        EXPECT_EQ(LocalResVersion(), 10) << "the local configuration is not rewritten";
        EXPECT_FALSE(Logged("[UpdateManager] 下载补丁"));
    }
}

TEST_F(UpdateFlowTest, ASecondPatchFailingLeavesTheLocalVersionAndTheNextRunStartsOver) {
    PublishRemoteConfig(0, 12);
    PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    StartAndSettle();
    ASSERT_TRUE(DialogText()) << "patch_12.7z is missing on the CDN";
    EXPECT_FALSE(GameStarted());
    EXPECT_EQ(LocalResVersion(), 10);
    EXPECT_TRUE(Logged("[UpdateManager] 下载远程资源错误 " + cdn().Url(PatchPath(0, "patch_12.7z"))));
    EXPECT_EQ(Requests(0, "patch_11.7z"), 1);

    PublishPatch(0, "patch_12.7z", {{"res/b.txt", "b12"}});
    ConfirmDialog();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_EQ(Requests(0, "patch_11.7z"), 2) << "the confirm runs the whole update again";
    EXPECT_EQ(LocalResVersion(), 12);
}

TEST_F(UpdateFlowTest, TheStoredCdnIndexChoosesTheCdnOrEndsInTheUnknownErrorDialog) {
    PublishRemoteConfig(1, 11);
    PublishPatch(1, "patch_11.7z", {{"res/a.txt", "a11 from cdn 1"}});
    Start();
    world()->GetSettings().SetInt("UpdateManager.CDNIndex", 1);
    RunUntilSettled();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a11 from cdn 1");
    EXPECT_EQ(GameMain::m_remoteAsssetsDownloadURLRoot, cdn().Url("cdn1") + "/1.0.0/");

    Start();
    world()->GetSettings().SetInt("UpdateManager.CDNIndex", 2);
    RunUntilSettled();
    ASSERT_TRUE(DialogText());
    EXPECT_NE(DialogText()->find("<size=16>"), std::string::npos) << *DialogText();
    ConfirmDialog();
    EXPECT_TRUE(world()->GetApplication().IsQuitRequested());
}

struct BrokenInput {
    const char* name;
    std::function<void(UpdateFlowFixture&)> arrange;
    const char* dialogStart;  // the start of the dialog's text in the demo's language file
    bool confirmQuits;
};

class BrokenInputTest : public ::testing::TestWithParam<BrokenInput>, protected UpdateFlowFixture {};

TEST_P(BrokenInputTest, EndsInItsDialogAndNeverStartsTheGame) {
    ShipPackage(10, {{"res/a.txt", "a10"}});
    GetParam().arrange(*this);
    Start();
    RunUntilSettled();
    ASSERT_TRUE(DialogText());
    EXPECT_EQ(DialogText()->rfind(GetParam().dialogStart, 0), 0u) << *DialogText();
    EXPECT_FALSE(GameStarted());
    EXPECT_NE(LocalResVersion(), 11);
    ConfirmDialog();
    EXPECT_EQ(world()->GetApplication().IsQuitRequested(), GetParam().confirmQuits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenInputTest,
    ::testing::Values(
        BrokenInput{"MissingPackZip", [](UpdateFlowFixture& f) { f.RemovePackZip(); }, "读取安装包资源失败", true},
        // A failed unpacking is detected: no stamp, the shipped archive's dialog, confirm quits.
        BrokenInput{"CorruptPackZip", [](UpdateFlowFixture& f) { f.ShipRawPackZip({'P', 'K', 3, 4, 0, 0}); },
                    "读取安装包资源失败", true},
        BrokenInput{"HostilePackZip",
                    [](UpdateFlowFixture& f) {
                        ZipBuilder zip;
                        zip.Add("res/a.txt", "a10").Add("../escape.txt", "outside");
                        f.ShipRawPackZip(zip.Build());
                    },
                    "读取安装包资源失败", true},
        BrokenInput{"MalformedRemoteConfiguration",
                    [](UpdateFlowFixture& f) { f.PublishRawRemoteConfig(0, "{\"resVersion\": "); }, "更新出现未知错误", true},
        BrokenInput{"MissingRemoteConfiguration", [](UpdateFlowFixture&) {}, "检查更新失败", false},
        BrokenInput{"CorruptPatch",
                    [](UpdateFlowFixture& f) {
                        f.PublishRemoteConfig(0, 11);
                        f.PublishRawPatch(0, "patch_11.7z", {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4, 1, 2, 3});
                    },
                    "下载更新失败", false},
        BrokenInput{"HostilePatch",
                    [](UpdateFlowFixture& f) {
                        f.PublishRemoteConfig(0, 11);
                        SevenZipBuilder hostile;
                        hostile.Add("res/a.txt", "a11").Add("../../outside.txt", "x");
                        f.PublishRawPatch(0, "patch_11.7z", hostile.Build());
                    },
                    "下载更新失败", false}),
    [](const ::testing::TestParamInfo<BrokenInput>& info) { return std::string(info.param.name); });

TEST_F(UpdateFlowTest, AFailedUnpackingIsNeitherStampedNorSavedAndTheNextStartTriesAgain) {
    ZipBuilder hostile;
    hostile.Add("res/a.txt", "a10").Add("../escape.txt", "outside");
    ShipRawPackZip(hostile.Build());
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    ASSERT_TRUE(DialogText());
    EXPECT_FALSE(ReadPersistent("app.version"));
    EXPECT_FALSE(fs::exists(PersistentPath().parent_path() / "escape.txt"));
    EXPECT_FALSE(ReadPersistent("res/a.txt")) << "a refused entry writes nothing";

    ShipRawPackZip(ZipBuilder().Add("res/a.txt", "a10").Build());
    StartAndSettle();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_EQ(ReadPersistent("app.version"), "1.0.0");
}

TEST_F(UpdateFlowTest, AnalyticsEventsFollowTheFlowInOrder) {
    PublishRemoteConfig(0, 11);
    PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    StartAndSettle();
    ASSERT_TRUE(GameStarted());
    const std::vector<std::string> flow{GameMain::AppId(), "device", "sdkcshcg", "sp",   "dl",  "cshkj",
                                        "cshjs",           "bbjycg", "qgtc",     "rgks", "jzks"};
    std::vector<std::string> sent;
    for (const nlohmann::json& event : GameDll::BaseAPI::GetTongJiClient()->Queued()) {
        const std::string name = event.at("event").get<std::string>();
        if (std::find(flow.begin(), flow.end(), name) != flow.end()) {
            sent.push_back(name);
        }
    }
    EXPECT_EQ(sent, flow);
}

TEST_F(UpdateFlowTest, ClearDataFlagEmptiesThePersistentPathOnce) {
    PublishRemoteConfig(0, 10);
    StartAndSettle();
    std::ofstream(PersistentPath() / "user.txt") << "x";
    Start();
    world()->GetSettings().SetInt("clear_data_flag", 1);
    RunUntilSettled();
    ASSERT_TRUE(GameStarted());
    EXPECT_FALSE(ReadPersistent("user.txt"));
    EXPECT_FALSE(world()->GetSettings().HasKey("clear_data_flag"));
    EXPECT_TRUE(Logged("[UpdateManager] 删除PersistentData成功"));
}

}  // namespace
