/*
 * Pins the JSON form of the version record and its reader: what is written, which keys may be left
 * out, and how each kind of bad input is reported. Records go out through Write and come back
 * through ReadFrom, and most reading tests take a short cut through a helper that feeds text under
 * a fixed source name, which the error messages must then begin with. Two parameterised suites
 * hold the tables for address building and for malformed text. The last test puts the sub-package
 * list through the same reader and expects the same error type.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "records/MinimalBundles.h"
#include "records/RecordReader.h"
#include "records/VersionConfig.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestWorld.h"

namespace {

namespace fs = std::filesystem;
using PatchCommon::CDN;
using PatchCommon::MinimalBundleInfo;
using PatchCommon::MinimalBundles;
using PatchCommon::PatchBundleInfo;
using PatchCommon::RecordReader;
using PatchCommon::Server;
using PatchCommon::VersionConfig;
using PatchCommon::VersionRecordError;
using keel::test::ReadFile;

// The second argument is only a label for messages, and no such file is opened. The malformed
// cases check that errors start with it.
VersionConfig Parse(const std::string& text) {
    std::istringstream stream(text);
    return VersionConfig::ReadFrom(stream, "remote/versionconfig.json");
}

// Every list has two elements, so that lost or reordered elements show up. The values are picked
// for the trip through JSON: names outside ASCII, a size above the 32-bit range, an address ending
// in a slash that must come back untouched, and an empty string.
VersionConfig FullRecord() {
    VersionConfig config;
    config.resVersion = 12;
    config.servers = {{"10.0.0.1", 7001, "一区"}, {"10.0.0.2", 7002, "二区"}};
    config.cdns = {{"main", "https://cdn-a.example/game", "https://example/app"},
                   {"backup", "https://cdn-b.example/game/", ""}};
    config.fullPatchSize = 5'000'000'000;
    config.patchFileInfos = {{11, 1024}, {12, 2048}};
    return config;
}

// Looks at the top level only, and lists folders as well as files. The set makes the result
// independent of the directory's iteration order.
std::set<std::string> FileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(VersionConfigTest, WrittenRecordReadsBackUnchanged) {
    const keel::test::TempFolder folder;
    const fs::path file = folder.path() / "versionconfig.json";
    const VersionConfig written = FullRecord();

    ASSERT_TRUE(written.Write(file).IsSuccess());
    // Binary mode hands the reader the bytes exactly as they are on disk, with no line-end
    // translation.
    std::ifstream input(file, std::ios::binary);
    const VersionConfig read = VersionConfig::ReadFrom(input, file.string());

    EXPECT_EQ(read, written);
    // The equality above rests on the record's own operator==. These two checks look at the
    // delicate fields directly, so they hold even if that operator skipped one.
    EXPECT_EQ(read.servers[1].name, "二区");
    EXPECT_EQ(read.fullPatchSize, 5'000'000'000);
}

TEST(VersionConfigTest, WritesKeysInDeclarationOrderIndentedWithoutByteOrderMark) {
    const keel::test::TempFolder folder;
    const fs::path empty = folder.path() / "empty.json";
    const fs::path full = folder.path() / "full.json";
    // A default record still writes all five keys, with zeros and empty arrays in place of leaving
    // them out.
    ASSERT_TRUE(VersionConfig().Write(empty).IsSuccess());
    VersionConfig config;
    config.resVersion = 3;
    config.servers = {{"10.0.0.1", 7001, "s"}};
    config.cdns = {{"main", "https://cdn", "https://app"}};
    config.fullPatchSize = 99;
    config.patchFileInfos = {{3, 10}};
    ASSERT_TRUE(config.Write(full).IsSuccess());

    EXPECT_EQ(ReadFile(empty),
              "{\n"
              "  \"resVersion\": 0,\n"
              "  \"servers\": [],\n"
              "  \"cdns\": [],\n"
              "  \"fullPatchSize\": 0,\n"
              "  \"patchFileInfos\": []\n"
              "}\n");
    // The comparison is byte for byte, so it also fixes the two-space indent, the line ends, the
    // final newline and, by starting at the brace, the absence of a byte order mark.
    EXPECT_EQ(ReadFile(full),
              "{\n"
              "  \"resVersion\": 3,\n"
              "  \"servers\": [\n"
              "    {\n"
              "      \"ip\": \"10.0.0.1\",\n"
              "      \"port\": 7001,\n"
              "      \"name\": \"s\"\n"
              "    }\n"
              "  ],\n"
              "  \"cdns\": [\n"
              "    {\n"
              "      \"name\": \"main\",\n"
              "      \"patchUrl\": \"https://cdn\",\n"
              "      \"appDownloadUrl\": \"https://app\"\n"
              "    }\n"
              "  ],\n"
              "  \"fullPatchSize\": 99,\n"
              "  \"patchFileInfos\": [\n"
              "    {\n"
              "      \"version\": 3,\n"
              "      \"size\": 10\n"
              "    }\n"
              "  ]\n"
              "}\n");
}

TEST(VersionConfigTest, WriteReplacesAtomicallyAndReportsFailuresAsMessages) {
    const keel::test::TempFolder folder;
    const fs::path file = folder.path() / "versionconfig.json";
    // The stream is a temporary that closes at the end of this statement, so the old text is fully
    // on disk before Write replaces it.
    std::ofstream(file) << "old text that is much longer than the new record will ever be, to catch a "
                           "write that does not truncate the file it replaces ....................";
    ASSERT_TRUE(VersionConfig().Write(file).IsSuccess());
    // The reader refuses text after the closing brace, so any remainder of the longer old file
    // would make this parse throw.
    EXPECT_EQ(Parse(ReadFile(file)).resVersion, 0);

    // The parent folder does not exist. Write is expected to report that with the path in the
    // message, and not to create the folder.
    const fs::path missingFolder = folder.path() / "missing" / "versionconfig.json";
    const engine::Outcome<> missing = VersionConfig().Write(missingFolder);
    ASSERT_FALSE(missing.IsSuccess());
    EXPECT_NE(missing.GetError().find(missingFolder.string()), std::string::npos) << missing.GetError();

    // Here the target name is taken by a directory, which has to survive the failed write.
    const fs::path directory = folder.path() / "taken";
    fs::create_directory(directory);
    const engine::Outcome<> taken = VersionConfig().Write(directory);
    ASSERT_FALSE(taken.IsSuccess());
    EXPECT_NE(taken.GetError().find(directory.string()), std::string::npos) << taken.GetError();
    EXPECT_TRUE(fs::is_directory(directory));

    // One listing after all three writes: the set must match exactly, so neither a helper file
    // left behind by a failed write nor a newly made \"missing\" folder gets past it.
    EXPECT_EQ(FileNames(folder.path()), (std::set<std::string>{"versionconfig.json", "taken"}));
}

TEST(VersionConfigTest, SkipsAByteOrderMarkAndFillsOptionalKeysWithDefaults) {
    // The text starts with the three bytes of the UTF-8 mark. Its one cdn entry has just the
    // required patchUrl, and \"newKey\" is unknown to the record and must be passed over, so that
    // a reader accepts records with added keys.
    const VersionConfig config = Parse(
        "\xEF\xBB\xBF{\"resVersion\": 7, \"cdns\": [{\"patchUrl\": \"https://cdn\"}], \"newKey\": [1, 2]}");

    EXPECT_EQ(config.resVersion, 7);
    ASSERT_EQ(config.cdns.size(), 1U);
    EXPECT_EQ(config.cdns[0], (CDN{"", "https://cdn", ""}));
    EXPECT_TRUE(config.servers.empty());
    EXPECT_EQ(config.fullPatchSize, 0);
    EXPECT_TRUE(config.patchFileInfos.empty());

    // Inside a server entry even the port may be left out and becomes 0, whereas patchUrl in a cdn
    // entry and size in a patch entry are required.
    const std::vector<Server> servers =
        Parse("{\"resVersion\": 1, \"cdns\": [], \"servers\": [{\"ip\": \"h\"}]}").servers;
    EXPECT_EQ(servers, (std::vector<Server>{{"h", 0, ""}}));
}

// One row of the address table: the first cdn's base address, the index asked for, and the root
// expected for version 1.4.2. The second cdn is fixed in the test body.
struct AddressCase {
    std::string name;
    std::string firstPatchUrl;
    int32_t cdnIndex;
    std::string patchRoot;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in place
// of a dump of the struct's bytes, so it has to stay in the same namespace as the struct.
void PrintTo(const AddressCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class VersionConfigAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(VersionConfigAddressTest, JoinsThePatchUrlWithTheApplicationVersionPathStyle) {
    VersionConfig config;
    config.cdns = {{"a", GetParam().firstPatchUrl, ""}, {"b", "http://second.example/res", ""}};

    EXPECT_EQ(config.GetPatchUrl(GetParam().cdnIndex, "1.4.2"), GetParam().patchRoot);
    EXPECT_EQ(config.GetVersionConfigUrl(GetParam().cdnIndex, "1.4.2"), GetParam().patchRoot + "/versionconfig.json");
}

// The last argument makes the row's name part of the test's name, so names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, VersionConfigAddressTest,
                         ::testing::Values(AddressCase{"PlainBase", "http://first.example/res", 0,
                                                       "http://first.example/res/1.4.2"},
                                           AddressCase{"TrailingSlash", "http://first.example/res/", 0,
                                                       "http://first.example/res/1.4.2"},
                                           AddressCase{"SecondCdn", "http://first.example/res", 1,
                                                       "http://second.example/res/1.4.2"}),
                         [](const ::testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

TEST(VersionConfigTest, CdnIndexOutsideTheListIsOutOfRange) {
    VersionConfig config;
    config.cdns = {{"a", "http://a", ""}, {"b", "http://b", ""}};

    // With two cdns the valid indexes are 0 and 1, so 2 is the first one past the end. The value
    // -1 catches a check that looks only at the upper bound.
    for (const int32_t index : {2, -1}) {
        EXPECT_THROW((void)config.GetPatchUrl(index, "1.0"), std::out_of_range) << index;
        EXPECT_THROW((void)config.GetVersionConfigUrl(index, "1.0"), std::out_of_range) << index;
    }
}

// One row of the malformed table. expectedInMessage is a part of the message, chosen to show both
// the key's path and the reason where the row is about a single key.
struct MalformedCase {
    std::string name;
    std::string text;
    std::string expectedInMessage;
};

void PrintTo(const MalformedCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class VersionConfigMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

// Each text must end in a VersionRecordError. Another exception type is not caught here, and
// GoogleTest reports it as a failure of the row.
TEST_P(VersionConfigMalformedTest, NamesTheFileAndTheProblem) {
    try {
        Parse(GetParam().text);
        // FAIL also returns from the test body, which is possible because that body returns void.
        FAIL() << "read without an error";
    } catch (const VersionRecordError& error) {
        const std::string message = error.what();
        EXPECT_TRUE(message.starts_with("remote/versionconfig.json: ")) << message;
        EXPECT_NE(message.find(GetParam().expectedInMessage), std::string::npos) << message;
    }
}

// A valid cdns member for rows whose fault lies elsewhere. Without it the required cdns key would
// be a second fault, and the message could name that one instead.
const std::string kCdns = "\"cdns\": [{\"patchUrl\": \"http://a\"}]";

// The number rows sit right at the limits: 2147483648 is one above the largest 32-bit value,
// -2147483649 one below the smallest, and 9223372036854775808 one above the largest 64-bit value.
// 1e309 exceeds the range of a double, so it already fails as JSON and not as a wrong field. Paths
// in messages count from zero, so the second cdn is cdns[1].
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionConfigMalformedTest,
    ::testing::Values(
        MalformedCase{"Empty", "", "not valid JSON"},
        MalformedCase{"ByteOrderMarkOnly", "\xEF\xBB\xBF", "not valid JSON"},
        MalformedCase{"Truncated", "{\"resVersion\": 1, " + kCdns, "not valid JSON"},
        MalformedCase{"TrailingText", "{\"resVersion\": 1, " + kCdns + "} x", "not valid JSON"},
        MalformedCase{"NumberBeyondDouble", "{\"resVersion\": 1e309, " + kCdns + "}",
                      "not valid JSON: number overflow parsing '1e309'"},
        MalformedCase{"NotAnObject", "[1, 2]", "expected an object, got an array"},
        MalformedCase{"MissingResVersion", "{" + kCdns + "}", "resVersion: required key is missing"},
        MalformedCase{"MissingCdns", "{\"resVersion\": 1}", "cdns: required key is missing"},
        MalformedCase{"ResVersionText", "{\"resVersion\": \"12\", " + kCdns + "}",
                      "resVersion: expected a whole"},
        MalformedCase{"ResVersionFraction", "{\"resVersion\": 12.5, " + kCdns + "}", "got 12.5"},
        MalformedCase{"ResVersionBoolean", "{\"resVersion\": true, " + kCdns + "}", "got true"},
        MalformedCase{"ResVersionNull", "{\"resVersion\": null, " + kCdns + "}", "got null"},
        MalformedCase{"ResVersionAbove32Bits", "{\"resVersion\": 2147483648, " + kCdns + "}",
                      "got 2147483648"},
        MalformedCase{"ResVersionBelow32Bits", "{\"resVersion\": -2147483649, " + kCdns + "}",
                      "got -2147483649"},
        MalformedCase{"FullPatchSizeAbove64Bits",
                      "{\"resVersion\": 1, \"fullPatchSize\": 9223372036854775808, " + kCdns + "}",
                      "fullPatchSize: expected a whole number from -9223372036854775808"},
        MalformedCase{"CdnsNotAList", "{\"resVersion\": 1, \"cdns\": {}}",
                      "cdns: expected an array, got an object"},
        MalformedCase{"CdnNotAnObject", "{\"resVersion\": 1, \"cdns\": [\"http://a\"]}",
                      "cdns[0]: expected an object, got \"http://a\""},
        MalformedCase{"SecondCdnWithoutPatchUrl",
                      "{\"resVersion\": 1, \"cdns\": [{\"patchUrl\": \"a\"}, {}]}",
                      "cdns[1].patchUrl: required key is missing"},
        MalformedCase{"PatchUrlNumber", "{\"resVersion\": 1, \"cdns\": [{\"patchUrl\": 7}]}",
                      "cdns[0].patchUrl: expected a string, got 7"},
        MalformedCase{"ServerPortText",
                      "{\"resVersion\": 1, \"servers\": [{\"port\": \"80\"}], " + kCdns + "}",
                      "servers[0].port: expected a whole"},
        MalformedCase{"PatchInfoWithoutSize",
                      "{\"resVersion\": 1, \"patchFileInfos\": [{\"version\": 1}], " + kCdns + "}",
                      "patchFileInfos[0].size: required key is missing"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(MinimalBundlesTest, ReadsTheSubPackagesInListOrderAndRequiresTheirNames) {
    // The second argument takes the role of the file name in messages, here for text that comes
    // from no file.
    const MinimalBundles bundles = RecordReader::Read<MinimalBundles>(
        "{\"infos\": [{\"name\": \"base\", \"size\": 1048576}, {\"name\": \"pack2\", \"size\": 5}]}",
        "minimal_bundles");
    EXPECT_EQ(bundles.infos, (std::vector<MinimalBundleInfo>{{"base", 1048576}, {"pack2", 5}}));
    // The record is dumped to text and read again, so ToJson and the reader have to agree on the
    // key names.
    EXPECT_EQ(RecordReader::Read<MinimalBundles>(bundles.ToJson().dump(), "again"), bundles);

    // The list itself is required, so an empty object is refused and not read as a record without
    // sub-packages. The next check has the list but an entry without its name.
    EXPECT_THROW(RecordReader::Read<MinimalBundles>("{}", "minimal_bundles"), VersionRecordError);
    EXPECT_THROW(RecordReader::Read<MinimalBundles>("{\"infos\": [{\"size\": 1}]}", "minimal_bundles"),
                 VersionRecordError);
}

}  // namespace
