#include "platform/archive/BundleArchive.h"

#include <utility>

#include "platform/core/Exception.h"

namespace engine {

namespace {

// Larger entries are refused rather than trusted: the size comes from the archive itself.
constexpr std::uint64_t kMaxEntryBytes = std::uint64_t{1} << 30;

}  // namespace

BundleArchive::BundleArchive(Passkey, std::vector<std::uint8_t> memory, ZipReader origin,
                             const std::vector<ArchiveEntry>& listing)
    : m_memory(std::move(memory)), m_origin(std::move(origin)) {
    for (std::uint64_t index = 0; index < listing.size(); ++index) {
        const ArchiveEntry& entry = listing[index];
        if (entry.name.empty() || entry.kind == ArchiveEntry::Kind::Folder) {
            continue;
        }
        if (m_index.emplace(entry.name, m_names.size()).second) {
            m_names.push_back(entry.name);
            m_zipIndices.push_back(index);
        }
    }
}

Outcome<std::shared_ptr<BundleArchive>> BundleArchive::OpenFile(const std::filesystem::path& file) {
    return Make({}, ZipReader::OpenFile(file));
}

Outcome<std::shared_ptr<BundleArchive>> BundleArchive::OpenMemory(std::vector<std::uint8_t> bytes) {
    // A moved vector keeps its buffer, so the reader's view stays valid inside the archive.
    Outcome<ZipReader> origin = ZipReader::OpenMemory(bytes);
    return Make(std::move(bytes), std::move(origin));
}

Outcome<std::shared_ptr<BundleArchive>> BundleArchive::Make(std::vector<std::uint8_t> memory,
                                                            Outcome<ZipReader> origin) {
    if (!origin.IsSuccess()) {
        return Failure{origin.GetError()};
    }
    const Outcome<std::vector<ArchiveEntry>> listing = origin.GetValue().Listing();
    if (!listing.IsSuccess()) {
        return Failure{listing.GetError()};
    }
    return std::make_shared<BundleArchive>(Passkey{}, std::move(memory), std::move(origin).TakeValue(),
                                           listing.GetValue());
}

std::optional<std::size_t> BundleArchive::Find(std::string_view entryName) const {
    const auto found = m_index.find(entryName);
    if (found == m_index.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::uint8_t> BundleArchive::Read(std::size_t entry) const {
    const std::uint64_t index = m_zipIndices.at(entry);
    ZipReader reader = Acquire();
    try {
        std::vector<std::uint8_t> bytes = reader.ReadEntry(index, kMaxEntryBytes);
        Release(std::move(reader));
        return bytes;
    } catch (...) {
        Release(std::move(reader));
        throw;
    }
}

ZipReader BundleArchive::Acquire() const {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            ZipReader reader = std::move(m_idle.back());
            m_idle.pop_back();
            return reader;
        }
    }
    Outcome<ZipReader> reader = m_origin.Reopen();
    if (!reader.IsSuccess()) {
        throw Exception("cannot reopen the archive: " + reader.GetError());
    }
    return std::move(reader).TakeValue();
}

void BundleArchive::Release(ZipReader reader) const {
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(reader));
}

}  // namespace engine
