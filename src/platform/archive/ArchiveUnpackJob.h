#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Task.h"
#include "platform/files/ExistingFiles.h"

// One archive unpacked on a worker thread. The job owns the archive's bytes and the progress cell
// for as long as the worker needs them, so whoever started it may go away in the meantime. The
// main thread polls IsDone (a routine can await the job) and reads Done() without locks.
class ArchiveUnpackJob {
public:
    enum class Format { Zip, SevenZip };

    // Lists the archive on the calling thread, then unpacks it below `folder` on the task pool.
    // A listing that fails gives a job that is done at once, with the reason as its failure.
    static std::shared_ptr<ArchiveUnpackJob> Start(std::vector<std::uint8_t> archive, Format format,
                                                   std::filesystem::path folder, engine::ExistingFiles existing);

    int32_t Total() const { return m_total; }
    int32_t Done() const { return m_progress.load(std::memory_order_relaxed); }
    bool IsDone() const { return !m_task || m_task->IsDone(); }
    // Once done: nothing on success, else what failed, naming the entry.
    std::optional<std::string> Failure() const;

    ArchiveUnpackJob(std::vector<std::uint8_t> archive, Format format);

private:
    void Run(std::filesystem::path folder, engine::ExistingFiles existing);

    std::vector<std::uint8_t> m_archive;
    Format m_format;
    std::atomic<int32_t> m_progress{0};
    int32_t m_total = 0;
    std::optional<std::string> m_listingFailure;
    std::optional<engine::Task<std::optional<std::string>>> m_task;
};
