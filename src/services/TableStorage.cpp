#include "services/TableStorage.h"

#include <algorithm>
#include <utility>

namespace GameDll {

namespace {

// The field lists of a dense table take more room than its text; starting the arena at half the
// text's size keeps the number of blocks small without reserving much for small tables.
constexpr std::size_t kMinimumArenaBlock = 1024;

std::size_t FirstArenaBlock(std::size_t textSize) {
    return std::max(kMinimumArenaBlock, textSize / 2);
}

}  // namespace

TableStorage::TableStorage(std::unique_ptr<char[]> text, std::size_t size)
    : m_Text(std::move(text)), m_Size(size), m_Arena(FirstArenaBlock(size)) {}

}  // namespace GameDll
