/*
 * Checks the size, time and pace limits that a TransferPolicy derives from an application's
 * settings. Each test builds an Application around a JSON object, makes a policy from it and reads
 * the limits for a listed size, a record or a signature.
 */
#include "platform/host/TransferPolicy.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/host/Application.h"
#include "support/TempFolder.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

Application WithSettings(const nlohmann::json& settings) {
    // The folder object lives only for this call, so the returned application serves for its
    // settings and not for files.
    const keel::test::TempFolder folder;
    ApplicationConfig config =
        Application::ForTests(RuntimePlatform::Android, folder.path(), folder.path()).Config();
    config.settings = settings;
    return Application(std::move(config));
}

TEST(TransferPolicyTest, WithoutSettingsAListedFileGetsItsSizeAndTheDefaultPace) {
    // The application is a temporary that is gone after this statement, so the limits below cannot
    // depend on it still being alive.
    const TransferPolicy policy(WithSettings(nlohmann::json::object()));
    const TransferLimits patch = policy.ForListedSize(146);
    EXPECT_EQ(patch.maxBytes, 146 + TransferPolicy::kSizeAllowanceBytes);
    // 30 s and 20 s per megabyte of the 65,682 bytes the patch may have.
    EXPECT_EQ(patch.deadline, 31'252ms);
    EXPECT_EQ(patch.minBytesPerSecond, 1024u);
    EXPECT_EQ(patch.rateWindow, 30s);

    EXPECT_EQ(policy.ForRecord().maxBytes, TransferPolicy::kRecordMaxBytes);
    // 350 s is the base of 30 s plus 20 s for each of 16 megabytes.
    EXPECT_EQ(policy.ForRecord().deadline, 350s);
    EXPECT_EQ(policy.ForSignature().maxBytes, TransferPolicy::kSignatureMaxBytes);
    for (const std::int64_t unlisted : {0, -1}) {
        EXPECT_EQ(policy.ForListedSize(unlisted).maxBytes, TransferPolicy::kUnlistedMaxBytes) << unlisted;
    }
}

// A setting that would switch a limit off, or is no integer, cannot leave a transfer unbounded.
TEST(TransferPolicyTest, SettingsThatWouldSwitchALimitOffAreRaisedOrIgnored) {
    const TransferPolicy policy(WithSettings({{"transferBaseSeconds", -5},
                                              {"transferSecondsPerMegabyte", 0},
                                              {"transferMinBytesPerSecond", 0},
                                              {"transferRateWindowSeconds", "never"}}));
    const TransferLimits record = policy.ForRecord();
    // A base of -5 s with nothing added per megabyte ends at the floor of 1 s.
    EXPECT_EQ(record.deadline, 1s);
    EXPECT_EQ(record.minBytesPerSecond, 1u);
    // The text "never" is ignored, which leaves the default window of 30 s.
    EXPECT_EQ(record.rateWindow, 30s);
}

}  // namespace
}  // namespace engine
