#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <oneapi/tbb/concurrent_hash_map.h>
#include <tsl/ordered_map.h>

#include "download/BatchBundleDownloadTask.h"
#include "download/SeperatedBundleDownloadTask.h"
#include "platform/core/Task.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "records/MinimalBundles.h"

namespace engine {
class World;
}

// Fetches what a minimal package lacks while the game runs: the remaining sub-packages of the
// minimal-package list, strictly one after another in list order, and single bundles asked for by
// name, up to six at a time. Both queues are checked every 0.1 s of game time; a failed download is
// started again at the next check, without limit. A sub-package whose archive keeps failing to
// unpack is given up for the run, and those behind it go on; the status goes on counting it as not
// downloaded. Messages go to the engine log.
//
// Lifetime: CreateInstance makes the one manager, on a root scene object "BackgroundDownloadManager"
// of its own that is kept across scene changes; the checks and every task's routine run on it, so
// destroying or deactivating that object stops all downloads. The update driver makes it at start-up
// in every package kind; nothing happens until Init, which only a minimal package's first run calls,
// and until then it answers as a manager with nothing to fetch.
//
// Threads: everything runs on the main thread except WriteFileAsyncSafe, which any thread may call;
// its bookkeeping (fileWritingTasks) is the one structure shared with worker threads.
class BackgroundDownloadManager final : public engine::Component {
public:
    // The manager; null until CreateInstance, and again once its object has been destroyed.
    static BackgroundDownloadManager* GetInstance();
    // Returns the manager, creating it and its scene object in `world` when there is none.
    static BackgroundDownloadManager& CreateInstance(engine::World& world);

    // Queues every sub-package of `minimalBundles` whose marker is missing and starts both checks;
    // the first sub-package download starts inside this call. Once only: a second call is logged
    // and ignored.
    void Init(PatchCommon::MinimalBundles minimalBundles);
    // Whether Init ran: only then can a single bundle be downloaded.
    bool IsInitialized() const { return batchBundleDownloadTasks.has_value(); }
    // Queues one single bundle, started by a later check; nothing when one of that name is queued
    // or before Init. A task of that name whose write failed is replaced by a new one: the request
    // tries again. A name that is not a safe relative path (absolute, "..", backslashes) is refused
    // for good: logged at the first request, ignored at the later ones.
    void CreateSeperatedBundleDownloadTask(const std::string& bundleName);
    // False while a task for `bundleName` is queued and not finished (which includes a task whose
    // write failed, until a new request replaces it), and for a refused name, which never arrives.
    bool IsSeperatedBundleDownloadTaskCompleted(const std::string& bundleName) const;
    // The sub-packages not downloaded (queued, given up for this run, or refused for an unsafe name),
    // and the byte counts and unpack fraction of the first started one; all zero before Init, the
    // sizes also while no sub-package is started.
    void GetBatchBundleDownloadStatus(std::int32_t& bundleCount, std::int64_t& downloadedSize,
                                      std::int64_t& totalSize, float& decompressProgress) const;

    // Writes `downloadedData` to `savePath` on a worker thread so that the file appears only
    // complete and durable, and never replaces a file: a temporary file of keel's scheme beside it
    // is written, flushed to the disk, renamed into place unless something is there by then, and
    // the folder is flushed (engine::TemporaryFile). Missing folders are created. Writes nothing
    // when a file is already at `savePath`. Nothing of this touches the disk on the caller's
    // thread, which may be the frame loop. One write per path at a time: a caller that finds a
    // write of the path in flight gets that write's task, and its own data is dropped. The task
    // ends with the write's error (engine::Exception) when it fails; its temporary file is removed
    // then. Any thread; the writes in flight may outlive the manager.
    engine::Task<void> WriteFileAsyncSafe(std::vector<std::uint8_t> downloadedData, std::string savePath);

protected:
    void Awake() override;

private:
    struct FileWrite {
        std::optional<engine::Task<void>> task;
        std::uint64_t id = 0;
    };
    using FileWritingTasks = tbb::concurrent_hash_map<std::string, FileWrite>;
    struct WriteBookkeeping {
        FileWritingTasks writes;
        std::atomic<std::uint64_t> nextId{0};
    };

    void CreateBatchBundleDownloadTasks();
    engine::Routine CheckBatchBundleDownloadTasks();
    void TryStartBatchBundleDownloadTask();
    engine::Routine CheckSeperatedBundleDownloadTasks();
    void TryStartSeperatedBundleDownloadTask();
    // Writes and renames the file on a worker thread, then removes the map entry `writeId` of
    // `savePath` before the task completes, so a caller never joins a write that has ended.
    engine::Task<void> InternalWriteFileAsync(std::vector<std::uint8_t> downloadedData, std::string savePath,
                                              std::uint64_t writeId);

    static inline engine::Ref<BackgroundDownloadManager> m_Instance;

    PatchCommon::MinimalBundles MinimalBundles;
    std::optional<std::vector<std::unique_ptr<BatchBundleDownloadTask>>> batchBundleDownloadTasks;
    std::optional<tsl::ordered_map<std::string, std::unique_ptr<SeperatedBundleDownloadTask>>>
        seperatedBundleDownloadTasks;
    // Shared with the writes in flight, which remove their own entries.
    const std::shared_ptr<WriteBookkeeping> fileWritingTasks = std::make_shared<WriteBookkeeping>();
    std::vector<std::string> finishedSeperatedTasks;
    // Unsafe names asked for: logged once, never queued, never completed.
    std::unordered_set<std::string> refusedSeperatedBundleNames;
    // Sub-packages dropped from the queue without their marker (given up, or an unsafe name never
    // queued); they count as not downloaded.
    std::int32_t givenUpBatchBundleCount = 0;
};
