#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Hash128.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Routine.h"
#include "platform/scene/RoutineScheduler.h"
#include "resources/BundleFetchHost.h"

namespace engine {
class AssetBundle;
class World;
}  // namespace engine

// Reads the bundle files of one store, from the writable folder or a full address, and has a
// missing one downloaded as a single bundle first.
//
// A fetch of a name (full-path flag off) reads "file://" + writable folder + name. When that file
// is missing it asks the background download manager for sub-folder prefix + name and checks once
// per frame until the manager reports it completed, asking again every 1.0 s of real time (a
// failed write stays unfinished until asked again); only a name the manager can fetch is asked
// for (Command::downloadable, and a manager that was initialised), any other missing file ends the
// fetch at once without a bundle. A downloaded file whose MD5 differs from the command's hash, and
// a file in the writable folder that does not open as a bundle, is removed and downloaded again,
// at most kMaxRepairs times per name for the fetcher's life; then the fetch ends without a bundle.
//
// At most kMaxRunning reads run at once; the others wait in arrival order, and every slot that
// frees up starts the oldest waiting one. A fetch waiting for a download holds no slot. A read
// that fails is logged, gives its slot up, and after kRetrySeconds of real time (so a paused game
// still retries) queues again at the back, without limit. A read that delivers no bundle turns
// the content cache off for this fetcher for good and is retried once so; without the cache it
// ends the fetch without a bundle.
//
// Ownership and threads: main thread only. The routines run on the shared BundleFetchHost. Every
// command's callback is called exactly once, as the last thing its routine does, unless StopAll
// (or the destructor) stopped the fetch first: then it is never called, and its request is aborted.
class BundleFetcher {
public:
    static constexpr int kMaxRunning = 10;
    static constexpr double kRetrySeconds = 1.0;
    static constexpr int kMaxRepairs = 3;

    struct Command {
        std::string name;
        bool fullPath = false;
        engine::Hash128 hash;       // all zero: none
        std::uint32_t version = 0;  // 0: none
        // Whether a missing file may be asked of the background download manager.
        bool downloadable = false;
        std::function<void(std::unique_ptr<engine::AssetBundle>)> done;
    };

    // `installed`, `writableAddress` and `writablePath` end in "/"; `subFolder` is "" or a folder
    // name relative to the persistent path.
    BundleFetcher(engine::World& world, std::string installed, std::string writableAddress,
                  std::string writablePath, const std::string& subFolder);
    ~BundleFetcher();
    BundleFetcher(const BundleFetcher&) = delete;
    BundleFetcher& operator=(const BundleFetcher&) = delete;

    void Fetch(Command command);
    // Stops every fetch of this fetcher; no callback comes afterwards.
    void StopAll();

    int ActiveFetches() const { return m_ActiveFetches; }
    std::size_t WaitingFetches() const { return m_WaitingFetches.size(); }
    bool IsCachingDisabled() const { return m_CachingDisabled; }
    const std::string& InstalledLocation() const { return m_InstalledLocation; }

private:
    using Shared = std::shared_ptr<Command>;

    // Calls the command's callback, the last thing a fetch routine does: nothing of the fetcher
    // may be touched afterwards.
    static void Deliver(Command& command, std::unique_ptr<engine::AssetBundle> bundle);
    engine::Routine AwaitDownload(Shared command);
    engine::Routine Read(Shared command, int retry);
    void QueueRead(Shared command, int retry);
    void StartRead(Shared command, int retry);
    // Gives a read slot up and starts the oldest waiting read.
    void ReleaseSlot();
    // Removes a broken file of the writable folder; false once the name's repairs are used up.
    bool RemoveForRepair(const Command& command, const std::string& fault);
    void Start(engine::Routine routine);
    // Forgets the routines of a host that was destroyed under this fetcher.
    BundleFetchHost& Host();
    std::string WritableFile(const Command& command) const { return m_WritablePath + command.name; }

    engine::World& m_World;
    const std::string m_InstalledLocation;
    const std::string m_WritableAddress;
    const std::string m_WritablePath;
    const std::string m_SubFolderPrefix;
    int m_ActiveFetches = 0;
    std::deque<std::function<void()>> m_WaitingFetches;
    bool m_CachingDisabled = false;
    std::map<std::string, int> m_Repairs;
    engine::Ref<BundleFetchHost> m_Host;
    std::vector<engine::RoutineHandle> m_Routines;
};
