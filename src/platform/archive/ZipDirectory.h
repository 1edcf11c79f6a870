#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Outcome.h"

namespace engine {

// The central directory of a zip archive held in memory, read once: for every entry its name, how
// and where its data is stored, and the CRC and sizes it declares, with each offset checked against
// the bytes. Any number of threads may then reach any entry's data at the same time without a
// handle of their own.
//
// Only what an unpack needs is read (no times, no comments); a single-disk archive, zip64 included.
// The bytes are the caller's: they must stay alive and unchanged while the directory is in use.
class ZipDirectory {
public:
    struct Record {
        std::string name;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t size = 0;
        std::uint64_t localHeaderOffset = 0;

        bool Encrypted() const { return (flags & 0x0041) != 0; }
        // The local header leaves its CRC and sizes to a descriptor after the data.
        bool HasDataDescriptor() const { return (flags & 0x0008) != 0; }
    };

    static constexpr std::uint16_t kStored = 0;
    static constexpr std::uint16_t kDeflated = 8;

    // A failure for bytes without a readable central directory: none found, one that runs past the
    // bytes, an entry cut short, or one spanning several disks.
    static Outcome<ZipDirectory> Read(std::span<const std::uint8_t> bytes);

    // In the order of the central directory, which is libzip's index order.
    const std::vector<Record>& Records() const { return m_Records; }

    // The stored (compressed) bytes of an entry, found through its local header. A failure when
    // that header is missing, its data runs past the central directory, or it states another
    // method, CRC or size than the central directory (unless a data descriptor carries them).
    Outcome<std::span<const std::uint8_t>> StoredData(const Record& record) const;

private:
    ZipDirectory(std::span<const std::uint8_t> bytes, std::uint64_t directoryOffset,
                 std::vector<Record> records)
        : m_Bytes(bytes), m_DirectoryOffset(directoryOffset), m_Records(std::move(records)) {}

    std::span<const std::uint8_t> m_Bytes;
    std::uint64_t m_DirectoryOffset;
    std::vector<Record> m_Records;
};

}  // namespace engine
