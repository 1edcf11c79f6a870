/*
 * A bounded queue between one producer and one writer thread. A file travels as a Begin, its
 * chunks and an End; Run takes the Begin, and WriteOne pulls the rest from inside the callback it
 * gives to the batch, so one WriteFile call lasts until the End arrives. A Stop item ends the
 * thread, between files or in the middle of one. Both sides share one mutex and one condition
 * variable.
 */
#include "platform/files/BackgroundFileWriter.h"

#include <utility>

#include "platform/core/Exception.h"

namespace engine {

namespace {

// Thrown into a file's producer when the writer is stopped: the batch then drops that file.
class Stopped : public Exception {
public:
    Stopped() : Exception("stopped") {}
};

}  // namespace

// The thread is the last member, so all that Run touches is constructed before it starts.
BackgroundFileWriter::BackgroundFileWriter(DurableFileBatch& batch, std::atomic<std::int32_t>& progress,
                                           std::size_t capacity)
    : m_Batch(batch), m_Progress(progress), m_Capacity(capacity), m_Thread([this] { Run(); }) {}

BackgroundFileWriter::~BackgroundFileWriter() {
    Stop();
    m_Thread.join();
}

bool BackgroundFileWriter::Begin(SafeEntryPath path, std::string entryName) {
    return Push({Kind::Begin, std::move(path), std::move(entryName), {}});
}

bool BackgroundFileWriter::Append(std::vector<std::uint8_t> chunk) {
    return Push({Kind::Chunk, std::nullopt, {}, std::move(chunk)});
}

bool BackgroundFileWriter::End() {
    return Push({Kind::End, std::nullopt, {}, {}});
}

Outcome<> BackgroundFileWriter::Finish() {
    // Stop queues behind everything handed over, so that is written first. The result can be
    // ignored: false means the writer has failed or ended, and the wait below covers both.
    Push({Kind::Stop, std::nullopt, {}, {}});
    std::unique_lock lock(m_Mutex);
    m_Changed.wait(lock, [this] { return m_Done; });
    if (m_Failure) {
        return Failure{*m_Failure};
    }
    return Success();
}

bool BackgroundFileWriter::Push(Item item) {
    std::unique_lock lock(m_Mutex);
    // An item larger than the whole capacity still goes through once the queue is empty.
    m_Changed.wait(lock,
                   [this] { return m_Failure || m_Done || m_QueuedBytes < m_Capacity || m_Queue.empty(); });
    if (m_Failure || m_Done) {
        return false;
    }
    // Room is checked before the item is added, so the total can pass the capacity: with a
    // capacity of 100 and 90 bytes waiting, a chunk of 50 goes in, and the next item waits until
    // fewer than 100 remain.
    m_QueuedBytes += item.chunk.size();
    m_Queue.push_back(std::move(item));
    m_Changed.notify_all();
    return true;
}

BackgroundFileWriter::Item BackgroundFileWriter::Pop() {
    std::unique_lock lock(m_Mutex);
    m_Changed.wait(lock, [this] { return !m_Queue.empty(); });
    Item item = std::move(m_Queue.front());
    m_Queue.pop_front();
    m_QueuedBytes -= item.chunk.size();
    m_Changed.notify_all();
    return item;
}

void BackgroundFileWriter::Run() {
    for (Item item = Pop(); item.kind == Kind::Begin; item = Pop()) {
        try {
            WriteOne(item);
        } catch (const Stopped&) {
            // m_Failure stays empty here, as a stop is not an error of the entry.
            break;
        } catch (const std::exception& failure) {
            std::lock_guard lock(m_Mutex);
            m_Failure = "entry \"" + item.entryName + "\": " + failure.what();
            break;
        }
        // Relaxed order is enough for a bare counter; the queue and the results are passed under
        // the mutex.
        m_Progress.fetch_add(1, std::memory_order_relaxed);
    }
    std::lock_guard lock(m_Mutex);
    m_Done = true;
    // The queue is left as it is: no one pushes once done, and its chunks go with this object.
    m_Changed.notify_all();
}

void BackgroundFileWriter::WriteOne(const Item& begin) {
    m_Batch.WriteFile(*begin.path, [this](const DurableFileBatch::Sink& sink) {
        for (Item item = Pop(); item.kind != Kind::End; item = Pop()) {
            if (item.kind != Kind::Chunk) {
                // Throwing makes WriteFile remove the temporary file; returning would let it keep
                // a truncated one for Commit.
                throw Stopped();
            }
            sink(item.chunk);
        }
    });
}

// Bypasses Push so that the destructor never waits for room. Items already queued are still
// handled first.
void BackgroundFileWriter::Stop() {
    std::lock_guard lock(m_Mutex);
    if (!m_Done) {
        m_Queue.push_back({Kind::Stop, std::nullopt, {}, {}});
        m_Changed.notify_all();
    }
}

}  // namespace engine
