#include "platform/net/WebResponse.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/net/BodyBufferCache.h"

namespace engine {

namespace {

// A larger announcement is not trusted with an up-front allocation; such a body grows as it comes.
constexpr std::uint64_t kMaxReservedBytes = std::uint64_t{2} << 30;
// From this size on, the body's pages are asked to be huge pages.
constexpr std::size_t kHugePageBodyBytes = std::size_t{8} << 20;

// Touching fresh memory costs a page fault per 4 KiB page, and on our virtual machines those cost
// more than receiving the bytes; with 2 MiB pages a large body is written at the network's pace.
void PreferHugePages(std::vector<std::uint8_t>& buffer) {
    if (buffer.capacity() < kHugePageBodyBytes) {
        return;
    }
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t last = (begin + buffer.capacity()) / pageSize * pageSize;
    // Only advice: where it is refused, the body is written all the same.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

WebResponse::WebResponse(std::uint64_t maxBytes, bool digestBody, std::shared_ptr<BodySink> sink)
    : m_maxBytes(maxBytes),
      m_digester(digestBody && !sink ? std::make_unique<BodyDigester>() : nullptr),
      m_sink(std::move(sink)) {}

WebResponse::~WebResponse() {
    m_digester.reset();
    BodyBufferCache::Instance().Give(std::move(m_data));
}

bool WebResponse::StartBody(std::uint64_t offset) {
    if (IsDone()) {
        return false;
    }
    if (!m_sink) {
        return offset == 0 ||
               !Fail("a body from byte " + std::to_string(offset) + " needs a sink to write it to");
    }
    // Outside the lock: a sink that resumes a file reads what it holds first, and an abort from
    // another thread must not wait for that.
    const Outcome<> started = m_sink->Start(offset);
    m_sinkStarted = true;
    m_sinkOffset = offset;
    m_receivedBytes.store(offset, std::memory_order_relaxed);
    if (!started.IsSuccess()) {
        Fail(started.GetError());
        return false;
    }
    return !IsDone();
}

bool WebResponse::AppendToSinkLocked(std::span<const std::uint8_t> bytes) {
    const std::uint64_t end = m_receivedBytes.load(std::memory_order_relaxed);
    if (bytes.size() > m_maxBytes - std::min(end, m_maxBytes)) {
        FinishLocked("body " + LimitError());
        return false;
    }
    if (const Outcome<> written = m_sink->Write(bytes); !written.IsSuccess()) {
        FinishLocked(written.GetError());
        return false;
    }
    m_receivedBytes.store(end + bytes.size(), std::memory_order_relaxed);
    return true;
}

bool WebResponse::AppendToMemoryLocked(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > m_maxBytes - m_data.size()) {
        // What came so far is of no use to anyone, and the cap is there to free memory.
        m_digester.reset();
        m_data = {};
        FinishLocked("body " + LimitError());
        return false;
    }
    if (m_digester && bytes.size() > m_data.capacity() - m_data.size()) {
        m_digester->CatchUp();  // the body is about to move
    }
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    if (m_digester) {
        m_digester->Published(m_data.data(), m_data.size());
    }
    m_receivedBytes.store(m_data.size(), std::memory_order_relaxed);
    return true;
}

bool WebResponse::ExpectSize(std::uint64_t bytes) {
    bool failed = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_done.load(std::memory_order_relaxed)) {
            return false;
        }
        if (m_sink) {
            // The rest of the file; the cap and the progress are of the whole.
            bytes = bytes > TransferLimits::kUnlimitedBytes - m_sinkOffset ? TransferLimits::kUnlimitedBytes
                                                                           : bytes + m_sinkOffset;
        }
        m_expectedBytes.store(bytes, std::memory_order_relaxed);
        if (bytes > m_maxBytes) {
            failed = FinishLocked("announced " + std::to_string(bytes) + " bytes, " + LimitError());
        } else if (!m_sink && bytes <= kMaxReservedBytes) {
            if (m_digester) {
                m_digester->CatchUp();  // reserving may move the body
            }
            if (m_data.empty()) {
                m_data = BodyBufferCache::Instance().Take(static_cast<std::size_t>(bytes));
            }
            m_data.reserve(static_cast<std::size_t>(bytes));
            PreferHugePages(m_data);
        }
    }
    if (failed) {
        m_finished.notify_all();
    }
    return !failed;
}

bool WebResponse::Append(std::span<const std::uint8_t> bytes) {
    if (m_sink && !m_sinkStarted && !StartBody(0)) {
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_done.load(std::memory_order_relaxed)) {
            return false;
        }
        if (m_sink ? AppendToSinkLocked(bytes) : AppendToMemoryLocked(bytes)) {
            return true;
        }
    }
    m_finished.notify_all();
    return false;
}

std::string WebResponse::LimitError() const {
    return "more than the limit of " + std::to_string(m_maxBytes) + " bytes";
}

void WebResponse::SetResponseCode(long code) {
    std::lock_guard lock(m_mutex);
    if (!m_done.load(std::memory_order_relaxed)) {
        m_responseCode.store(code, std::memory_order_relaxed);
    }
}

bool WebResponse::Succeed() {
    return Finish({});
}

bool WebResponse::Fail(std::string error) {
    return Finish(error.empty() ? "failed" : std::move(error));
}

bool WebResponse::Finish(std::string error) {
    bool finished = false;
    {
        std::lock_guard lock(m_mutex);
        finished = FinishLocked(std::move(error));
    }
    if (finished) {
        m_finished.notify_all();
    }
    return finished;
}

bool WebResponse::FinishLocked(std::string error) {
    if (m_done.load(std::memory_order_relaxed)) {
        return false;
    }
    m_error = std::move(error);
    if (m_digester && m_error.empty()) {
        m_bodySha256 = m_digester->Finish();
    }
    m_digester.reset();
    m_done.store(true, std::memory_order_release);
    return true;
}

bool WebResponse::IsDone() const {
    return m_done.load(std::memory_order_acquire);
}

std::uint64_t WebResponse::ReceivedBytes() const {
    return m_receivedBytes.load(std::memory_order_relaxed);
}

std::uint64_t WebResponse::ExpectedBytes() const {
    return m_expectedBytes.load(std::memory_order_relaxed);
}

long WebResponse::ResponseCode() const {
    return m_responseCode.load(std::memory_order_relaxed);
}

std::string WebResponse::Error() const {
    return IsDone() ? m_error : std::string();
}

const std::vector<std::uint8_t>& WebResponse::Data() const {
    static const std::vector<std::uint8_t> noData;
    return IsDone() ? m_data : noData;
}

std::vector<std::uint8_t> WebResponse::TakeData() {
    // Once done, the network thread no longer touches the body.
    return IsDone() ? std::exchange(m_data, {}) : std::vector<std::uint8_t>();
}

std::optional<Sha256Digest::Value> WebResponse::BodySha256() const {
    return IsDone() ? m_bodySha256 : std::nullopt;
}

bool WebResponse::WaitUntilDone(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_finished.wait_for(lock, timeout, [this] { return m_done.load(std::memory_order_relaxed); });
}

}  // namespace engine
