#include "platform/archive/ZipArchive.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include "platform/archive/UnpackPlan.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/files/DurableFileBatch.h"

namespace engine {

namespace {

constexpr std::string_view kLogPrefix = "[ZipArchive] ";
constexpr std::size_t kChunkBytes = 256 * 1024;

struct HandleDiscard {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
using Handle = std::unique_ptr<zip_t, HandleDiscard>;

struct FileClose {
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};

std::string EntryFailure(const ArchiveEntry& entry, std::string_view why) {
    return "entry \"" + entry.name + "\": " + std::string(why);
}

// Null, with the reason in `error`, when the bytes are not a zip archive.
Handle OpenHandle(std::span<const std::uint8_t> bytes, std::string& error) {
    zip_error_t failure;
    zip_error_init(&failure);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &failure);
    Handle archive(source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &failure));
    if (!archive) {
        zip_source_free(source);
        error = zip_error_strerror(&failure);
    }
    zip_error_fini(&failure);
    return archive;
}

ArchiveEntry::Kind KindOf(zip_t* archive, zip_uint64_t index, std::string_view name) {
    zip_uint8_t madeBy = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &madeBy, &attributes) == 0 &&
        madeBy == ZIP_OPSYS_UNIX) {
        switch ((attributes >> 16) & S_IFMT) {
            case 0:
            case S_IFREG:
                break;
            case S_IFDIR:
                return ArchiveEntry::Kind::Folder;
            case S_IFLNK:
                return ArchiveEntry::Kind::Symlink;
            default:
                return ArchiveEntry::Kind::Other;
        }
    }
    return name.ends_with('/') ? ArchiveEntry::Kind::Folder : ArchiveEntry::Kind::File;
}

std::optional<std::vector<ArchiveEntry>> ReadEntries(zip_t* archive, std::string& error) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > std::numeric_limits<std::int32_t>::max()) {
        error = "more entries than a 32-bit count holds";
        return std::nullopt;
    }
    std::vector<ArchiveEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
            error = "entry " + std::to_string(index) + ": " + zip_strerror(archive);
            return std::nullopt;
        }
        const std::string name = stat.name;
        entries.push_back({name, KindOf(archive, index, name), stat.size});
    }
    return entries;
}

// Inflates one entry into `sink`; reading on to the end is what makes libzip check the CRC.
void Inflate(zip_t* archive, zip_uint64_t index, std::uint64_t declared, std::vector<std::uint8_t>& buffer,
             const DurableFileBatch::Sink& sink) {
    std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(archive, index, 0));
    if (!file) {
        throw Exception(zip_strerror(archive));
    }
    std::uint64_t total = 0;
    for (;;) {
        const zip_int64_t count = zip_fread(file.get(), buffer.data(), buffer.size());
        if (count < 0) {
            throw Exception(zip_file_strerror(file.get()));
        }
        if (count == 0) {
            break;
        }
        sink(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(count)));
        total += static_cast<std::uint64_t>(count);
    }
    if (total != declared) {
        throw Exception("holds " + std::to_string(total) + " bytes, not the " + std::to_string(declared) +
                        " it declares");
    }
}

// The file entries of one UnpackAll, shared out to any number of threads that each call Work.
// Entries are taken largest first, so no thread is left with a big one at the end.
class FileUnpack {
public:
    FileUnpack(std::span<const std::uint8_t> bytes, const std::vector<ArchiveEntry>& entries,
               const UnpackPlan& plan, DurableFileBatch& batch, std::atomic<std::int32_t>& progress)
        : m_Bytes(bytes), m_Entries(entries), m_Plan(plan), m_Batch(batch), m_Progress(progress) {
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

    // Unpacks entries until none is left or one has failed, with a libzip handle of its own.
    void Work() {
        std::string error;
        const Handle archive = OpenHandle(m_Bytes, error);
        if (!archive) {
            Fail("cannot open the archive: " + error);
            return;
        }
        std::vector<std::uint8_t> buffer(kChunkBytes);
        while (!m_Stopped.load(std::memory_order_relaxed)) {
            const std::size_t next = m_Next.fetch_add(1, std::memory_order_relaxed);
            if (next >= m_Order.size()) {
                return;
            }
            const std::size_t index = m_Order[next];
            try {
                UnpackFile(archive.get(), index, buffer);
            } catch (const std::exception& failure) {
                Fail(EntryFailure(m_Entries[index], failure.what()));
                return;
            }
            m_Progress.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // The first failure of any thread.
    std::optional<std::string> Failure() const {
        std::lock_guard lock(m_Mutex);
        return m_Failure;
    }

private:
    void UnpackFile(zip_t* archive, std::size_t index, std::vector<std::uint8_t>& buffer) {
        const SafeEntryPath& path = m_Plan.Items()[index].path;
        if (m_Batch.Keeps(path)) {
            return;
        }
        m_Batch.WriteFile(path, [&](const DurableFileBatch::Sink& sink) {
            Inflate(archive, index, m_Entries[index].size, buffer, sink);
        });
    }

    void Fail(std::string message) {
        std::lock_guard lock(m_Mutex);
        if (!m_Failure) {
            m_Failure = std::move(message);
        }
        m_Stopped.store(true, std::memory_order_relaxed);
    }

    const std::span<const std::uint8_t> m_Bytes;
    const std::vector<ArchiveEntry>& m_Entries;
    const UnpackPlan& m_Plan;
    DurableFileBatch& m_Batch;
    std::atomic<std::int32_t>& m_Progress;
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

std::optional<ZipArchive> ZipArchive::Open(std::span<const std::uint8_t> bytes, std::string& error) {
    if (bytes.empty()) {
        error = "no bytes: not a zip archive";
        return std::nullopt;
    }
    const Handle archive = OpenHandle(bytes, error);
    if (!archive) {
        return std::nullopt;
    }
    std::optional<std::vector<ArchiveEntry>> entries = ReadEntries(archive.get(), error);
    if (!entries) {
        return std::nullopt;
    }
    return ZipArchive(bytes, std::move(*entries));
}

std::optional<std::string> ZipArchive::UnpackAll(const std::filesystem::path& folder,
                                                 std::atomic<std::int32_t>& progress, ExistingFiles existing,
                                                 int threads) const {
    progress.store(0, std::memory_order_relaxed);
    std::string refusal;
    const std::optional<UnpackPlan> plan = UnpackPlan::Make(m_Entries, refusal);
    if (!plan) {
        Log::Error(std::string(kLogPrefix) + refusal);
        return refusal;
    }
    try {
        DurableFileBatch batch(folder, existing);
        for (std::size_t index = 0; index < m_Entries.size(); ++index) {
            const UnpackPlan::Item& item = plan->Items()[index];
            if (!item.folder) {
                continue;
            }
            try {
                batch.MakeFolder(item.path);
            } catch (const std::exception& failure) {
                return EntryFailure(m_Entries[index], failure.what());
            }
            progress.fetch_add(1, std::memory_order_relaxed);
        }
        FileUnpack unpack(m_Bytes, m_Entries, *plan, batch, progress);
        RunOnThreads(unpack, ThreadCount(threads, unpack.FileCount()));
        if (std::optional<std::string> failure = unpack.Failure()) {
            return failure;
        }
        batch.Commit();
    } catch (const std::exception& failure) {
        return std::string(failure.what());
    }
    return std::nullopt;
}

}  // namespace engine
