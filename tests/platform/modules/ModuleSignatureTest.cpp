#include "platform/modules/ModuleSignature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "publisher/ModuleSigner.h"

namespace engine {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> FromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The key of RFC 8032's first test vector; the expected message and signature were computed by
// another Ed25519 implementation from the framing ModuleSignature.h documents.
TEST(ModuleSignatureTest, SignsTheFramedNameAndBytesAsAnIndependentImplementationDoes) {
    const std::string secret = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
    const std::string publicKey = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
    const std::vector<std::uint8_t> message =
        FromHex("6b65656c2d6d6f64756c652d7369676e6174757265000000000767616d65646c6c6d6f64756c65206279746573");
    const std::vector<std::uint8_t> expected = FromHex(
        "549e6f1d141001f9adedbc9df696a565f8cf87012f240f1b0e98886a21ab0e89ee406d7ad49af74fbe4e41570536093f2c9e"
        "7db81d56a75ab51dc5d6d1d5c50b");

    EXPECT_EQ(ModuleSignature::SignedMessage("gamedll", Bytes("module bytes")), message);
    EXPECT_EQ(ModuleSigner::Sign("gamedll", Bytes("module bytes"), secret), expected);
    EXPECT_TRUE(ModuleSignature::Verify("gamedll", Bytes("module bytes"), expected, {publicKey}));
    EXPECT_TRUE(ModuleSignature::Verify("gamedll", Bytes("module bytes"), expected, {Upper(publicKey)}))
        << "hex digits of either case";
}

TEST(ModuleSignatureTest, VerifiesOnlyTheSignedNameAndBytesUnderATrustedKey) {
    const ModuleKeyPair publisher = ModuleSigner::GenerateKeyPair();
    const ModuleKeyPair stranger = ModuleSigner::GenerateKeyPair();
    EXPECT_THAT(publisher.publicKey, MatchesRegex("[0-9a-f]{64}"));
    EXPECT_THAT(publisher.privateKey, MatchesRegex("[0-9a-f]{64}"));
    EXPECT_NE(publisher.publicKey, stranger.publicKey);

    const std::vector<std::uint8_t> bytes = Bytes("module bytes");
    const std::vector<std::uint8_t> signature = ModuleSigner::Sign("gamedll", bytes, publisher.privateKey);
    ASSERT_EQ(signature.size(), ModuleSignature::kSignatureBytes);

    EXPECT_TRUE(ModuleSignature::Verify("gamedll", bytes, signature, {publisher.publicKey}));
    EXPECT_TRUE(
        ModuleSignature::Verify("gamedll", bytes, signature, {stranger.publicKey, publisher.publicKey}))
        << "any trusted key will do";
    EXPECT_FALSE(ModuleSignature::Verify("gamedll", bytes, signature, {stranger.publicKey}));
    EXPECT_FALSE(ModuleSignature::Verify("gamedll", bytes, signature, {}));

    std::vector<std::uint8_t> changed = bytes;
    changed.back() ^= 0x01;
    EXPECT_FALSE(ModuleSignature::Verify("gamedll", changed, signature, {publisher.publicKey}));
    std::vector<std::uint8_t> damaged = signature;
    damaged[10] ^= 0x80;
    EXPECT_FALSE(ModuleSignature::Verify("gamedll", bytes, damaged, {publisher.publicKey}));
    const std::vector<std::uint8_t> shortened(signature.begin(), signature.end() - 1);
    EXPECT_FALSE(ModuleSignature::Verify("gamedll", bytes, shortened, {publisher.publicKey}));
}

TEST(ModuleSignatureTest, ASignatureDoesNotHoldForAnotherName) {
    const ModuleKeyPair publisher = ModuleSigner::GenerateKeyPair();
    const std::vector<std::uint8_t> firstPass = Bytes("first pass library");
    const std::vector<std::uint8_t> signature =
        ModuleSigner::Sign("gamedll_firstpass", firstPass, publisher.privateKey);

    for (const std::string_view otherName : {"gamedll", "GameDll_FirstPass", "gamedll_firstpass ", ""}) {
        EXPECT_FALSE(ModuleSignature::Verify(otherName, firstPass, signature, {publisher.publicKey}))
            << "accepted for '" << otherName << "'";
    }
    // Moving the name's end into the bytes, or the bytes' start into the name, changes the message.
    const std::vector<std::uint8_t> tail = Bytes("_firstpass");
    std::vector<std::uint8_t> shifted = tail;
    shifted.insert(shifted.end(), firstPass.begin(), firstPass.end());
    EXPECT_NE(ModuleSignature::SignedMessage("gamedll", shifted),
              ModuleSignature::SignedMessage("gamedll_firstpass", firstPass));
    EXPECT_FALSE(ModuleSignature::Verify("gamedll", shifted, signature, {publisher.publicKey}));
    EXPECT_FALSE(ModuleSignature::Verify("gamedll_firstpassf", Bytes("irst pass library"), signature,
                                         {publisher.publicKey}));
}

TEST(ModuleSignatureTest, MalformedKeysAreRefusedWithoutRepeatingThem) {
    const std::string valid = ModuleSigner::GenerateKeyPair().privateKey;
    struct Case {
        std::string key;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", "module key: expected 64 hex digits, found 0 characters"},
        {valid.substr(1), "module key: expected 64 hex digits, found 63 characters"},
        {valid + "0", "module key: expected 64 hex digits, found 65 characters"},
        {valid.substr(0, 9) + "g" + valid.substr(10), "module key: character 10 is not a hex digit"},
        {valid.substr(0, 63) + " ", "module key: character 64 is not a hex digit"},
    };
    for (const Case& c : cases) {
        try {
            ModuleSigner::Sign("gamedll", Bytes("x"), c.key);
            ADD_FAILURE() << "accepted a malformed private key: " << c.message;
        } catch (const Exception& error) {
            EXPECT_EQ(error.what(), c.message);
            if (c.key.size() > 8) {
                EXPECT_THAT(error.what(), Not(HasSubstr(c.key.substr(0, 8)))) << "the secret leaks";
            }
        }
        EXPECT_THROW(ModuleSignature::Verify("gamedll", Bytes("x"), std::vector<std::uint8_t>(64), {c.key}),
                     Exception);
    }
}

}  // namespace
}  // namespace engine
