/*
 * Unpacks a 7z archive held in memory, decoding on several threads while the calling thread hands
 * the output to file writers in entry order. PiecesOf cuts the folders into pieces, and PieceQueue
 * decodes them ahead of use, each into a PieceOutput that announces its finished bytes.
 * StreamReader takes the pieces in the same order and turns them back into one stream per entry
 * with data. CRCs are computed part by part on the decoding threads and only combined by the
 * reader. Run ties streams, plan items and writers together.
 */
#include "platform/archive/SevenZipParallelUnpack.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/archive/Lzma2Pieces.h"
#include "platform/archive/LzmaRawDecoder.h"
#include "platform/core/Exception.h"

namespace engine {

namespace {

constexpr std::string_view kStopped = "unpacking stopped";
// Pieces merged below this, so that a thread's start costs little beside its work.
constexpr std::uint64_t kMinimumPieceBytes = std::uint64_t{1} << 20;
// Decoded output waiting for the writer, beyond the piece in hand.
constexpr std::uint64_t kWindowBytes = std::uint64_t{256} << 20;
// The largest slice given to a writer in one Append, so a stop request or a refusal is noticed at
// least this often within a large part.
constexpr std::size_t kAppendBytes = std::size_t{1} << 20;

// A run of one folder's packed bytes that is decoded on its own. The packed offset counts from the
// start of the archive.
struct Piece {
    std::size_t folder = 0;
    std::uint64_t packedOffset = 0;
    std::uint64_t packedSize = 0;
    std::uint64_t unpackedOffset = 0;  // in its folder's output
    std::uint64_t unpackedSize = 0;
};

// A piece's output while it decodes: it grows from the front, the decoding thread publishes how
// much of it is final and the CRC of every part of a stream it has finished, and the reader uses
// the final bytes at once, so that writing overlaps decoding even within one piece.
class PieceOutput {
public:
    // Both vectors get their full size here and never grow, so pointers into them stay valid while
    // one thread writes and another reads.
    PieceOutput(std::size_t size, std::size_t parts) : m_bytes(size), m_partCrcs(parts) {}

    // Written without the lock. The reader touches only bytes and CRCs already covered by a
    // Publish, and the mutex makes those writes visible to it.
    std::span<std::uint8_t> Buffer() { return m_bytes; }
    std::span<std::uint32_t> PartCrcs() { return m_partCrcs; }

    // Both numbers change under one lock, so a reader never sees bytes announced without the CRCs
    // of the parts they complete.
    void Publish(std::size_t ready, std::size_t partsReady) {
        {
            const std::lock_guard lock(m_mutex);
            m_ready = ready;
            m_partsReady = partsReady;
        }
        m_changed.notify_all();
    }

    // Also wakes a reader waiting for bytes that will never come. A failure outranks whatever was
    // published before it: the next wait throws.
    void Fail(std::string why) {
        {
            const std::lock_guard lock(m_mutex);
            m_failure = std::move(why);
        }
        m_changed.notify_all();
    }

    // How many bytes are final once more than `position` are, or the piece is whole. Throws the
    // decoder's failure.
    std::size_t WaitBeyond(std::size_t position) {
        std::unique_lock lock(m_mutex);
        // The last test covers a position already at the end, where no further byte could satisfy
        // the second one and the wait would not finish.
        m_changed.wait(lock, [&] { return m_failure || m_ready > position || m_ready == m_bytes.size(); });
        ThrowFailure();
        return m_ready;
    }

    std::uint32_t WaitPartCrc(std::size_t part) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failure || m_partsReady > part; });
        ThrowFailure();
        return m_partCrcs.at(part);
    }

    const std::uint8_t* Data() const { return m_bytes.data(); }
    std::size_t Size() const { return m_bytes.size(); }

private:
    void ThrowFailure() const {
        if (m_failure) {
            throw Exception(*m_failure);
        }
    }

    std::vector<std::uint8_t> m_bytes;
    std::vector<std::uint32_t> m_partCrcs;
    std::mutex m_mutex;  // guards what follows
    std::condition_variable m_changed;
    std::size_t m_ready = 0;
    std::size_t m_partsReady = 0;
    std::optional<std::string> m_failure;
};

