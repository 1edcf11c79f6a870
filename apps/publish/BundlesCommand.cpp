/*
 * Builds bundles from a folder tree in two phases: everything is read, checked and encoded in
 * memory, then everything is written. ReadSources groups the folder's files by bundle, BuildBundle
 * turns one group into bytes through AddAsset, and Run hashes those bytes into the list. An input
 * that is refused therefore stops the run before any output file is touched. The sources sit in a
 * sorted map, so bundles are built, listed and written in name order.
 */
#include "apps/publish/BundlesCommand.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "apps/publish/CommandLine.h"
#include "apps/publish/PublishFiles.h"
#include "apps/publish/ResourceFolder.h"
#include "platform/assets/Material.h"
#include "platform/assets/Sprite.h"
#include "platform/core/Exception.h"
#include "platform/core/Hash128.h"
#include "platform/files/DurableFile.h"
#include "publisher/AssetBundleManifestWriter.h"
#include "publisher/AssetBundleWriter.h"

namespace keel::publish {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBundleSuffix = ".jpg";

// What one bundle folder holds; deps stays empty when the folder has no deps file.
struct BundleSource {
    std::vector<std::pair<std::string, fs::path>> assets;  // entry name, file
    std::vector<std::string> deps;
};

// The bundle a file belongs to: its path up to the first folder named "*.jpg".
std::pair<std::string, std::string> SplitBundle(const std::string& name, const fs::path& root) {
    // Tests each folder prefix from the left, so "ui/main.jpg/icons/a.png" gives "ui/main.jpg" and
    // "icons/a.png". The part after the last slash is never tested: a plain file "photo.jpg" at
    // the root is no bundle and throws. A further "*.jpg" folder below the first is just part of
    // the entry name.
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        if (std::string_view(name).substr(0, slash).ends_with(kBundleSuffix)) {
            return {name.substr(0, slash), name.substr(slash + 1)};
        }
    }
    throw engine::Exception((root / name).string() + ": not inside a bundle folder (a folder named *.jpg)");
}

// Parsing runs with exceptions off and yields a discarded value for bad input, so that the error
// thrown here can name the file.
nlohmann::json ReadJson(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = PublishFiles::Read(file);
    nlohmann::json document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) {
        throw engine::Exception(file.string() + ": not JSON");
    }
    return document;
}

// Checks only that the document is an array of strings; an empty array is accepted, and the names
// are not looked up here.
std::vector<std::string> ReadDeps(const fs::path& file) {
    const nlohmann::json document = ReadJson(file);
    std::vector<std::string> deps;
    if (!document.is_array()) {
        throw engine::Exception(file.string() + ": not a list of bundle names");
    }
    for (const auto& dep : document) {
        if (!dep.is_string()) {
            throw engine::Exception(file.string() + ": " + dep.dump() + " is not a bundle name");
        }
        deps.push_back(dep.get<std::string>());
    }
    return deps;
}

// Does not check that the entry ends in the suffix; callers pass the extension just taken from
// that entry.
std::string WithoutSuffix(const std::string& entry, std::string_view suffix) {
    return entry.substr(0, entry.size() - suffix.size());
}

