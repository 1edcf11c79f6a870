#pragma once

#include <cstddef>
#include <map>
#include <memory_resource>
#include <mutex>
#include <unordered_map>

namespace GameDll {

// Memory for loaded tables that outlives them: a block given back is kept, already faulted in, and
// handed out again for the next request it fits (at most twice its size), so a reload of the tables
// writes into memory the process already has instead of making the kernel zero and map it anew.
// Fresh blocks of 8 MiB or more are asked to be huge pages (engine::PreferHugePages): a table's
// first load writes them whole at once. Blocks are kept until Release. Safe for concurrent use by
// any number of threads.
class RecycledBlocks : public std::pmr::memory_resource {
public:
    RecycledBlocks() = default;
    RecycledBlocks(const RecycledBlocks&) = delete;
    RecycledBlocks& operator=(const RecycledBlocks&) = delete;
    ~RecycledBlocks() override;

    // Frees every kept block.
    void Release();
    // Bytes in kept blocks.
    std::size_t KeptBytes() const;

    // The blocks that every loaded table's text, bounds and map come from. Lives as long as the
    // process.
    static RecycledBlocks& Shared();

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    mutable std::mutex m_Mutex;
    std::multimap<std::size_t, void*> m_Kept;             // by capacity
    std::unordered_map<void*, std::size_t> m_Capacities;  // of the blocks handed out again
};

}  // namespace GameDll
