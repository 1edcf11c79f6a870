/*
 * Turns the tail of a zip archive into a list of records, and a record into the span of its
 * compressed bytes. Reading goes backwards first: the end record is searched from the back, it or
 * the zip64 record gives the directory's place, and that place is checked before the entries are
 * walked in order. Each entry is read at a running offset that its reader moves on. Local headers
 * are looked at later, when an entry's data is asked for, with the directory's start as the upper
 * limit for that data.
 */
#include "platform/archive/ZipDirectory.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace engine {

namespace {

// Signatures are compared as little-endian numbers, so this one is the byte sequence 50 4b 05 06
// in the archive.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
// These sizes cover the fixed part of each record; names, extra fields and comments come after it.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
// A field with all bits set means that the real value is in a zip64 structure.
constexpr std::uint32_t kFull32 = 0xFFFFFFFF;
constexpr std::uint16_t kFull16 = 0xFFFF;

// Little-endian fields of a byte range whose bounds the caller has checked.
class Fields {
public:
    explicit Fields(const std::uint8_t* at) : m_At(at) {}

    std::uint16_t U16(std::size_t offset) const {
        // The shift binds tighter than the OR: bytes 34 12 give 0x34 | 0x1200 = 0x1234.
        return static_cast<std::uint16_t>(m_At[offset] | m_At[offset + 1] << 8);
    }
    std::uint32_t U32(std::size_t offset) const {
        // Both halves are widened before the shift, because a 16-bit value would be promoted to a
        // signed int and its top bit could land in the sign.
        return static_cast<std::uint32_t>(U16(offset)) | static_cast<std::uint32_t>(U16(offset + 2)) << 16;
    }
    std::uint64_t U64(std::size_t offset) const {
        return static_cast<std::uint64_t>(U32(offset)) | static_cast<std::uint64_t>(U32(offset + 4)) << 32;
    }

private:
    const std::uint8_t* m_At;
};

// Compares by subtraction, because offset + length could wrap for 64-bit values taken from the
// archive. With 100 bytes, offset 90 and length 20 fail as 20 > 10, while offset 100 with length 0
// fits.
bool Fits(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t length) {
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

// Where the archive claims its directory is; the values stay unchecked until ZipDirectory::Read
// compares them with the bytes.
struct DirectoryPlace {
    std::uint64_t entries = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The end record, searched backwards over the longest comment it may carry.
Outcome<std::size_t> FindEnd(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kEndSize) {
        return Failure{"no central directory"};
    }
    // The min stops the subtraction at zero for short archives: 100 bytes give 0, while 100000
    // bytes give 100000 - 65557 = 34443.
    const std::size_t lowest = bytes.size() - std::min(bytes.size(), kEndSize + kMaxCommentSize);
    // The test comes before the decrement, so the body runs from size - 22 down to `lowest` itself
    // without an unsigned wrap, even when that is 0. Each position tried leaves room for a full
    // end record, which ReadEnd relies on.
    for (std::size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
        if (Fields(bytes.data() + at).U32(0) == kEndSignature) {
            return at;
        }
    }
    return Failure{"no central directory"};
}

Outcome<DirectoryPlace> ReadZip64End(std::span<const std::uint8_t> bytes, std::size_t end) {
    if (end < kZip64LocatorSize) {
        return Failure{"no zip64 end record"};
    }
    // The locator sits directly before the end record and holds the absolute offset of the zip64
    // end record. That offset is tested with Fits before anything is read through it.
    const Fields locator(bytes.data() + end - kZip64LocatorSize);
    const std::uint64_t recordOffset = locator.U64(8);
    if (locator.U32(0) != kZip64LocatorSignature || locator.U32(16) > 1 ||
        !Fits(bytes, recordOffset, kZip64EndSize)) {
        return Failure{"no zip64 end record"};
    }
    const Fields record(bytes.data() + recordOffset);
    if (record.U32(0) != kZip64EndSignature) {
        return Failure{"no zip64 end record"};
    }
    if (record.U32(16) != 0 || record.U32(20) != 0 || record.U64(24) != record.U64(32)) {
        return Failure{"an archive spanning several disks"};
    }
    // The record stores the size (at 40) before the offset (at 48), while DirectoryPlace takes the
    // offset first.
    return DirectoryPlace{record.U64(32), record.U64(48), record.U64(40)};
}

Outcome<DirectoryPlace> ReadEnd(std::span<const std::uint8_t> bytes, std::size_t end) {
    const Fields record(bytes.data() + end);
    const std::uint16_t disk = record.U16(4);
    const std::uint16_t directoryDisk = record.U16(6);
    const std::uint16_t diskEntries = record.U16(8);
    const std::uint16_t entries = record.U16(10);
    const std::uint32_t size = record.U32(12);
    const std::uint32_t offset = record.U32(16);
    // One full field is enough to take all three values from the zip64 record. This comes before
    // the disk check, since the zip64 record has disk fields of its own that are checked instead.
    if (entries == kFull16 || size == kFull32 || offset == kFull32) {
        return ReadZip64End(bytes, end);
    }
    if (disk != 0 || directoryDisk != 0 || diskEntries != entries) {
        return Failure{"an archive spanning several disks"};
    }
    return DirectoryPlace{entries, offset, size};
}

// Replaces the 32-bit fields that say "see the zip64 extra field" with the values it holds.
Outcome<> ApplyZip64Extra(std::span<const std::uint8_t> extra, ZipDirectory::Record& record,
                          bool offsetInExtra) {
    // The extra field is a run of blocks, each with a 2-byte id, a 2-byte length and that many
    // bytes. A block of length 16 at 0 puts the next one at 20.
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const Fields field(extra.data() + at);
        const std::size_t length = field.U16(2);
        if (at + 4 + length > extra.size()) {
            // A block that overruns the extra field ends the search, and a value still needed is
            // then reported as missing.
            break;
        }
        if (field.U16(0) == kZip64ExtraId) {
            std::size_t next = at + 4;
            // Takes the next 8 bytes of the block and moves on, or leaves `value` alone when the
            // block has fewer left.
            const auto take = [&](std::uint64_t& value) {
                if (next + 8 > at + 4 + length) {
                    return false;
                }
                value = Fields(extra.data() + next).U64(0);
                next += 8;
                return true;
            };
            // The order is fixed by the format, and only values whose 32-bit field is full are
            // present. With a full size and offset but an ordinary compressed size, the first 8
            // bytes are the size and the next 8 the offset.
            if ((record.size == kFull32 && !take(record.size)) ||
                (record.compressedSize == kFull32 && !take(record.compressedSize)) ||
                (offsetInExtra && !take(record.localHeaderOffset))) {
                return Failure{"a zip64 field cut short"};
            }
            return Success();
        }
        at += 4 + length;
    }
    if (record.size == kFull32 || record.compressedSize == kFull32 || offsetInExtra) {
        return Failure{"a zip64 field is missing"};
    }
    return Success();
}

// One central directory record at `at`, whose fixed part fits; sets `at` past it.
Outcome<ZipDirectory::Record> ReadRecord(std::span<const std::uint8_t> directory, std::size_t& at) {
    const Fields fields(directory.data() + at);
    if (fields.U32(0) != kCentralSignature) {
        return Failure{"a central directory entry is damaged"};
    }
    const std::size_t nameLength = fields.U16(28);
    const std::size_t extraLength = fields.U16(30);
    const std::size_t commentLength = fields.U16(32);
    // The three lengths are 16-bit, so the sum is at most 46 + 3 * 65535 and cannot overflow.
    const std::size_t total = kCentralSize + nameLength + extraLength + commentLength;
    if (total > directory.size() - at) {
        return Failure{"a central directory entry runs past the directory"};
    }
    ZipDirectory::Record record;
    record.flags = fields.U16(8);
    record.method = fields.U16(10);
    record.crc = fields.U32(16);
    record.compressedSize = fields.U32(20);
    record.size = fields.U32(24);
    record.localHeaderOffset = fields.U32(42);
    const std::uint8_t* name = directory.data() + at + kCentralSize;
    // The length is passed along because no terminator follows the name; its bytes are kept as
    // they are, without any decoding.
    record.name.assign(reinterpret_cast<const char*>(name), nameLength);
    const bool offsetInExtra = record.localHeaderOffset == kFull32;
    if (offsetInExtra || record.size == kFull32 || record.compressedSize == kFull32) {
        if (Outcome<> applied = ApplyZip64Extra(
                directory.subspan(at + kCentralSize + nameLength, extraLength), record, offsetInExtra);
            !applied.IsSuccess()) {
            return Failure{applied.GetError()};
        }
    }
    // Moves only on success. A 5-byte name without extra field or comment advances it by 51.
    at += total;
    return record;
}

}  // namespace

