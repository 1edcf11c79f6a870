/*
 * Writes a 7z archive of files, built whole in memory before the target is touched. PackFolders
 * groups the files into folders, reads them and has EncodeFolders turn each folder into one LZMA2
 * stream on several threads. Archive then describes those streams and the files in a header and
 * joins signature, packed data and header. The header relies on shared order: folders, their
 * entries and the packed bytes must all be written in the same sequence. Fixed times and
 * attributes keep file metadata on disk out of the result.
 */
#include "publisher/SevenZipFileWriter.h"

#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/archive/SevenZipFormat.h"
#include "platform/core/Exception.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/InputFile.h"

namespace {

using namespace engine::sevenzip;  // NOLINT: the container's own numbers

// The format version this writer writes, after the signature.
constexpr std::array<std::uint8_t, 2> kFormatVersion = {0x00, 0x04};

using Bytes = std::vector<std::uint8_t>;

// A folder closes once it holds this much; a piece of LZMA2 that decodes on its own holds at most
// this much. The dictionary is no larger, which also bounds a device's memory per decoding thread.
constexpr std::size_t kFolderBytes = std::size_t{4} << 20;
// Has to agree with kDictionaryProperty, since Compressed uses this as its dictionary size and the
// header announces the property.
constexpr std::size_t kPieceBytes = std::size_t{4} << 20;
constexpr std::uint8_t kDictionaryProperty = 20;  // 2 << 21 bytes: kPieceBytes
constexpr std::uint32_t kPreset = 6;
// Folders read and encoded at once.
constexpr std::size_t kWindowBytes = std::size_t{64} << 20;
// The trial that finds incompressible data: every segment of a piece is tried on a sample at the
// fastest preset, and one that saves less than this fraction is stored. A run of segments alike is
// encoded, or stored, as one.
constexpr std::size_t kSegmentBytes = 256 * 1024;
// Only the start of each segment is tried, a quarter of a full one.
constexpr std::size_t kTrialBytes = 64 * 1024;
// For a full sample of 65536 bytes the limit is 63569.92: 63569 bytes or fewer means compress,
// 63570 or more means store.
constexpr double kStoredRatio = 0.97;
// The most an uncompressed LZMA2 chunk can hold, as its 16-bit field stores the size minus one.
constexpr std::size_t kStoredChunkBytes = 64 * 1024;
// 2020-01-01 00:00:00 UTC, in 100 ns units since 1601.
constexpr std::uint64_t kEntryTime = (1577836800ull + 11644473600ull) * 10000000ull;
// Windows "archive" plus a Unix mode of a regular file, 0644, as 7z tools on Unix write it.
constexpr std::uint32_t kFileAttributes = 0x20u | 0x8000u | (0100644u << 16);



struct Folder {
    std::vector<std::size_t> entries;  // indices of the entries whose data it holds
    // The sum of its entries' sizes before encoding. It decides when the folder closes and is
    // written to the header.
    std::uint64_t unpackedSize = 0;
    // The finished LZMA2 stream, end marker included.
    Bytes packed;
};

// What the header needs to know of one entry, at the same index as the entry. An empty file keeps
// both at zero, as it belongs to no folder.
struct Input {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

[[noreturn]] void Fail(const std::filesystem::path& target, const std::string& why) {
    throw engine::Exception("cannot write " + target.string() + ": " + why);
}

// The size found here fixes the folder layout, and AppendFile later holds the file to it.
std::uint64_t SizeOf(const ArchiveFileEntry& entry) {
    engine::Outcome<engine::UniqueFd> opened = engine::InputFile::Open(entry.file);
    if (!opened.IsSuccess()) {
        throw engine::Exception(opened.GetError());
    }
    struct stat status {};
    if (::fstat(opened.GetValue().Get(), &status) != 0) {
        throw engine::Exception(entry.file.string() + ": cannot be read (" + std::strerror(errno) + ")");
    }
    return static_cast<std::uint64_t>(status.st_size);
}

// Appends the file's bytes, which must be exactly `size`.
void AppendFile(const std::filesystem::path& target, const ArchiveFileEntry& entry, std::uint64_t size,
                Bytes& out) {
    engine::Outcome<engine::UniqueFd> opened = engine::InputFile::Open(entry.file);
    if (!opened.IsSuccess()) {
        throw engine::Exception(opened.GetError());
    }
    const std::size_t start = out.size();
    // One byte more than expected, to catch a file that has grown: with size 10 and 12 bytes on
    // disk the loop stops at 11, which is not 10. A file that shrank ends early and fails the same
    // test.
    out.resize(start + static_cast<std::size_t>(size) + 1);
    std::size_t filled = start;
    for (;;) {
        const ssize_t got = ::read(opened.GetValue().Get(), out.data() + filled, out.size() - filled);
        // A signal interrupted the read before any data came; it is simply tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw engine::Exception(entry.file.string() + ": cannot be read (" + std::strerror(errno) + ")");
        }
        filled += static_cast<std::size_t>(got);
        // Zero means the end of the file. A full buffer already means the file is too long.
        if (got == 0 || filled == out.size()) {
            break;
        }
    }
    if (filled != start + size) {
        Fail(target, entry.file.string() + " changed size while it was read");
    }
    // Takes off the spare byte, so that the next file of the folder follows directly.
    out.resize(filled);
}

// Encodes a sample at preset 0 and compares sizes. The preset is for speed; the result is thrown
// away.
bool Compresses(std::span<const std::uint8_t> data) {
    const std::span<const std::uint8_t> sample = data.first(std::min(data.size(), kTrialBytes));
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 0);
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(lzma_block_buffer_bound(sample.size()));
    std::size_t written = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, sample.data(), sample.size(), out.data(), &written,
                               out.size()) != LZMA_OK) {
        // A failed trial counts as compressible, which leaves the decision to the real encoder,
        // and that one throws when it fails.
        return true;
    }
    return static_cast<double>(written) < kStoredRatio * static_cast<double>(sample.size());
}

