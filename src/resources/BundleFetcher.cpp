/*
 * Turns a command into a bundle through two kinds of routine, AwaitDownload and Read, which hand
 * the command to each other until one of them calls Deliver. Fetch picks the first of the two by
 * whether the file is there. Reads pass through QueueRead and StartRead, which take a slot; each
 * way out of a started read gives it back with ReleaseSlot before waiting, handing over or
 * delivering. RemoveForRepair decides whether a broken file goes round again. A routine that moves
 * its command on must end right there, as its own pointer is empty afterwards.
 */
#include "resources/BundleFetcher.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "boot/UDebug.h"
#include "download/BackgroundDownloadManager.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleRequest.h"
#include "platform/core/Md5Digest.h"
#include "platform/core/Task.h"
#include "platform/scene/Awaitables.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace {

namespace fs = std::filesystem;

// The error_code overload answers false for a path that is missing or cannot be examined, where
// the other overload would throw. A folder of that name counts as no file too.
bool FileExists(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The digest of a file, on the task pool; nullopt when it cannot be read.
engine::Task<std::optional<engine::Hash128>> DigestOf(std::string file) {
    return engine::Task<std::optional<engine::Hash128>>::Run([file]() -> std::optional<engine::Hash128> {
        try {
            return engine::Hash128::Parse(engine::Md5Digest::ToHex(engine::Md5Digest::OfFile(file)));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    });
}

// Initialised and able to deliver a single bundle; null otherwise (a full package has none).
BackgroundDownloadManager* DownloadManager() {
    BackgroundDownloadManager* manager = BackgroundDownloadManager::GetInstance();
    return manager != nullptr && manager->IsInitialized() ? manager : nullptr;
}

}  // namespace

// An empty subFolder gives an empty prefix, so download names get no leading slash; "ab" gives
// "ab/". The world is kept by reference and must outlive the fetcher.
BundleFetcher::BundleFetcher(engine::World& world, std::string installed, std::string writableAddress,
                             std::string writablePath, const std::string& subFolder)
    : m_World(world),
      m_InstalledLocation(std::move(installed)),
      m_WritableAddress(std::move(writableAddress)),
      m_WritablePath(std::move(writablePath)),
      m_SubFolderPrefix(subFolder.empty() ? "" : subFolder + "/") {}

// The routines and queued reads use this object, so they have to be gone before its members are.
BundleFetcher::~BundleFetcher() {
    StopAll();
}

// A full address goes straight to the read queue, since there is no file in the writable folder to
// look for.
void BundleFetcher::Fetch(Command command) {
    auto shared = std::make_shared<Command>(std::move(command));
    if (!shared->fullPath && !FileExists(WritableFile(*shared))) {
        Start(AwaitDownload(std::move(shared)));
        return;
    }
    QueueRead(std::move(shared), 0);
}

// A waiting read has no routine yet, so emptying the queue ends it; the started ones must be
// stopped on the host. A stopped routine never reaches its ReleaseSlot, which is why the count is
// set to zero here.
void BundleFetcher::StopAll() {
    m_WaitingFetches.clear();
    if (BundleFetchHost* host = m_Host.Get()) {
        for (const engine::RoutineHandle routine : m_Routines) {
            host->StopRoutine(routine);
        }
    }
    m_Routines.clear();
    m_ActiveFetches = 0;
}

// Each turn of the outer loop is one attempt at a file that passes the hash check. A turn starts
// over when the manager went away, and then usually ends at the error branch, or when a broken
// file was removed and may be fetched again.
engine::Routine BundleFetcher::AwaitDownload(Shared command) {
    const std::string file = WritableFile(*command);
    // The manager's name carries the sub-folder while the file path does not: with sub-folder
    // "ab", bundle "x" is requested as "ab/x" but awaited at the writable path plus "x".
    const std::string download = m_SubFolderPrefix + command->name;
    while (true) {
        BackgroundDownloadManager* manager = command->downloadable ? DownloadManager() : nullptr;
        if (manager == nullptr) {
            UDebug::LogError("[BundleFetcher] " + command->name + " 不在可写目录 (" + file +
                             "), 也没有可以单独下载它的后台下载");
            Deliver(*command, nullptr);
            co_return;
        }
        manager->CreateSeperatedBundleDownloadTask(download);
        double askedAt = m_World.GetTime().realtimeSinceStartup();
        while (!(manager->IsSeperatedBundleDownloadTaskCompleted(download) && FileExists(file))) {
            co_await engine::NextFrame();
            // Looked up again after each suspension, because the manager may have gone or lost its
            // initialised state during the frame.
            manager = DownloadManager();
            if (manager == nullptr) {
                break;
            }
            // Completed without the file: an earlier task of the name, finished before the file was
            // removed. A failed write stays unfinished until the bundle is asked for again.
            const double now = m_World.GetTime().realtimeSinceStartup();
            const bool completed = manager->IsSeperatedBundleDownloadTaskCompleted(download);
            // Asked at 10.0, an unfinished task is asked for again from 11.0 on, while one
            // reported complete without its file is asked for again on the next frame, with no
            // delay.
            if (completed ? !FileExists(file) : now - askedAt >= kRetrySeconds) {
                manager->CreateSeperatedBundleDownloadTask(download);
                askedAt = now;
            }
        }
        if (manager == nullptr) {
            continue;
        }
        std::optional<engine::Hash128> digest;
        if (command->hash.IsValid()) {
            // Only this routine is suspended while the task pool reads the file; the main thread
            // goes on.
            digest = co_await DigestOf(file);
        }
        // A command without a hash, such as the one for the resource list, takes the file as it
        // came. An unreadable file gives nullopt, which never equals the hash and so counts as
        // broken.
        if (!command->hash.IsValid() || digest == command->hash) {
            QueueRead(std::move(command), 0);
            co_return;
        }
        const std::string fault = "MD5 " + (digest ? digest->ToString() : std::string("?")) +
                                  " 与资源列表的 " + command->hash.ToString() + " 不符";
        if (!RemoveForRepair(*command, fault)) {
            Deliver(*command, nullptr);
            co_return;
        }
    }
}

// Entered with a slot already counted by StartRead. The slot must be given up exactly once on each
// path: twice would let more than kMaxRunning reads run, and not at all would block the queue in
// time.
engine::Routine BundleFetcher::Read(Shared command, int retry) {
    // The file can disappear while the read waits in the queue or between two tries, so it is
    // looked for again just before reading.
    if (!command->fullPath && !FileExists(WritableFile(*command))) {
        ReleaseSlot();
        Start(AwaitDownload(std::move(command)));
        co_return;
    }
    const std::string address = command->fullPath ? command->name : m_WritableAddress + command->name;
    std::shared_ptr<engine::AssetBundleRequest> request;
    // The cache key follows from the command: the resource list has a version, a bundle from the
    // manifest has version 0 and its hash, and a full address from the store has neither and is
    // read uncached.
    if (m_CachingDisabled || (command->version == 0 && !command->hash.IsValid())) {
        request = engine::AssetBundleRequest::Get(address);
    } else if (command->version != 0) {
        request = engine::AssetBundleRequest::Get(address, command->version);
    } else {
        request = engine::AssetBundleRequest::Get(address, command->hash);
    }
    const double sentAt = m_World.GetTime().realtimeSinceStartup();
    std::unique_ptr<engine::AssetBundle> bundle = co_await request;
    if (!request->Error().empty()) {
        UDebug::LogWarning(fmt::format(
            "重试, 下载实际用时{0}s  错误码:{1}  错误:{2} 重试次数{3} 地址:{4} 等待  [{5}] 秒后开始重新...",
            m_World.GetTime().realtimeSinceStartup() - sentAt, request->ResponseCode(), request->Error(),
            retry, address, kRetrySeconds));
        // The finished request is dropped and the slot freed before the pause, so that neither is
        // held for a second of doing nothing.
        request.reset();
        ReleaseSlot();
        co_await engine::RealSeconds(kRetrySeconds);
        QueueRead(std::move(command), retry + 1);
        co_return;
    }
    // The request itself succeeded, so the content of the file is at fault and reading it again
    // would not help. Once the repairs are used up, control falls through to Deliver with a null
    // bundle.
    if (!bundle && !command->fullPath) {
        const std::string fault = request->BundleError();
        request.reset();
        ReleaseSlot();
        if (RemoveForRepair(*command, fault)) {
            Start(AwaitDownload(std::move(command)));
            co_return;
        }
    } else if (!bundle && !m_CachingDisabled) {
        UDebug::LogWarning(
            fmt::format("加载或者下载AB {0}后, 得到的Bundle是空的，cachingDisabled = false, 重试次数{1}, "
                        "设置cachingDisabled = "
                        "true， 再次重试",
                        address, retry));
        // The flag tells the two tries apart: the retry finds it set and takes the last branch,
        // which delivers null.
        m_CachingDisabled = true;
        request.reset();
        ReleaseSlot();
        co_await engine::RealSeconds(kRetrySeconds);
        QueueRead(std::move(command), retry + 1);
        co_return;
    } else {
        if (!bundle) {
            engine::Log::Error(
                fmt::format("加载或者下载AB {0}后, 得到的Bundle是空的，cachingDisabled = true, 重试次数{1}",
                            address, retry));
        }
        request.reset();
        // The slot must be freed before Deliver, whose callback may destroy this fetcher.
        ReleaseSlot();
    }
    Deliver(*command, std::move(bundle));
}

void BundleFetcher::Deliver(Command& command, std::unique_ptr<engine::AssetBundle> bundle) {
    // The callback may dispose the store and this fetcher with it; the command lives on in the
    // routine's frame until the routine has ended.
    const auto done = std::move(command.done);
    done(std::move(bundle));
}

// The queued function owns the command while it waits, so clearing the queue also releases its
// callback.
void BundleFetcher::QueueRead(Shared command, int retry) {
    if (m_ActiveFetches < kMaxRunning) {
        StartRead(std::move(command), retry);
        return;
    }
    m_WaitingFetches.emplace_back(
        [this, command = std::move(command), retry]() mutable { StartRead(std::move(command), retry); });
}

void BundleFetcher::StartRead(Shared command, int retry) {
    // Called for its side effect before counting: when the old host is gone, Host sets the count
    // to zero, and doing that after the increment would lose this read's slot.
    Host();
    ++m_ActiveFetches;
    Start(Read(std::move(command), retry));
}

void BundleFetcher::ReleaseSlot() {
    --m_ActiveFetches;
    if (m_ActiveFetches < kMaxRunning && !m_WaitingFetches.empty()) {
        // Taken out of the queue before it runs, because starting a read can change the queue.
        // With ten running and one finished, the count goes from 10 to 9 and back to 10.
        auto oldest = std::move(m_WaitingFetches.front());
        m_WaitingFetches.pop_front();
        oldest();
    }
}

// The file is removed even when the answer is false, so a later fetch of the name does not meet
// the broken copy again. With kMaxRepairs at 3, the first three faults of a name return true and
// the fourth returns false.
bool BundleFetcher::RemoveForRepair(const Command& command, const std::string& fault) {
    const std::string file = WritableFile(command);
    int& repairs = m_Repairs[command.name];
    std::error_code error;
    fs::remove(file, error);
    if (repairs >= kMaxRepairs) {
        UDebug::LogError(
            fmt::format("[BundleFetcher] {0} 已重新下载 {1} 次仍然损坏, 放弃: {2}", file, repairs, fault));
        return false;
    }
    ++repairs;
    UDebug::LogWarning(fmt::format("[BundleFetcher] {0} 损坏, 删除后重新下载 ({1}/{2}): {3}", file, repairs,
                                   kMaxRepairs, fault));
    return true;
}

// Handles of ended routines are dropped on each start, which keeps the list from growing over a
// long session. Host comes first because it may empty that list.
void BundleFetcher::Start(engine::Routine routine) {
    BundleFetchHost& host = Host();
    std::erase_if(m_Routines,
                  [this](engine::RoutineHandle handle) { return !m_World.Routines().IsRunning(handle); });
    m_Routines.push_back(host.StartRoutine(std::move(routine)));
}

BundleFetchHost& BundleFetcher::Host() {
    // A host marked for destruction counts as gone, so that no new routine is started on an object
    // about to disappear.
    if (BundleFetchHost* host = m_Host.Get();
        host != nullptr && !host->GetSceneObject().IsDestroyRequested()) {
        return *host;
    }
    if (!m_Routines.empty()) {
        // The routines ended with their host; the reads among them hold no slot any more.
        m_Routines.clear();
        m_ActiveFetches = 0;
    }
    BundleFetchHost& host = BundleFetchHost::Obtain(m_World);
    m_Host = &host;
    return host;
}
