#include "platform/archive/SevenZipParallelUnpack.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "platform/archive/LzmaRawDecoder.h"
#include "platform/archive/Lzma2Pieces.h"
#include "platform/core/Exception.h"

namespace engine {

namespace {

constexpr std::string_view kStopped = "unpacking stopped";
// Pieces merged below this, so that a thread's start costs little beside its work.
constexpr std::uint64_t kMinimumPieceBytes = std::uint64_t{1} << 20;
// Decoded output waiting for the writer, beyond the piece in hand.
constexpr std::uint64_t kWindowBytes = std::uint64_t{256} << 20;
constexpr std::size_t kAppendBytes = std::size_t{1} << 20;

struct Piece {
    std::size_t folder = 0;
    std::uint64_t packedOffset = 0;
    std::uint64_t packedSize = 0;
    std::uint64_t unpackedOffset = 0;  // in its folder's output
    std::uint64_t unpackedSize = 0;
};

// A piece's output, with the CRC of each part of a stream it holds, in order.
struct Decoded {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> partCrcs;
};

std::vector<Piece> PiecesOf(std::span<const std::uint8_t> archive, const SevenZipLayout& layout) {
    std::vector<Piece> pieces;
    for (std::size_t index = 0; index < layout.folders.size(); ++index) {
        const SevenZipLayout::Folder& folder = layout.folders[index];
        if (folder.streamSizes.empty() || folder.unpackedSize == 0) {
            continue;
        }
        if (folder.coder != SevenZipLayout::Coder::Lzma2) {
            pieces.push_back({index, folder.packedOffset, folder.packedSize, 0, folder.unpackedSize});
            continue;
        }
        const Outcome<std::vector<Lzma2Pieces::Piece>> split = Lzma2Pieces::Split(
            archive.subspan(static_cast<std::size_t>(folder.packedOffset), static_cast<std::size_t>(folder.packedSize)),
            folder.unpackedSize, kMinimumPieceBytes);
        if (!split.IsSuccess()) {
            throw Exception(split.GetError());
        }
        for (const Lzma2Pieces::Piece& piece : split.GetValue()) {
            pieces.push_back({index, folder.packedOffset + piece.packedOffset, piece.packedSize,
                              piece.unpackedOffset, piece.unpackedSize});
        }
    }
    return pieces;
}

// The CRC of every part of a stream that lies in [offset, offset + bytes.size()) of the folder.
std::vector<std::uint32_t> PartCrcs(const SevenZipLayout::Folder& folder, std::uint64_t offset,
                                    std::span<const std::uint8_t> bytes) {
    std::vector<std::uint32_t> crcs;
    std::uint64_t streamStart = 0;
    const std::uint64_t end = offset + bytes.size();
    for (const std::uint64_t size : folder.streamSizes) {
        const std::uint64_t from = std::max(streamStart, offset);
        const std::uint64_t to = std::min(streamStart + size, end);
        if (from < to) {
            crcs.push_back(static_cast<std::uint32_t>(
                crc32(0, bytes.data() + (from - offset), static_cast<uInt>(to - from))));
        }
        streamStart += size;
        if (streamStart >= end) {
            break;
        }
    }
    return crcs;
}

Decoded Decode(std::span<const std::uint8_t> archive, const SevenZipLayout::Folder& folder, const Piece& piece,
               const std::stop_token& stop) {
    const std::span<const std::uint8_t> packed =
        archive.subspan(static_cast<std::size_t>(piece.packedOffset), static_cast<std::size_t>(piece.packedSize));
    Outcome<std::vector<std::uint8_t>> bytes = [&]() -> Outcome<std::vector<std::uint8_t>> {
        switch (folder.coder) {
            case SevenZipLayout::Coder::Lzma2:
                return LzmaRawDecoder::DecodeLzma2(packed, folder.properties[0], piece.unpackedSize, stop);
            case SevenZipLayout::Coder::Lzma:
                return LzmaRawDecoder::DecodeLzma(packed, folder.properties, piece.unpackedSize, stop);
            case SevenZipLayout::Coder::Copy:
                break;
        }
        return std::vector<std::uint8_t>(packed.begin(), packed.end());
    }();
    if (!bytes.IsSuccess()) {
        throw Exception(bytes.GetError());
    }
    Decoded decoded{std::move(bytes).TakeValue(), {}};
    decoded.partCrcs = PartCrcs(folder, piece.unpackedOffset, decoded.bytes);
    return decoded;
}

// The cores this process may run on, which a pinned process has fewer of than the machine.
std::size_t UsableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<std::size_t>(CPU_COUNT(&cores));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// Decodes the pieces ahead of the reader, in order, within the memory window.
class PieceQueue {
public:
    PieceQueue(std::span<const std::uint8_t> archive, const SevenZipLayout& layout, std::vector<Piece> pieces,
               std::stop_token stop)
        : m_archive(archive),
          m_layout(layout),
          m_pieces(std::move(pieces)),
          m_stop(std::move(stop)),
          m_threads(UsableCores()) {}

    // Waits for every piece in flight: none outlives the archive or the layout.
    ~PieceQueue() {
        m_stopSource.request_stop();
        for (std::future<Decoded>& future : m_inFlight) {
            future.wait();
        }
    }
    PieceQueue(const PieceQueue&) = delete;
    PieceQueue& operator=(const PieceQueue&) = delete;

