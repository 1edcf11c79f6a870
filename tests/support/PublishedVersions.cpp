#include "support/PublishedVersions.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/KeelPrograms.h"
#include "support/TestFiles.h"

namespace keel::test {

PublishedVersions::PublishedVersions(std::filesystem::path work, std::filesystem::path cdnFolder,
                                     std::string cdnUrl, int first, std::filesystem::path recordKey)
    : m_work(std::move(work)),
      m_cdnFolder(std::move(cdnFolder)),
      m_cdnUrl(std::move(cdnUrl)),
      m_first(first),
      m_recordKey(std::move(recordKey)) {}

std::filesystem::path PublishedVersions::DemoKey() {
    return std::filesystem::path(KEEL_BINARY_DIR) / "demo/keys/module-signing.key";
}

std::filesystem::path PublishedVersions::Resources(int version) const {
    return m_work / ("res" + std::to_string(version));
}

void PublishedVersions::PublishPackage(const std::filesystem::path& packageData) const {
    Publish({"package", "--resources", Resources(m_first), "--version", std::to_string(m_first), "--out",
             packageData, "--cdn", m_cdnUrl});
}

void PublishedVersions::AddVersion(int version, const Changes& changes) const {
    std::filesystem::copy(Resources(version - 1), Resources(version),
                          std::filesystem::copy_options::recursive);
    for (const auto& [name, bytes] : changes) {
        WriteFile(Resources(version) / name, bytes);
    }
    std::vector<std::string> arguments{"patch",
                                       "--old",
                                       Resources(version - 1),
                                       "--new",
                                       Resources(version),
                                       "--version",
                                       std::to_string(version),
                                       "--out",
                                       m_cdnFolder,
                                       "--cdn",
                                       m_cdnUrl};
    for (int older = m_first; older < version; ++older) {
        arguments.insert(arguments.end(), {"--full-from", Resources(older)});
    }
    if (!m_recordKey.empty()) {
        arguments.insert(arguments.end(), {"--key", m_recordKey});
    }
    Publish(std::move(arguments));
}

void PublishedVersions::Publish(std::vector<std::string> arguments) {
    const ProgramResult result = RunPublish(arguments);
    EXPECT_EQ(result.status, 0) << "keel-publish " << ::testing::PrintToString(arguments) << "\n"
                                << result.errors;
}

}  // namespace keel::test
