#pragma once

#include <unordered_map>

namespace GameDll {

// A map from a first key to an inner map from a second key to a value, offered to the game
// modules. It is that outer map, with every operation of it; operator[] creates and stores an
// empty inner map for a first key it does not hold, as the outer map's operator[] does. Not safe
// for concurrent use.
template <typename Key1, typename Key2, typename Value>
class MultiKeyDictionary : public std::unordered_map<Key1, std::unordered_map<Key2, Value>> {
public:
    using std::unordered_map<Key1, std::unordered_map<Key2, Value>>::unordered_map;

    // True only when an inner map exists for `key1` and holds `key2`; creates nothing.
    bool ContainsKey(const Key1& key1, const Key2& key2) const {
        const auto inner = this->find(key1);
        return inner != this->end() && inner->second.contains(key2);
    }
};

}  // namespace GameDll
