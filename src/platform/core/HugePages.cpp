/*
 * Advises the kernel to back the whole pages of a large buffer with huge ones.
 */
#include "platform/core/HugePages.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace engine {

void PreferHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (bytes < kHugePageMinimumBytes) {
        return;
    }
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // madvise needs a page-aligned start, so the range shrinks inwards: with 4096-byte pages, a
    // begin of 5000 moves up to 8192.
    const std::uintptr_t first = (begin + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t last = (begin + bytes) / pageSize * pageSize;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    static_cast<void>(data);
    static_cast<void>(bytes);
#endif
}

}  // namespace engine