// Plain LZMA2 chunks, the first resetting the dictionary.
Bytes Stored(std::span<const std::uint8_t> data) {
    Bytes out;
    // Three header bytes per chunk, with a last chunk allowed for: 100000 bytes make two chunks
    // and 100006 bytes of output.
    out.reserve(data.size() + data.size() / kStoredChunkBytes * 3 + 3);
    for (std::size_t at = 0; at < data.size(); at += kStoredChunkBytes) {
        const std::size_t size = std::min(kStoredChunkBytes, data.size() - at);
        // In LZMA2, control byte 1 is an uncompressed chunk that resets the dictionary and 2 is
        // one that does not.
        out.push_back(at == 0 ? 0x01 : 0x02);
        // Size minus one, high byte first: a full chunk of 65536 gives ff ff.
        out.push_back(static_cast<std::uint8_t>((size - 1) >> 8));
        out.push_back(static_cast<std::uint8_t>(size - 1));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    return out;
}

// LZMA2 that starts with a dictionary reset, without the end marker.
Bytes Compressed(std::span<const std::uint8_t> data) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, kPreset);
    // Replaces the preset's own dictionary size, which would be larger than the one the header
    // announces.
    options.dict_size = kPieceBytes;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(lzma_block_buffer_bound(data.size()));
    std::size_t written = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &written,
                               out.size()) != LZMA_OK) {
        throw engine::Exception("LZMA2 encoding failed");
    }
    // The encoder closes its output with a zero byte. A decoder would stop there, so it has to go
    // before runs and pieces are joined; EncodeFolders puts one back at the end of the folder.
    out.resize(written - 1);  // the end marker
    return out;
}

// One piece: runs of segments, each compressed or stored, each starting with a dictionary reset.
Bytes EncodePiece(std::span<const std::uint8_t> data) {
    std::vector<bool> compresses;
    for (std::size_t at = 0; at < data.size(); at += kSegmentBytes) {
        compresses.push_back(Compresses(data.subspan(at, std::min(kSegmentBytes, data.size() - at))));
    }
    Bytes out;
    for (std::size_t first = 0; first < compresses.size();) {
        std::size_t last = first + 1;
        // Joins neighbours with the same verdict, so that a compressed run keeps its dictionary
        // across segments. For 600 KiB judged yes, yes, no, the runs are 0 to 512 KiB compressed
        // and 512 to 600 KiB stored.
        while (last < compresses.size() && compresses[last] == compresses[first]) {
            ++last;
        }
        const std::size_t from = first * kSegmentBytes;
        const std::span<const std::uint8_t> run =
            data.subspan(from, std::min(last * kSegmentBytes, data.size()) - from);
        const Bytes encoded = compresses[first] ? Compressed(run) : Stored(run);
        out.insert(out.end(), encoded.begin(), encoded.end());
        first = last;
    }
    return out;
}