Outcome<ZipDirectory> ZipDirectory::Read(std::span<const std::uint8_t> bytes) {
    const Outcome<std::size_t> end = FindEnd(bytes);
    if (!end.IsSuccess()) {
        return Failure{end.GetError()};
    }
    const Outcome<DirectoryPlace> place = ReadEnd(bytes, end.GetValue());
    if (!place.IsSuccess()) {
        return Failure{place.GetError()};
    }
    const DirectoryPlace& found = place.GetValue();
    // Fits comes first, so the sum after it cannot wrap. The entry count is held against the
    // smallest possible entry, which also bounds the reserve below: 460 bytes allow at most 10
    // entries.
    if (!Fits(bytes, found.offset, found.size) || found.offset + found.size > end.GetValue() ||
        found.entries > found.size / kCentralSize) {
        return Failure{"the central directory runs past the archive"};
    }
    const std::span<const std::uint8_t> directory =
        bytes.subspan(static_cast<std::size_t>(found.offset), static_cast<std::size_t>(found.size));
    std::vector<Record> records;
    records.reserve(static_cast<std::size_t>(found.entries));
    std::size_t at = 0;
    for (std::uint64_t index = 0; index < found.entries; ++index) {
        // ReadRecord reads the fixed part without a check of its own, so this must hold before
        // each call.
        if (directory.size() - at < kCentralSize) {
            return Failure{"the central directory holds fewer entries than it declares"};
        }
        Outcome<Record> record = ReadRecord(directory, at);
        if (!record.IsSuccess()) {
            return Failure{record.GetError()};
        }
        records.push_back(std::move(record).TakeValue());
    }
    return ZipDirectory(bytes, found.offset, std::move(records));
}

