#include <gtest/gtest.h>

#include <string>

#include "support/ChildProcess.h"

namespace keel::test {
namespace {

// What every game links carries the verifying side only: the writers of archives, bundles and
// manifests, module signing and key generation live in the publisher's library.
TEST(LibraryContentsTest, LibkeelExportsNoPublisherCode) {
    std::string symbols;
    ASSERT_EQ(ChildProcess::RunCapturing({"nm", "-DC", "--defined-only", KEEL_LIBRARY}, symbols), 0);
    ASSERT_NE(symbols.find("engine::ModuleSignature::Verify"), std::string::npos) << "not libkeel's symbols";
    for (const char* publisherClass :
         {"ZipFileWriter", "SevenZipFileWriter", "AssetBundleWriter", "AssetBundleManifestWriter", "ModuleSigner"}) {
        EXPECT_EQ(symbols.find(publisherClass), std::string::npos) << publisherClass << " is in libkeel";
    }
}

}  // namespace
}  // namespace keel::test
