/*
 * Runs a download as a chain of attempts, one at a time, that write to the same file on disk. The
 * constructor starts the first, and Poll moves the chain on: when the request in flight has ended,
 * AttemptSucceeded or AttemptFailed either starts another attempt or calls Finish. Finish sets the
 * result that IsDone tests and releases the request and the file, so neither pointer may be used
 * after it.
 */
#include "platform/net/ResumableDownload.h"

#include <algorithm>
#include <system_error>

#include "platform/net/PartialFile.h"
#include "platform/net/WebFetcher.h"
#include "platform/net/WebRequest.h"

namespace engine {

namespace {

constexpr long kRangeNotSatisfiable = 416;

}  // namespace

std::filesystem::path ResumableDownload::PathFor(const std::filesystem::path& folder, std::string_view name,
                                                 std::int64_t listedBytes,
                                                 const std::optional<Sha256Digest::Value>& sha256) {
    // The newlines keep the three fields apart. A negative size counts as 0 (not listed) and a
    // missing digest adds nothing: "a.zip", -1 and no digest give "a.zip", newline, "0", newline.
    const std::string identity = std::string(name) + "\n" +
                                 std::to_string(std::max<std::int64_t>(listedBytes, 0)) + "\n" +
                                 (sha256 ? Sha256Digest::ToHex(*sha256) : std::string());
    return folder / PartialFile::NameFor(identity);
}

ResumableDownload::ResumableDownload(WebFetcher& fetcher, Plan plan)
    : m_fetcher(fetcher), m_plan(std::move(plan)) {
    StartAttempt();
}

ResumableDownload::~ResumableDownload() = default;

void ResumableDownload::StartAttempt() {
    ++m_attempts;
    // The file is opened anew for each attempt because HeldBytes() is the size at opening; the old
    // object would not count what the last attempt added.
    Outcome<std::shared_ptr<PartialFile>> opened = PartialFile::Open(m_plan.file);
    if (!opened.IsSuccess()) {
        Finish(Failure{opened.GetError()});
        return;
    }
    m_file = std::move(opened).TakeValue();
    std::uint64_t held = m_file->HeldBytes();
    if (m_plan.listedBytes > 0 && held > m_plan.listedBytes) {
        if (const Outcome<> cleared = m_file->Clear(); !cleared.IsSuccess()) {
            Finish(cleared);
            return;
        }
        held = 0;
    }
    // A file of the whole listed size asks for its last byte: the answer proves the server still has
    // this file, and the digest then covers everything.
    m_attemptStart = m_plan.listedBytes > 0 && held == m_plan.listedBytes ? held - 1 : held;
    // With 1000 bytes listed, 400 held asks from byte 400, 1000 held from byte 999, and 1200 held,
    // just cleared, from byte 0.
    m_request =
        m_fetcher.Get(m_plan.address, m_plan.limits, {.bodySink = m_file, .firstByte = m_attemptStart});
}

bool ResumableDownload::Poll() {
    if (!IsDone() && m_request->IsDone()) {
        if (m_request->Error().empty()) {
            AttemptSucceeded();
        } else {
            AttemptFailed();
        }
    }
    return IsDone();
}

void ResumableDownload::AttemptSucceeded() {
    // Digest() works only once per transfer, so its value is kept for the message below. An absent
    // digest never equals a listed one; with none listed, a body that arrived without error
    // passes.
    const std::optional<Sha256Digest::Value> digest = m_file->Digest();
    if (!m_plan.sha256 || digest == m_plan.sha256) {
        Finish(Success());
        return;
    }
    // Bytes kept from before may be what is wrong (a torn tail, another file's bytes): the whole
    // file is fetched once more before the archive is given up on.
    if (m_attemptStart > 0 && StartOver()) {
        return;
    }
    // Left in place, the wrong bytes would be resumed by the next download of the same identity.
    Discard();
    m_digestFailed = true;
    Finish(Failure{"SHA-256 mismatch: expected " + Sha256Digest::ToHex(*m_plan.sha256) + ", received " +
                   (digest ? Sha256Digest::ToHex(*digest) : std::string("no digest"))});
}

void ResumableDownload::AttemptFailed() {
    const bool rangeRefused = m_request->ResponseCode() == kRangeNotSatisfiable || m_file->RangeRefused();
    if (rangeRefused && m_attemptStart > 0 && StartOver()) {
        return;
    }
    // Both numbers are positions in the whole file: an attempt from byte 400 that ends at 650 made
    // progress, one that ends at 400 did not.
    const bool madeProgress = m_request->DownloadedBytes() > m_attemptStart;
    if (madeProgress && m_attempts < kAttempts) {
        StartAttempt();
        return;
    }
    Finish(Failure{m_request->Error()});
}

// True means the caller has nothing left to do, also when clearing failed and the download is
// finished with that error. kAttempts is not tested here, but the new attempt counts towards it.
bool ResumableDownload::StartOver() {
    if (m_startedOver) {
        return false;
    }
    m_startedOver = true;
    if (const Outcome<> cleared = m_file->Clear(); !cleared.IsSuccess()) {
        Finish(cleared);
        return true;
    }
    StartAttempt();
    return true;
}

void ResumableDownload::Finish(Outcome<> result) {
    // Must come before m_request is reset: without a request, DownloadedBytes() returns
    // m_finishedBytes itself.
    m_finishedBytes = DownloadedBytes();
    m_result = std::move(result);
    m_request.reset();
    m_file.reset();
}

std::uint64_t ResumableDownload::DownloadedBytes() const {
    if (!m_request) {
        return m_finishedBytes;
    }
    // Keeps the count from dropping below the bytes already held while the request still reports
    // fewer.
    return std::max(m_attemptStart, m_request->DownloadedBytes());
}

bool ResumableDownload::WaitForAttempt(std::chrono::milliseconds timeout) const {
    return !m_request || m_request->WaitForCompletion(timeout);
}

Outcome<> ResumableDownload::Result() const {
    return m_result.value_or(Outcome<>(Failure{"the download has not finished"}));
}

void ResumableDownload::Discard() const {
    std::error_code ignored;
    std::filesystem::remove(m_plan.file, ignored);
}

}  // namespace engine