std::vector<Piece> PiecesOf(std::span<const std::uint8_t> archive, const SevenZipLayout& layout) {
    std::vector<Piece> pieces;
    for (std::size_t index = 0; index < layout.folders.size(); ++index) {
        const SevenZipLayout::Folder& folder = layout.folders[index];
        // Both cases must be left out: the reader asks for pieces only while a stream has bytes
        // left, so a piece for such a folder would put the queue out of step with it.
        if (folder.streamSizes.empty() || folder.unpackedSize == 0) {
            continue;
        }
        // Only LZMA2 folders are split. An LZMA or Copy folder is one piece whatever its size.
        if (folder.coder != SevenZipLayout::Coder::Lzma2) {
            pieces.push_back({index, folder.packedOffset, folder.packedSize, 0, folder.unpackedSize});
            continue;
        }
        const Outcome<std::vector<Lzma2Pieces::Piece>> split =
            Lzma2Pieces::Split(archive.subspan(static_cast<std::size_t>(folder.packedOffset),
                                               static_cast<std::size_t>(folder.packedSize)),
                               folder.unpackedSize, kMinimumPieceBytes);
        if (!split.IsSuccess()) {
            throw Exception(split.GetError());
        }
        for (const Lzma2Pieces::Piece& piece : split.GetValue()) {
            // Split counts packed offsets from the start of the folder's data, so the folder's own
            // offset is added.
            pieces.push_back({index, folder.packedOffset + piece.packedOffset, piece.packedSize,
                              piece.unpackedOffset, piece.unpackedSize});
        }
    }
    return pieces;
}

// Where every part of a stream inside the piece ends, relative to the piece: a part is where a
// stream and the piece overlap, empty overlaps left out.
std::vector<std::size_t> PartEnds(const SevenZipLayout::Folder& folder, const Piece& piece) {
    std::vector<std::size_t> ends;
    std::uint64_t streamStart = 0;
    const std::uint64_t end = piece.unpackedOffset + piece.unpackedSize;
    for (const std::uint64_t size : folder.streamSizes) {
        // With streams of 30, 50 and 20 bytes and a piece covering 20 to 90, the overlaps end at
        // 30, 80 and 90, which gives 10, 60 and 70 relative to the piece. Empty streams give no
        // part, just as StreamReader asks for no CRC for them.
        const std::uint64_t from = std::max(streamStart, piece.unpackedOffset);
        const std::uint64_t to = std::min(streamStart + size, end);
        if (from < to) {
            ends.push_back(static_cast<std::size_t>(to - piece.unpackedOffset));
        }
        streamStart += size;
        if (streamStart >= end) {
            break;
        }
    }
    return ends;
}

// Takes the CRCs of the parts as the output grows, and publishes what is final.
class PartCrcTaker {
public:
    PartCrcTaker(PieceOutput& output, std::vector<std::size_t> ends)
        : m_output(output), m_ends(std::move(ends)) {}

    // `ready` must never go down between calls. With ends 10, 60 and 70, Advance(40) finishes the
    // first part, keeps a running CRC over bytes 10 to 40 and publishes (40, 1); Advance(70)
    // completes the other two.
    void Advance(std::size_t ready) {
        const std::uint8_t* data = m_output.Data();
        while (m_done < ready && m_part < m_ends.size()) {
            const std::size_t until = std::min(ready, m_ends[m_part]);
            m_crc = crc32(m_crc, data + m_done, static_cast<uInt>(until - m_done));
            m_done = until;
            if (m_done == m_ends[m_part]) {
                m_output.PartCrcs()[m_part++] = static_cast<std::uint32_t>(m_crc);
                m_crc = 0;
            }
        }
        // Must come last: publishing before the CRCs are stored would let the reader fetch one
        // that is not there yet.
        m_output.Publish(ready, m_part);
    }

private:
    PieceOutput& m_output;
    const std::vector<std::size_t> m_ends;
    // Bytes already in a CRC, the part being summed, and its running value, which restarts at 0
    // for each part.
    std::size_t m_done = 0;
    std::size_t m_part = 0;
    uLong m_crc = 0;
};

// Runs on a piece's own thread and reports through `output`, because the reader waits there and
// not on a return value.
void Decode(std::span<const std::uint8_t> archive, const SevenZipLayout::Folder& folder, const Piece& piece,
            PieceOutput& output, const std::stop_token& stop) {
    const std::span<const std::uint8_t> packed = archive.subspan(static_cast<std::size_t>(piece.packedOffset),
                                                                 static_cast<std::size_t>(piece.packedSize));
    PartCrcTaker crcs(output, PartEnds(folder, piece));
    const auto progress = [&crcs](std::size_t ready) { crcs.Advance(ready); };
    Outcome<> decoded = Success();
    switch (folder.coder) {
        case SevenZipLayout::Coder::Lzma2:
            decoded =
                LzmaRawDecoder::DecodeLzma2(packed, folder.properties[0], output.Buffer(), stop, progress);
            break;
        case SevenZipLayout::Coder::Lzma:
            decoded = LzmaRawDecoder::DecodeLzma(packed, folder.properties, output.Buffer(), stop, progress);
            break;
        case SevenZipLayout::Coder::Copy:
            // Fits exactly, since the layout accepts a stored folder only when its packed and
            // unpacked sizes are equal.
            std::copy(packed.begin(), packed.end(), output.Buffer().begin());
            break;
    }
    if (!decoded.IsSuccess()) {
        output.Fail(decoded.GetError());
        return;
    }
    // Copying reports no progress, so this is where its CRCs are taken. For the other coders it
    // makes sure the whole piece is published, without which the reader would keep waiting.
    crcs.Advance(output.Size());
}

