#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Outcome.h"
#include "platform/core/Sha256Digest.h"
#include "platform/net/TransferLimits.h"

namespace engine {

class PartialFile;
class WebFetcher;
class WebRequest;

// One archive downloaded into its partial file (PartialFile) instead of memory, so that neither a
// dropped connection nor a killed process loses what arrived: an attempt asks for the bytes the file
// lacks ("Range: bytes=N-") and the digest covers the whole file.
//
// - An attempt starts from what the file holds; a file larger than the listed size starts over, and
//   one of exactly the listed size asks for its last byte only (the answer then checks the whole).
// - An attempt that fails after receiving bytes is followed at once by one that resumes, up to
//   kAttempts in all; one that receives nothing ends the download with its error. The file stays for
//   a later download of the same identity (the next retry, the next start).
// - A server that answers the whole body (200) instead of the range starts the file over in the same
//   attempt. One that refuses the range (416) or answers a range past the bytes held starts it over
//   with a new attempt.
// - A body whose SHA-256 is not the listed one fails, and the file is emptied; if the attempt had
//   resumed bytes from before, the download first starts over once from the first byte.
// Every attempt is a transfer of its own with the whole file's limits (deadline and size cap).
//
// The owner polls it on one thread (the frame loop); dropping it aborts the attempt in flight.
class ResumableDownload {
public:
    static constexpr int kAttempts = 4;

    struct Plan {
        std::string address;
        std::filesystem::path file;  // the partial file (PathFor)
        TransferLimits limits;
        std::uint64_t listedBytes = 0;  // 0: not listed
        std::optional<Sha256Digest::Value> sha256{};
    };

    // The partial file in `folder` for the archive `name` with its listed size and digest. `name`
    // names the content (a file name, with a version where a name is reused for new content), so a
    // download from another CDN still resumes the same bytes and a new version never does.
    static std::filesystem::path PathFor(const std::filesystem::path& folder, std::string_view name,
                                         std::int64_t listedBytes,
                                         const std::optional<Sha256Digest::Value>& sha256);

    // Starts the first attempt.
    ResumableDownload(WebFetcher& fetcher, Plan plan);
    ~ResumableDownload();
    ResumableDownload(const ResumableDownload&) = delete;
    ResumableDownload& operator=(const ResumableDownload&) = delete;

    // Goes on when the attempt in flight has ended; returns IsDone().
    bool Poll();
    bool IsDone() const { return m_result.has_value(); }
    // Bytes of the file so far, those held from earlier attempts included.
    std::uint64_t DownloadedBytes() const;
    // Once done: success when the file holds the whole, checked body; otherwise why not.
    Outcome<> Result() const;
    // Once done: whether it failed because the body's SHA-256 is not the listed one.
    bool DigestFailed() const { return m_digestFailed; }
    const std::filesystem::path& File() const { return m_plan.file; }
    // Blocks until the attempt in flight has ended or the timeout passes; true when Poll() has
    // something to do or the download is done. For tools and tests: the frame loop polls.
    bool WaitForAttempt(std::chrono::milliseconds timeout) const;
    // Removes the partial file (once its content is unpacked, or will not be).
    void Discard() const;

private:
    void StartAttempt();
    void Finish(Outcome<> result);
    void AttemptSucceeded();
    void AttemptFailed();
    // Empties the file and starts again from the first byte, once per download; false when that was
    // done already.
    bool StartOver();

    WebFetcher& m_fetcher;
    const Plan m_plan;
    std::shared_ptr<PartialFile> m_file;
    std::shared_ptr<WebRequest> m_request;
    std::uint64_t m_attemptStart = 0;  // the byte the attempt in flight asked from
    std::uint64_t m_finishedBytes = 0;
    int m_attempts = 0;
    bool m_startedOver = false;
    bool m_digestFailed = false;
    std::optional<Outcome<>> m_result;
};

}  // namespace engine
