/*
 * Takes requests from any thread into a locked queue and serves them on one thread, which starts
 * with the first of them. Each round of Run() takes the queue, drops finished transfers, reads one
 * step of each file, lets libcurl work, completes its finished transfers and then waits for a
 * socket or a wake-up. The queue, the stop flag and the thread object are shared under the mutex;
 * the transfer lists belong to the network thread and need no lock. On stopping, the loop ends and
 * whatever is unfinished is failed.
 */
#include "platform/net/NetworkThread.h"

#include <algorithm>
#include <csignal>
#include <exception>

#include <pthread.h>

#include "platform/core/Exception.h"
#include "platform/net/BodyBufferCache.h"
#include "platform/net/CurlTransfer.h"
#include "platform/net/FileTransfer.h"
#include "platform/net/WebRequest.h"
#include "platform/net/WebResponse.h"

namespace engine {

namespace {

// Only a wake-up or a socket ends an idle wait, so the wait itself can be long.
constexpr int kIdleWaitMs = 1000;
constexpr const char* kStoppedError = "network thread stopped";

template <typename Transfer>
void EraseFinished(std::vector<std::unique_ptr<Transfer>>& transfers) {
    std::erase_if(transfers, [](const auto& transfer) { return transfer->Response().IsDone(); });
}

// Signals are for the other threads; a write to a closed socket here must fail with EPIPE, not kill.
// A fault of this thread's own stays deliverable, so the crash reporter sees it: a blocked fault
// signal kills the process without running any handler.
void BlockSignals() {
    // The mask applies to the calling thread alone, so this has to run on the network thread
    // itself, before it does any work.
    sigset_t blocked;
    sigfillset(&blocked);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) {
        sigdelset(&blocked, fault);
    }
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

}  // namespace

NetworkThread& NetworkThread::Instance() {
    static NetworkThread instance;
    return instance;
}

NetworkThread::NetworkThread() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw Exception("cannot initialise libcurl");
    }
    m_multi.reset(curl_multi_init());
    if (!m_multi) {
        // The destructor does not run for an object whose constructor throws, so the global
        // initialisation is undone by hand.
        curl_global_cleanup();
        throw Exception("cannot create the web request multi handle");
    }
}

NetworkThread::~NetworkThread() {
    // The order matters: the thread uses the multi handle until it has been joined, and the handle
    // must be gone before libcurl is cleaned up. Left to the member's own destructor, it would be
    // released after the global cleanup.
    Shutdown();
    m_multi.reset();
    curl_global_cleanup();
}

std::shared_ptr<WebRequest> NetworkThread::Get(std::string address, const TransferLimits& limits,
                                               const WebRequestOptions& options) {
    auto response = std::make_shared<WebResponse>(limits.maxBytes, options.digestBody, options.bodySink);
    Submit({std::move(address), limits, options, response});
    // Only an unfinished response can be aborted, and this thread is alive while any is.
    return std::make_shared<WebRequest>(std::move(response), [this] { Wake(); });
}

// The stop flag is checked and the queue filled under one lock, so nothing can be queued after
// StopAll() has emptied it. The new thread's first TakeSubmissions() waits for this lock and then
// finds the submission.
void NetworkThread::Submit(Submission submission) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            submission.response->Fail(kStoppedError);
            return;
        }
        m_submissions.push_back(std::move(submission));
        if (!m_thread.joinable()) {
            m_thread = std::thread(&NetworkThread::Run, this);
            pthread_setname_np(m_thread.native_handle(), "keel-network");
        }
    }
    Wake();
}

void NetworkThread::Wake() {
    // One of the few multi calls that libcurl allows from another thread. A wake-up sent while
    // nobody is polling ends the next poll at once, so a request queued just before the wait is
    // not held up by it.
    curl_multi_wakeup(m_multi.get());
}

void NetworkThread::Shutdown() {
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Moving the thread out under the lock lets one caller alone join it. The join comes after
        // the lock is released, because the network thread needs the mutex to see the flag and to
        // finish.
        thread = std::move(m_thread);
    }
    if (thread.joinable()) {
        Wake();
        thread.join();
    }
}

void NetworkThread::Run() {
    BlockSignals();
    while (TakeSubmissions()) {
        BodyBufferCache::Instance().Trim(BodyBufferCache::Clock::now());
        // Comes before the files are stepped and libcurl runs, so that no more work goes into
        // responses that were aborted during the wait.
        ReleaseFinished();
        StepFiles();
        int running = 0;
        curl_multi_perform(m_multi.get(), &running);
        CompleteCurlTransfers();
        // A pending file read must not wait for the network.
        curl_multi_poll(m_multi.get(), nullptr, 0, m_fileTransfers.empty() ? kIdleWaitMs : 0, nullptr);
    }
    StopAll();
}

bool NetworkThread::TakeSubmissions() {
    std::vector<Submission> submissions;
    {
        std::lock_guard lock(m_mutex);
        // Submissions still queued at this point stay there for StopAll() to fail.
        if (m_stopping) {
            return false;
        }
        // Swapping keeps the lock short: transfers are set up after it is released, so callers of
        // Get() do not wait for that.
        submissions.swap(m_submissions);
    }
    for (auto& submission : submissions) {
        Start(std::move(submission));
    }
    return true;
}

// A transfer that cannot be set up fails its own response and leaves the others running. The
// response is passed as a copy, not moved, because the handler still needs it.
void NetworkThread::Start(Submission submission) {
    try {
        if (CurlTransfer::Serves(submission.address)) {
            m_curlTransfers.push_back(std::make_unique<CurlTransfer>(m_multi.get(), submission.address,
                                                                     submission.limits, submission.options,
                                                                     submission.response));
        } else {
            m_fileTransfers.push_back(
                std::make_unique<FileTransfer>(submission.address, submission.response));
        }
    } catch (const std::exception& error) {
        submission.response->Fail(error.what());
    }
}

void NetworkThread::ReleaseFinished() {
    EraseFinished(m_curlTransfers);
    EraseFinished(m_fileTransfers);
}

void NetworkThread::StepFiles() {
    // Step() returns false once a transfer has ended for whatever reason, and it is destroyed
    // right then.
    std::erase_if(m_fileTransfers, [](const auto& transfer) { return !transfer->Step(); });
}

void NetworkThread::CompleteCurlTransfers() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        const auto transfer =
            std::find_if(m_curlTransfers.begin(), m_curlTransfers.end(),
                         [&](const auto& t) { return t->Handle() == message->easy_handle; });
        if (transfer != m_curlTransfers.end()) {
            (*transfer)->Complete(message->data.result);
            // Comes after the result has been read: destroying the transfer takes its handle off
            // the multi handle, and the message is no longer valid after that.
            m_curlTransfers.erase(transfer);
        }
    }
}

void NetworkThread::StopAll() {
    std::vector<Submission> submissions;
    {
        std::lock_guard lock(m_mutex);
        // The stop flag is already set, so this takes the last submissions there will be.
        submissions.swap(m_submissions);
    }
    for (const auto& submission : submissions) {
        submission.response->Fail(kStoppedError);
    }
    for (const auto& transfer : m_curlTransfers) {
        transfer->Response().Fail(kStoppedError);
    }
    for (const auto& transfer : m_fileTransfers) {
        transfer->Response().Fail(kStoppedError);
    }
    // Cleared here, on the network thread and while the multi handle still exists, because each
    // HTTP transfer removes itself from that handle when it is destroyed.
    m_curlTransfers.clear();
    m_fileTransfers.clear();
}

}  // namespace engine
