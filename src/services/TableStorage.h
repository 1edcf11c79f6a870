#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <string_view>

namespace GameDll {

// The characters behind one loaded table's fields: the file's text in one buffer, and an arena for
// what the field scanner makes (unescaped quoted fields and the rows' field lists). Neither moves
// once made, so views into them stay valid for the life of this object. Filled by one loading
// task; only read afterwards.
class TableStorage {
public:
    TableStorage(std::unique_ptr<char[]> text, std::size_t size);
    TableStorage(const TableStorage&) = delete;
    TableStorage& operator=(const TableStorage&) = delete;

    std::string_view Text() const { return {m_Text.get(), m_Size}; }
    std::pmr::memory_resource& Arena() { return m_Arena; }

private:
    std::unique_ptr<char[]> m_Text;
    std::size_t m_Size;
    std::pmr::monotonic_buffer_resource m_Arena;
};

}  // namespace GameDll
