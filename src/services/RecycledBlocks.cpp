#include "services/RecycledBlocks.h"

#include <algorithm>
#include <new>

#include "platform/core/HugePages.h"

namespace GameDll {

namespace {

// Every block is aligned for the widest request a table's containers make, so that any kept block
// serves any request.
constexpr std::size_t kAlignment = 64;
// A kept block serves requests down to half its size: more would leave most of it unused.
constexpr std::size_t kMostWasted = 2;

void FreeBlock(void* block) {
    ::operator delete (block, std::align_val_t{kAlignment});
}

}  // namespace

RecycledBlocks::~RecycledBlocks() {
    Release();
}

void RecycledBlocks::Release() {
    std::multimap<std::size_t, void*> kept;
    {
        const std::lock_guard lock(m_Mutex);
        kept.swap(m_Kept);
    }
    for (const auto& [capacity, block] : kept) {
        FreeBlock(block);
    }
}

RecycledBlocks& RecycledBlocks::Shared() {
    // Never destroyed: tables held in static stores may go after any other static object.
    static RecycledBlocks* const blocks = new RecycledBlocks;
    return *blocks;
}

std::size_t RecycledBlocks::KeptBytes() const {
    const std::lock_guard lock(m_Mutex);
    std::size_t bytes = 0;
    for (const auto& [capacity, block] : m_Kept) {
        bytes += capacity;
    }
    return bytes;
}

void* RecycledBlocks::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (alignment > kAlignment) {
        throw std::bad_alloc();
    }
    bytes = std::max<std::size_t>(bytes, 1);
    {
        const std::lock_guard lock(m_Mutex);
        const auto fitting = m_Kept.lower_bound(bytes);
        if (fitting != m_Kept.end() && fitting->first / kMostWasted <= bytes) {
            void* const block = fitting->second;
            m_Capacities[block] = fitting->first;
            m_Kept.erase(fitting);
            return block;
        }
    }
    // A table's text and rows are written whole right after they are allocated.
    void* const block = ::operator new (bytes, std::align_val_t{kAlignment});
    engine::PreferHugePages(block, bytes);
    return block;
}

void RecycledBlocks::do_deallocate(void* block, std::size_t bytes, std::size_t /*alignment*/) {
    const std::lock_guard lock(m_Mutex);
    const auto reused = m_Capacities.find(block);
    std::size_t capacity = std::max<std::size_t>(bytes, 1);
    if (reused != m_Capacities.end()) {
        capacity = reused->second;
        m_Capacities.erase(reused);
    }
    m_Kept.emplace(capacity, block);
}

}  // namespace GameDll
