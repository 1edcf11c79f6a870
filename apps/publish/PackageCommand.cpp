#include "apps/publish/PackageCommand.h"

#include <cstdio>
#include <filesystem>

#include "apps/publish/CommandLine.h"
#include "apps/publish/PublishFiles.h"
#include "apps/publish/ResourceFolder.h"
#include "apps/publish/UsageError.h"
#include "platform/core/Exception.h"
#include "publisher/ZipFileWriter.h"

namespace keel::publish {

namespace fs = std::filesystem;

namespace {

const CommandLine::Flags kFlags{{"--resources", "--version", "--out", "--platform"}, {"--cdn", "--server"}};

// The platform folder names of a package's data folder.
std::string PlatformFolder(const CommandLine& commandLine) {
    const std::string platform = commandLine.Optional("--platform").value_or("android");
    if (platform != "android" && platform != "ios" && platform != "windows" && platform != "mac") {
        throw UsageError("--platform: expected android, ios, windows or mac, got '" + platform + "'");
    }
    return platform;
}

}  // namespace

void PackageCommand::Run(const std::vector<std::string>& arguments) {
    const CommandLine commandLine(arguments, kFlags);
    const fs::path resourcesFolder = commandLine.RequiredPath("--resources");
    PatchCommon::VersionConfig config = commandLine.Configuration();
    config.resVersion = commandLine.Version("--version", 0);
    const fs::path target = commandLine.RequiredPath("--out") / PlatformFolder(commandLine);

    const ResourceFolder resources(resourcesFolder);
    if (resources.Names().empty()) {
        throw engine::Exception(resourcesFolder.string() + ": holds no file to pack");
    }
    if (resources.Encloses(target)) {
        throw engine::Exception(target.string() + ": the output folder cannot lie inside " +
                                resourcesFolder.string());
    }
    PublishFiles::CreateFolder(target);
    ZipFileWriter::Write(target / "pack.zip", resources.Entries());
    if (const engine::Outcome<> written = config.Write(target / "versionconfig.json"); !written.IsSuccess()) {
        throw engine::Exception(written.GetError());
    }
    std::printf("packed %zu files of resource version %d into %s\n", resources.Names().size(),
                config.resVersion, (target / "pack.zip").c_str());
}

const char* PackageCommand::Usage() {
    return "keel-publish package --resources DIR --version N --out PACKAGE/data\n"
           "      [--platform android|ios|windows|mac] --cdn URL [--cdn URL]... [--server NAME=HOST:PORT]...";
}

}  // namespace keel::publish
