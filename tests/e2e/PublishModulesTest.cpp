/*
 * Follows a game module from key generation through signing to the check made by the runtime. The
 * steps build on each other: keygen writes the key pair, "bundle" and "sign" use the private half,
 * and ModuleSignature::Verify gets the public half as its trusted key. A second test gives
 * incomplete commands and absent files and expects no output.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/TextAsset.h"
#include "platform/modules/ModuleSignature.h"
#include "support/KeelPrograms.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using keel::test::RunPublish;
using Bytes = std::vector<std::uint8_t>;

// Drops the newlines at the end, so that the public key is handed on as bare text. ReadBytes below
// keeps every byte, as signed data needs.
std::string ReadText(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

Bytes ReadBytes(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}

TEST(PublishModulesTest, KeygenBundleAndSignProduceWhatTheRuntimeVerifies) {
    keel::test::TempFolder folder;
    const fs::path keys = folder.path() / "keys";
    ASSERT_EQ(RunPublish({"keygen", "--out", keys}).status, 0);
    EXPECT_EQ(RunPublish({"keygen", "--out", keys}).status, 1) << "an existing key pair is never replaced";
    struct stat status {};
    ASSERT_EQ(::stat((keys / "module-signing.key").c_str(), &status), 0);
    // The mask drops the file type bits. 0600 lets only the owner read and write the private key.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const std::vector<std::string> trusted{ReadText(keys / "module-signing.pub")};

    const fs::path library = folder.path() / "libgame.so";
    std::ofstream(library, std::ios::binary) << "library bytes";
    const fs::path bundlePath = folder.path() / "out/codeconfig/gamedll/gamedll.jpg";
    ASSERT_EQ(RunPublish({"bundle", "--module", "gamedll=" + library.string(), "--key",
                          keys / "module-signing.key", "--out", bundlePath})
                  .status,
              0);
    engine::Outcome<std::unique_ptr<engine::AssetBundle>> opened =
        engine::AssetBundle::LoadFromFile(bundlePath);
    ASSERT_TRUE(opened.IsSuccess()) << opened.GetError();
    // Moves the bundle out of `opened`, which must not be asked for its value afterwards.
    const std::unique_ptr<engine::AssetBundle> bundle = std::move(opened).TakeValue();
    const engine::Ref<engine::TextAsset> bytes = bundle->LoadAsset<engine::TextAsset>("gamedll");
    // The signature travels in the same bundle, as an asset named after the module with ".sig"
    // added.
    const engine::Ref<engine::TextAsset> signature = bundle->LoadAsset<engine::TextAsset>("gamedll.sig");
    ASSERT_TRUE(bytes && signature);
    EXPECT_EQ(bytes->Text(), "library bytes");
    EXPECT_TRUE(engine::ModuleSignature::Verify("gamedll", bytes->Bytes(), signature->Bytes(), trusted));

    const fs::path sig = folder.path() / "gamedll.sig";
    ASSERT_EQ(RunPublish({"sign", "--name", "gamedll", "--key", keys / "module-signing.key", "--in", library, "--out",
                          sig})
                  .status,
              0);
    EXPECT_TRUE(engine::ModuleSignature::Verify("gamedll", ReadBytes(library), ReadBytes(sig), trusted));
    // Same bytes, same signature, another name: the name is part of what is signed, so one module
    // cannot be loaded in place of another.
    EXPECT_FALSE(
        engine::ModuleSignature::Verify("gamedll_firstpass", ReadBytes(library), ReadBytes(sig), trusted));
}

// A module without "=", or a sign command without --name and --key, is a usage error with status
// 2, even though the input file is absent as well. Well-formed arguments that point at absent
// files give status 1.
TEST(PublishModulesTest, BadModuleCommandsFailWithoutOutput) {
    keel::test::TempFolder folder;
    const fs::path out = folder.path() / "bundle.jpg";
    EXPECT_EQ(RunPublish({"bundle", "--module", "gamedll", "--key", "k", "--out", out}).status, 2);
    EXPECT_EQ(
        RunPublish({"bundle", "--module", "gamedll=/nonexistent", "--key", "/nonexistent", "--out", out})
            .status,
        1);
    EXPECT_EQ(RunPublish({"sign", "--in", "/nonexistent", "--out", out}).status, 2);
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
