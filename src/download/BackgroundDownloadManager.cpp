#include "download/BackgroundDownloadManager.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/files/DurableFolder.h"
#include "platform/files/SafeEntryPath.h"
#include "platform/files/TemporaryFile.h"
#include "platform/scene/Awaitables.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace {

namespace fs = std::filesystem;

constexpr double kCheckSeconds = 0.1;
constexpr std::size_t kMaxSeperatedDownloads = 6;
constexpr std::size_t kReservedTasks = 64;

// Names join the download root and the persistent path: only plain relative paths may do that.
bool IsSafeName(const std::string& name) {
    const engine::Outcome<engine::SafeEntryPath> path = engine::SafeEntryPath::Parse(name);
    if (path.IsSuccess() && !path.GetValue().IsFolderItself()) {
        return true;
    }
    engine::Log::Error("[BackgroundDownloadManager] 资源名不安全，不下载 " + name + " " +
                       (path.IsSuccess() ? std::string("(empty)") : path.GetError()));
    return false;
}

// The file appears at `savePath` only complete and durable, and never replaces a file that got
// there meanwhile (engine::TemporaryFile); the missing folders are made durable too.
void WriteDurably(const std::vector<std::uint8_t>& bytes, const std::string& savePath) {
    if (const engine::Outcome<> folders =
            engine::DurableFolder::CreateMissing(fs::path(savePath).parent_path());
        !folders.IsSuccess()) {
        throw engine::Exception(folders.GetError());
    }
    if (const engine::Outcome<bool> written =
            engine::TemporaryFile::WriteAndPlace(savePath, bytes, engine::ExistingFiles::Keep);
        !written.IsSuccess()) {
        throw engine::Exception(written.GetError());
    }
}

}  // namespace

BackgroundDownloadManager* BackgroundDownloadManager::GetInstance() {
    return m_Instance.Get();
}

BackgroundDownloadManager& BackgroundDownloadManager::CreateInstance(engine::World& world) {
    if (BackgroundDownloadManager* existing = GetInstance()) {
        return *existing;
    }
    engine::SceneObject& object = world.CreateObject("BackgroundDownloadManager");
    object.DontDestroyOnLoad();
    return object.AddComponent<BackgroundDownloadManager>();
}

void BackgroundDownloadManager::Awake() {
    m_Instance = this;
}

void BackgroundDownloadManager::Init(PatchCommon::MinimalBundles minimalBundles) {
    if (batchBundleDownloadTasks) {
        engine::Log::Error("[BackgroundDownloadManager] Init called again; ignored");
        return;
    }
    MinimalBundles = std::move(minimalBundles);
    seperatedBundleDownloadTasks.emplace();
    seperatedBundleDownloadTasks->reserve(kReservedTasks);
    CreateBatchBundleDownloadTasks();
    StartRoutine(CheckBatchBundleDownloadTasks());
    StartRoutine(CheckSeperatedBundleDownloadTasks());
}

void BackgroundDownloadManager::CreateBatchBundleDownloadTasks() {
    batchBundleDownloadTasks.emplace();
    batchBundleDownloadTasks->reserve(kReservedTasks);
    for (const PatchCommon::MinimalBundleInfo& info : MinimalBundles.infos) {
        if (!IsSafeName(info.name)) {
            // Never downloaded, so never there: it stays counted as not downloaded.
            ++givenUpBatchBundleCount;
            continue;
        }
        if (fs::exists(BatchBundleDownloadTask::MarkerPath(info.name))) {
            continue;
        }
        engine::Log::Info("[BackgroundDownloadManager] 创建资源分包下载任务 " + info.name);
        batchBundleDownloadTasks->push_back(std::make_unique<BatchBundleDownloadTask>(*this, info));
    }
}

engine::Routine BackgroundDownloadManager::CheckBatchBundleDownloadTasks() {
    while (!batchBundleDownloadTasks->empty()) {
        TryStartBatchBundleDownloadTask();
        co_await engine::Seconds(kCheckSeconds);
    }
}

