#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/DownloadTask.h"
#include "platform/core/Sha256Digest.h"
#include "records/MinimalBundleInfo.h"

class ArchiveUnpackJob;

namespace engine {
class ResumableDownload;
}

// One sub-package of a minimal package fetched while the game runs: its 7z archive is downloaded
// from the download root into its partial file (engine::ResumableDownload: a dropped connection, a
// failed attempt and a kill resume from the bytes received), read into memory, unpacked below the
// persistent path on a worker thread (existing files are kept, unsafe entries refuse the whole
// archive), and then its marker "NAME.exist" is written; the partial file goes once the unpacking
// has ended. A failed download or a failed unpacking sends the task back to waiting, without the
// marker, so the manager fetches it again; so does a download that does not match the
// archive's listed SHA-256, which is never unpacked; the files of an unpacking appear only once
// all of them are durable, so a retry never finds half an archive in place. An archive that fails
// to unpack kUnpackAttemptsPerRun times is given up for this run (downloading it again and again
// would only burn the player's data); without its marker the next start queues it again.
//
// Before the download the archive's listed size, and before the unpacking the size of its entries,
// must fit into the free space of the persistent path (engine::FreeSpace); too little counts as a
// failed unpacking, so the task is given up for the run after a few checks instead of filling the
// disk.
//
// Main thread only. The task may be dropped while it runs: its unpacking is stopped and waited for,
// and leaves no file changed and no marker.
class BatchBundleDownloadTask final : public DownloadTask {
public:
    static constexpr int kUnpackAttemptsPerRun = 3;

    BatchBundleDownloadTask(engine::Component& host, const PatchCommon::MinimalBundleInfo& info);

    // Persistent path + `batchName` + ".exist": the sub-package has been downloaded and unpacked.
    static std::string MarkerPath(std::string_view batchName);
    // Writes the empty marker durably (creating the persistent path if needed). Throws
    // engine::Exception when it cannot.
    static void WriteMarker(std::string_view batchName);
    // The partial file of the sub-package's archive in the persistent path; the update's download of
    // the first sub-package uses it too.
    static std::filesystem::path PartialPath(const PatchCommon::MinimalBundleInfo& info);
    // Removes it, once its archive has been unpacked or failed to.
    static void DiscardPartial(const PatchCommon::MinimalBundleInfo& info);

    // Bytes received in the current attempt, sampled every 0.1 s while it downloads.
    std::int64_t DownloadedBytes() const { return m_DownloadedBytes; }
    // The archive size announced by the minimal-package list.
    std::int64_t TotalBytes() const { return m_Info.size; }
    // The fraction of the archive's entries done while it is unpacked; 1 once unpacked.
    float DecompressProgress() const { return m_DecompressProgress; }
    // Its archive failed to unpack too often: the manager drops the task without a marker.
    bool GaveUp() const { return m_FailedUnpackings >= kUnpackAttemptsPerRun; }

    const std::string batchName;

private:
    // The archive's bytes once downloaded and checked; otherwise the failure is logged and the task
    // is back to waiting.
    std::optional<std::vector<std::uint8_t>> DownloadedArchive(const engine::ResumableDownload& download);

    std::string StartMessage() const override;
    engine::Routine Download() override;
    engine::Routine Unpack(std::vector<std::uint8_t> downloadedData);
    void SampleDecompressProgress(const ArchiveUnpackJob& job);
    // Logs what failed and sends the task back to waiting, or gives it up once it has failed
    // kUnpackAttemptsPerRun times.
    void FailUnpacking(const std::string& message);

    std::int64_t m_DownloadedBytes = 0;
    const PatchCommon::MinimalBundleInfo m_Info;
    float m_DecompressProgress = 0.0f;
    int m_FailedUnpackings = 0;
};
