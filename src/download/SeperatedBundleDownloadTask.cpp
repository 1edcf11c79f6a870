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
#include "platform/net/WebRequest.h"
#include "platform/scene/Awaitables.h"

namespace {

// Spelled out rather than std::isalnum, whose answer for bytes above 127 depends on the locale.
bool IsUnreserved(unsigned char character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '-' || character == '.' ||
           character == '_' || character == '~';
}

// The name as a URL path: every byte of a segment other than an unreserved character is
// percent-encoded (a blank, '%', '#', '?', any UTF-8), the slashes between the segments stay.
std::string EscapedUrlPath(std::string_view name) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(name.size());
    for (const char byte : name) {
        const auto character = static_cast<unsigned char>(byte);
        if (character == '/' || IsUnreserved(character)) {
            escaped += byte;
        } else {
            escaped += '%';
            escaped += kHexDigits[character >> 4];
            escaped += kHexDigits[character & 0x0F];
        }
    }
    return escaped;
}

}  // namespace

SeperatedBundleDownloadTask::SeperatedBundleDownloadTask(BackgroundDownloadManager& manager,
                                                         std::string bundleName)
    : DownloadTask(manager), bundleName(std::move(bundleName)), m_Manager(manager) {}

std::string SeperatedBundleDownloadTask::StartMessage() const {
    return "[BackgroundDownloadManager] 开始下载单独资源 " + bundleName;
}

engine::Routine SeperatedBundleDownloadTask::Download() {
    const double startTime = RealTime();
    const std::string url = GameMain::m_remoteAsssetsDownloadURLRoot + EscapedUrlPath(bundleName);
    engine::Log::Info(url);
    auto request = engine::WebRequest::Get(url);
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
