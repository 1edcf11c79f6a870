/*
 * Runs the update flow against a CDN whose version record is signed, unsigned or wrongly signed,
 * and checks whether the device takes the record. A case pairs the app's setting with a function
 * that makes the signature bytes and with the expected outcome. The package ships version 10 and
 * the CDN offers 11, so an accepted record shows as res/a.txt changing from a10 to a11. Record and
 * signature are published before Start, and results are read once RunUntilSettled has returned.
 * The last test swaps the record while the error dialog is open and confirms it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "publisher/ModuleSigner.h"
#include "support/UpdateFlowFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using keel::test::UpdateFlowFixture;

Bytes AsBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The publisher's key pair, trusted by the device, and another one it does not trust.
const engine::ModuleKeyPair& TrustedKeys() {
    // Generated at the first call and then kept, so the key the fixture trusts and the one a case
    // signs with later are the same pair.
    static const engine::ModuleKeyPair keys = engine::ModuleSigner::GenerateKeyPair();
    return keys;
}

const engine::ModuleKeyPair& UntrustedKeys() {
    // A complete pair of its own: its signatures are well formed and fail only because the device
    // does not list its public key.
    static const engine::ModuleKeyPair keys = engine::ModuleSigner::GenerateKeyPair();
    return keys;
}

// What CDN 0 publishes next to the record: the record being published and a genuine earlier one,
// the signature from both; nullopt publishes no signature.
using SignatureOf =
    std::function<std::optional<Bytes>(const std::string& record, const std::string& earlier)>;

// The signature is a function and not a byte list, because the record holds addresses from the
// fixture and exists only once a test runs.
struct SignedRecordCase {
    const char* name;
    bool required;
    SignatureOf signature;
    bool accepted;
};

void PrintTo(const SignedRecordCase& c, std::ostream* out) {
    *out << c.name;
}

// The name is signed along with the bytes, so a record signed as "minimal_bundles" does not verify
// as versionconfig.json, even with identical content and the right key.
Bytes Sign(const std::string& name, const std::string& record, const engine::ModuleKeyPair& keys) {
    return engine::ModuleSigner::Sign(name, AsBytes(record), keys.privateKey);
}

// A full package at resource version 10 whose app.json trusts the publisher's key; CDN 0 publishes
// version 11 with its patch.
class SignedRecordFlowTest : public ::testing::TestWithParam<SignedRecordCase>, protected UpdateFlowFixture {
protected:
    SignedRecordFlowTest() {
        ShipPackage(10, {{"res/a.txt", "a10"}});
        TrustKeys({TrustedKeys().publicKey});
        // The patch is there in each case, so a device that stays at a10 did so because of the
        // record and not for want of the patch.
        PublishPatch(0, "patch_11.7z", {{"res/a.txt", "a11"}});
    }

    std::string Record(int resVersion) const {
        // ordered_json keeps the order written here and dump(2) the layout, so equal versions give
        // equal text: the bytes a case signs are the bytes published.
        const nlohmann::ordered_json record = {
            {"resVersion", resVersion},
            {"cdns", {{{"patchUrl", Url("/cdn0")}}, {{"patchUrl", Url("/cdn1")}}}}};
        return record.dump(2);
    }

    int SignatureRequests() const { return Requests(0, "versionconfig.json.sig"); }
};

// A record only counts when the publisher signed exactly these bytes as the version configuration:
// anything else is refused like an unreadable record, before a patch is fetched or anything saved.
TEST_P(SignedRecordFlowTest, ARemoteRecordIsTakenOnlyWithAValidSignatureWhenRequired) {
    const SignedRecordCase& c = GetParam();
    // The setting is left untouched otherwise, so the case without a signature tests the default
    // and not an explicit false.
    if (c.required) {
        SetAppSetting("requireSignedRecords", true);
    }
    const std::string record = Record(11);
    PublishRawRemoteConfig(0, record);
    // The earlier record is version 10 in the same layout, for the case that reuses its signature.
    if (const std::optional<Bytes> signature = c.signature(record, Record(10))) {
        PublishRawPatch(0, "versionconfig.json.sig", *signature);
    }

    Start();
    RunUntilSettled();

    // Without the setting the signature is not even asked for; with it there is one request, also
    // when nothing is there to fetch.
    EXPECT_EQ(SignatureRequests(), c.required ? 1 : 0);
    if (c.accepted) {
        ASSERT_TRUE(GameStarted()) << DialogText().value_or("no dialog");
        EXPECT_EQ(LocalResVersion(), 11);
        EXPECT_EQ(ReadPersistent("res/a.txt"), "a11");
        // Compared with `required`, so the line must also be absent when no signature was checked.
        EXPECT_EQ(
            world().log().Contains("[UpdateManager] the remote version configuration's signature verifies"),
            c.required);
        return;
    }
    ASSERT_TRUE(DialogText());
    // rfind with position 0 can match only at the start, so this tests how the dialog's text
    // begins.
    EXPECT_EQ(DialogText()->rfind("检查更新失败", 0), 0u) << *DialogText();
    EXPECT_TRUE(world().log().Contains(
        "[UpdateManager] the remote version configuration is not signed by a trusted key"));
    EXPECT_FALSE(GameStarted());
    EXPECT_EQ(Requests(0, "patch_11.7z"), 0);
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a10");
    EXPECT_EQ(ReadPersistent("versionconfig.json"), ShippedConfiguration());
}

// The refused cases depart from Valid in one respect each: no signature, damaged bytes, another
// name, another record or another key.
INSTANTIATE_TEST_SUITE_P(
    Signatures, SignedRecordFlowTest,
    ::testing::Values(
        SignedRecordCase{"Valid", true,
                         [](const std::string& record, const std::string&) {
                             return Sign("versionconfig.json", record, TrustedKeys());
                         },
                         true},
        SignedRecordCase{"OffByDefaultWithoutASignature", false,
                         [](const std::string&, const std::string&) { return std::optional<Bytes>(); }, true},
        SignedRecordCase{"Missing", true,
                         [](const std::string&, const std::string&) { return std::optional<Bytes>(); },
                         false},
        SignedRecordCase{"OneBitChanged", true,
                         [](const std::string& record, const std::string&) {
                             Bytes signature = Sign("versionconfig.json", record, TrustedKeys());
                             // Flips a single bit and keeps the length, so the refusal has to come
                             // from verifying and not from a size check.
                             signature[17] ^= 0x04;
                             return signature;
                         },
                         false},
        SignedRecordCase{"Truncated", true,
                         [](const std::string& record, const std::string&) {
                             Bytes signature = Sign("versionconfig.json", record, TrustedKeys());
                             signature.pop_back();
                             return signature;
                         },
                         false},
        SignedRecordCase{"SignedForAnotherFile", true,
                         [](const std::string& record, const std::string&) {
                             return Sign("minimal_bundles", record, TrustedKeys());
                         },
                         false},
        SignedRecordCase{"OfAnEarlierRecord", true,
                         [](const std::string&, const std::string& earlier) {
                             // A genuine signature by the trusted key, but over version 10 and
                             // published beside version 11.
                             return Sign("versionconfig.json", earlier, TrustedKeys());
                         },
                         false},
        SignedRecordCase{"ByAnUntrustedKey", true,
                         [](const std::string& record, const std::string&) {
                             return Sign("versionconfig.json", record, UntrustedKeys());
                         },
                         false}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives the test without a parameter a suite of its own, as gtest does not let TEST_F and TEST_P
// share one. GetParam must not be called in it.
class SignedRecordRecoveryTest : public SignedRecordFlowTest {};

// A forged record pinning the device to a version no later one could follow is refused; once the
// genuine record is back, the dialog's confirm updates as usual.
TEST_F(SignedRecordRecoveryTest, AForgedRecordIsRefusedAndTheGenuineOneAppliesAfterTheConfirm) {
    SetAppSetting("requireSignedRecords", true);
    const std::string genuine = Record(11);
    PublishRawRemoteConfig(0, Record(2147483647));
    // This signature belongs to the genuine record and stays in place, so putting that record back
    // is enough to make the pair match.
    PublishRawPatch(0, "versionconfig.json.sig", Sign("versionconfig.json", genuine, TrustedKeys()));
    // Were the forged record taken, a version that far above 10 would ask for the full patch, so
    // the request count below shows the refusal.
    PublishPatch(0, "full_patch.7z", {{"res/a.txt", "forged"}});

    Start();
    RunUntilSettled();
    ASSERT_TRUE(DialogText());
    EXPECT_EQ(Requests(0, "full_patch.7z"), 0);

    PublishRawRemoteConfig(0, genuine);
    ConfirmDialog();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("no dialog");
    EXPECT_EQ(LocalResVersion(), 11);
    EXPECT_EQ(ReadPersistent("res/a.txt"), "a11");
}

}  // namespace
