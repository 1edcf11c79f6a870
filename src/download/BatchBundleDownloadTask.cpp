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
#include "platform/files/InputFile.h"
#include "platform/host/TransferPolicy.h"
#include "platform/net/ResumableDownload.h"
#include "platform/net/UrlPath.h"
#include "platform/net/WebFetcher.h"
#include "platform/scene/Awaitables.h"
#include "platform/scene/World.h"

namespace {

constexpr double kCheckSeconds = 0.1;

}  // namespace

BatchBundleDownloadTask::BatchBundleDownloadTask(engine::Component& host,
                                                 const PatchCommon::MinimalBundleInfo& info)
    : DownloadTask(host), batchName(info.name), m_Info(info) {}

std::string BatchBundleDownloadTask::MarkerPath(std::string_view batchName) {
    return KSN::MonoTool::GetPersistentPath() + std::string(batchName) + ".exist";
}

void BatchBundleDownloadTask::WriteMarker(std::string_view batchName) {
    const std::filesystem::path marker = MarkerPath(batchName);
    std::filesystem::create_directories(marker.parent_path());
    engine::DurableFile::Write(marker, {});
}

std::filesystem::path BatchBundleDownloadTask::PartialPath(const PatchCommon::MinimalBundleInfo& info) {
    return engine::ResumableDownload::PathFor(KSN::MonoTool::GetPersistentPath(), info.name + ".7z",
                                              info.size, info.sha256);
}

void BatchBundleDownloadTask::DiscardPartial(const PatchCommon::MinimalBundleInfo& info) {
    std::error_code ignored;
    std::filesystem::remove(PartialPath(info), ignored);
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
                                     static_cast<std::uint64_t>(std::max<std::int64_t>(m_Info.size, 0)));
    if (missing > 0) {
        FailUnpacking("[BackgroundDownloadManager] 存储空间不足，不下载资源分包 " + batchName + "：还需" +
                      std::to_string(missing) + "字节");
        co_return;
    }
    engine::World& world = Host().GetWorld();
    engine::ResumableDownload download(
        world.GetWebFetcher(),
        {.address = GameMain::m_remoteAsssetsDownloadURLRoot + engine::UrlPath::Escape(batchName + ".7z"),
         .file = PartialPath(m_Info),
         .limits = engine::TransferPolicy(world.GetApplication()).ForListedSize(m_Info.size),
         .listedBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(m_Info.size, 0)),
         .sha256 = m_Info.sha256});
    while (!download.Poll()) {
        m_DownloadedBytes = static_cast<std::int64_t>(download.DownloadedBytes());
        co_await engine::Seconds(kCheckSeconds);
    }
    std::optional<std::vector<std::uint8_t>> archive = DownloadedArchive(download);
    if (!archive) {
        co_return;
    }
    engine::Log::Info(engine::CompositeFormat::Format(
        "[BackgroundDownloadManager] 下载资源分包完毕 {0}, 耗时{1:F2}s", batchName, RealTime() - startTime));
    co_await Unpack(std::move(*archive));
}

std::optional<std::vector<std::uint8_t>> BatchBundleDownloadTask::DownloadedArchive(
    const engine::ResumableDownload& download) {
    engine::Outcome<std::vector<std::uint8_t>> bytes = engine::Failure{""};
    if (const engine::Outcome<> downloaded = download.Result(); !downloaded.IsSuccess()) {
        engine::Log::Error((download.DigestFailed() ? "[BackgroundDownloadManager] 资源分包校验失败，不解压 "
                                                    : "[BackgroundDownloadManager] 下载资源分包遇到错误 ") +
                           batchName + " " + downloaded.GetError());
    } else if (bytes = engine::InputFile::ReadBytes(download.File()); !bytes.IsSuccess()) {
        engine::Log::Error("[BackgroundDownloadManager] 下载资源分包遇到错误 " + batchName + " " +
                           bytes.GetError());
        download.Discard();
    } else {
        return std::move(bytes).TakeValue();
    }
    Stop();
    return std::nullopt;
}

engine::Routine BatchBundleDownloadTask::Unpack(std::vector<std::uint8_t> downloadedData) {
    const double startTime = RealTime();
    const auto job = ArchiveUnpackJob::Start(std::move(downloadedData), ArchiveUnpackJob::Format::SevenZip,
                                             KSN::MonoTool::GetPersistentPath(), engine::ExistingFiles::Keep);
    while (!job->IsDone()) {
        SampleDecompressProgress(*job);
        co_await engine::Seconds(kCheckSeconds);
    }
    DiscardPartial(m_Info);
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
