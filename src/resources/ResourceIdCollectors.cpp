/*
 * Keeps a list of ids per window, keyed by instance id. Collect appends to it, while Return and
 * ReturnAll first take ids out and then call back, so a callback may safely change the map.
 */
#include "resources/ResourceIdCollectors.h"

#include <algorithm>

#include "boot/UDebug.h"

namespace {

bool IsAbsent(const engine::Object* wnd) {
    if (wnd == nullptr) {
        UDebug::LogError("wnd is null");
        return true;
    }
    return false;
}

}  // namespace

void ResourceIdCollectors::Collect(const engine::Object* wnd, std::int64_t id) {
    if (!IsAbsent(wnd)) {
        m_Collectors[wnd->GetInstanceID()].push_back(id);
    }
}

void ResourceIdCollectors::Return(const engine::Object* wnd, std::int64_t returnid,
                                  const ReturnCall& returnCall) {
    if (IsAbsent(wnd)) {
        return;
    }
    const auto list = m_Collectors.find(wnd->GetInstanceID());
    if (list == m_Collectors.end()) {
        return;
    }
    std::vector<std::int64_t>& ids = list->second;
    const auto held = std::find(ids.begin(), ids.end(), returnid);
    if (held == ids.end()) {
        return;
    }
    // Only the first match goes: returning 5 from 5, 7, 5 leaves 7, 5. Neither ids nor list may be
    // used once the emptied entry is erased below.
    ids.erase(held);
    if (ids.empty()) {
        m_Collectors.erase(list);
    }
    if (returnCall) {
        returnCall(returnid);
    }
}

void ResourceIdCollectors::ReturnAll(const engine::Object* wnd, const ReturnCall& returnCall) {
    if (IsAbsent(wnd)) {
        return;
    }
    const auto list = m_Collectors.find(wnd->GetInstanceID());
    if (list == m_Collectors.end()) {
        return;
    }
    // Moved into a local so the loop is unaffected by its calls: if one collects 9, that starts a
    // new list, which this loop does not visit.
    const std::vector<std::int64_t> ids = std::move(list->second);
    m_Collectors.erase(list);
    if (!returnCall) {
        return;
    }
    for (const std::int64_t id : ids) {
        returnCall(id);
    }
}

std::vector<std::int64_t> ResourceIdCollectors::Ids(const engine::Object& wnd) const {
    const auto list = m_Collectors.find(wnd.GetInstanceID());
    return list == m_Collectors.end() ? std::vector<std::int64_t>{} : list->second;
}