// Encodes the folders' data, already read, on several threads, and closes each stream.
void EncodeFolders(std::vector<Folder*>& folders, std::vector<Bytes>& data) {
    // One list of futures per folder, in piece order. Futures from std::async wait in their
    // destructor, so if a piece throws, the other tasks still end before the caller's data goes
    // away.
    std::vector<std::vector<std::future<Bytes>>> pieces(folders.size());
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const std::span<const std::uint8_t> bytes = data[index];
        for (std::size_t at = 0; at < bytes.size(); at += kPieceBytes) {
            const std::span<const std::uint8_t> piece =
                bytes.subspan(at, std::min(kPieceBytes, bytes.size() - at));
            // The task holds a view, not a copy: the data must be neither changed nor freed while
            // it runs.
            pieces[index].push_back(std::async(std::launch::async, [piece] { return EncodePiece(piece); }));
        }
    }
    for (std::size_t index = 0; index < folders.size(); ++index) {
        for (std::future<Bytes>& piece : pieces[index]) {
            // Collected in order whichever thread ends first, so the output does not depend on
            // timing. An exception from the task comes out here.
            const Bytes encoded = piece.get();
            folders[index]->packed.insert(folders[index]->packed.end(), encoded.begin(), encoded.end());
        }
        // The LZMA2 end marker, one for the whole folder.
        folders[index]->packed.push_back(0x00);
    }
}

void PutNumber(Bytes& out, std::uint64_t value) {
    // 7z's variable-length number, in its shortest form.
    int extra = 0;
    // Counts the bytes that follow the first; each of them gains seven bits of range, so 127 needs
    // none and 128 needs one.
    while (extra < 8 && value >= (std::uint64_t{1} << (7 * (extra + 1)))) {
        ++extra;
    }
    // The first byte starts with as many one bits as bytes follow, and its free low bits take the
    // top of the value. For 300, extra is 1, the marks are 0x80 and the high part is 1: the output
    // is 81 2c.
    const std::uint8_t marks = static_cast<std::uint8_t>(0xFF00u >> extra);
    // With eight extra bytes the first has no room for value bits, and a shift by 64 would be
    // undefined.
    const std::uint8_t high = extra == 8 ? 0 : static_cast<std::uint8_t>(value >> (8 * extra));
    out.push_back(static_cast<std::uint8_t>(marks | high));
    for (int index = 0; index < extra; ++index) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    }
}

void PutLittleEndian(Bytes& out, std::uint64_t value, int bytes) {
    for (int index = 0; index < bytes; ++index) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    }
}

// Highest bit first, the last byte filled up with zeros: the flags 1, 0, 1 give 0xa0.
void PutBits(Bytes& out, const std::vector<bool>& bits) {
    for (std::size_t at = 0; at < bits.size(); at += 8) {
        std::uint8_t byte = 0;
        for (std::size_t bit = 0; bit < 8 && at + bit < bits.size(); ++bit) {
            byte |= bits[at + bit] ? static_cast<std::uint8_t>(0x80 >> bit) : 0;
        }
        out.push_back(byte);
    }
}

