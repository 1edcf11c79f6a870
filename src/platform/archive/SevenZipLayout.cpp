/*
 * Parses the headers of a 7z archive held in memory into its folders, with their coders, sizes and
 * CRCs, and its list of entries. Read calls ReadLayout, which checks the fixed start header,
 * unwraps encoded headers and passes the plain one to ReadHeader. The section readers share one
 * HeaderReader whose position only moves forward, so they must consume their fields exactly and in
 * stored order. Streams are parsed before entries, and AssignSizes joins the two at the end. A
 * failed check calls Refuse, whose exception Read turns into a Failure.
 */
#include "platform/archive/SevenZipLayout.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "platform/archive/LzmaRawDecoder.h"
#include "platform/archive/SevenZipFormat.h"
#include "platform/core/Exception.h"

namespace engine {

namespace {

using namespace sevenzip;  // NOLINT: the container's own numbers

// A decoded header larger than this is refused: real ones hold about a hundred bytes per entry.
constexpr std::uint64_t kMaxHeaderBytes = std::uint64_t{64} << 20;
// An encoded header that decodes into another encoded header, at most this often.
constexpr int kMaxHeaderLevels = 4;
// The directory bit of Windows file attributes; KindOf looks at it only when no Unix mode is
// present.
constexpr std::uint32_t kDirectoryAttribute = 0x10;
// Marks attributes whose upper 16 bits hold a Unix mode.
constexpr std::uint32_t kUnixModeAttribute = 0x8000;

// Never returns, so code after a refusal may rely on the condition just checked, and a function
// may end with it instead of a return value.
[[noreturn]] void Refuse(const std::string& why) {
    throw Exception(why);
}

// Tests before adding, because an unsigned sum would wrap to a small number that then passes the
// bounds checks: the largest value plus 1 would give 0.
std::uint64_t CheckedAdd(std::uint64_t a, std::uint64_t b) {
    if (a > std::numeric_limits<std::uint64_t>::max() - b) {
        Refuse("sizes that overflow");
    }
    return a + b;
}

// Built from shifts, so the result depends neither on the host's byte order nor on alignment. The
// caller must already know that four bytes are there.
std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Reads a header's fields, each checked against the bytes that are left.
class HeaderReader {
public:
    // Only borrows the bytes: the buffer must outlive the reader and keep its contents while the
    // reader is in use.
    explicit HeaderReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    // Cannot wrap below zero, since the position advances only after Need has confirmed that the
    // bytes exist.
    std::size_t Left() const { return m_bytes.size() - m_position; }

    std::uint8_t Byte() {
        Need(1);
        return m_bytes[m_position++];
    }

    // The span points into the header buffer itself, so whatever must outlive that buffer has to
    // be copied, as ReadFolder does with a coder's properties.
    std::span<const std::uint8_t> Bytes(std::uint64_t count) {
        // The check runs on the full 64-bit count, before it is narrowed to size_t, so a huge
        // count cannot be cut down to one that fits.
        Need(count);
        const std::span<const std::uint8_t> taken =
            m_bytes.subspan(m_position, static_cast<std::size_t>(count));
        m_position += static_cast<std::size_t>(count);
        return taken;
    }

    std::uint32_t Uint32() { return LittleEndian32(Bytes(4).data()); }
    std::uint64_t Uint64() {
        // The low half gets its own statement because the operands of | have no fixed evaluation
        // order, and each read moves the position.
        const std::uint64_t low = Uint32();
        return low | std::uint64_t{Uint32()} << 32;
    }

    // 7z's variable-length number: the leading one bits of the first byte count the bytes that
    // follow, little-endian, above what is left of the first byte.
    std::uint64_t Number() {
        // For example 0x81 0x2C: the top bit is set, so 0x2C becomes the low byte; the next bit is
        // clear, so the six bits below it (value 1) go in at bit 8, giving 0x12C, or 300.
        const std::uint8_t first = Byte();
        std::uint64_t value = 0;
        std::uint8_t mask = 0x80;
        for (int index = 0; index < 8; ++index) {
            if ((first & mask) == 0) {
                const std::uint64_t high = first & (mask - 1u);
                return value | (high << (8 * index));
            }
            value |= std::uint64_t{Byte()} << (8 * index);
            mask >>= 1;
        }
        // Reached only for a first byte of 0xFF, where eight whole bytes follow and the first adds
        // no bits of its own.
        return value;
    }

