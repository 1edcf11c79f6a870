#include "platform/archive/ZipArchive.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "platform/archive/UnpackPlan.h"
#include "platform/archive/ZipDirectory.h"
#include "platform/archive/ZipEntryInflater.h"
#include "platform/archive/ZipReader.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/files/DurableFileBatch.h"

namespace engine {

namespace {

constexpr std::string_view kLogPrefix = "[ZipArchive] ";
constexpr std::size_t kChunkBytes = 256 * 1024;
constexpr std::string_view kStopped = "unpacking stopped";

std::string EntryFailure(const ArchiveEntry& entry, std::string_view why) {
    return "entry \"" + entry.name + "\": " + std::string(why);
}

// The file entries of one UnpackAll, shared out to any number of threads that each call Work.
// Entries are taken largest first, so no thread is left with a big one at the end. A stored or
// deflated entry is read straight from the archive's bytes through the central directory read at
// Open; any other entry (another method, an encrypted one, one the directory and libzip see
// differently) through a libzip reader that a thread opens when it first meets one.
class FileUnpack {
public:
    FileUnpack(std::span<const std::uint8_t> bytes, const std::optional<ZipDirectory>& directory,
               const std::vector<ArchiveEntry>& entries, const UnpackPlan& plan, DurableFileBatch& batch,
               std::atomic<std::int32_t>& progress, std::stop_token stop)
        : m_Bytes(bytes),
          m_Directory(directory),
          m_Entries(entries),
          m_Plan(plan),
          m_Batch(batch),
          m_Progress(progress),
          m_Stop(std::move(stop)) {
        for (std::size_t index = 0; index < entries.size(); ++index) {
            if (!plan.Items()[index].folder) {
                m_Order.push_back(index);
            }
        }
        std::stable_sort(m_Order.begin(), m_Order.end(), [&entries](std::size_t left, std::size_t right) {
            return entries[left].size > entries[right].size;
        });
    }

    std::size_t FileCount() const { return m_Order.size(); }

