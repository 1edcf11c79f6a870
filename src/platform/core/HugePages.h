#pragma once

#include <cstddef>

namespace engine {

// Touching fresh memory costs a page fault per 4 KiB page, and on our virtual machines those cost
// more than writing the bytes; a large buffer filled at once (a download's body, a table's text
// and rows) is written at memory speed when its pages are 2 MiB ones.
// Asks the kernel for huge pages over the whole pages inside [data, data + bytes), when the range
// is at least kHugePageMinimumBytes. Only advice: where it is refused or not known (a kernel
// without them), nothing changes. Safe on any memory the caller owns; the contents stay.
inline constexpr std::size_t kHugePageMinimumBytes = std::size_t{8} << 20;
void PreferHugePages(void* data, std::size_t bytes);

}  // namespace engine