    Decoded Take() {
        Launch();
        std::future<Decoded> next = std::move(m_inFlight.front());
        m_inFlight.pop_front();
        m_inFlightBytes -= m_pieces[m_taken].unpackedSize;
        ++m_taken;
        return next.get();
    }

private:
    void Launch() {
        while (m_launched < m_pieces.size() && m_inFlight.size() < m_threads &&
               (m_inFlight.empty() || m_inFlightBytes + m_pieces[m_launched].unpackedSize <= kWindowBytes)) {
            const Piece& piece = m_pieces[m_launched++];
            m_inFlightBytes += piece.unpackedSize;
            const std::stop_token stop = m_stopSource.get_token();
            const std::stop_token outer = m_stop;
            m_inFlight.push_back(std::async(std::launch::async, [this, &piece, stop, outer] {
                const std::stop_callback forward(outer, [this] { m_stopSource.request_stop(); });
                return Decode(m_archive, m_layout.folders[piece.folder], piece, stop);
            }));
        }
    }

    std::span<const std::uint8_t> m_archive;
    const SevenZipLayout& m_layout;
    const std::vector<Piece> m_pieces;
    const std::stop_token m_stop;
    const std::size_t m_threads;
    std::stop_source m_stopSource;
    std::deque<std::future<Decoded>> m_inFlight;
    std::uint64_t m_inFlightBytes = 0;
    std::size_t m_launched = 0;
    std::size_t m_taken = 0;
};

// Reads the folders' output in order, one stream after another, as pieces arrive.
class StreamReader {
public:
    StreamReader(std::span<const std::uint8_t> archive, const SevenZipLayout& layout, const std::stop_token& stop)
        : m_layout(layout), m_queue(archive, layout, PiecesOf(archive, layout), stop) {}

    // Hands the next stream's bytes to `append` in parts, and checks its CRC and, at a folder's
    // end, the folder's. Throws for a mismatch or damaged data.
    void Next(const std::function<void(std::span<const std::uint8_t>)>& append) {
        while (m_stream == Folder().streamSizes.size()) {
            ++m_folder;
            m_stream = 0;
        }
        std::uint64_t left = Folder().streamSizes[m_stream];
        uLong crc = 0;
        while (left > 0) {
            if (m_position == m_piece.bytes.size()) {
                m_piece = m_queue.Take();
                m_position = 0;
                m_part = 0;
            }
            const std::size_t size =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, m_piece.bytes.size() - m_position));
            const std::uint32_t partCrc = m_piece.partCrcs.at(m_part++);
            crc = crc32_combine(crc, partCrc, static_cast<z_off_t>(size));
            m_folderCrc = crc32_combine(m_folderCrc, partCrc, static_cast<z_off_t>(size));
            append(std::span(m_piece.bytes).subspan(m_position, size));
            m_position += size;
            left -= size;
        }
        const std::optional<std::uint32_t> expected = Folder().streamCrcs[m_stream];
        if (expected && *expected != static_cast<std::uint32_t>(crc)) {
            throw Exception("CRC error");
        }
        if (++m_stream == Folder().streamSizes.size()) {
            if (Folder().crc && *Folder().crc != static_cast<std::uint32_t>(m_folderCrc)) {
                throw Exception("CRC error in its block");
            }
            m_folderCrc = 0;
        }
    }

private:
    const SevenZipLayout::Folder& Folder() const { return m_layout.folders.at(m_folder); }

    const SevenZipLayout& m_layout;
    PieceQueue m_queue;
    std::size_t m_folder = 0;
    std::size_t m_stream = 0;
    uLong m_folderCrc = 0;
    Decoded m_piece;
    std::size_t m_position = 0;
    std::size_t m_part = 0;
};

std::string EntryFailure(const ArchiveEntry& entry, std::string_view why) {
    return "entry \"" + entry.name + "\": " + std::string(why);
}

}  // namespace

Outcome<> SevenZipParallelUnpack::Run(std::span<const std::uint8_t> archive, const SevenZipLayout& layout,
                                      const UnpackPlan& plan, DurableFileBatch& batch,
                                      BackgroundFileWriter& writer, std::atomic<std::int32_t>& progress,
                                      const std::stop_token& stop) {
    std::optional<StreamReader> streams;
    try {
        streams.emplace(archive, layout, stop);
    } catch (const std::exception& failure) {
        return Failure{failure.what()};
    }
    for (std::size_t index = 0; index < layout.entries.size(); ++index) {
        if (stop.stop_requested()) {
            return Failure{std::string(kStopped)};
        }
        const SevenZipLayout::Entry& entry = layout.entries[index];
        const UnpackPlan::Item& item = plan.Items()[index];
        try {
            if (item.folder) {
                batch.MakeFolder(item.path);
            }
            const bool write = !item.folder && !batch.Keeps(item.path);
            if (!write) {
                progress.fetch_add(1, std::memory_order_relaxed);
            }
            if (write && !writer.Begin(item.path, entry.entry.name)) {
                return Success();
            }
            bool accepted = true;
            if (entry.hasData) {
                streams->Next([&](std::span<const std::uint8_t> part) {
                    for (std::size_t at = 0; write && accepted && at < part.size(); at += kAppendBytes) {
                        const std::span<const std::uint8_t> piece = part.subspan(at, std::min(kAppendBytes, part.size() - at));
                        accepted = !stop.stop_requested() && writer.Append({piece.begin(), piece.end()});
                    }
                });
            }
            if (stop.stop_requested()) {
                return Failure{std::string(kStopped)};
            }
            if (write && (!accepted || !writer.End())) {
                return Success();
            }
        } catch (const std::exception& failure) {
            if (stop.stop_requested()) {
                return Failure{std::string(kStopped)};
            }
            return Failure{EntryFailure(entry.entry, failure.what())};
        }
    }
    return Success();
}

}  // namespace engine
