#include "platform/archive/ArchiveUnpackJob.h"

#include <limits>
#include <string>

#include "platform/archive/SevenZipArchive.h"
#include "platform/archive/ZipArchive.h"
#include "platform/files/FreeSpace.h"

namespace {

constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

template <class Archive>
std::uint64_t UnpackedBytes(const Archive& archive) {
    std::uint64_t total = 0;
    for (const engine::ArchiveEntry& entry : archive.Entries()) {
        // A hostile listing may declare sizes whose sum does not fit: it needs all there is.
        total = entry.size > std::numeric_limits<std::uint64_t>::max() - total
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + entry.size;
    }
    return total;
}

engine::Outcome<> UnpackWith(const engine::ZipArchive& archive, const std::filesystem::path& folder,
                             std::atomic<int32_t>& progress, engine::ExistingFiles existing,
                             std::stop_token stop) {
    return archive.UnpackAll(folder, progress, existing, 0, std::move(stop));
}

engine::Outcome<> UnpackWith(const engine::SevenZipArchive& archive, const std::filesystem::path& folder,
                             std::atomic<int32_t>& progress, engine::ExistingFiles existing,
                             std::stop_token stop) {
    return archive.UnpackAll(folder, progress, existing, std::move(stop));
}

}  // namespace

ArchiveUnpackJob::ArchiveUnpackJob(std::vector<std::uint8_t> archive) : m_archive(std::move(archive)) {}

ArchiveUnpackJob::~ArchiveUnpackJob() {
    m_stop.request_stop();
    if (m_task) {
        m_task->Cancel();
        m_task->Wait();
    }
}

std::shared_ptr<ArchiveUnpackJob> ArchiveUnpackJob::Start(std::vector<std::uint8_t> archive, Format format,
                                                          std::filesystem::path folder,
                                                          engine::ExistingFiles existing) {
    auto job = std::make_shared<ArchiveUnpackJob>(std::move(archive));
    if (format == Format::Zip) {
        job->Run(engine::ZipArchive::Open(job->m_archive), std::move(folder), existing);
    } else {
        job->Run(engine::SevenZipArchive::Open(job->m_archive), std::move(folder), existing);
    }
    return job;
}

template <class Archive>
void ArchiveUnpackJob::Run(engine::Outcome<Archive> opened, std::filesystem::path folder,
                           engine::ExistingFiles existing) {
    if (!opened.IsSuccess()) {
        m_refusal = engine::Failure{opened.GetError()};
        return;
    }
    Archive archive = std::move(opened).TakeValue();
    m_total = archive.EntryCount();
    m_missingBytes = engine::FreeSpace::Shortfall(folder, UnpackedBytes(archive));
    if (m_missingBytes > 0) {
        m_refusal = engine::Failure{
            "not enough free space below " + folder.string() + ": the archive unpacks to " +
            std::to_string(UnpackedBytes(archive)) + " bytes, " +
            std::to_string(static_cast<double>(m_missingBytes) / kBytesPerMegabyte) + " MB more are needed"};
        return;
    }
    // The worker's captures are this job's own members, and the job waits for the worker.
    m_task = engine::Task<engine::Outcome<>>::Run(
        [this, archive = std::move(archive), folder = std::move(folder), existing,
         stop = m_stop.get_token()] { return UnpackWith(archive, folder, m_progress, existing, stop); });
}

engine::Outcome<> ArchiveUnpackJob::Result() const {
    if (!m_refusal.IsSuccess() || !m_task) {
        return m_refusal;
    }
    try {
        return m_task->Get();
    } catch (const std::exception& error) {
        return engine::Failure{error.what()};
    }
}
