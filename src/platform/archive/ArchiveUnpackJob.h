#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "platform/core/Outcome.h"
#include "platform/core/Task.h"
#include "platform/files/ExistingFiles.h"

// One archive unpacked on a worker thread. The job owns the archive's bytes and the progress cell
// that the worker uses, and the worker never outlives the job: dropping the last owner while it
// runs (a quit, a torn-down download) asks the worker to stop and waits for it, which takes one
// chunk of the entries in hand, not the rest of the archive. A stopped unpack changes no file below
// the folder, so whoever needs the files starts again later. The main thread polls IsDone (a
// routine can await the job) and reads Done() without locks.
//
// Before anything is written the listing's total size is compared with the free space below the
// folder (engine::FreeSpace): an archive that would not fit, an archive bomb included, fails at
// once and says how much is missing.
class ArchiveUnpackJob {
public:
    enum class Format { Zip, SevenZip };

    // Lists the archive on the calling thread, then unpacks it below `folder` on the task pool.
    // A listing that fails, or too little free space, gives a job that is done at once with the
    // reason as its failure.
    static std::shared_ptr<ArchiveUnpackJob> Start(std::vector<std::uint8_t> archive, Format format,
                                                   std::filesystem::path folder, engine::ExistingFiles existing);

    explicit ArchiveUnpackJob(std::vector<std::uint8_t> archive);
    // Stops the worker and waits for it.
    ~ArchiveUnpackJob();
    ArchiveUnpackJob(const ArchiveUnpackJob&) = delete;
    ArchiveUnpackJob& operator=(const ArchiveUnpackJob&) = delete;

    int32_t Total() const { return m_total; }
    int32_t Done() const { return m_progress.load(std::memory_order_relaxed); }
    bool IsDone() const { return !m_task || m_task->IsDone(); }
    // Once done: success, or what failed, naming the entry.
    engine::Outcome<> Result() const;
    // The bytes the folder's filesystem lacks for the archive; 0 unless that is why the job failed.
    std::uint64_t MissingBytes() const { return m_missingBytes; }

private:
    template <class Archive>
    void Run(engine::Outcome<Archive> opened, std::filesystem::path folder, engine::ExistingFiles existing);

    const std::vector<std::uint8_t> m_archive;
    std::atomic<int32_t> m_progress{0};
    int32_t m_total = 0;
    std::uint64_t m_missingBytes = 0;
    engine::Outcome<> m_refusal;
    std::stop_source m_stop;
    std::optional<engine::Task<engine::Outcome<>>> m_task;
};
