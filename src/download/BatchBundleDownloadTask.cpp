#include "download/BatchBundleDownloadTask.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "boot/GameMain.h"
#include "boot/MonoTool.h"
#include "platform/archive/ArchiveUnpackJob.h"
#include "platform/core/CompositeFormat.h"
#include "platform/core/Log.h"
#include "platform/files/DurableFile.h"
#include "platform/files/ExistingFiles.h"
#include "platform/files/FreeSpace.h"
#include "platform/host/TransferPolicy.h"
#include "platform/net/UrlPath.h"
#include "platform/net/WebFetcher.h"
#include "platform/net/WebRequest.h"
#include "platform/scene/Awaitables.h"
#include "platform/scene/World.h"

namespace {

constexpr double kCheckSeconds = 0.1;

}  // namespace

BatchBundleDownloadTask::BatchBundleDownloadTask(engine::Component& host,
                                                 const PatchCommon::MinimalBundleInfo& info)
    : DownloadTask(host), batchName(info.name), m_TotalBytes(info.size) {}

std::string BatchBundleDownloadTask::MarkerPath(std::string_view batchName) {
    return KSN::MonoTool::GetPersistentPath() + std::string(batchName) + ".exist";
}

void BatchBundleDownloadTask::WriteMarker(std::string_view batchName) {
    const std::filesystem::path marker = MarkerPath(batchName);
    std::filesystem::create_directories(marker.parent_path());
    engine::DurableFile::Write(marker, {});
}

std::string BatchBundleDownloadTask::StartMessage() const {
    return "[BackgroundDownloadManager] 开始下载资源分包 " + batchName;
}

engine::Routine BatchBundleDownloadTask::Download() {
    const double startTime = RealTime();
    m_DownloadedBytes = 0;
    m_DecompressProgress = 0.0f;
    const std::uint64_t missing =
        engine::FreeSpace::Shortfall(KSN::MonoTool::GetPersistentPath(),
                                     static_cast<std::uint64_t>(std::max<std::int64_t>(m_TotalBytes, 0)));
    if (missing > 0) {
        FailUnpacking("[BackgroundDownloadManager] 存储空间不足，不下载资源分包 " + batchName + "：还需" +
                      std::to_string(missing) + "字节");
        co_return;
    }
    engine::World& world = Host().GetWorld();
    auto request =
        world.GetWebFetcher().Get(GameMain::m_remoteAsssetsDownloadURLRoot + engine::UrlPath::Escape(batchName + ".7z"),
                                  engine::TransferPolicy(world.GetApplication()).ForListedSize(m_TotalBytes));
    while (!request->IsDone()) {
        m_DownloadedBytes = static_cast<std::int64_t>(request->DownloadedBytes());
        co_await engine::Seconds(kCheckSeconds);
    }
    if (const std::string error = request->Error(); !error.empty()) {
        engine::Log::Error("[BackgroundDownloadManager] 下载资源分包遇到错误 " + batchName + " " + error);
        Stop();
        co_return;
    }
    engine::Log::Info(engine::CompositeFormat::Format(
        "[BackgroundDownloadManager] 下载资源分包完毕 {0}, 耗时{1:F2}s", batchName, RealTime() - startTime));
    co_await Unpack(request->TakeData());
}

engine::Routine BatchBundleDownloadTask::Unpack(std::vector<std::uint8_t> downloadedData) {
    const double startTime = RealTime();
    const auto job = ArchiveUnpackJob::Start(std::move(downloadedData), ArchiveUnpackJob::Format::SevenZip,
                                             KSN::MonoTool::GetPersistentPath(), engine::ExistingFiles::Keep);
    while (!job->IsDone()) {
        SampleDecompressProgress(*job);
        co_await engine::Seconds(kCheckSeconds);
    }
    engine::Log::Info(engine::CompositeFormat::Format(
        "[BackgroundDownloadManager] 分包资源{0}解压缩耗时{1:F2}s", batchName, RealTime() - startTime));
    // Without its marker a sub-package is queued again, so one that did not unpack completely is
    // fetched again instead of staying incomplete for good.
    if (const engine::Outcome<> unpacked = job->Result(); !unpacked.IsSuccess()) {
        FailUnpacking("[BackgroundDownloadManager] 分包资源解压失败 " + batchName + " " +
                      unpacked.GetError());
        co_return;
    }
    try {
        WriteMarker(batchName);
    } catch (const std::exception& failure) {
        FailUnpacking("[BackgroundDownloadManager] 分包资源标记写入失败 " + batchName + " " + failure.what());
        co_return;
    }
    m_DecompressProgress = 1.0f;
    MarkFinished();
}

void BatchBundleDownloadTask::SampleDecompressProgress(const ArchiveUnpackJob& job) {
    if (job.Total() > 0) {
        m_DecompressProgress = static_cast<float>(job.Done()) / static_cast<float>(job.Total());
    }
}

void BatchBundleDownloadTask::FailUnpacking(const std::string& message) {
    engine::Log::Error(message);
    if (++m_FailedUnpackings == kUnpackAttemptsPerRun) {
        engine::Log::Error("[BackgroundDownloadManager] 分包资源解压失败" + std::to_string(kUnpackAttemptsPerRun) +
                           "次，本次运行不再下载 " + batchName);
    }
    Stop();
}
