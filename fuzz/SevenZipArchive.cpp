// 7z archives, as patches and sub-packages are unpacked and their entries read into memory. Open
// refuses what is not a readable archive; an unpack refuses unsafe or clashing entries and damaged
// data, and whatever it does stays inside its folder.

#include <atomic>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "platform/archive/SevenZipArchive.h"

namespace {

using keel::fuzz::Require;

void Unpack(const engine::SevenZipArchive& archive) {
    keel::fuzz::RequireUnpackStaysInside([&](const std::filesystem::path& folder) {
        std::atomic<std::int32_t> progress = 0;
        const bool unpacked =
            archive.UnpackAll(folder, progress, engine::ExistingFiles::Replace).IsSuccess();
        Require(!unpacked || progress.load() == archive.EntryCount(),
                "an unpack that did not count every entry");
    });
}

void Extract(const engine::SevenZipArchive& archive) {
    std::vector<std::string> names;
    for (const engine::ArchiveEntry& entry : archive.Entries()) {
        names.push_back(entry.name);
    }
    (void)archive.ExtractEntries(names, [](const engine::ArchiveEntry& entry, std::vector<std::uint8_t>) {
        Require(entry.kind == engine::ArchiveEntry::Kind::File, "a received entry that is not a file");
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const engine::Outcome<engine::SevenZipArchive> archive =
        engine::SevenZipArchive::Open(keel::fuzz::Bytes(data, size));
    if (!archive.IsSuccess() || !keel::fuzz::IsSmallArchive(archive.GetValue().Entries())) {
        return 0;
    }
    Unpack(archive.GetValue());
    Extract(archive.GetValue());
    return 0;
}