// One asset, checked as its kind would load it.
void AddAsset(engine::AssetBundleWriter& bundle, const std::string& entry, const fs::path& file) {
    // The match is case-sensitive, so "a.PNG" is refused. A name that is only a dot and a word,
    // such as ".prefab", has no extension by the rules of std::filesystem and is added as text.
    const std::string extension = fs::path(entry).extension().string();
    if (extension == ".prefab") {
        bundle.AddPrefab(WithoutSuffix(entry, extension), ReadJson(file));
    } else if (extension == ".scene") {
        bundle.AddScene(WithoutSuffix(entry, extension), ReadJson(file));
    } else if (extension == ".png") {
        bundle.AddTexture(WithoutSuffix(entry, extension), PublishFiles::Read(file));
    } else if (extension == ".wav" || extension == ".ogg" || extension == ".mp3" || extension == ".flac") {
        bundle.AddAudio(WithoutSuffix(entry, extension), PublishFiles::Read(file));
    } else if (extension == ".bytes") {
        bundle.AddBytes(WithoutSuffix(entry, extension), PublishFiles::Read(file));
    } else if (extension == ".mat") {
        bundle.AddMaterial(WithoutSuffix(entry, extension),
                           engine::Material::Decode(PublishFiles::Read(file)));
    } else if (extension == ".sprite") {
        bundle.AddSprite(WithoutSuffix(entry, extension), engine::Sprite::ParseLayout(PublishFiles::Read(file)));
    } else if (extension == ".txt") {
        // Unlike the kinds above, a ".txt" file keeps its suffix in the entry name.
        bundle.AddEntry(entry, PublishFiles::Read(file));
    } else if (extension.empty()) {
        const std::vector<std::uint8_t> text = PublishFiles::Read(file);
        bundle.AddText(entry, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    } else {
        throw engine::Exception(file.string() + ": \"" + extension + "\" is no asset kind");
    }
}

// Indexing the map creates a bundle at its first file, so a folder holding only a deps file still
// becomes a bundle, with no assets.
std::map<std::string, BundleSource> ReadSources(const ResourceFolder& folder) {
    std::map<std::string, BundleSource> bundles;
    for (const std::string& name : folder.Names()) {
        const auto [bundle, entry] = SplitBundle(name, folder.Root());
        const fs::path file = folder.Root() / name;
        // Compares the whole entry name, so only a deps file directly in the bundle folder counts.
        // One in a subfolder is treated as an asset and refused for its ".json" suffix.
        if (entry == BundlesCommand::kDepsFile) {
            bundles[bundle].deps = ReadDeps(file);
        } else {
            bundles[bundle].assets.emplace_back(entry, file);
        }
    }
    return bundles;
}

// Takes the source by value because the partition reorders its assets. The stable form keeps the
// order within both groups, so the order in which entries are added depends only on the input.
std::vector<std::uint8_t> BuildBundle(BundleSource source) {
    // A sprite is checked against its texture, so the textures go in first.
    std::ranges::stable_partition(source.assets, [](const auto& asset) { return !asset.first.ends_with(".sprite"); });
    engine::AssetBundleWriter bundle;
    for (const auto& [entry, file] : source.assets) {
        try {
            AddAsset(bundle, entry, file);
        } catch (const engine::Exception& error) {
            // Messages from ReadJson already start with the path; the check keeps it from
            // appearing twice.
            const std::string message = error.what();
            throw engine::Exception(message.starts_with(file.string()) ? message
                                                                       : file.string() + ": " + message);
        }
    }
    return bundle.ToBytes();
}

}  // namespace

void BundlesCommand::Run(const std::vector<std::string>& arguments) {
    const CommandLine commandLine(arguments, {{"--in", "--out", "--list"}, {}});
    const ResourceFolder folder(commandLine.RequiredPath("--in"));
    const fs::path out = commandLine.RequiredPath("--out");
    const std::string listName = commandLine.Required("--list");
    const std::map<std::string, BundleSource> sources = ReadSources(folder);
    // The list is written to out / listName, the same path a bundle of that name would take, so
    // one would overwrite the other.
    if (sources.contains(listName)) {
        throw engine::Exception((folder.Root() / listName).string() +
                                ": the list's own bundle cannot be a bundle folder");
    }
    engine::AssetBundleManifestWriter list;
    std::vector<std::pair<fs::path, std::vector<std::uint8_t>>> outputs;
    for (const auto& [name, source] : sources) {
        std::vector<std::uint8_t> bytes = BuildBundle(source);
        // The hash covers exactly the bytes that are written later, and must be taken before they
        // are moved into outputs.
        list.Add(name, engine::Hash128::OfBytes(bytes), source.deps);
        outputs.emplace_back(out / name, std::move(bytes));
    }
    // Added last, so the list is written only after the bundles it describes; if a write fails
    // midway, the earlier list is still in place.
    outputs.emplace_back(out / listName, list.ToBundle());
    for (const auto& [file, bytes] : outputs) {
        PublishFiles::CreateFolderFor(file);
        engine::DurableFile::Write(file, bytes);
    }
}

const char* BundlesCommand::Usage() {
    return "keel-publish bundles --in SRC --out RES --list NAME.jpg";
}

}  // namespace keel::publish
