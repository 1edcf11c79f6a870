#pragma once

#include <cstddef>
#include <memory_resource>
#include <span>
#include <string_view>

#include "services/RecycledBlocks.h"

namespace GameDll {

// The characters behind one loaded table's fields, and an arena for the rows' bounds. The text is
// the file's, changed in place only where a quoted field was unescaped. Neither moves once made, so
// views into them stay valid for the life of this object. Both take their memory from the
// process's recycled blocks (RecycledBlocks::Shared) and give it back there when the storage goes.
// Filled by one loading task; only read afterwards.
class TableStorage {
public:
    // Room for `capacity` characters of text; the text is empty until SetSize.
    explicit TableStorage(std::size_t capacity);
    TableStorage(const TableStorage&) = delete;
    TableStorage& operator=(const TableStorage&) = delete;
    ~TableStorage();

    // The whole room, to read the file into and to unescape in.
    std::span<char> Room() { return {m_Text, m_Capacity}; }
    // Makes the first `size` characters of the room the text; size must not exceed the capacity.
    void SetSize(std::size_t size);
    std::string_view Text() const { return {m_Text, m_Size}; }
    std::pmr::memory_resource& Arena() { return m_Arena; }

private:
    std::size_t m_Capacity;
    char* m_Text;
    std::size_t m_Size = 0;
    std::pmr::monotonic_buffer_resource m_Arena;
};

}  // namespace GameDll