// The cores this process may run on, which a pinned process has fewer of than the machine.
std::size_t UsableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<std::size_t>(CPU_COUNT(&cores));
    }
    // The standard library may answer 0 when it does not know. At least 1 is needed, or Launch
    // would start nothing and Take would find an empty queue.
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
        // Asks before waiting, so that the decoders can give up early instead of finishing their
        // pieces.
        m_stopSource.request_stop();
        for (InFlight& piece : m_inFlight) {
            piece.decoding.wait();
        }
        // Before the first Take there is no future here, and waiting on an invalid one is
        // undefined.
        if (m_inHand.decoding.valid()) {
            m_inHand.decoding.wait();
        }
    }
    PieceQueue(const PieceQueue&) = delete;
    PieceQueue& operator=(const PieceQueue&) = delete;

    // The next piece, perhaps still decoding; the one taken before is done with.
    std::shared_ptr<PieceOutput> Take() {
        // The reader has used up the previous piece, so its thread is all but done. Waiting for it
        // means that no more than m_threads pieces decode at once, the one in hand included.
        if (m_inHand.decoding.valid()) {
            m_inHand.decoding.wait();
        }
        // Comes before the front is taken, so that the queue holds a piece. The caller must not
        // take more pieces than there are.
        Launch();
        m_inHand = std::move(m_inFlight.front());
        m_inFlight.pop_front();
        // Pieces leave in launch order, so m_taken is the index of the one just removed. The room
        // it frees is filled at the next Take.
        m_inFlightBytes -= m_pieces[m_taken].unpackedSize;
        ++m_taken;
        return m_inHand.output;
    }

private:
    void Launch() {
        // An empty queue accepts a piece of any size, otherwise one larger than the window could
        // never start. With pieces of 100 MiB, two are in flight, as a third would make 300 of the
        // 256 allowed.
        while (m_launched < m_pieces.size() && m_inFlight.size() < m_threads &&
               (m_inFlight.empty() || m_inFlightBytes + m_pieces[m_launched].unpackedSize <= kWindowBytes)) {
            // The task keeps this reference, which stays valid because m_pieces is never changed
            // after construction.
            const Piece& piece = m_pieces[m_launched++];
            m_inFlightBytes += piece.unpackedSize;
            const SevenZipLayout::Folder& folder = m_layout.folders[piece.folder];
            auto output = std::make_shared<PieceOutput>(static_cast<std::size_t>(piece.unpackedSize),
                                                        PartEnds(folder, piece).size());
            const std::stop_token stop = m_stopSource.get_token();
            const std::stop_token outer = m_stop;
            // The async policy is essential: a deferred task would run only when its future is
            // waited on, while the reader waits on the output first.
            std::future<void> decoding =
                std::async(std::launch::async, [this, &piece, &folder, output, stop, outer] {
                    // Joins two reasons to stop, the caller's token and this queue's destructor,
                    // into the one token the decoder gets. If the caller has already asked, the
                    // callback runs at once.
                    const std::stop_callback forward(outer, [this] { m_stopSource.request_stop(); });
                    try {
                        Decode(m_archive, folder, piece, *output, stop);
                    } catch (const std::exception& failure) {
                        output->Fail(failure.what());
                    }
                });
            m_inFlight.push_back({std::move(output), std::move(decoding)});
        }
    }

    std::span<const std::uint8_t> m_archive;
    const SevenZipLayout& m_layout;
    const std::vector<Piece> m_pieces;
    const std::stop_token m_stop;
    const std::size_t m_threads;
    struct InFlight {
        std::shared_ptr<PieceOutput> output;
        std::future<void> decoding;
    };

    std::stop_source m_stopSource;
    std::deque<InFlight> m_inFlight;
    InFlight m_inHand;
    // The unpacked sizes of the pieces in m_inFlight; the piece in hand is not counted.
    std::uint64_t m_inFlightBytes = 0;
    std::size_t m_launched = 0;
    std::size_t m_taken = 0;
};

// Reads the folders' output in order, one stream after another, as pieces arrive.
class StreamReader {
public:
    StreamReader(std::span<const std::uint8_t> archive, const SevenZipLayout& layout,
                 const std::stop_token& stop)
        : m_layout(layout), m_queue(archive, layout, PiecesOf(archive, layout), stop) {}

