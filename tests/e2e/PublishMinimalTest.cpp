#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/archive/SevenZipArchive.h"
#include "platform/core/Sha256Digest.h"
#include "records/MinimalBundles.h"
#include "records/RecordReader.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

int Publish(const std::string& arguments) {
    const int raw = std::system((std::string(KEEL_BINARY_DIR) + "/bin/keel-publish " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::set<std::string> EntryNames(const fs::path& archive) {
    const std::vector<std::uint8_t> bytes = ReadBytes(archive);
    const engine::Outcome<engine::SevenZipArchive> opened = engine::SevenZipArchive::Open(bytes);
    std::set<std::string> names;
    for (const auto& entry :
         opened.IsSuccess() ? opened.GetValue().Entries() : std::vector<engine::ArchiveEntry>{}) {
        names.insert(entry.name);
    }
    return names;
}

TEST(PublishMinimalTest, TheFirstSubPackageHoldsTheStartFilesAndTheRestAreCutBySize) {
    keel::test::TempFolder folder;
    const fs::path resources = folder.path() / "res";
    fs::create_directories(resources / "codeconfig/gamedll");
    fs::create_directories(resources / "art");
    std::ofstream(resources / "codeconfig/gamedll/gamedll.jpg") << "module";
    for (int i = 0; i < 3; ++i) {
        std::ofstream(resources / ("art/big" + std::to_string(i) + ".jpg")) << std::string(700 * 1024, char('a' + i));
    }
    const fs::path cdn = folder.path() / "cdn";
    const fs::path list = folder.path() / "package/resources/minimal_bundles";
    ASSERT_EQ(Publish("minimal --resources " + resources.string() + " --first codeconfig/ --max-size 1 --out " +
                      cdn.string() + " --list " + list.string()),
              0);
    std::ifstream input(list);
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    const auto bundles = PatchCommon::RecordReader::Read<PatchCommon::MinimalBundles>(text, list.string());
    ASSERT_EQ(bundles.infos.size(), 4u) << "the start files, then one 700 KiB file per 1 MB sub-package";
    EXPECT_EQ(bundles.infos[0].name, "minimal_0");
    EXPECT_EQ(EntryNames(cdn / "minimal_0.7z"), std::set<std::string>{"codeconfig/gamedll/gamedll.jpg"});
    EXPECT_EQ(EntryNames(cdn / "minimal_2.7z"), std::set<std::string>{"art/big1.jpg"});
    for (const auto& info : bundles.infos) {
        EXPECT_EQ(info.size, static_cast<int64_t>(fs::file_size(cdn / (info.name + ".7z")))) << info.name;
        const std::string archive = keel::test::ReadFile(cdn / (info.name + ".7z"));
        EXPECT_EQ(info.sha256, engine::Sha256Digest::OfBytes(std::span(
                                   reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size())))
            << info.name;
    }

    EXPECT_EQ(Publish("minimal --resources " + resources.string() + " --first nothing/ --out " + cdn.string() +
                      " --list " + (folder.path() / "other").string()),
              1);
    EXPECT_FALSE(fs::exists(folder.path() / "other"));
    EXPECT_EQ(Publish("minimal --resources " + resources.string() + " --out " + cdn.string() + " --list x"), 2);
}

}  // namespace