    // A count of things each described by at least `bytesEach` of the bytes that are left.
    std::size_t Count(std::size_t bytesEach = 1) {
        const std::uint64_t count = Number();
        // Dividing what is left avoids a product that could overflow. With 10 bytes left and 3 per
        // item, a count of 3 passes and 4 is refused, before a caller sizes a vector by it.
        if (count > Left() / bytesEach) {
            Refuse("a count of " + std::to_string(count) + " beyond the header's end");
        }
        return static_cast<std::size_t>(count);
    }

    // For sections that must come next. It consumes the id, so the caller continues with the
    // section's contents; optional sections are instead compared against an id the caller has
    // already read.
    void Expect(std::uint64_t property, const char* what) {
        if (Number() != property) {
            Refuse(std::string("a header without its ") + what);
        }
    }

    // One bit per item, the first in the high bit of the first byte.
    std::vector<bool> Bits(std::size_t count) {
        // Rounds up to whole bytes: 10 items take 2 bytes, the ninth sits in the high bit of the
        // second, and the 6 bits left over are ignored.
        const std::span<const std::uint8_t> bytes = Bytes((std::uint64_t{count} + 7) / 8);
        std::vector<bool> bits(count);
        for (std::size_t index = 0; index < count; ++index) {
            bits[index] = (bytes[index / 8] & (0x80 >> (index % 8))) != 0;
        }
        return bits;
    }

    // An "all defined" byte, else a bit field.
    std::vector<bool> Defined(std::size_t count) {
        return Byte() != 0 ? std::vector<bool>(count, true) : Bits(count);
    }

