/*
 * Checks the static helpers of BaseAPI: typed JSON look-up, a stopwatch, the analytics wrappers
 * and MD5 comparison. A TestWorld supplies the clock, the writable folder and the log, and many
 * tests compare the complete list of log lines, so an extra line fails as surely as a missing one.
 * Look-ups and digests run from tables whose rows hold input, expected answer and expected log.
 * The analytics tests need the switch on and TongJi_Init or StartAnalytics called before there is
 * a client whose queue can be read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Exception.h"
#include "platform/core/FormatError.h"
#include "platform/sdk/AnalyticsClient.h"
#include "services/BaseAPI.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/TestWorld.h"

namespace GameDll {
namespace {

using keel::test::LogLines;
using keel::test::TestWorld;
using nlohmann::ordered_json;

constexpr const char* kAppId = "0123456789abcdef0123456789abcdef";

// Settings that keep the analytics start-up off the network.
TestWorld::Configure OfflineAnalytics() {
    return [](engine::ApplicationConfig& config) {
        // Both addresses are set to empty. The app id is set here as well because StartAnalytics
        // takes no arguments, yet its first event is expected to carry this id.
        config.settings[BaseAPI::NtpServerSetting] = "";
        config.settings[BaseAPI::AnalyticsEndpointSetting] = "";
        config.settings["analyticsAppId"] = kAppId;
    };
}

// Names in the order they were queued. The client pointer is used unchecked, so analytics must
// have been started successfully first.
std::vector<std::string> QueuedNames() {
    std::vector<std::string> names;
    for (const nlohmann::json& event : BaseAPI::GetTongJiClient()->Queued()) {
        names.push_back(event.at("event").get<std::string>());
    }
    return names;
}

// ---- the JSON look-up ----

struct LookupCase {
    std::string name;
    std::string json;
    std::string key;
    // -1 stands for no index; 0 and above pick an element.
    int32_t arrayIndex;
    // Both the value and the alternative it is stored in matter: an int32_t 5 and an int64_t 5
    // would count as different answers.
    JsonDicValue expected;
    std::vector<std::string> loggedKinds;  // one log line per level looked into
};

// GoogleTest finds this by argument-dependent look-up and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const LookupCase& value, std::ostream* out) {
    *out << value.name;
}

// An empty key with index -1 returns the whole document and logs nothing. Integers come back as
// int32_t if they fit, then int64_t, then double; reals as float unless their size is out of its
// range, as 1.5e300 and -2.5e-300 are. One index serves nested arrays too: in [[1,2],[3,4]] index
// 1 picks [3,4] and is applied again to give 4, which is why that row logs two array levels.
const LookupCase kLookups[] = {
    {"WholeObject", R"({"a":5})", "", -1, ordered_json::parse(R"({"a":5})"), {}},
    {"Integer", R"({"a":5})", "a", -1, int32_t{5}, {"Object"}},
    {"NegativeInteger", R"({"a":-7})", "a", -1, int32_t{-7}, {"Object"}},
    {"Real", R"({"a":1.5})", "a", -1, 1.5f, {"Object"}},
    {"Text", R"({"a":"x"})", "a", -1, std::string("x"), {"Object"}},
    {"Boolean", R"({"a":true})", "a", -1, true, {"Object"}},
    {"MemberObject", R"({"a":{"z":1,"b":2}})", "a", -1, ordered_json::parse(R"({"z":1,"b":2})"), {"Object"}},
    {"MemberArray", R"({"a":[1,2,3]})", "a", -1, ordered_json::parse("[1,2,3]"), {"Object"}},
    {"MemberArrayElement", R"({"a":[1,2,3]})", "a", 1, int32_t{2}, {"Object", "Array"}},
    {"ArrayElement", "[10,20]", "", 1, int32_t{20}, {"Array"}},
    {"WholeArray", "[10,20]", "", -1, ordered_json::parse("[10,20]"), {}},
    {"ArrayOfArrays", R"({"a":[[1,2],[3,4]]})", "a", 1, int32_t{4}, {"Object", "Array", "Array"}},
    {"LargestInteger32", R"({"a":2147483647})", "a", -1, int32_t{2147483647}, {"Object"}},
    {"MillisecondTimestamp", R"({"a":1735000000123})", "a", -1, int64_t{1735000000123}, {"Object"}},
    {"NegativeBeyond32Bits", R"({"a":-5000000000})", "a", -1, int64_t{-5000000000}, {"Object"}},
    {"UnsignedBeyondInt64",
     R"({"a":18446744073709551615})",
     "a",
     -1,
     18446744073709551615.0,
     {"Object"}},
    {"RealBeyondFloat", R"({"a":1.5e300})", "a", -1, 1.5e300, {"Object"}},
    {"RealBelowFloat", R"({"a":-2.5e-300})", "a", -1, -2.5e-300, {"Object"}},
    {"TimestampElement", "[1735000000123]", "", 0, int64_t{1735000000123}, {"Array"}},
};

class GetJsonDicObjectTest : public ::testing::TestWithParam<LookupCase> {
protected:
    TestWorld world;
};

TEST_P(GetJsonDicObjectTest, AnswersByTheKindOfTheItem) {
    const LookupCase& lookup = GetParam();

    const JsonDicValue value = BaseAPI::GetJsonDicObject(lookup.json, lookup.key, lookup.arrayIndex);

    // The comparison below covers the alternative too, but checking it separately shows in a
    // failure whether the type or the value was wrong.
    EXPECT_EQ(value.index(), lookup.expected.index());
    EXPECT_TRUE(value == lookup.expected);
    // Rebuilt from the kinds in the row, outermost level first, and compared as a whole list, so
    // order and number of lines count.
    std::vector<std::string> expectedLines;
    for (const std::string& kind : lookup.loggedKinds) {
        expectedLines.push_back("GetJsonDicObject 目标json 类型" + kind);
    }
    EXPECT_EQ(LogLines(world.log()), expectedLines);
}

// The generator puts the row's name into the test name, so names must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Lookups, GetJsonDicObjectTest, ::testing::ValuesIn(kLookups),
                         [](const ::testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

struct LookupErrorCase {
    std::string name;
    std::string json;
    std::string key;
    int32_t arrayIndex;
};

void PrintTo(const LookupErrorCase& value, std::ostream* out) {
    *out << value.name;
}

// A scalar document cannot be looked into, neither by key nor by index. Null has no matching
// answer type and throws as well. In the last row index 1 is valid for the outer array and picks
// [2], but the second use of the same index runs past that single element.
const LookupErrorCase kLookupErrors[] = {
    {"NumberDocumentWithKey", "5", "a", -1},
    {"TextDocumentWithIndex", R"("x")", "", 0},
    {"MissingMember", R"({"a":1})", "b", -1},
    {"IndexPastTheEnd", "[1,2]", "", 2},
    {"KeyIntoArray", "[1,2]", "a", -1},
    {"NullItem", R"({"a":null})", "a", -1},
    {"InnerIndexPastTheEnd", R"({"a":[[1],[2]]})", "a", 1},
};

class GetJsonDicObjectErrorTest : public ::testing::TestWithParam<LookupErrorCase> {
protected:
    TestWorld world;
};

TEST_P(GetJsonDicObjectErrorTest, Throws) {
    const LookupErrorCase& lookup = GetParam();
    // The return value is dropped on purpose; how the call ends is all that is tested.
    EXPECT_THROW(BaseAPI::GetJsonDicObject(lookup.json, lookup.key, lookup.arrayIndex), engine::Exception);
}

INSTANTIATE_TEST_SUITE_P(Errors, GetJsonDicObjectErrorTest, ::testing::ValuesIn(kLookupErrors),
                         [](const ::testing::TestParamInfo<LookupErrorCase>& info) {
                             return info.param.name;
                         });

TEST(GetJsonDicObjectTextTest, TextThatIsNotJsonIsAFormatError) {
    // Covers empty text, a cut-off object, a missing value and plain words. Key and index ask for
    // the whole document, so the error can come from parsing alone.
    for (const char* text : {"", "{", "{\"a\":}", "not json"}) {
        EXPECT_THROW(BaseAPI::GetJsonDicObject(text, "", -1), engine::FormatError) << text;
    }
}

// ---- the stopwatch ----

TEST(BaseAPIStopwatchTest, MeasuresWholeMillisecondsOfTheWorldClock) {
    TestWorld world;
    // Stopping a stopwatch that was never started answers 0 and does not throw.
    EXPECT_EQ(BaseAPI::StopStopwatch(), 0) << "before any start";

    BaseAPI::StartStopwatch();
    EXPECT_EQ(BaseAPI::StopStopwatch(), 0) << "right after the start";

    BaseAPI::StartStopwatch();
    // Five frames of 0.05 s advance the world clock by 0.25 s, hence 250. Real time plays no part,
    // so the result does not depend on the machine.
    world.Frames(5, 0.05);
    EXPECT_EQ(BaseAPI::StopStopwatch(), 250);
    // These 0.3 s pass after the stop and must not be added: a stopped watch keeps its last
    // reading.
    world.Frames(3, 0.1);
    EXPECT_EQ(BaseAPI::StopStopwatch(), 250) << "a second stop without a start";

    world.Frames(2, 0.1);
    BaseAPI::StartStopwatch();
    // 37.5 ms is cut to 37, not rounded to 38. The 0.2 s run before the new start are left out as
    // well.
    world.Frame(0.0375);
    EXPECT_EQ(BaseAPI::StopStopwatch(), 37) << "a new start measures from zero, in whole milliseconds";
}

// ---- analytics ----

class BaseAPIAnalyticsTest : public ::testing::Test {
protected:
    BaseAPIAnalyticsTest() : world(engine::RuntimePlatform::Android, OfflineAnalytics()) {
        // The switch is static state, not part of the world, and some tests turn it off, so it is
        // set explicitly for each test.
        BaseAPI::SetEnableTongJi(true);
    }

    TestWorld world;
};

TEST_F(BaseAPIAnalyticsTest, InitTracksTheAppIdThenDeviceAndKeepsTheClientsIdentity) {
    BaseAPI::TongJi_Init(kAppId, "");

    const auto client = BaseAPI::GetTongJiClient();
    ASSERT_NE(client, nullptr);
    // The app id itself is the name of the first event, followed by the device event and then the
    // client's install and start events.
    EXPECT_EQ(QueuedNames(), (std::vector<std::string>{kAppId, "device", "app_install", "app_start"}));
    EXPECT_EQ(BaseAPI::GetDistinctId(), client->DistinctId());
    EXPECT_EQ(BaseAPI::GetDistinctId().size(), 36u);
    const nlohmann::json& preset = BaseAPI::TongJi_GetEventPresetProperties();
    EXPECT_EQ(preset.at("platform"), "android");
    EXPECT_EQ(preset.at("app_version"), "1.0.0");
    EXPECT_EQ(preset.at("screen_width"), 1920);
    // Index 1 is the \"device\" event, second in the list checked above.
    EXPECT_EQ(client->Queued().at(1).at("properties"), preset) << "\"device\" carries the preset properties";
    EXPECT_TRUE(std::filesystem::exists(world.writableFolder() / "analytics" / "events.db"));
}

TEST_F(BaseAPIAnalyticsTest, StartAnalyticsSwitchesOnAndTracksTheSdkEventsAfterTheInitEvents) {
    // Undoes the fixture's setting, so the check that the switch is on can succeed only if
    // StartAnalytics turns it on.
    BaseAPI::SetEnableTongJi(false);

    BaseAPI::StartAnalytics();

    EXPECT_TRUE(BaseAPI::IsEnableTongJi());
    EXPECT_EQ(QueuedNames(),
              (std::vector<std::string>{kAppId, "device", "app_install", "app_start", "sdkcshcg", "sp"}));
}

TEST_F(BaseAPIAnalyticsTest, WithTheSwitchOffNothingIsTrackedOrLogged) {
    // The client is started while the switch is on, so the calls below have a live client and it
    // is the switch alone that holds them back.
    BaseAPI::TongJi_Init(kAppId, "");
    const auto client = BaseAPI::GetTongJiClient();
    // Initialisation has already queued events and may have logged, so the test compares against
    // this count and an emptied log.
    const size_t queued = client->QueuedCount();
    world.log().Clear();

    BaseAPI::SetEnableTongJi(false);
    BaseAPI::TongJi_Track("battle");
    BaseAPI::TongJi_Track("buy", {{"gold", 5}});
    BaseAPI::TongJi_Login("player-1");

    EXPECT_EQ(client->QueuedCount(), queued);
    EXPECT_TRUE(world.log().Entries().empty());

    // Unlike the track and login calls, initialising with the switch off does log a line, but it
    // neither replaces the client nor queues anything.
    BaseAPI::TongJi_Init("another-app", "");

    EXPECT_EQ(LogLines(world.log()), std::vector<std::string>{"统计功能已关闭"});
    EXPECT_EQ(BaseAPI::GetTongJiClient(), client) << "the running client stays";
    EXPECT_EQ(client->QueuedCount(), queued);
}

TEST_F(BaseAPIAnalyticsTest, TrackAndLoginReachTheClientWithoutLoggingTheAccount) {
    BaseAPI::TongJi_Init(kAppId, "");

    BaseAPI::TongJi_Login("player-5521");
    BaseAPI::TongJi_Track("buy", {{"gold", 5}});

    // Login comes before the tracked event, so the account id has to appear on it, next to the
    // caller's own property and the preset ones.
    const nlohmann::json last = BaseAPI::GetTongJiClient()->Queued().back();
    EXPECT_EQ(last.at("event"), "buy");
    EXPECT_EQ(last.at("account_id"), "player-5521");
    EXPECT_EQ(last.at("properties").at("gold"), 5);
    EXPECT_EQ(last.at("properties").at("platform"), "android");
    // The account id belongs in the event but must stay out of the log.
    EXPECT_FALSE(world.log().Contains("player-5521"));
}

TEST_F(BaseAPIAnalyticsTest, AnUnusableFolderLeavesAnalyticsOffWithAnError) {
    // A file where the analytics folder should be.
    std::ofstream(world.writableFolder() / "analytics") << "in the way";

    // A regular file already has the folder's name, so the folder cannot be created.
    // Initialisation must then return normally, leaving no client and an error line.
    BaseAPI::TongJi_Init(kAppId, "");

    EXPECT_EQ(BaseAPI::GetTongJiClient(), nullptr);
    EXPECT_TRUE(world.log().Contains("[BaseAPI] analytics are off"));
    // Without a client the wrappers do nothing (rather than reach through a null client).
    BaseAPI::TongJi_Track("ignored");
    BaseAPI::TongJi_Login("ignored");
}

// ---- the digest checks ----

// MD5 of "abc" and of "message digest" (RFC 1321, appendix A.5).
constexpr const char* kAbcDigest = "900150983cd24fb0d6963f7d28e17f72";
// The same digest in capitals, used to show that letter case does not affect the comparison.
constexpr const char* kAbcDigestUpper = "900150983CD24FB0D6963F7D28E17F72";
constexpr const char* kMessageDigest = "f96b697d7cb7938d525a2f31aaf161d0";

std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

struct DigestCase {
    std::string name;
    std::optional<std::string> data;  // absent: no data, or for the file form no file
    // Three kinds of value mean different things here: absent, present but not 32 characters long,
    // and a full digest. The first two switch the comparison off.
    std::optional<std::string> cmp_md5;
    bool right;
    // For a file row, text ending in a full-width colon is a prefix that the test completes with
    // the path.
    std::string logged;  // the error line, or empty for none
};

void PrintTo(const DigestCase& value, std::ostream* out) {
    *out << value.name;
}

// Defined ahead of the tables because they copy it while being initialised, and globals in one
// file are initialised from top to bottom. The configured digest comes first in the line, the
// computed one second.
const std::string kMismatchLine =
    std::string("新下载的文件md5不正确, 配置：") + kMessageDigest + " 下载：" + kAbcDigest;

// Absent data answers false whatever the digest is, and logs nothing. With data present, a digest
// that is missing or not 32 characters long counts as nothing to check and answers true; substr(1)
// makes 31 characters and the added \"0\" makes 33. A real mismatch is the one case here that
// logs.
const DigestCase kDataDigests[] = {
    {"AbsentDataEmptyDigest", std::nullopt, "", false, ""},
    {"AbsentDataValidDigest", std::nullopt, kAbcDigest, false, ""},
    {"NoDigest", "abc", std::nullopt, true, ""},
    {"EmptyDigest", "abc", "", true, ""},
    {"Digest31", "abc", std::string(kAbcDigest).substr(1), true, ""},
    {"Digest33", "abc", std::string(kAbcDigest) + "0", true, ""},
    {"LowerCase", "abc", kAbcDigest, true, ""},
    {"UpperCase", "abc", kAbcDigestUpper, true, ""},
    {"OtherData", "message digest", kMessageDigest, true, ""},
    {"Mismatch", "abc", kMessageDigest, false, kMismatchLine},
};

class DataDigestTest : public ::testing::TestWithParam<DigestCase> {
protected:
    TestWorld world;
};

TEST_P(DataDigestTest, ChecksTheDataAgainstTheConfiguredDigest) {
    const DigestCase& check = GetParam();
    const std::optional<std::vector<uint8_t>> data =
        check.data ? std::optional(Bytes(*check.data)) : std::nullopt;
    // The view refers to the string inside the table row, which outlives the call.
    const std::optional<std::string_view> cmp =
        check.cmp_md5 ? std::optional<std::string_view>(*check.cmp_md5) : std::nullopt;

    // The literal nullopt selects the form for absent data; an empty span would instead mean data
    // of zero length.
    const bool right = data ? BaseAPI::IsMD5Right(std::span<const uint8_t>(*data), cmp)
                            : BaseAPI::IsMD5Right(std::nullopt, cmp);

    EXPECT_EQ(right, check.right);
    EXPECT_EQ(LogLines(world.log()),
              check.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{check.logged});
}

INSTANTIATE_TEST_SUITE_P(Digests, DataDigestTest, ::testing::ValuesIn(kDataDigests),
                         [](const ::testing::TestParamInfo<DigestCase>& info) { return info.param.name; });

// The digest is looked at before the file: with 31 characters or none, a missing file still
// answers true and logs nothing. A missing file becomes a logged failure when there is a digest of
// 32 characters to check it against.
const DigestCase kFileDigests[] = {
    {"MissingFileDigest31", std::nullopt, std::string(kAbcDigest).substr(1), true, ""},
    {"MissingFileNoDigest", std::nullopt, std::nullopt, true, ""},
    {"MissingFile", std::nullopt, kAbcDigest, false, "需要校验md5的文件本地没有找到，文件是："},
    {"UpperCase", "abc", kAbcDigestUpper, true, ""},
    {"Mismatch", "abc", kMessageDigest, false, kMismatchLine},
};

class FileDigestTest : public ::testing::TestWithParam<DigestCase> {
protected:
    TestWorld world;
};

TEST_P(FileDigestTest, ChecksTheFileAgainstTheConfiguredDigest) {
    const DigestCase& check = GetParam();
    const std::string path = (world.writableFolder() / "bundle.jpg").string();
    // Without data no file is created, which gives the missing-file rows their condition.
    if (check.data) {
        std::ofstream(path, std::ios::binary) << *check.data;
    }
    const std::optional<std::string_view> cmp =
        check.cmp_md5 ? std::optional<std::string_view>(*check.cmp_md5) : std::nullopt;

    EXPECT_EQ(BaseAPI::IsMD5Right(path, cmp), check.right);

    // The path depends on the world's writable folder and is unknown when the table is built. The
    // mismatch line does not end in the colon, so it passes through unchanged.
    const std::string expectedLine = check.logged.ends_with("：") ? check.logged + path : check.logged;
    EXPECT_EQ(LogLines(world.log()),
              expectedLine.empty() ? std::vector<std::string>{} : std::vector<std::string>{expectedLine});
}

INSTANTIATE_TEST_SUITE_P(Digests, FileDigestTest, ::testing::ValuesIn(kFileDigests),
                         [](const ::testing::TestParamInfo<DigestCase>& info) { return info.param.name; });

TEST(DigestTest, ANullDigestTextIsAnAbsentDigest) {
    TestWorld world;
    const std::vector<uint8_t> data = Bytes("abc");
    const std::string missing = (world.writableFolder() / "missing").string();
    // A typed null pointer and the literal nullptr can resolve to different overloads, so both are
    // tried. A string_view must not be built from a null pointer, so null has to be recognised
    // before any conversion.
    const char* noDigest = nullptr;

    EXPECT_TRUE(BaseAPI::IsMD5Right(std::span<const uint8_t>(data), noDigest));
    EXPECT_TRUE(BaseAPI::IsMD5Right(missing, noDigest));
    EXPECT_TRUE(BaseAPI::IsMD5Right(missing, nullptr));
    EXPECT_FALSE(BaseAPI::IsMD5Right(std::nullopt, noDigest)) << "absent data still answers false";
    EXPECT_FALSE(BaseAPI::IsMD5Right(std::span<const uint8_t>(data), kMessageDigest))
        << "a digest given as a C string is still compared";
    // Of the five checks just the real mismatch logs; the missing file stays silent because there
    // was no digest to compare.
    EXPECT_EQ(LogLines(world.log()), std::vector<std::string>{kMismatchLine});
}

TEST(DigestTest, ADigestOf32CharactersThatIsNotHexIsAFormatErrorAndNotLogged) {
    TestWorld world;
    const std::vector<uint8_t> data = Bytes("abc");
    const std::string path = (world.writableFolder() / "file").string();
    std::ofstream(path) << "abc";
    // All three have 32 characters, so they are not skipped like the 31 and 33 character digests
    // above. The last shows that characters are counted and not bytes: é takes two bytes in UTF-8,
    // which makes 33 bytes.
    for (const std::string& digest :
         {std::string(30, '0') + "0g", "x" + std::string(31, '0'), std::string(31, '0') + "é"}) {
        EXPECT_THROW(BaseAPI::IsMD5Right(std::span<const uint8_t>(data), digest), engine::FormatError)
            << digest;
        // The file exists, so the error stems from the digest text and not from a failed look-up.
        EXPECT_THROW(BaseAPI::IsMD5Right(path, digest), engine::FormatError) << digest;
    }
    EXPECT_TRUE(world.log().Entries().empty());
}

TEST(DigestTest, TheFileDigestStreamsWholeFilesAndPassesErrorsOn) {
    keel::test::TempFolder folder;
    const auto file = folder.path() / "million-a";
    std::ofstream(file, std::ios::binary) << std::string(1'000'000, 'a');

    const std::vector<uint8_t> digest = BaseAPI::GetMD5HashFromFile(file.string());

    // MD5 of one million 'a' characters, a standard test vector spanning many read blocks.
    const std::vector<uint8_t> expected = {0x77, 0x07, 0xd6, 0xae, 0x4e, 0x02, 0x7c, 0x70,
                                           0xee, 0xa2, 0xa9, 0x35, 0xc2, 0x29, 0x6f, 0x21};
    EXPECT_EQ(digest, expected);
    // The plain digest function throws for a file it cannot read, where IsMD5Right answers false
    // and logs.
    EXPECT_THROW(BaseAPI::GetMD5HashFromFile((folder.path() / "missing").string()), engine::Exception);
    EXPECT_THROW(BaseAPI::GetMD5HashFromFile(folder.path().string()), engine::Exception) << "a folder";
}

}  // namespace
}  // namespace GameDll
