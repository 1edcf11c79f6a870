#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Sha256Digest.h"
#include "platform/net/BodyDigester.h"
#include "platform/net/BodySink.h"
#include "platform/net/TransferLimits.h"

namespace engine {

// The result of one web request, shared by its WebRequest handle and the network thread.
//
// The network thread writes the body and finishes the response; Abort() may finish it from any
// other thread, so writers serialise on a mutex and the first Succeed()/Fail() wins. Finishing
// publishes the body, error text and response code with a release store of the done flag: a
// reader that has seen IsDone() (acquire) reads them without locking, and nothing changes after
// that. Before that point, ReceivedBytes(), ExpectedBytes() and ResponseCode() are relaxed
// snapshots for progress display, and Data() and Error() read as empty.
//
// A body is never held beyond `maxBytes`: an announcement or an append past it fails the response
// at once, before the bytes are stored. With `digestBody`, the body is digested (SHA-256) as it
// grows, on a thread of its own (BodyDigester), and a successful finish publishes the value.
//
// With a `sink` the body is handed to it chunk by chunk instead of being held (Data() stays empty),
// and the cap bounds the sink's file: the offset the body starts at plus the bytes received.
class WebResponse {
public:
    explicit WebResponse(std::uint64_t maxBytes = TransferLimits::kUnlimitedBytes, bool digestBody = false,
                         std::shared_ptr<BodySink> sink = nullptr);
    // A large body nobody took leaves its memory to the next large one (BodyBufferCache).
    ~WebResponse();
    WebResponse(const WebResponse&) = delete;
    WebResponse& operator=(const WebResponse&) = delete;

    // Writer side: the fetcher (the network thread).

    // The body starts at byte `offset` of the sink's file (a range answered); without a call the
    // first Append starts it at 0. False when the response has finished (the sink refused it).
    bool StartBody(std::uint64_t offset);
    // The announced body size; room for it is reserved (in the memory of an earlier large body when
    // one is kept) so that appending never moves the body.
    // False when it is past the limit: the response has failed and the transfer should stop.
    bool ExpectSize(std::uint64_t bytes);
    // False once the response is finished (aborted, or past the limit): the transfer should stop.
    bool Append(std::span<const std::uint8_t> bytes);
    void SetResponseCode(long code);
    // Each returns whether this call finished the response; later calls change nothing.
    bool Succeed();
    bool Fail(std::string error);

    // Reader side: any thread.
    bool IsDone() const;
    std::uint64_t ReceivedBytes() const;
    std::uint64_t ExpectedBytes() const;  // 0 while unknown
    long ResponseCode() const;
    std::string Error() const;
    const std::vector<std::uint8_t>& Data() const;
    // Once done: moves the body out (Data() is empty afterwards); empty before.
    std::vector<std::uint8_t> TakeData();
    // Once finished successfully with `digestBody`: the SHA-256 of the whole body; absent otherwise.
    std::optional<Sha256Digest::Value> BodySha256() const;
    // Blocks until the response is finished or the timeout passes; returns IsDone().
    bool WaitUntilDone(std::chrono::milliseconds timeout) const;

private:
    bool Finish(std::string error);
    // Under m_mutex: whether this call finished the response.
    bool FinishLocked(std::string error);
    std::string LimitError() const;
    // Under m_mutex: false when the bytes finished the response (past the cap, refused by the sink).
    bool AppendToSinkLocked(std::span<const std::uint8_t> bytes);
    bool AppendToMemoryLocked(std::span<const std::uint8_t> bytes);

    const std::uint64_t m_maxBytes;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finished;
    std::vector<std::uint8_t> m_data;
    std::unique_ptr<BodyDigester> m_digester;  // null without `digestBody` and once finished
    const std::shared_ptr<BodySink> m_sink;
    // The writer's own: whether the sink was started, and where the body starts in its file.
    bool m_sinkStarted = false;
    std::uint64_t m_sinkOffset = 0;
    std::optional<Sha256Digest::Value> m_bodySha256;
    std::string m_error;
    std::atomic<std::uint64_t> m_receivedBytes{0};
    std::atomic<std::uint64_t> m_expectedBytes{0};
    std::atomic<long> m_responseCode{0};
    std::atomic<bool> m_done{false};
};

}  // namespace engine
