/*
 * Reads 7z archives through libarchive, and hands the full unpack to the parallel decoder when a
 * second reading of the headers agrees with libarchive's. Open stores the listing, and later
 * passes walk the archive in step with it: entry number i of a pass is taken to be m_Entries[i],
 * so each loop must call Pass::Next exactly once per index. Inside, problems travel as exceptions;
 * the public methods turn the archive's own into a failed Outcome. UnpackAll sends data through
 * writer threads into a batch that is committed last, while the extract calls gather each entry in
 * memory.
 */
#include "platform/archive/SevenZipArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>

#include "platform/archive/SevenZipParallelUnpack.h"
#include "platform/archive/UnpackPlan.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/ThreadUtf8Locale.h"
#include "platform/files/BackgroundFileWriter.h"
#include "platform/files/DurableFileBatch.h"

namespace engine {

namespace {

constexpr std::string_view kLogPrefix = "[SevenZipArchive] ";
constexpr std::size_t kChunkBytes = 256 * 1024;
constexpr std::string_view kStopped = "unpacking stopped";
// Decoded data waiting for the writer thread: enough to ride out a slow write, little beside the
// archive itself.
constexpr std::size_t kPipelineBytes = std::size_t{32} << 20;
// The writers share kPipelineBytes, so four of them get 8 MiB each and the total waiting in memory
// stays the same as with one.
constexpr std::size_t kParallelWriters = 4;
// Entries extracted into memory: their declared size is the archive's word, so memory is reserved
// only up to a bound and grown as data really arrives, and there is a ceiling.
constexpr std::uint64_t kMaxReserveBytes = std::uint64_t{64} << 20;
// Counted in decoded bytes, not taken from the declared size.
constexpr std::uint64_t kMaxExtractBytes = std::uint64_t{1} << 30;

struct ReaderFree {
    void operator()(archive* reader) const noexcept { archive_read_free(reader); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

std::string EntryFailure(const ArchiveEntry& entry, std::string_view why) {
    return "entry \"" + entry.name + "\": " + std::string(why);
}

// The hardlink test comes first because libarchive reports a hardlink through its target name, not
// through the file type.
ArchiveEntry::Kind KindOf(archive_entry* header) {
    if (archive_entry_hardlink(header) != nullptr) {
        return ArchiveEntry::Kind::Hardlink;
    }
    switch (archive_entry_filetype(header)) {
        case AE_IFREG:
            return ArchiveEntry::Kind::File;
        case AE_IFDIR:
            return ArchiveEntry::Kind::Folder;
        case AE_IFLNK:
            return ArchiveEntry::Kind::Symlink;
        default:
            return ArchiveEntry::Kind::Other;
    }
}

// One pass of a libarchive reader over the archive, in a UTF-8 locale on the calling thread for
// as long as it lives. Entry data not read is skipped when the next header is read.
class Pass {
public:
    // Needs `bytes` to outlive the pass, since libarchive reads from them in place. If opening
    // fails, the constructor throws and the members already built are released.
    explicit Pass(std::span<const std::uint8_t> bytes) : m_Reader(archive_read_new()) {
        if (!m_Reader || archive_read_support_format_7zip(m_Reader.get()) != ARCHIVE_OK ||
            archive_read_open_memory(m_Reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
            Fail();
        }
    }

    // The next entry, or nullopt at the end of the archive.
    std::optional<ArchiveEntry> Next() {
        archive_entry* header = nullptr;
        const int result = archive_read_next_header(m_Reader.get(), &header);
        if (result == ARCHIVE_EOF) {
            return std::nullopt;
        }
        // Stricter than libarchive requires: a mere warning on a header also ends the pass.
        if (result != ARCHIVE_OK) {
            Fail();
        }
        // The name belongs to the header, which libarchive reuses for the next entry, so it is
        // copied into the ArchiveEntry before returning.
        const char* name = archive_entry_pathname_utf8(header);
        if (name == nullptr) {
            throw Exception("an entry name that is not valid text");
        }
        // An entry without a declared size, as a folder may be, counts as 0 bytes.
        const std::uint64_t size =
            archive_entry_size_is_set(header) ? static_cast<std::uint64_t>(archive_entry_size(header)) : 0;
        return ArchiveEntry{name, KindOf(header), size};
    }

    // Decodes the current entry's data into `receive` chunk by chunk, each a buffer of its own that
    // the receiver may keep, and checks it against the declared size (libarchive checks the CRC).
    // Stops early, without the check, once `receive` returns false.
    void Read(const ArchiveEntry& entry, const std::function<bool(std::vector<std::uint8_t>)>& receive) {
        std::uint64_t total = 0;
        for (;;) {
            // Allocated afresh each round because the chunk is moved away to the receiver, which
            // may hand it on to another thread.
            std::vector<std::uint8_t> chunk(kChunkBytes);
            const la_ssize_t count = archive_read_data(m_Reader.get(), chunk.data(), chunk.size());
            if (count < 0) {
                Fail();
            }
            if (count == 0) {
                break;
            }
            chunk.resize(static_cast<std::size_t>(count));
            total += chunk.size();
            if (!receive(std::move(chunk))) {
                return;
            }
        }
        if (total != entry.size) {
            throw Exception("holds " + std::to_string(total) + " bytes, not the " +
                            std::to_string(entry.size) + " it declares");
        }
    }

private:
    // Must be called before any other libarchive call on this reader, whose error text it takes.
    // The fixed text covers a reader that could not be made or that gives no reason.
    [[noreturn]] void Fail() const {
        const char* reason = m_Reader ? archive_error_string(m_Reader.get()) : nullptr;
        throw Exception(reason != nullptr ? reason : "not a readable 7z archive");
    }

    // Declared before the reader, so the locale is in place before the reader is created and is
    // restored only after it is freed.
    ThreadUtf8Locale m_Locale;
    Reader m_Reader;
};

std::vector<ArchiveEntry> ReadListing(std::span<const std::uint8_t> bytes) {
    Pass pass(bytes);
    std::vector<ArchiveEntry> entries;
    while (std::optional<ArchiveEntry> entry = pass.Next()) {
        // Keeps the count within what EntryCount can return: its cast to a 32-bit integer would
        // not hold more.
        if (entries.size() == static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            throw Exception("more entries than a 32-bit count holds");
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

// Must follow the Next that reached `entry`, and collects its whole content. Going over the
// ceiling throws from inside the receiver, which ends the read at that chunk.
std::vector<std::uint8_t> ReadContent(Pass& pass, const ArchiveEntry& entry) {
    std::vector<std::uint8_t> content;
    content.reserve(static_cast<std::size_t>(std::min(entry.size, kMaxReserveBytes)));
    pass.Read(entry, [&content](std::vector<std::uint8_t> chunk) {
        if (content.size() + chunk.size() > kMaxExtractBytes) {
            throw Exception("larger than an entry extracted into memory may be");
        }
        content.insert(content.end(), chunk.begin(), chunk.end());
        return true;
    });
    return content;
}

// Decodes every entry in archive order and hands the files to `writer`. A success also when the
// writer failed and decoding stopped for it: the writer tells why.
Outcome<> DecodeAll(Pass& pass, const std::vector<ArchiveEntry>& entries, const UnpackPlan& plan,
                    DurableFileBatch& batch, BackgroundFileWriter& writer,
                    std::atomic<std::int32_t>& progress, const std::stop_token& stop) {
    // The listing, the plan and the pass advance together, so one index names the same entry in
    // all three.
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (stop.stop_requested()) {
            return Failure{std::string(kStopped)};
        }
        const ArchiveEntry& entry = entries[index];
        const UnpackPlan::Item& item = plan.Items()[index];
        try {
            // Moves the pass on even for folders and kept files; skipping the call would pair
            // every later entry with the wrong data. The header itself is not needed, as the
            // stored listing already has it.
            if (!pass.Next()) {
                throw Exception("missing from the archive's data");
            }
            if (item.folder) {
                batch.MakeFolder(item.path);
            }
            if (item.folder || batch.Keeps(item.path)) {
                // Only folders and kept files are counted here. A written file is left to the
                // writer, which was given the same progress cell.
                progress.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            if (!writer.Begin(item.path, entry.name)) {
                return Success();
            }
            bool accepted = true;
            pass.Read(entry, [&](std::vector<std::uint8_t> chunk) {
                // Remembers the answer as well as returning it, since Read comes back the same way
                // whether it finished or was cut short.
                return accepted = !stop.stop_requested() && writer.Append(std::move(chunk));
            });
            // Asked before `accepted`, because a stop clears that flag too and would otherwise
            // pass for a writer failure, which this function answers with success.
            if (stop.stop_requested()) {
                return Failure{std::string(kStopped)};
            }
            if (!accepted || !writer.End()) {
                return Success();
            }
        } catch (const std::exception& failure) {
            return Failure{EntryFailure(entry, failure.what())};
        }
    }
    return Success();
}

// Our own reader's layout, when it reads the archive and agrees with libarchive's listing, which
// stays the one the archive answers with.
std::shared_ptr<const SevenZipLayout> ParallelLayout(std::span<const std::uint8_t> bytes,
                                                     const std::vector<ArchiveEntry>& entries) {
    Outcome<SevenZipLayout> layout = SevenZipLayout::Read(bytes);
    // Any disagreement gives null rather than an error, and the archive then unpacks through
    // libarchive. The counts are compared first so that the loop can index both lists.
    if (!layout.IsSuccess() || layout.GetValue().entries.size() != entries.size()) {
        return nullptr;
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ArchiveEntry& ours = layout.GetValue().entries[index].entry;
        if (ours.name != entries[index].name || ours.kind != entries[index].kind ||
            ours.size != entries[index].size) {
            return nullptr;
        }
    }
    return std::make_shared<const SevenZipLayout>(std::move(layout).TakeValue());
}

}  // namespace

Outcome<SevenZipArchive> SevenZipArchive::Open(std::span<const std::uint8_t> bytes) {
    try {
        // libarchive's listing decides whether the archive opens at all; the layout only decides
        // how it unpacks.
        std::vector<ArchiveEntry> entries = ReadListing(bytes);
        std::shared_ptr<const SevenZipLayout> layout = ParallelLayout(bytes, entries);
        return SevenZipArchive(bytes, std::move(entries), std::move(layout));
    } catch (const std::exception& failure) {
        return Failure{failure.what()};
    }
}

Outcome<> SevenZipArchive::UnpackAll(const std::filesystem::path& folder, std::atomic<std::int32_t>& progress,
                                     ExistingFiles existing, std::stop_token stop) const {
    progress.store(0, std::memory_order_relaxed);
    // Checks every entry before the batch exists, so a refused entry anywhere in the archive stops
    // the unpack before anything is written.
    const Outcome<UnpackPlan> plan = UnpackPlan::Make(m_Entries);
    if (!plan.IsSuccess()) {
        Log::Error(std::string(kLogPrefix) + plan.GetError());
        return Failure{plan.GetError()};
    }
    try {
        // Declared ahead of the writers, which hold a reference to it and so must be destroyed
        // first.
        DurableFileBatch batch(folder, existing);
        // Lives outside the inner block, whose end destroys the writers; the result is judged and
        // the batch committed only after that.
        Outcome<> result = Success();
        {
            // The parallel path decodes faster than one thread writes.
            const std::size_t writerCount = m_Layout ? kParallelWriters : 1;
            std::vector<std::unique_ptr<BackgroundFileWriter>> writers;
            std::vector<BackgroundFileWriter*> handles;
            for (std::size_t index = 0; index < writerCount; ++index) {
                writers.push_back(
                    std::make_unique<BackgroundFileWriter>(batch, progress, kPipelineBytes / writerCount));
                handles.push_back(writers.back().get());
            }
            if (m_Layout) {
                result = SevenZipParallelUnpack::Run(m_Bytes, *m_Layout, plan.GetValue(), batch, handles,
                                                     progress, stop);
            } else {
                Pass pass(m_Bytes);
                result = DecodeAll(pass, m_Entries, plan.GetValue(), batch, *writers[0], progress, stop);
            }
            for (const std::unique_ptr<BackgroundFileWriter>& writer : writers) {
                // Finish is where a writer's own failure comes out, including one that made
                // DecodeAll stop early and report success. The first failure is kept, and the
                // writers after it are not asked to finish.
                if (result.IsSuccess()) {
                    result = writer->Finish();
                }
            }
        }
        if (!result.IsSuccess()) {
            return result;
        }
        // Making the files durable may take long; a stop asked for by now is not kept waiting.
        if (stop.stop_requested()) {
            return Failure{std::string(kStopped)};
        }
        // Reached only when decoding and every writer succeeded. What it throws becomes a failure
        // through the handler below.
        batch.Commit();
    } catch (const std::exception& failure) {
        return Failure{failure.what()};
    }
    return Success();
}

Outcome<std::vector<std::uint8_t>> SevenZipArchive::ExtractEntry(std::string_view name) const {
    const std::string wanted(name);
    std::optional<std::vector<std::uint8_t>> content;
    const Outcome<> extracted = ExtractEntries(
        std::span(&wanted, 1), [&content](const ArchiveEntry&, std::vector<std::uint8_t> bytes) {
            // Several entries may share the name: the first one wins and later ones are dropped.
            if (!content) {
                content = std::move(bytes);
            }
        });
    if (!extracted.IsSuccess()) {
        return Failure{extracted.GetError()};
    }
    // ExtractEntries does not count an unmatched name as a failure, so the missing entry is
    // noticed here.
    if (!content) {
        return Failure{"no file entry named \"" + wanted + "\""};
    }
    return std::move(*content);
}

Outcome<> SevenZipArchive::ExtractEntries(std::span<const std::string> names,
                                          const EntryReceiver& receive) const {
    // The set holds views into `names`, which saves copying them and works because `names`
    // outlives this call.
    const std::unordered_set<std::string_view> wanted(names.begin(), names.end());
    const auto isWanted = [&wanted](const ArchiveEntry& entry) {
        return entry.kind == ArchiveEntry::Kind::File && wanted.count(entry.name) != 0;
    };
    // Searches from the back, so the pass can stop at the last wanted entry and the data after it
    // is never decoded.
    const auto last = std::find_if(m_Entries.rbegin(), m_Entries.rend(), isWanted);
    if (last == m_Entries.rend()) {
        return Success();
    }
    // One past the index of the last match. With five entries and the last match at index 3,
    // `last` is one step from rbegin, the distance to rend is 4, and the loop covers indices 0 to
    // 3.
    const std::size_t end = static_cast<std::size_t>(m_Entries.rend() - last);
    // Only the archive's own failures become the answer; what `receive` throws passes through.
    std::optional<Pass> pass;
    try {
        pass.emplace(m_Bytes);
    } catch (const std::exception& failure) {
        return Failure{failure.what()};
    }
    for (std::size_t index = 0; index < end; ++index) {
        const ArchiveEntry& entry = m_Entries[index];
        // Filled inside the try block and handed over outside it, which keeps the receiver's
        // exceptions apart from the archive's. It stays empty for entries nobody asked for.
        std::optional<std::vector<std::uint8_t>> content;
        try {
            if (!pass->Next()) {
                throw Exception("missing from the archive's data");
            }
            // The entries passed over are not read here, but the pass still has to step across
            // them, since a later entry may depend on their data in a solid stream.
            if (isWanted(entry)) {
                content = ReadContent(*pass, entry);
            }
        } catch (const std::exception& failure) {
            return Failure{EntryFailure(entry, failure.what())};
        }
        if (content) {
            receive(entry, std::move(*content));
        }
    }
    return Success();
}

}  // namespace engine
