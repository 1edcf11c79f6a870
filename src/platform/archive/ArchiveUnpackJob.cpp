#include "platform/archive/ArchiveUnpackJob.h"

#include "platform/archive/SevenZipArchive.h"
#include "platform/archive/ZipArchive.h"

namespace {

template <class Archive>
std::optional<std::string> UnpackWith(const Archive& archive, const std::filesystem::path& folder,
                                      std::atomic<int32_t>& progress, engine::ExistingFiles existing) {
    return archive.UnpackAll(folder, progress, existing);
}

}  // namespace

ArchiveUnpackJob::ArchiveUnpackJob(std::vector<std::uint8_t> archive, Format format)
    : m_archive(std::move(archive)), m_format(format) {}

std::shared_ptr<ArchiveUnpackJob> ArchiveUnpackJob::Start(std::vector<std::uint8_t> archive, Format format,
                                                          std::filesystem::path folder,
                                                          engine::ExistingFiles existing) {
    auto job = std::make_shared<ArchiveUnpackJob>(std::move(archive), format);
    job->Run(std::move(folder), existing);
    return job;
}

void ArchiveUnpackJob::Run(std::filesystem::path folder, engine::ExistingFiles existing) {
    std::string error;
    if (m_format == Format::Zip) {
        std::optional<engine::ZipArchive> zip = engine::ZipArchive::Open(m_archive, error);
        if (!zip) {
            m_listingFailure = error;
            return;
        }
        m_total = zip->EntryCount();
        m_task = engine::Task<std::optional<std::string>>::Run(
            [this, archive = std::move(*zip), folder = std::move(folder), existing] {
                return UnpackWith(archive, folder, m_progress, existing);
            });
        return;
    }
    std::optional<engine::SevenZipArchive> sevenZip = engine::SevenZipArchive::Open(m_archive, error);
    if (!sevenZip) {
        m_listingFailure = error;
        return;
    }
    m_total = sevenZip->EntryCount();
    m_task = engine::Task<std::optional<std::string>>::Run(
        [this, archive = std::move(*sevenZip), folder = std::move(folder), existing] {
            return UnpackWith(archive, folder, m_progress, existing);
        });
}

std::optional<std::string> ArchiveUnpackJob::Failure() const {
    if (m_listingFailure) {
        return m_listingFailure;
    }
    if (!m_task) {
        return std::nullopt;
    }
    try {
        return m_task->Get();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}
