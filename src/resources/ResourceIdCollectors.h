#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/scene/Object.h"

// The resource ids each window of the game holds, so that a closing window gives all of them back
// at once. A window is any engine object, told apart by its instance id, which no later object
// reuses: a window made where a freed one lived never sees the freed one's ids. A list keeps
// insertion order and may hold an id more than once; a list emptied by a return is forgotten, so
// the windows that were ever opened do not pile up.
//
// The calls a return makes may collect or return ids of the same window: the ids to give back are
// taken out of the list before the first call, and what the calls collect stays collected. An
// absent window is logged as the error "wnd is null". Main thread only.
class ResourceIdCollectors {
public:
    using ReturnCall = std::function<void(std::int64_t)>;

    void Collect(const engine::Object* wnd, std::int64_t id);
    // Removes the first `returnid` of the window's list and then calls `returnCall` (when present)
    // with it; nothing when the list does not hold it.
    void Return(const engine::Object* wnd, std::int64_t returnid, const ReturnCall& returnCall);
    // Empties the window's list and then calls `returnCall` (when present) for each of its ids, in
    // insertion order.
    void ReturnAll(const engine::Object* wnd, const ReturnCall& returnCall);

    // The ids the window holds, in insertion order.
    std::vector<std::int64_t> Ids(const engine::Object& wnd) const;
    // Windows that hold at least one id.
    std::size_t WindowCount() const { return m_Collectors.size(); }
    void Clear() { m_Collectors.clear(); }

private:
    std::map<std::int32_t, std::vector<std::int64_t>> m_Collectors;
};
