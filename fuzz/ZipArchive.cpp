// Zip archives, as the package's pack.zip is unpacked and as asset bundles are read. Open refuses
// what is not a readable archive; an unpack refuses unsafe or clashing entries and damaged data,
// and whatever it does stays inside its folder.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "platform/archive/BundleArchive.h"
#include "platform/archive/ZipArchive.h"
#include "platform/core/Exception.h"

namespace {

using keel::fuzz::Require;

void Unpack(const engine::ZipArchive& archive) {
    keel::fuzz::RequireUnpackStaysInside([&](const std::filesystem::path& folder) {
        std::atomic<std::int32_t> progress = 0;
        const bool unpacked =
            archive.UnpackAll(folder, progress, engine::ExistingFiles::Replace, 1).IsSuccess();
        Require(!unpacked || progress.load() == archive.EntryCount(),
                "an unpack that did not count every entry");
    });
}

void ReadAsBundle(std::span<const std::uint8_t> bytes) {
    const engine::Outcome<std::shared_ptr<engine::BundleArchive>> opened =
        engine::BundleArchive::OpenMemory(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!opened.IsSuccess()) {
        return;
    }
    const std::shared_ptr<engine::BundleArchive>& bundle = opened.GetValue();
    for (std::size_t entry = 0; entry < bundle->EntryNames().size(); ++entry) {
        Require(bundle->Find(bundle->EntryNames()[entry]).has_value(),
                "a bundle entry not found by its name");
        try {
            (void)bundle->Read(entry);
        } catch (const engine::Exception&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes = keel::fuzz::Bytes(data, size);
    const engine::Outcome<engine::ZipArchive> archive = engine::ZipArchive::Open(bytes);
    if (!archive.IsSuccess() || !keel::fuzz::IsSmallArchive(archive.GetValue().Entries())) {
        return 0;
    }
    Unpack(archive.GetValue());
    ReadAsBundle(bytes);
    return 0;
}