Outcome<std::span<const std::uint8_t>> ZipDirectory::StoredData(const Record& record) const {
    if (!Fits(m_Bytes, record.localHeaderOffset, kLocalSize) ||
        Fields(m_Bytes.data() + record.localHeaderOffset).U32(0) != kLocalSignature) {
        return Failure{"no local header where the central directory says"};
    }
    const Fields local(m_Bytes.data() + record.localHeaderOffset);
    // The name and extra lengths come from the local header, since its extra field may differ in
    // length from the central one. A header at 100 with a 5-byte name and no extra field puts the
    // data at 135.
    const std::uint64_t dataOffset = record.localHeaderOffset + kLocalSize + local.U16(26) + local.U16(28);
    if (dataOffset > m_DirectoryOffset || record.compressedSize > m_DirectoryOffset - dataOffset) {
        return Failure{"its data runs past the archive"};
    }
    // A full local field points to the local zip64 extra field, which is not read here, so it
    // counts as agreeing.
    const auto agrees = [](std::uint32_t localValue, std::uint64_t central) {
        return localValue == kFull32 || localValue == central;
    };
    if (local.U16(8) != record.method ||
        (!record.HasDataDescriptor() &&
         (local.U32(14) != record.crc || !agrees(local.U32(18), record.compressedSize) ||
          !agrees(local.U32(22), record.size)))) {
        return Failure{"its local header disagrees with the central directory"};
    }
    // A view into the caller's bytes; nothing is copied.
    return m_Bytes.subspan(static_cast<std::size_t>(dataOffset),
                           static_cast<std::size_t>(record.compressedSize));
}

}  // namespace engine