    // Unpacks entries until none is left, one has failed or a stop is asked for.
    void Work() {
        ZipEntryInflater inflater;
        std::optional<ZipReader> reader;
        while (!m_Stopped.load(std::memory_order_relaxed)) {
            const std::size_t next = m_Next.fetch_add(1, std::memory_order_relaxed);
            if (next >= m_Order.size()) {
                return;
            }
            if (m_Stop.stop_requested()) {
                Fail(std::string(kStopped));
                return;
            }
            const std::size_t index = m_Order[next];
            try {
                UnpackFile(index, inflater, reader);
            } catch (const std::exception& failure) {
                Fail(m_Stop.stop_requested() ? std::string(kStopped)
                                             : EntryFailure(m_Entries[index], failure.what()));
                return;
            }
            m_Progress.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // The first failure of any thread.
    Outcome<> Result() const {
        std::lock_guard lock(m_Mutex);
        if (m_Failure) {
            return Failure{*m_Failure};
        }
        return Success();
    }

private:
    void UnpackFile(std::size_t index, ZipEntryInflater& inflater, std::optional<ZipReader>& reader) {
        const SafeEntryPath& path = m_Plan.Items()[index].path;
        if (m_Batch.Keeps(path)) {
            return;
        }
        const ZipDirectory::Record* record = FastRecord(index);
        m_Batch.WriteFile(path, [&](const DurableFileBatch::Sink& sink) {
            const auto checked = [&](std::span<const std::uint8_t> chunk) {
                if (m_Stop.stop_requested()) {
                    throw Exception(std::string(kStopped));
                }
                sink(chunk);
            };
            if (record == nullptr) {
                ReadThroughLibzip(index, reader, checked);
                return;
            }
            Outcome<std::span<const std::uint8_t>> stored = m_Directory->StoredData(*record);
            if (!stored.IsSuccess()) {
                throw Exception(stored.GetError());
            }
            inflater.Inflate(*record, stored.GetValue(), kChunkBytes, checked);
        });
    }

    // The central directory's record of the entry when the fast path may read it, else null.
    const ZipDirectory::Record* FastRecord(std::size_t index) const {
        if (!m_Directory) {
            return nullptr;
        }
        const ZipDirectory::Record& record = m_Directory->Records()[index];
        const bool agrees = record.name == m_Entries[index].name && record.size == m_Entries[index].size;
        return agrees && ZipEntryInflater::Handles(record) ? &record : nullptr;
    }

    void ReadThroughLibzip(std::size_t index, std::optional<ZipReader>& reader,
                           const ZipReader::Sink& sink) const {
        if (!reader) {
            Outcome<ZipReader> opened = ZipReader::OpenMemory(m_Bytes);
            if (!opened.IsSuccess()) {
                throw Exception("cannot open the archive: " + opened.GetError());
            }
            reader.emplace(std::move(opened).TakeValue());
        }
        std::vector<std::uint8_t> buffer(kChunkBytes);
        reader->ReadEntry(index, buffer, sink);
    }

    void Fail(std::string message) {
        std::lock_guard lock(m_Mutex);
        if (!m_Failure) {
            m_Failure = std::move(message);
        }
        m_Stopped.store(true, std::memory_order_relaxed);
    }

    const std::span<const std::uint8_t> m_Bytes;
    const std::optional<ZipDirectory>& m_Directory;
    const std::vector<ArchiveEntry>& m_Entries;
    const UnpackPlan& m_Plan;
    DurableFileBatch& m_Batch;
    std::atomic<std::int32_t>& m_Progress;
    const std::stop_token m_Stop;
    std::vector<std::size_t> m_Order;
    std::atomic<std::size_t> m_Next{0};
    std::atomic<bool> m_Stopped{false};
    mutable std::mutex m_Mutex;  // guards m_Failure
    std::optional<std::string> m_Failure;
};

// A bounded arena: the calling thread is one of the `threads`, so a caller on a pool worker does
// not wait idle while others do its work.
void RunOnThreads(FileUnpack& unpack, int threads) {
    if (threads <= 1) {
        unpack.Work();
        return;
    }
    tbb::task_arena arena(threads);
    arena.execute([&] {
        tbb::task_group group;
        for (int helper = 1; helper < threads; ++helper) {
            group.run([&unpack] { unpack.Work(); });
        }
        unpack.Work();
        group.wait();
    });
}

int ThreadCount(int requested, std::size_t files) {
    const int wanted = requested > 0 ? requested : tbb::info::default_concurrency();
    return static_cast<int>(std::clamp<std::size_t>(files, 1, static_cast<std::size_t>(std::max(wanted, 1))));
}

}  // namespace

Outcome<ZipArchive> ZipArchive::Open(std::span<const std::uint8_t> bytes) {
    const Outcome<ZipReader> reader = ZipReader::OpenMemory(bytes);
    if (!reader.IsSuccess()) {
        return Failure{reader.GetError()};
    }
    Outcome<std::vector<ArchiveEntry>> entries = reader.GetValue().Listing();
    if (!entries.IsSuccess()) {
        return Failure{entries.GetError()};
    }
    // Read once here for every unpack; bytes libzip reads but this directory does not, or reads
    // with another count of entries, are unpacked through libzip alone.
    Outcome<ZipDirectory> directory = ZipDirectory::Read(bytes);
    std::optional<ZipDirectory> fastDirectory;
    if (directory.IsSuccess() && directory.GetValue().Records().size() == entries.GetValue().size()) {
        fastDirectory.emplace(std::move(directory).TakeValue());
    }
    return ZipArchive(bytes, std::move(entries).TakeValue(), std::move(fastDirectory));
}

Outcome<> ZipArchive::UnpackAll(const std::filesystem::path& folder, std::atomic<std::int32_t>& progress,
                                ExistingFiles existing, int threads, std::stop_token stop) const {
    progress.store(0, std::memory_order_relaxed);
    const Outcome<UnpackPlan> plan = UnpackPlan::Make(m_Entries);
    if (!plan.IsSuccess()) {
        Log::Error(std::string(kLogPrefix) + plan.GetError());
        return Failure{plan.GetError()};
    }
    try {
        DurableFileBatch batch(folder, existing);
        for (std::size_t index = 0; index < m_Entries.size(); ++index) {
            const UnpackPlan::Item& item = plan.GetValue().Items()[index];
            if (!item.folder) {
                continue;
            }
            try {
                batch.MakeFolder(item.path);
            } catch (const std::exception& failure) {
                return Failure{EntryFailure(m_Entries[index], failure.what())};
            }
            progress.fetch_add(1, std::memory_order_relaxed);
        }
        FileUnpack unpack(m_Bytes, m_Directory, m_Entries, plan.GetValue(), batch, progress, stop);
        RunOnThreads(unpack, ThreadCount(threads, unpack.FileCount()));
        if (Outcome<> result = unpack.Result(); !result.IsSuccess()) {
            return result;
        }
        // Making the files durable may take long; a stop asked for by now is not kept waiting.
        if (stop.stop_requested()) {
            return Failure{std::string(kStopped)};
        }
        batch.Commit();
    } catch (const std::exception& failure) {
        return Failure{failure.what()};
    }
    return Success();
}

}  // namespace engine
