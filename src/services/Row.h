#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "services/FieldView.h"

namespace GameDll {

// One data line cut into fields; field 0 is the key column. A row is a pointer to its line and
// one to its bounds: the field count, then the start of every field as an offset into the line,
// then the line's length plus one. A field ends one character (its comma) before the next field
// starts, so four bytes per field are all that a stored row costs. The line and the bounds belong
// to the table that stores the row; copying a row copies the two pointers.
class Row {
public:
    class Iterator;

    // A row without fields, as an empty line gives.
    Row() = default;
    // `bounds` as described above, with bounds[0] fields; both must outlive the row.
    Row(const char* line, const std::uint32_t* bounds) : m_Line(line), m_Bounds(bounds) {}

    std::size_t size() const { return m_Bounds == nullptr ? 0 : m_Bounds[0]; }
    bool empty() const { return size() == 0; }

    // Field `i`, for i below size().
    FieldView operator[](std::size_t i) const {
        const std::uint32_t start = m_Bounds[1 + i];
        return {m_Line + start, m_Bounds[2 + i] - 1 - start};
    }
    FieldView front() const { return (*this)[0]; }

    Iterator begin() const;
    Iterator end() const;

private:
    const char* m_Line = nullptr;
    const std::uint32_t* m_Bounds = nullptr;
};

// The fields of a row in column order, as views.
class Row::Iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::forward_iterator_tag;
    using value_type = FieldView;
    using difference_type = std::ptrdiff_t;
    using reference = FieldView;
    using pointer = void;

    Iterator() = default;
    Iterator(Row row, std::size_t index) : m_Row(row), m_Index(index) {}

    FieldView operator*() const { return m_Row[m_Index]; }
    Iterator& operator++() {
        ++m_Index;
        return *this;
    }
    Iterator operator++(int) {
        const Iterator before = *this;
        ++m_Index;
        return before;
    }
    bool operator==(const Iterator& other) const { return m_Index == other.m_Index; }

private:
    Row m_Row;
    std::size_t m_Index = 0;
};

inline Row::Iterator Row::begin() const {
    return {*this, 0};
}

inline Row::Iterator Row::end() const {
    return {*this, size()};
}

}  // namespace GameDll