    // Hands the next stream's bytes to `append` in parts, and checks its CRC and, at a folder's
    // end, the folder's. Throws for a mismatch or damaged data.
    void Next(const std::function<void(std::span<const std::uint8_t>)>& append) {
        // Steps over the folder just finished and any without streams. Must be called once per
        // entry with data: beyond the last folder, at() throws.
        while (m_stream == Folder().streamSizes.size()) {
            ++m_folder;
            m_stream = 0;
        }
        std::uint64_t left = Folder().streamSizes[m_stream];
        uLong crc = 0;
        while (left > 0) {
            // Piece and stream borders are independent: a stream may span several pieces, and a
            // piece may hold several streams and stay in hand across calls.
            if (!m_piece || m_position == m_piece->Size()) {
                m_piece = m_queue.Take();
                m_position = 0;
                m_partStart = 0;
                m_part = 0;
            }
            const std::size_t ready = m_piece->WaitBeyond(m_position);
            const std::size_t size =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, ready - m_position));
            // The bytes go out before their CRC is checked, so the caller must not treat them as
            // good until Next returns.
            append(std::span(m_piece->Data() + m_position, size));
            m_position += size;
            left -= size;
            // A part ends where its stream or its piece ends.
            if (left == 0 || m_position == m_piece->Size()) {
                const std::uint32_t partCrc = m_piece->WaitPartCrc(m_part++);
                const auto length = static_cast<z_off_t>(m_position - m_partStart);
                // Combining needs only the CRCs and the second length, not the bytes, so the
                // calling thread sums nothing itself. Each part counts towards both its stream and
                // its folder.
                crc = crc32_combine(crc, partCrc, length);
                m_folderCrc = crc32_combine(m_folderCrc, partCrc, length);
                m_partStart = m_position;
            }
        }
        // Still checked for an empty stream, whose computed CRC is 0.
        const std::optional<std::uint32_t> expected = Folder().streamCrcs[m_stream];
        if (expected && *expected != static_cast<std::uint32_t>(crc)) {
            throw Exception("CRC error");
        }
        // Only after its last stream has the folder's whole output been combined; the sum then
        // restarts for the next folder.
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
    std::shared_ptr<PieceOutput> m_piece;
    // Both positions are relative to the piece in hand: the next byte to read, and where the
    // current part began.
    std::size_t m_position = 0;
    std::size_t m_partStart = 0;
    std::size_t m_part = 0;
};

std::string EntryFailure(const ArchiveEntry& entry, std::string_view why) {
    return "entry \"" + entry.name + "\": " + std::string(why);
}

}  // namespace

// Takes one plan item per layout entry, in the same order, and at least one writer. Success does
// not by itself mean that each file was written, because a writer that refuses also ends the run
// with it.
Outcome<> SevenZipParallelUnpack::Run(std::span<const std::uint8_t> archive, const SevenZipLayout& layout,
                                      const UnpackPlan& plan, DurableFileBatch& batch,
                                      std::span<BackgroundFileWriter* const> writers,
                                      std::atomic<std::int32_t>& progress, const std::stop_token& stop) {
    std::size_t files = 0;
    // An optional, so that a failure while cutting pieces is caught here and the reader still
    // lives through the loop. Leaving the function destroys it, which waits for the decoding
    // threads while the archive is still valid.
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
            // Kept files are not written, but their streams are still read below, because streams
            // can only be taken in sequence.
            const bool write = !item.folder && !batch.Keeps(item.path);
            if (!write) {
                progress.fetch_add(1, std::memory_order_relaxed);
            }
            // The whole entry stays with one writer, and the number grows for folders and kept
            // files too: with three writers, entry 4 goes to writer 1.
            BackgroundFileWriter& writer = *writers[files++ % writers.size()];
            if (write && !writer.Begin(item.path, entry.entry.name)) {
                return Success();
            }
            bool accepted = true;
            if (entry.hasData) {
                streams->Next([&](std::span<const std::uint8_t> part) {
                    // A part of 2.5 MiB goes out as 1, 1 and 0.5 MiB. After a refusal the rest of
                    // the stream is read but dropped.
                    for (std::size_t at = 0; write && accepted && at < part.size(); at += kAppendBytes) {
                        const std::span<const std::uint8_t> piece =
                            part.subspan(at, std::min(kAppendBytes, part.size() - at));
                        accepted = !stop.stop_requested() && writer.Append({piece.begin(), piece.end()});
                    }
                });
            }
            // Comes before End, so that a file cut short by a stop is not finished as if it were
            // whole.
            if (stop.stop_requested()) {
                return Failure{std::string(kStopped)};
            }
            if (write && (!accepted || !writer.End())) {
                return Success();
            }
        } catch (const std::exception& failure) {
            // A stopped decoder can surface as an exception, so the stop is reported rather than
            // blaming the entry.
            if (stop.stop_requested()) {
                return Failure{std::string(kStopped)};
            }
            return Failure{EntryFailure(entry.entry, failure.what())};
        }
    }
    return Success();
}

}  // namespace engine
