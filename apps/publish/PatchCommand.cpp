#include "apps/publish/PatchCommand.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "apps/publish/CommandLine.h"
#include "apps/publish/PublishFiles.h"
#include "apps/publish/ResourceFolder.h"
#include "platform/core/Exception.h"
#include "publisher/SevenZipFileWriter.h"

namespace keel::publish {

namespace fs = std::filesystem;

namespace {

const CommandLine::Flags kFlags{{"--old", "--new", "--version", "--out", "--key"},
                                {"--full-from", "--cdn", "--server"}};

std::vector<ResourceFolder> ScanAll(const std::vector<std::string>& folders) {
    std::vector<ResourceFolder> scanned;
    for (const std::string& folder : folders) {
        scanned.emplace_back(folder);
    }
    return scanned;
}

// The files of `newest` that at least one of `older` lacks or holds with other bytes.
std::vector<ArchiveFileEntry> Changes(const ResourceFolder& newest,
                                      const std::vector<const ResourceFolder*>& older) {
    std::vector<ArchiveFileEntry> entries;
    for (const std::string& name : newest.Names()) {
        for (const ResourceFolder* folder : older) {
            if (!folder->HasSameFile(newest, name)) {
                entries.push_back(newest.Entry(name));
                break;
            }
        }
    }
    return entries;
}

void WarnAboutRemovedFiles(const ResourceFolder& newest, const std::vector<const ResourceFolder*>& older) {
    std::set<std::string> removed;
    for (const ResourceFolder* folder : older) {
        for (const std::string& name : folder->Names()) {
            if (!newest.Contains(name)) {
                removed.insert(name);
            }
        }
    }
    for (const std::string& name : removed) {
        std::fprintf(stderr,
                     "keel-publish: warning: %s is not in the new version; patches cannot delete files, so "
                     "installed copies stay\n",
                     name.c_str());
    }
}

int64_t FileSize(const fs::path& file) {
    return static_cast<int64_t>(fs::file_size(file));
}

std::string PatchName(int32_t version) {
    return "patch_" + std::to_string(version) + ".7z";
}

void CheckOutputOutside(const fs::path& out, const std::vector<const ResourceFolder*>& inputs) {
    for (const ResourceFolder* folder : inputs) {
        if (folder->Encloses(out)) {
            throw engine::Exception(out.string() + ": the output folder cannot lie inside " +
                                    folder->Root().string());
        }
    }
}

// Whether every --full-from folder is the --old one: then no device holds a version older than
// the previous one, and none needs the patch that leads to it.
bool OnlyThePreviousVersionIsInstalled(const fs::path& previous, const std::vector<std::string>& fullFrom) {
    return !fullFrom.empty() && std::all_of(fullFrom.begin(), fullFrom.end(), [&](const std::string& folder) {
        std::error_code error;
        return fs::equivalent(folder, previous, error);
    });
}

// The sizes and digests of the two patches a device can be sent with the configuration of `version`:
// patch_(version-1), when the folder holds it, and patch_(version). A missing patch_(version-1)
// is reported unless `onlyPrevious` says no device needs it.
std::vector<PatchCommon::PatchBundleInfo> PatchSizes(const fs::path& out, int32_t version,
                                                     bool onlyPrevious) {
    std::vector<PatchCommon::PatchBundleInfo> sizes;
    if (const fs::path earlier = out / PatchName(version - 1); fs::is_regular_file(earlier)) {
        sizes.push_back({version - 1, FileSize(earlier), PublishFiles::Sha256(earlier)});
    } else if (version > 1 && !onlyPrevious) {
        std::fprintf(
            stderr,
            "keel-publish: warning: %s is missing; devices still at version %d need it and will fail "
            "to update\n",
            earlier.c_str(), version - 2);
    }
    sizes.push_back(
        {version, FileSize(out / PatchName(version)), PublishFiles::Sha256(out / PatchName(version))});
    return sizes;
}

}  // namespace

void PatchCommand::Run(const std::vector<std::string>& arguments) {
    const CommandLine commandLine(arguments, kFlags);
    const fs::path oldFolder = commandLine.RequiredPath("--old");
    const fs::path newFolder = commandLine.RequiredPath("--new");
    const fs::path out = commandLine.RequiredPath("--out");
    PatchCommon::VersionConfig config = commandLine.Configuration();
    config.resVersion = commandLine.Version("--version", 1);

    const ResourceFolder previous(oldFolder);
    const ResourceFolder newest(newFolder);
    const std::vector<ResourceFolder> fullFrom = ScanAll(commandLine.All("--full-from"));
    std::vector<const ResourceFolder*> fullFromFolders;
    for (const ResourceFolder& folder : fullFrom) {
        fullFromFolders.push_back(&folder);
    }
    std::vector<const ResourceFolder*> older = fullFromFolders;
    older.push_back(&previous);
    CheckOutputOutside(out, older);
    CheckOutputOutside(out, {&newest});
    WarnAboutRemovedFiles(newest, older);

    PublishFiles::CreateFolder(out);
    const std::vector<ArchiveFileEntry> patch = Changes(newest, {&previous});
    SevenZipFileWriter::Write(out / PatchName(config.resVersion), patch);
    const std::vector<ArchiveFileEntry> full =
        fullFrom.empty() ? newest.Entries() : Changes(newest, fullFromFolders);
    SevenZipFileWriter::Write(out / "full_patch.7z", full);

    config.fullPatchSize = FileSize(out / "full_patch.7z");
    config.fullPatchSha256 = PublishFiles::Sha256(out / "full_patch.7z");
    config.patchFileInfos = PatchSizes(
        out, config.resVersion, OnlyThePreviousVersionIsInstalled(oldFolder, commandLine.All("--full-from")));
    if (const engine::Outcome<> written = config.Write(out / "versionconfig.json"); !written.IsSuccess()) {
        throw engine::Exception(written.GetError());
    }
    PublishFiles::SignRecord(commandLine.Optional("--key"), out / "versionconfig.json");
    std::printf("resource version %d: %zu files in %s, %zu in full_patch.7z\n", config.resVersion,
                patch.size(), PatchName(config.resVersion).c_str(), full.size());
}

const char* PatchCommand::Usage() {
    return "keel-publish patch --old DIR --new DIR --version N --out CDN_VERSION_DIR\n"
           "      --cdn URL [--cdn URL]... [--server NAME=HOST:PORT]... [--full-from DIR]... [--key KEYFILE]";
}

}  // namespace keel::publish