void BackgroundDownloadManager::TryStartBatchBundleDownloadTask() {
    auto& tasks = *batchBundleDownloadTasks;
    for (std::size_t index = tasks.size(); index-- > 0;) {
        BatchBundleDownloadTask& task = *tasks[index];
        if (!task.Finished() && !task.GaveUp()) {
            continue;
        }
        if (task.GaveUp()) {
            engine::Log::Error("[BackgroundDownloadManager] 资源分包本次运行已放弃，仍计为未完成 " +
                               task.batchName);
            ++givenUpBatchBundleCount;
        }
        task.Stop();
        tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if (!tasks.empty() && !tasks.front()->Started()) {
        tasks.front()->Start();
    }
}

engine::Routine BackgroundDownloadManager::CheckSeperatedBundleDownloadTasks() {
    for (;;) {
        TryStartSeperatedBundleDownloadTask();
        co_await engine::Seconds(kCheckSeconds);
    }
}

void BackgroundDownloadManager::TryStartSeperatedBundleDownloadTask() {
    auto& tasks = *seperatedBundleDownloadTasks;
    for (const auto& [name, task] : tasks) {
        if (task->Finished()) {
            finishedSeperatedTasks.push_back(name);
        }
    }
    for (const std::string& name : finishedSeperatedTasks) {
        tasks.erase(name);
    }
    finishedSeperatedTasks.clear();

    std::size_t running = 0;
    for (auto entry = tasks.begin(); entry != tasks.end() && running < kMaxSeperatedDownloads; ++entry) {
        SeperatedBundleDownloadTask& task = *entry->second;
        if (task.WriteFailed()) {
            continue;
        }
        if (!task.Started()) {
            task.Start();
            ++running;
        } else if (!task.Finished()) {
            ++running;
        }
    }
}

void BackgroundDownloadManager::CreateSeperatedBundleDownloadTask(const std::string& bundleName) {
    if (!seperatedBundleDownloadTasks || refusedSeperatedBundleNames.contains(bundleName)) {
        return;
    }
    if (!IsSafeName(bundleName)) {
        refusedSeperatedBundleNames.insert(bundleName);
        return;
    }
    const auto found = seperatedBundleDownloadTasks->find(bundleName);
    if (found != seperatedBundleDownloadTasks->end() && !found->second->WriteFailed()) {
        return;
    }
    (*seperatedBundleDownloadTasks)[bundleName] =
        std::make_unique<SeperatedBundleDownloadTask>(*this, bundleName);
}

bool BackgroundDownloadManager::IsSeperatedBundleDownloadTaskCompleted(const std::string& bundleName) const {
    if (!seperatedBundleDownloadTasks) {
        return true;
    }
    if (refusedSeperatedBundleNames.contains(bundleName)) {
        return false;
    }
    const auto found = seperatedBundleDownloadTasks->find(bundleName);
    return found == seperatedBundleDownloadTasks->end() || found->second->Finished();
}

void BackgroundDownloadManager::GetBatchBundleDownloadStatus(std::int32_t& bundleCount,
                                                             std::int64_t& downloadedSize,
                                                             std::int64_t& totalSize,
                                                             float& decompressProgress) const {
    bundleCount = 0;
    downloadedSize = 0;
    totalSize = 0;
    decompressProgress = 0.0f;
    if (!batchBundleDownloadTasks) {
        return;
    }
    bundleCount = static_cast<std::int32_t>(batchBundleDownloadTasks->size()) + givenUpBatchBundleCount;
    for (const auto& task : *batchBundleDownloadTasks) {
        if (task->Started()) {
            downloadedSize = task->DownloadedBytes();
            totalSize = task->TotalBytes();
            decompressProgress = task->DecompressProgress();
            return;
        }
    }
}

engine::Task<void> BackgroundDownloadManager::WriteFileAsyncSafe(std::vector<std::uint8_t> downloadedData,
                                                                 std::string savePath) {
    FileWritingTasks::accessor entry;
    if (fileWritingTasks->writes.insert(entry, savePath)) {
        const std::uint64_t id = ++fileWritingTasks->nextId;
        entry->second.id = id;
        entry->second.task = InternalWriteFileAsync(std::move(downloadedData), savePath, id);
    }
    return *entry->second.task;
}

engine::Task<void> BackgroundDownloadManager::InternalWriteFileAsync(std::vector<std::uint8_t> downloadedData,
                                                                     std::string savePath,
                                                                     std::uint64_t writeId) {
    return engine::Task<void>::Run([bookkeeping = fileWritingTasks, data = std::move(downloadedData),
                                    savePath = std::move(savePath), writeId] {
        // Blocks until the starter has stored this task and let go of the entry.
        const auto forget = [&] {
            FileWritingTasks::accessor entry;
            if (bookkeeping->writes.find(entry, savePath) && entry->second.id == writeId) {
                bookkeeping->writes.erase(entry);
            }
        };
        try {
            // Here rather than on the caller's thread: a look into a folder that other writes are
            // renaming files into can wait for them, and the caller may be the frame loop.
            if (std::error_code error; !fs::exists(savePath, error)) {
                WriteDurably(data, savePath);
            }
        } catch (...) {
            forget();
            throw;
        }
        forget();
    });
}
