/*
 * Packs each --assembly payload into one bundle as a metadata blob. A pair's file name is used
 * twice: normalized as the entry name and, without its suffix, as the assembly name inside the
 * blob. Payloads are read while the bundle is built in memory, so an unreadable one stops the run
 * before the output folder or file is created.
 */
#include "apps/publish/MetadataCommand.h"

#include <filesystem>
#include <string_view>

#include "apps/publish/CommandLine.h"
#include "apps/publish/PublishFiles.h"
#include "apps/publish/UsageError.h"
#include "boot/GameDllLoader_SystemDll.h"
#include "platform/modules/AotMetadata.h"
#include "publisher/AssetBundleWriter.h"

namespace keel::publish {

namespace {

constexpr std::string_view kAssemblySuffix = ".dll";

// "My-Lib.Core.dll" gives "My-Lib.Core"; a name without the exact lower-case suffix is returned
// unchanged.
std::string AssemblyName(const std::string& fileName) {
    return fileName.ends_with(kAssemblySuffix) ? fileName.substr(0, fileName.size() - kAssemblySuffix.size())
                                               : fileName;
}

}  // namespace

void MetadataCommand::Run(const std::vector<std::string>& arguments) {
    const CommandLine commandLine(arguments, {{"--out"}, {"--assembly"}});
    const std::vector<std::string> assemblies = commandLine.All("--assembly");
    if (assemblies.empty()) {
        throw UsageError("--assembly FILE_NAME=PAYLOAD is required at least once");
    }
    const std::filesystem::path out = commandLine.RequiredPath("--out");
    engine::AssetBundleWriter bundle;
    for (const std::string& assembly : assemblies) {
        const auto [fileName, payload] = CommandLine::SplitNamed("--assembly", assembly, "FILE_NAME=PAYLOAD");
        // The entry name comes from the loader's own function, so writing and lookup cannot drift
        // apart.
        bundle.AddEntry(GameDllLoader_SystemDll::NormalizeMetadataName(fileName),
                        engine::AotMetadata::Write(AssemblyName(fileName), PublishFiles::Read(payload)));
    }
    PublishFiles::CreateFolderFor(out);
    bundle.WriteFile(out);
}

const char* MetadataCommand::Usage() {
    return "keel-publish metadata --assembly FILE_NAME=PAYLOAD [--assembly FILE_NAME=PAYLOAD]... --out "
           "BUNDLE";
}

}  // namespace keel::publish
