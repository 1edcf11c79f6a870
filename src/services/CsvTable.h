#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "services/FieldView.h"
#include "services/RecycledAllocator.h"
#include "services/Row.h"
#include "services/TableStorage.h"

namespace GameDll {

// One loaded table for one key type: its rows by key, enumerated in the order in which the keys
// first appeared in the file. Owns the storage its rows and text keys point into; the map takes
// its memory from the recycled blocks, as the storage does. Never changed after it is made, so any
// number of threads may read it; it is handed out as a shared pointer that keeps it alive for as
// long as a reader holds it.
template <typename Key>
class CsvTable {
public:
    using Rows =
        tsl::ordered_map<Key, Row, std::hash<Key>, std::equal_to<Key>, RecycledAllocator<std::pair<Key, Row>>,
                         std::vector<std::pair<Key, Row>, RecycledAllocator<std::pair<Key, Row>>>>;

    // A table without rows, as a table stands in the stores of the key types it does not have.
    CsvTable() = default;
    CsvTable(std::unique_ptr<TableStorage> storage, Rows rows)
        : m_Storage(std::move(storage)), m_Rows(std::move(rows)) {}

    // The row stored under `key`, or null.
    const Row* Find(const Key& key) const {
        const auto found = m_Rows.find(key);
        return found == m_Rows.end() ? nullptr : &found->second;
    }
    bool ContainsKey(const Key& key) const { return m_Rows.find(key) != m_Rows.end(); }
    std::size_t Count() const { return m_Rows.size(); }

    // (key, row) pairs in key order.
    auto begin() const { return m_Rows.begin(); }
    auto end() const { return m_Rows.end(); }

private:
    // Declared first, so that it goes after the rows that live in it.
    std::unique_ptr<TableStorage> m_Storage;
    Rows m_Rows;
};

}  // namespace GameDll
