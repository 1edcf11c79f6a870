#include "services/TableStorage.h"

#include <algorithm>
#include <stdexcept>

namespace GameDll {

namespace {

// Rows' bounds take four bytes per field, a little less room than the text for most tables, so one
// first arena block of the text's size serves them whole; pages of it left untouched cost nothing.
constexpr std::size_t kMinimumArenaBlock = 1024;

std::size_t FirstArenaBlock(std::size_t textSize) {
    return std::max(kMinimumArenaBlock, textSize);
}

}  // namespace

TableStorage::TableStorage(std::size_t capacity)
    : m_Capacity(capacity),
      m_Text(static_cast<char*>(RecycledBlocks::Shared().allocate(capacity, 1))),
      m_Arena(FirstArenaBlock(capacity), &RecycledBlocks::Shared()) {}

TableStorage::~TableStorage() {
    m_Arena.release();
    RecycledBlocks::Shared().deallocate(m_Text, m_Capacity, 1);
}

void TableStorage::SetSize(std::size_t size) {
    if (size > m_Capacity) {
        throw std::length_error("table text larger than its room");
    }
    m_Size = size;
}

}  // namespace GameDll
