/*
 * Runs a loop on its own thread that drains the queue into HTTP posts. Wake sets m_Pending, Run
 * waits for it, pauses to let a batch gather, and calls SendAll, which repeats SendBatch until
 * nothing is left. SendBatch peeks, posts and then removes, so events remain stored while a post
 * is in flight. Stopping uses two flags: m_Stopping ends the waits, and m_Cancel is handed to the
 * post in flight.
 */
#include "platform/sdk/AnalyticsSender.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <exception>

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/net/HttpPost.h"

namespace engine {

namespace {

constexpr const char* kTag = "[AnalyticsSender] ";

// Signals sent to the process belong to the main thread; the fault signals stay deliverable here,
// since a blocked fault signal kills the process before the crash reporter could write a report.
void BlockAsynchronousSignals() {
    // Starts from all signals and takes out the faults, so everything else is left to threads that
    // do not block it.
    sigset_t signals;
    sigfillset(&signals);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) {
        sigdelset(&signals, fault);
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// The body holds more than the opening bracket from the second event on, so a comma goes only
// between events: {"a":1} and {"b":2} become [{"a":1},{"b":2}].
std::string BatchBody(const std::vector<AnalyticsQueue::Entry>& batch) {
    std::string body = "[";
    for (const AnalyticsQueue::Entry& entry : batch) {
        body += body.size() > 1 ? "," : "";
        body += entry.body;
    }
    return body + "]";
}

std::vector<std::int64_t> IdsOf(const std::vector<AnalyticsQueue::Entry>& batch) {
    std::vector<std::int64_t> ids;
    ids.reserve(batch.size());
    for (const AnalyticsQueue::Entry& entry : batch) {
        ids.push_back(entry.id);
    }
    return ids;
}

// A client error that sending the same body again cannot cure.
bool IsRefusal(long status) {
    // 404 is a refusal; 408 (timeout) and 429 (too many requests) may pass with time, and 500 lies
    // outside the range, so those are retried.
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

}  // namespace

// m_Thread is the last member declared, so everything Run uses is initialised before the thread
// starts.
AnalyticsSender::AnalyticsSender(AnalyticsQueue& queue, std::string endpoint, Policy policy)
    : m_Queue(queue),
      m_Endpoint(std::move(endpoint)),
      m_Origin(HttpPost::Redacted(m_Endpoint)),
      m_Policy(policy),
      m_Thread([this] { Run(); }) {}

AnalyticsSender::~AnalyticsSender() {
    {
        // Set under the lock so that the thread cannot check the flag, miss the notification and
        // then sleep on.
        std::lock_guard lock(m_Mutex);
        m_Stopping = true;
    }
    m_Cancel.store(true, std::memory_order_relaxed);
    m_Changed.notify_all();
    m_Thread.join();
}

void AnalyticsSender::Wake() {
    {
        std::lock_guard lock(m_Mutex);
        m_Pending = true;
    }
    m_Changed.notify_all();
}

void AnalyticsSender::Run() {
    BlockAsynchronousSignals();
    for (;;) {
        {
            std::unique_lock lock(m_Mutex);
            // m_Pending starts out true, so the first round runs without a Wake.
            m_Changed.wait(lock, [this] { return m_Stopping || m_Pending; });
            if (m_Stopping) {
                return;
            }
        }
        if (!Pause(m_Policy.flushDelay)) {
            return;
        }
        {
            std::lock_guard lock(m_Mutex);
            // Cleared before sending: a Wake that arrives during SendAll sets it again and brings
            // another round, so its event is not left waiting.
            m_Pending = false;
        }
        if (!SendAll()) {
            return;
        }
    }
}

// Holds the retry state of one drain. If a batch of 50 is refused, singlesLeft becomes 50 and the
// next events go alone, each sent or refused one counting down by 1, until full batches resume at
// 0. A failure leaves the count as it is, so the same event is tried again alone.
bool AnalyticsSender::SendAll() {
    std::chrono::milliseconds delay = m_Policy.firstRetryDelay;
    // After a refused batch, how many events still go one at a time.
    std::size_t singlesLeft = 0;
    for (;;) {
        const Attempt attempt = SendBatch(singlesLeft > 0 ? 1 : m_Policy.batchSize);
        if (attempt.outcome == Outcome::Drained) {
            return true;
        }
        if (IsStopping()) {
            return false;
        }
        switch (attempt.outcome) {
            case Outcome::Drained:
            case Outcome::Sent:
                delay = m_Policy.firstRetryDelay;
                // Taking the smaller of the count and 1 keeps the unsigned count from wrapping
                // below 0.
                singlesLeft -= std::min<std::size_t>(singlesLeft, 1);
                continue;
            case Outcome::Refused:
                singlesLeft =
                    attempt.events > 1 ? attempt.events : singlesLeft - std::min<std::size_t>(singlesLeft, 1);
                continue;
            case Outcome::Failed:
                if (!Pause(delay)) {
                    return false;
                }
                // With the default policy the waits are 1, 2, 4 and so on up to 256 seconds, then
                // stay at 300.
                delay = std::min(delay * 2, m_Policy.maxRetryDelay);
                continue;
        }
    }
}

// Catches exceptions because one that left the thread function would terminate the process. They
// count as Failed, so SendAll waits before the next try.
AnalyticsSender::Attempt AnalyticsSender::SendBatch(std::size_t limit) {
    try {
        const std::vector<AnalyticsQueue::Entry> batch = m_Queue.Peek(limit);
        if (batch.empty()) {
            return Attempt{Outcome::Drained, 0};
        }
        const Outcome outcome = Post(batch);
        // A refused batch of several events stays queued, for SendAll to send again one by one.
        if (outcome == Outcome::Sent || (outcome == Outcome::Refused && batch.size() == 1)) {
            m_Queue.Remove(IdsOf(batch));
        }
        return Attempt{outcome, batch.size()};
    } catch (const std::exception& error) {
        Log::Error(kTag + DescribeException(error));
        return Attempt{Outcome::Failed, 0};
    }
}

bool AnalyticsSender::IsStopping() {
    std::lock_guard lock(m_Mutex);
    return m_Stopping;
}

AnalyticsSender::Outcome AnalyticsSender::Post(const std::vector<AnalyticsQueue::Entry>& batch) {
    const HttpPost::Result result =
        HttpPost::Send(m_Endpoint, BatchBody(batch), "application/json", m_Policy.requestTimeout, m_Cancel);
    // Checked before m_Cancel, so a post that was answered in time still counts as sent during
    // shutdown.
    if (result.Succeeded()) {
        return Outcome::Sent;
    }
    // A cancelled post is expected when stopping, so it ends without a warning.
    if (m_Cancel.load(std::memory_order_relaxed)) {
        return Outcome::Failed;
    }
    if (result.error.empty() && IsRefusal(result.status)) {
        Log::Warning(kTag + m_Origin + " refused " + std::to_string(batch.size()) + " event(s) with HTTP " +
                     std::to_string(result.status) +
                     (batch.size() == 1 ? "; the event is dropped" : "; sending them one at a time"));
        return Outcome::Refused;
    }
    Log::Warning(std::string(kTag) + "cannot send " + std::to_string(batch.size()) + " event(s) to " +
                 m_Origin + ": " +
                 (result.error.empty() ? "HTTP " + std::to_string(result.status) : result.error) +
                 "; they stay queued and are sent again later");
    return Outcome::Failed;
}

bool AnalyticsSender::Pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(m_Mutex);
    // The predicate looks only at m_Stopping, so a Wake on the same condition variable does not
    // cut the delay short.
    return !m_Changed.wait_for(lock, delay, [this] { return m_Stopping; });
}

}  // namespace engine