    // Undefined items take no bytes in the header, so the bit field must be read first to know
    // which values follow. They stay nullopt, which later means that there is nothing to compare
    // with.
    std::vector<std::optional<std::uint32_t>> Crcs(std::size_t count) {
        const std::vector<bool> defined = Defined(count);
        std::vector<std::optional<std::uint32_t>> crcs(count);
        for (std::size_t index = 0; index < count; ++index) {
            if (defined[index]) {
                crcs[index] = Uint32();
            }
        }
        return crcs;
    }

private:
    // Each read comes through here before it touches the bytes, and the position stays unchanged
    // when it refuses.
    void Need(std::uint64_t count) const {
        if (count > Left()) {
            Refuse("a header that ends early");
        }
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};

struct StreamsInfo {
    std::vector<SevenZipLayout::Folder> folders;
};

struct PackStreams {
    std::uint64_t offset = 0;
    std::vector<std::uint64_t> sizes;
};

// Where the packed streams lie, each checked to lie inside the archive's data area.
PackStreams ReadPackInfo(HeaderReader& reader, std::uint64_t dataEnd) {
    PackStreams pack;
    // The header stores this offset relative to the end of the signature header; from here on
    // offsets count from the start of the archive.
    pack.offset = CheckedAdd(kSignatureHeaderBytes, reader.Number());
    const std::size_t count = reader.Count();
    for (std::uint64_t property = reader.Number(); property != kEnd; property = reader.Number()) {
        if (property == kSize) {
            // The streams lie back to back from the offset, so checking the end of the last one
            // covers them all. ReadStreamsInfo later adds the same sizes unchecked and relies on
            // this sum not overflowing.
            std::uint64_t end = pack.offset;
            for (std::size_t index = 0; index < count; ++index) {
                pack.sizes.push_back(reader.Number());
                end = CheckedAdd(end, pack.sizes.back());
            }
            if (end > dataEnd) {
                Refuse("packed data beyond the archive's end");
            }
        } else if (property == kCrc) {
            // Decoded only to move past them: the layout keeps CRCs of unpacked data, not of
            // packed bytes.
            reader.Crcs(count);
        } else {
            Refuse("an unknown pack property");
        }
    }
    // Catches a missing size list as well as a repeated one, which would append a second set of
    // sizes.
    if (pack.sizes.size() != count) {
        Refuse("packed streams without sizes");
    }
    return pack;
}

SevenZipLayout::Folder ReadFolder(HeaderReader& reader) {
    if (reader.Number() != 1) {
        Refuse("unsupported: a folder of several coders");
    }
    const std::uint8_t flags = reader.Byte();
    // The low four bits give the length of the coder id, which follows directly; the properties
    // come only after it, so this order is fixed.
    const std::span<const std::uint8_t> id = reader.Bytes(flags & 0x0F);
    // Any of these bits would mean fields that are not parsed here, so going on would misread the
    // rest of the header.
    if ((flags & 0xD0) != 0) {
        Refuse("unsupported: a complex coder");
    }
    SevenZipLayout::Folder folder;
    // A size and that many bytes follow when this bit is set. They are copied because the header
    // buffer is replaced when an encoded header is unwrapped.
    if ((flags & 0x20) != 0) {
        const std::span<const std::uint8_t> properties = reader.Bytes(reader.Number());
        folder.properties.assign(properties.begin(), properties.end());
    }
    // The form of std::equal with four iterators also compares lengths, so an id that merely
    // begins with the wanted bytes does not match.
    const auto is = [&id](std::initializer_list<std::uint8_t> wanted) {
        return std::equal(id.begin(), id.end(), wanted.begin(), wanted.end());
    };
    // The property sizes are part of the match: the decoding code reads properties[0] for LZMA2
    // without checking, and that is valid because exactly one byte is required here.
    if (is({0x00})) {
        folder.coder = SevenZipLayout::Coder::Copy;
    } else if (is({0x21}) && folder.properties.size() == 1) {
        folder.coder = SevenZipLayout::Coder::Lzma2;
    } else if (is({0x03, 0x01, 0x01}) && folder.properties.size() == 5) {
        folder.coder = SevenZipLayout::Coder::Lzma;
    } else {
        Refuse("unsupported coder");
    }
    return folder;
}

void ReadUnpackInfo(HeaderReader& reader, std::vector<SevenZipLayout::Folder>& folders) {
    reader.Expect(kFolder, "folders");
    // The smallest folder takes three bytes: the number of coders, the flags and a one-byte id.
    folders.resize(reader.Count(3));
    if (reader.Byte() != 0) {
        Refuse("unsupported: external folders");
    }
    for (SevenZipLayout::Folder& folder : folders) {
        folder = ReadFolder(reader);
    }
    reader.Expect(kCodersUnpackSize, "unpacked sizes");
    // The sizes come in a list of their own after all the folders. Each folder starts as a single
    // stream covering its whole output, which stands if no substreams section follows.
    for (SevenZipLayout::Folder& folder : folders) {
        folder.unpackedSize = reader.Number();
        folder.streamSizes = {folder.unpackedSize};
    }
    for (std::uint64_t property = reader.Number(); property != kEnd; property = reader.Number()) {
        if (property != kCrc) {
            Refuse("an unknown unpack property");
        }
        const std::vector<std::optional<std::uint32_t>> crcs = reader.Crcs(folders.size());
        for (std::size_t index = 0; index < folders.size(); ++index) {
            folders[index].crc = crcs[index];
        }
    }
    // Done after the loop because the CRCs are optional and may only just have been read; a
    // folder's only stream has the same CRC as the folder.
    for (SevenZipLayout::Folder& folder : folders) {
        folder.streamCrcs = {folder.crc};
    }
}

void ReadSubStreamsInfo(HeaderReader& reader, std::vector<SevenZipLayout::Folder>& folders) {
    // One stream per folder unless the header says otherwise.
    std::vector<std::size_t> counts(folders.size(), 1);
    std::uint64_t property = reader.Number();
    if (property == kNumUnpackStream) {
        for (std::size_t& count : counts) {
            count = reader.Count();
        }
        property = reader.Number();
    }
    for (std::size_t index = 0; index < folders.size(); ++index) {
        SevenZipLayout::Folder& folder = folders[index];
        // For no streams or one stream this is already final. For more it is a placeholder that
        // the size section must replace, or the header is refused below.
        folder.streamSizes.assign(counts[index] == 0 ? 0 : 1, folder.unpackedSize);
        folder.streamCrcs.assign(counts[index], std::nullopt);
        if (counts[index] == 1) {
            folder.streamCrcs[0] = folder.crc;
        }
    }
    if (property == kSize) {
        for (std::size_t index = 0; index < folders.size(); ++index) {
            SevenZipLayout::Folder& folder = folders[index];
            // A folder without streams stores no sizes; going on would give it one stream holding
            // its whole output.
            if (counts[index] == 0) {
                continue;
            }
            folder.streamSizes.clear();
            std::uint64_t sum = 0;
            // The last size is not stored but derived: a folder of 100 bytes with three streams
            // stores 30 and 50, and the third gets 20. With a single stream nothing is read and it
            // gets the whole size.
            for (std::size_t stream = 1; stream < counts[index]; ++stream) {
                folder.streamSizes.push_back(reader.Number());
                sum = CheckedAdd(sum, folder.streamSizes.back());
            }
            // Keeps the subtraction below from wrapping round.
            if (sum > folder.unpackedSize) {
                Refuse("entries larger than their folder");
            }
            folder.streamSizes.push_back(folder.unpackedSize - sum);
        }
        property = reader.Number();
    } else if (std::any_of(counts.begin(), counts.end(), [](std::size_t count) { return count > 1; })) {
        Refuse("entries without sizes");
    }
    if (property == kCrc) {
        // Only streams whose CRC is not yet known have one listed. If one folder holds a single
        // stream and has a CRC, and a second holds three streams, the list has three items, not
        // four.
        std::size_t unknown = 0;
        for (const SevenZipLayout::Folder& folder : folders) {
            for (const std::optional<std::uint32_t>& crc : folder.streamCrcs) {
                unknown += crc ? 0 : 1;
            }
        }
        const std::vector<std::optional<std::uint32_t>> crcs = reader.Crcs(unknown);
        std::size_t next = 0;
        for (SevenZipLayout::Folder& folder : folders) {
            // Must walk in the same order as the counting loop above, so that `next` takes exactly
            // the listed CRCs.
            for (std::optional<std::uint32_t>& crc : folder.streamCrcs) {
                if (!crc) {
                    crc = crcs[next++];
                }
            }
        }
        property = reader.Number();
    }
    if (property != kEnd) {
        Refuse("an unknown substream property");
    }
}

std::vector<SevenZipLayout::Folder> ReadStreamsInfo(HeaderReader& reader, std::uint64_t dataEnd) {
    PackStreams pack;
    std::vector<SevenZipLayout::Folder> folders;
    // The three sections are optional but have a fixed order: each test either consumes its
    // section and reads the next id, or leaves the id for the test after it.
    std::uint64_t property = reader.Number();
    if (property == kPackInfo) {
        pack = ReadPackInfo(reader, dataEnd);
        property = reader.Number();
    }
    if (property == kUnpackInfo) {
        ReadUnpackInfo(reader, folders);
        property = reader.Number();
    }
    if (property == kSubStreamsInfo) {
        ReadSubStreamsInfo(reader, folders);
        property = reader.Number();
    }
    if (property != kEnd) {
        Refuse("an unknown streams property");
    }
    // With one coder per folder, each folder reads exactly one packed stream, so equal counts
    // allow pairing them by index.
    if (folders.size() != pack.sizes.size()) {
        Refuse("unsupported: folders and packed streams that do not pair up");
    }
    std::uint64_t offset = pack.offset;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        folders[index].packedOffset = offset;
        folders[index].packedSize = pack.sizes[index];
        offset += pack.sizes[index];
        // Copying a stored folder later fills its output from its packed bytes without comparing
        // lengths, so they must agree here.
        if (folders[index].coder == SevenZipLayout::Coder::Copy &&
            folders[index].packedSize != folders[index].unpackedSize) {
            Refuse("a stored folder whose sizes differ");
        }
    }
    return folders;
}

// One folder decoded whole on this thread: only for headers, which are small.
std::vector<std::uint8_t> DecodeHeaderFolder(std::span<const std::uint8_t> archive,
                                             const SevenZipLayout::Folder& folder) {
    // Checked before the buffer is allocated, since this size is only a number from the header.
    if (folder.unpackedSize > kMaxHeaderBytes) {
        Refuse("a header larger than " + std::to_string(kMaxHeaderBytes) + " bytes");
    }
    // In range because ReadPackInfo has checked the packed streams against the start of the outer
    // header, which itself lies within the archive.
    const std::span<const std::uint8_t> packed = archive.subspan(
        static_cast<std::size_t>(folder.packedOffset), static_cast<std::size_t>(folder.packedSize));
    std::vector<std::uint8_t> decoded(static_cast<std::size_t>(folder.unpackedSize));
    const Outcome<> result = [&]() -> Outcome<> {
        switch (folder.coder) {
            case SevenZipLayout::Coder::Lzma:
                return LzmaRawDecoder::DecodeLzma(packed, folder.properties, decoded);
            case SevenZipLayout::Coder::Lzma2:
                return LzmaRawDecoder::DecodeLzma2(packed, folder.properties[0], decoded);
            case SevenZipLayout::Coder::Copy:
                break;
        }
        std::copy(packed.begin(), packed.end(), decoded.begin());
        return Success();
    }();
    if (!result.IsSuccess()) {
        Refuse("header: " + result.GetError());
    }
    // The CRC is optional; without one, the decoder's own result is the only check on the data.
    if (folder.crc && Crc32(decoded) != *folder.crc) {
        Refuse("a header with a bad CRC");
    }
    return decoded;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which ReadNames ensures. U+20AC takes
// the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& text, std::uint32_t point) {
    if (point < 0x80) {
        text += static_cast<char>(point);
    } else if (point < 0x800) {
        text += static_cast<char>(0xC0 | (point >> 6));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        text += static_cast<char>(0xE0 | (point >> 12));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (point >> 18));
        text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// Names as UTF-16LE, each closed by a zero unit; surrogates must pair up.
std::vector<std::string> ReadNames(HeaderReader& reader, std::size_t count) {
    if (reader.Byte() != 0) {
        Refuse("unsupported: external names");
    }
    std::vector<std::string> names(count);
    // The number of names comes from the entry count; only the closing zero units tell where one
    // name ends and the next begins.
    for (std::string& name : names) {
        for (;;) {
            std::uint32_t unit = reader.Byte() | std::uint32_t{reader.Byte()} << 8;
            if (unit == 0) {
                break;
            }
            // A low surrogate is valid only right after a high one, where the branch below
            // consumes it, so one met here stands alone.
            if (unit >= 0xDC00 && unit < 0xE000) {
                Refuse("a name that is not valid text");
            }
            if (unit >= 0xD800 && unit < 0xDC00) {
                const std::uint32_t low = reader.Byte() | std::uint32_t{reader.Byte()} << 8;
                if (low < 0xDC00 || low >= 0xE000) {
                    Refuse("a name that is not valid text");
                }
                // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200,
                // which is 0x1F600.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            AppendUtf8(name, unit);
        }
    }
    // The reader covers only this property's field, so bytes left over mean that the entry count
    // and the names disagree.
    if (reader.Left() != 0) {
        Refuse("names that do not fill their field");
    }
    return names;
}

std::vector<std::optional<std::uint32_t>> ReadAttributes(HeaderReader& reader, std::size_t count) {
    // The bit field comes before the external flag, and the values follow both; entries without
    // attributes take no bytes.
    const std::vector<bool> defined = reader.Defined(count);
    if (reader.Byte() != 0) {
        Refuse("unsupported: external attributes");
    }
    std::vector<std::optional<std::uint32_t>> attributes(count);
    for (std::size_t index = 0; index < count; ++index) {
        if (defined[index]) {
            attributes[index] = reader.Uint32();
        }
    }
    return attributes;
}

ArchiveEntry::Kind KindOf(bool hasData, bool emptyFile, std::optional<std::uint32_t> attributes) {
    // A Unix mode decides alone, even over the directory bit, as only it can tell symlinks and
    // special files apart. Attributes of 0x41ED8000 hold mode 040755, whose type bits 0040000 mean
    // a folder.
    if (attributes && (*attributes & kUnixModeAttribute) != 0) {
        switch ((*attributes >> 16) & 0170000) {
            case 0100000:
                return ArchiveEntry::Kind::File;
            case 0040000:
                return ArchiveEntry::Kind::Folder;
            case 0120000:
                return ArchiveEntry::Kind::Symlink;
            default:
                return ArchiveEntry::Kind::Other;
        }
    }
    if (attributes && (*attributes & kDirectoryAttribute) != 0) {
        return ArchiveEntry::Kind::Folder;
    }
    // Without helpful attributes, an entry with no data is a folder unless the empty-file bits
    // name it.
    return hasData || emptyFile ? ArchiveEntry::Kind::File : ArchiveEntry::Kind::Folder;
}

std::vector<SevenZipLayout::Entry> ReadFilesInfo(HeaderReader& reader) {
    const std::size_t count = reader.Count();
    std::vector<bool> emptyStream(count, false);
    std::vector<bool> emptyFile;
    std::vector<std::string> names(count);
    std::vector<std::optional<std::uint32_t>> attributes(count);
    for (std::uint64_t property = reader.Number(); property != kEnd; property = reader.Number()) {
        // Each property carries its size, so giving it a reader of its own keeps it from running
        // into the next one and lets unused properties be skipped whole.
        HeaderReader field(reader.Bytes(reader.Number()));
        // The empty-file bits cover only entries without a stream, so their number depends on the
        // empty-stream bits having been read already; read first, they would count as zero.
        const std::size_t empties =
            static_cast<std::size_t>(std::count(emptyStream.begin(), emptyStream.end(), true));
        switch (property) {
            case kEmptyStream:
                emptyStream = field.Bits(count);
                break;
            case kEmptyFile:
                emptyFile = field.Bits(empties);
                break;
            case kAnti:
                Refuse("unsupported: deleted-file markers");
            case kName:
                names = ReadNames(field, count);
                break;
            case kWinAttributes:
                attributes = ReadAttributes(field, count);
                break;
            default:
                // Times, start positions, padding: nothing an unpack uses.
                break;
        }
    }
    std::vector<SevenZipLayout::Entry> entries(count);
    std::size_t empty = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const bool hasData = !emptyStream[index];
        // `empty` numbers the entries without data. With empty-stream bits 0110 and empty-file
        // bits 10, entry 1 is an empty file and entry 2 a folder. The size test covers an absent
        // empty-file property.
        const bool isEmptyFile = !hasData && empty < emptyFile.size() && emptyFile[empty];
        empty += hasData ? 0 : 1;
        const ArchiveEntry::Kind kind = KindOf(hasData, isEmptyFile, attributes[index]);
        // Symlinks may carry data, but a folder has nowhere to put it.
        if (hasData && kind == ArchiveEntry::Kind::Folder) {
            Refuse("unsupported: a folder entry with data");
        }
        // A folder's name ends in '/', as every reader of keel lists it.
        if (kind == ArchiveEntry::Kind::Folder && !names[index].ends_with('/')) {
            names[index] += '/';
        }
        entries[index].hasData = hasData;
        // The size stays 0 until AssignSizes; entries without data keep it.
        entries[index].entry = ArchiveEntry{std::move(names[index]), kind, 0};
    }
    return entries;
}

// Gives every entry with data its stream's size, checking that entries and streams pair up.
void AssignSizes(SevenZipLayout& layout) {
    std::size_t folder = 0;
    std::size_t stream = 0;
    for (SevenZipLayout::Entry& entry : layout.entries) {
        if (!entry.hasData) {
            continue;
        }
        // A loop rather than a single step, because folders may hold no streams at all. Stream
        // sizes {5, 7}, {}, {9} go to three entries with data as 5, 7 and 9.
        while (folder < layout.folders.size() && stream == layout.folders[folder].streamSizes.size()) {
            ++folder;
            stream = 0;
        }
        if (folder == layout.folders.size()) {
            Refuse("more entries with data than streams");
        }
        entry.entry.size = layout.folders[folder].streamSizes[stream++];
    }
    // Steps over the folder just finished and any streamless ones after it, so that whatever
    // remains is a stream without an entry.
    while (folder < layout.folders.size() && stream == layout.folders[folder].streamSizes.size()) {
        ++folder;
        stream = 0;
    }
    if (folder != layout.folders.size()) {
        Refuse("more streams than entries with data");
    }
}

// The caller has already consumed the header id. As in ReadStreamsInfo, the sections are optional
// but ordered, and the end id must close them.
SevenZipLayout ReadHeader(HeaderReader& reader, std::uint64_t dataEnd) {
    SevenZipLayout layout;
    std::uint64_t property = reader.Number();
    if (property == kArchiveProperties) {
        Refuse("unsupported: archive properties");
    }
    if (property == kAdditionalStreamsInfo) {
        Refuse("unsupported: additional streams");
    }
    if (property == kMainStreamsInfo) {
        layout.folders = ReadStreamsInfo(reader, dataEnd);
        property = reader.Number();
    }
    if (property == kFilesInfo) {
        layout.entries = ReadFilesInfo(reader);
        property = reader.Number();
    }
    if (property != kEnd) {
        Refuse("an unknown header property");
    }
    AssignSizes(layout);
    return layout;
}

SevenZipLayout ReadLayout(std::span<const std::uint8_t> archive) {
    // The length test comes first, since the comparisons after it read fixed positions. Byte 6 is
    // the major format version.
    if (archive.size() < kSignatureHeaderBytes ||
        !std::equal(kSignature.begin(), kSignature.end(), archive.begin()) || archive[6] != 0) {
        Refuse("not a 7z archive");
    }
    if (Crc32(archive.subspan(12, 20)) != LittleEndian32(&archive[8])) {
        Refuse("a start header with a bad CRC");
    }
    // The 20 bytes are the next header's offset, its size and its CRC (8 + 8 + 4), checked against
    // the CRC at byte 8 before they are used.
    HeaderReader start(archive.subspan(12, 20));
    const std::uint64_t headerOffset = CheckedAdd(kSignatureHeaderBytes, start.Uint64());
    const std::uint64_t headerSize = start.Uint64();
    const std::uint32_t headerCrc = start.Uint32();
    // An archive without entries has no next header, so an empty layout is a valid result.
    if (headerSize == 0) {
        return {};
    }
    // Comparing with the space behind the offset avoids adding offset and size, which could
    // overflow.
    if (headerOffset > archive.size() || headerSize > archive.size() - headerOffset) {
        Refuse("a header beyond the archive's end");
    }
    // A copy, because each decoded header takes its place in the loop below.
    std::vector<std::uint8_t> header(
        archive.begin() + static_cast<std::ptrdiff_t>(headerOffset),
        archive.begin() + static_cast<std::ptrdiff_t>(headerOffset + headerSize));
    if (Crc32(header) != headerCrc) {
        Refuse("a header with a bad CRC");
    }
    // Looks at four headers at most, so the plain one must turn up on the fourth pass at the
    // latest, after three decodings. The bound ends a chain that never reaches one.
    for (int level = 0; level < kMaxHeaderLevels; ++level) {
        HeaderReader reader(header);
        const std::uint64_t property = reader.Number();
        if (property == kHeader) {
            return ReadHeader(reader, headerOffset);
        }
        if (property != kEncodedHeader) {
            Refuse("an unknown header kind");
        }
        // The limit remains the start of the outermost header at each level, since packed headers
        // lie in the data area too.
        const std::vector<SevenZipLayout::Folder> folders = ReadStreamsInfo(reader, headerOffset);
        if (folders.size() != 1) {
            Refuse("an encoded header of " + std::to_string(folders.size()) + " folders");
        }
        // Replaces the buffer `reader` was reading. That is fine because the reader ends with this
        // pass and the folder owns its properties.
        header = DecodeHeaderFolder(archive, folders[0]);
    }
    Refuse("headers encoded too many times");
}

}  // namespace

// Callers see no exception from the parsing: a refusal, or a standard exception such as a failed
// allocation, comes back as a Failure with its message.
Outcome<SevenZipLayout> SevenZipLayout::Read(std::span<const std::uint8_t> archive) {
    try {
        return ReadLayout(archive);
    } catch (const std::exception& failure) {
        return Failure{failure.what()};
    }
}

}  // namespace engine
