#include "apps/publish/MinimalCommand.h"

#include <charconv>
#include <filesystem>

#include "apps/publish/CommandLine.h"
#include "apps/publish/PublishFiles.h"
#include "apps/publish/ResourceFolder.h"
#include "apps/publish/UsageError.h"
#include "platform/core/Exception.h"
#include "platform/files/DurableFile.h"
#include "publisher/SevenZipFileWriter.h"
#include "records/MinimalBundles.h"

namespace keel::publish {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kDefaultMaxMegabytes = 16;

int64_t MaxBytes(const CommandLine& commandLine) {
    const std::optional<std::string> text = commandLine.Optional("--max-size");
    if (!text) {
        return kDefaultMaxMegabytes << 20;
    }
    int64_t megabytes = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), megabytes);
    if (error != std::errc() || end != text->data() + text->size() || megabytes < 1) {
        throw UsageError("--max-size: expected a whole number of megabytes of at least 1, got '" + *text +
                         "'");
    }
    return megabytes << 20;
}

bool UnderAnyPrefix(const std::string& name, const std::vector<std::string>& prefixes) {
    for (const std::string& prefix : prefixes) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// The sub-packages' entries, in order: the first from the prefixes, the rest cut by size.
std::vector<std::vector<ArchiveFileEntry>> Split(const ResourceFolder& folder,
                                                 const std::vector<std::string>& first, int64_t maxBytes) {
    std::vector<std::vector<ArchiveFileEntry>> packages(1);
    std::vector<ArchiveFileEntry> current;
    int64_t currentBytes = 0;
    for (const std::string& name : folder.Names()) {
        ArchiveFileEntry entry = folder.Entry(name);
        if (UnderAnyPrefix(name, first)) {
            packages.front().push_back(std::move(entry));
            continue;
        }
        const auto size = static_cast<int64_t>(fs::file_size(entry.file));
        if (!current.empty() && currentBytes + size > maxBytes) {
            packages.push_back(std::move(current));
            current.clear();
            currentBytes = 0;
        }
        current.push_back(std::move(entry));
        currentBytes += size;
    }
    if (!current.empty()) {
        packages.push_back(std::move(current));
    }
    if (packages.front().empty()) {
        throw engine::Exception("no file of the resource folder is below the --first prefixes");
    }
    return packages;
}

// What the game may ask for as a single bundle before its sub-package arrives: every file outside
// the first sub-package, at its own name below the CDN folder.
void WriteLooseCopies(const std::vector<std::vector<ArchiveFileEntry>>& packages, const fs::path& out) {
    for (size_t i = 1; i < packages.size(); ++i) {
        for (const ArchiveFileEntry& entry : packages[i]) {
            const fs::path copy = out / entry.name;
            PublishFiles::CreateFolderFor(copy);
            engine::DurableFile::Write(copy, PublishFiles::Read(entry.file));
        }
    }
}

}  // namespace

void MinimalCommand::Run(const std::vector<std::string>& arguments) {
    const CommandLine commandLine(arguments, {{"--resources", "--out", "--list", "--max-size"}, {"--first"}});
    const std::vector<std::string> first = commandLine.All("--first");
    if (first.empty()) {
        throw UsageError("--first PREFIX is required at least once");
    }
    const ResourceFolder folder(commandLine.RequiredPath("--resources"));
    const fs::path out = commandLine.RequiredPath("--out");
    const fs::path list = commandLine.RequiredPath("--list");
    const auto packages = Split(folder, first, MaxBytes(commandLine));
    PublishFiles::CreateFolder(out);
    PatchCommon::MinimalBundles bundles;
    for (size_t i = 0; i < packages.size(); ++i) {
        const std::string name = "minimal_" + std::to_string(i);
        const fs::path archive = out / (name + ".7z");
        SevenZipFileWriter::Write(archive, packages[i]);
        bundles.infos.push_back({name, static_cast<int64_t>(fs::file_size(archive))});
    }
    WriteLooseCopies(packages, out);
    const std::string text = bundles.ToJson().dump(2) + "\n";
    PublishFiles::CreateFolderFor(list);
    engine::DurableFile::Write(list,
                               std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

const char* MinimalCommand::Usage() {
    return "keel-publish minimal --resources DIR --first PREFIX... [--max-size MB] --out CDN_VERSION_DIR "
           "--list FILE";
}

}  // namespace keel::publish
