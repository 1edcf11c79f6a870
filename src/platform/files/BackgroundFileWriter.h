#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Outcome.h"
#include "platform/files/DurableFileBatch.h"
#include "platform/files/SafeEntryPath.h"

namespace engine {

// Writes files into a DurableFileBatch on a thread of its own while the caller decodes their
// content, so decoding a solid archive and writing its files overlap instead of taking turns.
// The caller hands over one file at a time, in chunks; at most about `capacity` bytes wait at once,
// and a caller that is ahead waits.
//
// Threads: Begin, Append, End and Finish are called from one thread, the producer. The writer is
// a plain thread rather than a pool task: the producer may wait for it, and a pool whose workers
// are all busy would never start it. `progress` is raised by one per file written.
class BackgroundFileWriter {
public:
    BackgroundFileWriter(DurableFileBatch& batch, std::atomic<std::int32_t>& progress, std::size_t capacity);
    // Without a successful Finish, stops the writer: the file it is writing is dropped.
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // Each returns false once the writer has failed: the producer stops and asks Finish why.
    bool Begin(SafeEntryPath path, std::string entryName);
    bool Append(std::vector<std::uint8_t> chunk);
    bool End();

    // Waits until everything handed over is written. The first failure, naming the entry:
    // `entry "NAME": WHY`.
    Outcome<> Finish();

private:
    enum class Kind { Begin, Chunk, End, Stop };
    struct Item {
        Kind kind;
        std::optional<SafeEntryPath> path;
        std::string entryName;
        std::vector<std::uint8_t> chunk;
    };

    bool Push(Item item);
    Item Pop();
    void Run();
    void WriteOne(const Item& begin);
    void Stop();

    DurableFileBatch& m_Batch;
    std::atomic<std::int32_t>& m_Progress;
    const std::size_t m_Capacity;

    std::mutex m_Mutex;  // guards everything below but the thread
    std::condition_variable m_Changed;
    std::deque<Item> m_Queue;
    std::size_t m_QueuedBytes = 0;
    std::optional<std::string> m_Failure;
    bool m_Done = false;

    std::thread m_Thread;
};

}  // namespace engine
