#include "download/SeperatedBundleDownloadTask.h"

#include <exception>
#include <string_view>
#include <vector>

#include "boot/GameMain.h"
#include "boot/MonoTool.h"
#include "download/BackgroundDownloadManager.h"
#include "platform/core/CompositeFormat.h"
#include "platform/core/Log.h"
#include "platform/core/Task.h"
#include "platform/host/TransferPolicy.h"
#include "platform/net/UrlPath.h"
#include "platform/net/WebFetcher.h"
#include "platform/net/WebRequest.h"
#include "platform/scene/Awaitables.h"
#include "platform/scene/World.h"

SeperatedBundleDownloadTask::SeperatedBundleDownloadTask(BackgroundDownloadManager& manager,
                                                         std::string bundleName)
    : DownloadTask(manager), bundleName(std::move(bundleName)), m_Manager(manager) {}

std::string SeperatedBundleDownloadTask::StartMessage() const {
    return "[BackgroundDownloadManager] 开始下载单独资源 " + bundleName;
}

engine::Routine SeperatedBundleDownloadTask::Download() {
    const double startTime = RealTime();
    const std::string url = GameMain::m_remoteAsssetsDownloadURLRoot + engine::UrlPath::Escape(bundleName);
    engine::Log::Info(url);
    engine::World& world = Host().GetWorld();
    auto request =
        world.GetWebFetcher().Get(url, engine::TransferPolicy(world.GetApplication()).ForUnlistedSize());
    co_await request;
    if (const std::string error = request->Error(); !error.empty()) {
        engine::Log::Error("[BackgroundDownloadManager] 下载单独资源遇到错误 " + bundleName + " " + error);
        Stop();
        co_return;
    }
    engine::Log::Info(engine::CompositeFormat::Format(
        "[BackgroundDownloadManager] 下载单独资源完毕 {0}, 耗时{1:F2}s", bundleName, RealTime() - startTime));
    const engine::Task<void> write =
        m_Manager.WriteFileAsyncSafe(request->TakeData(), KSN::MonoTool::GetPersistentPath() + bundleName);
    request.reset();
    co_await engine::Until([&write] { return write.IsDone(); });
    if (const std::exception_ptr failure = write.Exception()) {
        engine::Log::Exception(failure);
        m_WriteFailed = true;
        co_return;
    }
    engine::Log::Info("[BackgroundDownloadManager] 保存单独资源完毕 " + bundleName);
    MarkFinished();
}
