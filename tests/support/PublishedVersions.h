#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace keel::test {

// An application's resources, version after version, published the way its developer does with
// keel-publish of this build: the resources of version N in the folder "resN" below `work`, the
// first version packed into a package's data folder, and every later one as its patch, and a full
// patch from each earlier version, in the CDN folder of one application version; the version
// records signed with `recordKey` when one is given. A keel-publish that fails is a test failure
// naming its arguments and its message.
class PublishedVersions {
public:
    using Changes = std::map<std::string, std::string>;  // relative name to bytes

    // `first` is the version of the resources already in Resources(first).
    PublishedVersions(std::filesystem::path work, std::filesystem::path cdnFolder, std::string cdnUrl,
                      int first, std::filesystem::path recordKey = {});

    // The private key whose public half the demo package trusts (it requires signed records).
    static std::filesystem::path DemoKey();

    std::filesystem::path Resources(int version) const;
    // pack.zip and versionconfig.json of the first version, below `packageData`.
    void PublishPackage(const std::filesystem::path& packageData) const;
    // Version `version`: the previous one with `changes` written over it, and its patches published.
    void AddVersion(int version, const Changes& changes) const;

    static void Publish(std::vector<std::string> arguments);

private:
    std::filesystem::path m_work;
    std::filesystem::path m_cdnFolder;
    std::string m_cdnUrl;
    int m_first;
    std::filesystem::path m_recordKey;
};

}  // namespace keel::test
