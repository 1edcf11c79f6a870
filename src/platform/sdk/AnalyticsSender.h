#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/AnalyticsQueue.h"

namespace engine {

// Posts queued analytics events to the receiver from a thread of its own, in batches: a JSON array
// of the events, oldest first. An event leaves the queue only once the receiver answered a batch
// holding it with a 2xx status. A transport failure or any other status is retried after a delay
// that doubles up to a ceiling and starts again after a success. A batch refused for good (a 4xx
// other than 408 and 429) is sent again one event at a time, and an event refused on its own is
// dropped, so one event the receiver cannot take never holds up the rest. What an earlier run
// left queued is sent as soon as the sender starts.
class AnalyticsSender {
public:
    struct Policy {
        std::size_t batchSize = 50;
        std::chrono::milliseconds flushDelay{2'000};  // from a wake to the post, to gather a batch
        std::chrono::milliseconds firstRetryDelay{1'000};
        std::chrono::milliseconds maxRetryDelay{300'000};
        std::chrono::milliseconds requestTimeout{30'000};
    };

    // Starts the thread. The queue must outlive the sender. `endpoint` is never logged in full.
    AnalyticsSender(AnalyticsQueue& queue, std::string endpoint, Policy policy);
    // Cancels a post in flight and joins the thread; unacknowledged events stay queued.
    ~AnalyticsSender();
    AnalyticsSender(const AnalyticsSender&) = delete;
    AnalyticsSender& operator=(const AnalyticsSender&) = delete;

    // Events were queued; safe from any thread.
    void Wake();

private:
    enum class Outcome { Drained, Sent, Refused, Failed };
    struct Attempt {
        Outcome outcome;
        std::size_t events;  // in the batch
    };

    void Run();
    // Sends until the queue is empty; false when stopping interrupted it.
    bool SendAll();
    // Posts the oldest `limit` events; they leave the queue when delivered, or refused on their own.
    Attempt SendBatch(std::size_t limit);
    bool IsStopping();
    Outcome Post(const std::vector<AnalyticsQueue::Entry>& batch);
    // Waits for `delay` unless stopping; false when stopping.
    bool Pause(std::chrono::milliseconds delay);

    AnalyticsQueue& m_Queue;
    const std::string m_Endpoint;
    const std::string m_Origin;
    const Policy m_Policy;

    std::mutex m_Mutex;  // guards the two flags below
    std::condition_variable m_Changed;
    bool m_Pending = true;
    bool m_Stopping = false;
    std::atomic<bool> m_Cancel{false};
    std::thread m_Thread;
};

}  // namespace engine