// The length stands before the content, which is why callers build the content in a buffer of its
// own.
void PutProperty(Bytes& out, std::uint8_t property, const Bytes& content) {
    out.push_back(property);
    PutNumber(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
}

// UTF-8 to UTF-16LE; throws for what is not valid UTF-8.
void PutName(Bytes& out, const std::string& name) {
    const auto unit = [&out](std::uint32_t value) {
        out.push_back(static_cast<std::uint8_t>(value));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    for (std::size_t at = 0; at < name.size();) {
        const auto lead = static_cast<std::uint8_t>(name[at]);
        // The leading bits give the sequence length: 0xe2 starts three bytes. A continuation byte
        // in this place gives 0.
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        if (length == 0 || at + length > name.size()) {
            throw engine::Exception("not valid UTF-8");
        }
        // Keeps the payload bits of the lead byte: the mask is 0x1f, 0x0f or 0x07 for lengths 2, 3
        // and 4. The bytes e2 82 ac grow from 0x2 over 0x82 to 0x20ac.
        std::uint32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
        for (int index = 1; index < length; ++index) {
            const auto next = static_cast<std::uint8_t>(name[at + index]);
            if ((next & 0xC0) != 0x80) {
                throw engine::Exception("not valid UTF-8");
            }
            point = point << 6 | (next & 0x3Fu);
        }
        // The smallest code point for each length, indexed by length, which rejects overlong
        // forms: c0 80 decodes to 0, below the 0x80 that two bytes require. Surrogates are refused
        // as well.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) {
            throw engine::Exception("not valid UTF-8");
        }
        // Beyond 16 bits a surrogate pair is needed: 0x1f600 less 0x10000 is 0xf600, giving d83d
        // and de00.
        if (point >= 0x10000) {
            unit(0xD800 + ((point - 0x10000) >> 10));
            unit(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            unit(point);
        }
        at += static_cast<std::size_t>(length);
    }
    // Names follow one another without lengths, so this zero unit is what separates them.
    unit(0);
}

// Describes the packed streams in the fixed section order of the format: where they lie, how to
// decode them, and how each folder's output splits into files.
void PutStreams(Bytes& out, const std::vector<Folder>& folders, const std::vector<Input>& inputs) {
    out.push_back(kMainStreamsInfo);
    out.push_back(kPackInfo);
    // The packed data starts right behind the signature header, at offset 0 as the format counts
    // it.
    PutNumber(out, 0);
    PutNumber(out, folders.size());
    out.push_back(kSize);
    for (const Folder& folder : folders) {
        PutNumber(out, folder.packed.size());
    }
    out.push_back(kEnd);
    out.push_back(kUnpackInfo);
    out.push_back(kFolder);
    PutNumber(out, folders.size());
    out.push_back(0);  // not external
    for (std::size_t count = 0; count < folders.size(); ++count) {
        // One coder; its flags (a one-byte id, with properties); LZMA2; one property byte.
        out.insert(out.end(), {0x01, 0x21, 0x21, 0x01, kDictionaryProperty});
    }
    out.push_back(kCodersUnpackSize);
    for (const Folder& folder : folders) {
        PutNumber(out, folder.unpackedSize);
    }
    out.push_back(kEnd);
    out.push_back(kSubStreamsInfo);
    out.push_back(kNumUnpackStream);
    for (const Folder& folder : folders) {
        PutNumber(out, folder.entries.size());
    }
    out.push_back(kSize);
    for (const Folder& folder : folders) {
        // The last size of each folder is left out, since a reader gets it by subtracting the
        // others from the folder's unpacked size. A folder with one file writes none.
        for (std::size_t index = 0; index + 1 < folder.entries.size(); ++index) {
            PutNumber(out, inputs[folder.entries[index]].size);
        }
    }
    // The folders were given no checksum of their own above, so a checksum is due here for every
    // file in them, in folder order.
    out.push_back(kCrc);
    out.push_back(1);  // all defined
    for (const Folder& folder : folders) {
        for (const std::size_t entry : folder.entries) {
            PutLittleEndian(out, inputs[entry].crc, 4);
        }
    }
    // The first end mark closes the sub-stream section, the second the whole stream description.
    out.push_back(kEnd);
    out.push_back(kEnd);
}

void PutFiles(Bytes& out, const std::vector<ArchiveFileEntry>& entries, const std::vector<Input>& inputs) {
    out.push_back(kFilesInfo);
    PutNumber(out, entries.size());
    std::vector<bool> empty(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        empty[index] = inputs[index].size == 0;
    }
    // The second bit list has one bit per empty entry, not per entry. Sizes 5, 0, 7 give 0x40 for
    // the empty streams and 0x80 for the empty files. Without the second list a reader would take
    // an entry without data for a directory.
    const std::size_t empties = static_cast<std::size_t>(std::count(empty.begin(), empty.end(), true));
    if (empties != 0) {
        Bytes bits;
        PutBits(bits, empty);
        PutProperty(out, kEmptyStream, bits);
        bits.clear();
        PutBits(bits, std::vector<bool>(empties, true));
        PutProperty(out, kEmptyFile, bits);
    }
    Bytes names = {0};  // not external
    for (const ArchiveFileEntry& entry : entries) {
        PutName(names, entry.name);
    }
    PutProperty(out, kName, names);
    Bytes times = {1, 0};  // all defined, not external
    Bytes attributes = {1, 0};
    for (std::size_t index = 0; index < entries.size(); ++index) {
        PutLittleEndian(times, kEntryTime, 8);
        PutLittleEndian(attributes, kFileAttributes, 4);
    }
    PutProperty(out, kMTime, times);
    PutProperty(out, kWinAttributes, attributes);
    out.push_back(kEnd);
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Reads and encodes the files into folders, a window of folders at a time.
std::vector<Folder> PackFolders(const std::filesystem::path& target,
                                const std::vector<ArchiveFileEntry>& entries, std::vector<Input>& inputs) {
    std::vector<Folder> folders;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        inputs[index].size = SizeOf(entries[index]);
        // An empty file goes into no folder; PutFiles marks it instead.
        if (inputs[index].size == 0) {
            continue;
        }
        // A folder closes after it reaches the limit, so a file is not split between folders.
        // Files of 3, 3 and 1 MiB give one folder of 6 MiB, encoded as two pieces, and one of 1
        // MiB.
        if (folders.empty() || folders.back().unpackedSize >= kFolderBytes) {
            folders.emplace_back();
        }
        folders.back().entries.push_back(index);
        folders.back().unpackedSize += inputs[index].size;
    }
    for (std::size_t first = 0; first < folders.size();) {
        std::vector<Folder*> window;
        std::vector<Bytes> data;
        std::size_t bytes = 0;
        for (; first < folders.size() &&
               (window.empty() || bytes + folders[first].unpackedSize <= kWindowBytes);
             ++first) {
            Folder& folder = folders[first];
            bytes += folder.unpackedSize;
            // The folder list is complete by now, so these pointers stay valid.
            window.push_back(&folder);
            data.emplace_back();
            data.back().reserve(static_cast<std::size_t>(folder.unpackedSize));
            for (const std::size_t entry : folder.entries) {
                const std::size_t start = data.back().size();
                AppendFile(target, entries[entry], inputs[entry].size, data.back());
                // Taken over the bytes as read, before encoding, since a reader checks the
                // extracted file.
                inputs[entry].crc = Crc32(std::span(data.back()).subspan(start));
            }
        }
        // The raw data is freed at the end of this round; what piles up over the windows is the
        // packed form.
        EncodeFolders(window, data);
    }
    return folders;
}

Bytes Archive(const std::filesystem::path& target, const std::vector<ArchiveFileEntry>& entries) {
    std::vector<Input> inputs(entries.size());
    const std::vector<Folder> folders = PackFolders(target, entries, inputs);
    Bytes header;
    // Without entries the header stays empty, and its size and checksum below are written as 0.
    if (!entries.empty()) {
        header.push_back(kHeader);
        // When all files are empty there are no streams to describe.
        if (!folders.empty()) {
            PutStreams(header, folders, inputs);
        }
        try {
            PutFiles(header, entries, inputs);
        } catch (const engine::Exception& failure) {
            // PutName does not know the target, so its error is wrapped into "a name not valid
            // UTF-8" behind the target's path.
            Fail(target, std::string("a name ") + failure.what());
        }
        header.push_back(kEnd);
    }
    std::uint64_t packedBytes = 0;
    for (const Folder& folder : folders) {
        packedBytes += folder.packed.size();
    }
    Bytes archive;
    archive.reserve(kSignatureHeaderBytes + packedBytes + header.size());
    archive.insert(archive.end(), kSignature.begin(), kSignature.end());
    archive.insert(archive.end(), kFormatVersion.begin(), kFormatVersion.end());
    Bytes start;
    // The distance from the end of the signature header to the header, which follows the packed
    // data.
    PutLittleEndian(start, packedBytes, 8);
    PutLittleEndian(start, header.size(), 8);
    PutLittleEndian(start, header.empty() ? 0 : Crc32(header), 4);
    // The checksum stands before the 20 bytes it covers, so those are put together first.
    PutLittleEndian(archive, Crc32(start), 4);
    archive.insert(archive.end(), start.begin(), start.end());
    // Same folder order as the sizes in PutStreams; a reader finds each stream by adding up the
    // sizes before it.
    for (const Folder& folder : folders) {
        archive.insert(archive.end(), folder.packed.begin(), folder.packed.end());
    }
    archive.insert(archive.end(), header.begin(), header.end());
    return archive;
}

}  // namespace

void SevenZipFileWriter::Write(const std::filesystem::path& target,
                               const std::vector<ArchiveFileEntry>& entries) {
    for (const ArchiveFileEntry& entry : entries) {
        if (entry.name.empty()) {
            Fail(target, "an entry without a name");
        }
    }
    // Finished before the output is opened, so an unreadable file or a bad name fails without a
    // write having begun.
    const Bytes archive = Archive(target, entries);
    AtomicFile output(target);
    std::ofstream file(output.TemporaryPath(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    // Closed before the test, because buffered bytes may fail to reach the disk only at this
    // point.
    file.close();
    if (!file) {
        Fail(target, "the write failed");
    }
    // Reached only after the write and the close have both succeeded.
    output.Commit();
}
