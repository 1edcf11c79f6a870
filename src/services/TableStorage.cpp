#include "services/TableStorage.h"

#include <algorithm>
#include <stdexcept>

namespace GameDll {

namespace {

// A loaded table's bounds and map take a little less room than its text, so one first arena block
// of the text's size serves most tables whole.
constexpr std::size_t kMinimumArenaBlock = 1024;

std::size_t FirstArenaBlock(std::size_t textSize) {
    return std::max(kMinimumArenaBlock, textSize);
}

}  // namespace

TableStorage::TableStorage(std::size_t capacity)
    : m_Capacity(capacity),
      m_Text(static_cast<char*>(Recycled().allocate(capacity, 1))),
      m_Arena(FirstArenaBlock(capacity), &Recycled()) {}

TableStorage::~TableStorage() {
    m_Arena.release();
    Recycled().deallocate(m_Text, m_Capacity, 1);
}

void TableStorage::SetSize(std::size_t size) {
    if (size > m_Capacity) {
        throw std::length_error("table text larger than its room");
    }
    m_Size = size;
}

RecycledBlocks& TableStorage::Recycled() {
    // Never destroyed: tables held in static stores may go after any other static object.
    static RecycledBlocks* const blocks = new RecycledBlocks;
    return *blocks;
}

}  // namespace GameDll
