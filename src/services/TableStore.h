#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include <oneapi/tbb/concurrent_hash_map.h>

#include "services/CsvTable.h"

namespace GameDll {

// Loaded tables of one key type by stored name ("t_item.csv"). Safe for concurrent use by any
// number of threads, Clear included: a clear swaps in an empty map (the lock guards only that
// pointer), so a reader that has already found a table keeps it, and a table added during the
// clear may land in either map.
template <typename Key>
class TableStore {
public:
    using TablePtr = std::shared_ptr<const CsvTable<Key>>;

    // The table stored under `csv`, or null.
    TablePtr Find(std::string_view csv) const {
        const std::shared_ptr<Map> map = Current();
        typename Map::const_accessor found;
        return map->find(found, csv) ? found->second : nullptr;
    }

    bool Contains(std::string_view csv) const { return Current()->count(csv) != 0; }

    // Stores `table` under `csv` unless that name is taken; true when it was stored.
    bool TryAdd(std::string_view csv, TablePtr table) {
        return Current()->emplace(std::string(csv), std::move(table));
    }

    void Clear() {
        std::shared_ptr<Map> map = std::make_shared<Map>();
        const std::unique_lock lock(m_MapMutex);
        m_Map.swap(map);
        // The old map is freed after the lock is released.
    }

private:
    struct NameCompare {
        using is_transparent = void;
        std::size_t hash(std::string_view name) const { return std::hash<std::string_view>{}(name); }
        bool equal(std::string_view left, std::string_view right) const { return left == right; }
    };
    // The standard allocator rather than the library's own, whose memory reuse the thread checker
    // cannot follow.
    using Map = tbb::concurrent_hash_map<std::string, TablePtr, NameCompare,
                                         std::allocator<std::pair<const std::string, TablePtr>>>;

    std::shared_ptr<Map> Current() const {
        const std::shared_lock lock(m_MapMutex);
        return m_Map;
    }

    mutable std::shared_mutex m_MapMutex;
    std::shared_ptr<Map> m_Map = std::make_shared<Map>();
};

}  // namespace GameDll
