#pragma once

#include <cstddef>

#include "services/RecycledBlocks.h"

namespace GameDll {

// A standard allocator over the process's recycled blocks (RecycledBlocks::Shared), for the
// containers of a loaded table. It has no state, so every instance equals every other, and
// containers that make allocators of their own (as hash maps do for their buckets while they
// grow) still free into the blocks they took from.
template <typename T>
class RecycledAllocator {
public:
    using value_type = T;

    RecycledAllocator() = default;
    template <typename U>
    RecycledAllocator(const RecycledAllocator<U>& /*other*/) {}

    T* allocate(std::size_t count) {
        return static_cast<T*>(RecycledBlocks::Shared().allocate(count * sizeof(T), alignof(T)));
    }
    void deallocate(T* items, std::size_t count) {
        RecycledBlocks::Shared().deallocate(items, count * sizeof(T), alignof(T));
    }

    template <typename U>
    bool operator==(const RecycledAllocator<U>& /*other*/) const {
        return true;
    }
};

}  // namespace GameDll
