/*
 * ChangeValue stores a value, tells the listeners and marks the parent with the controller, which
 * later calls ChangeValueByChildren on that parent. A value set directly on a node with children
 * therefore lasts only until its next recompute. Children sit in a map for lookup and in a list
 * for summing, and AddChild has to fill both.
 */
#include "ui/RedDotNode.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "boot/UDebug.h"
#include "ui/RedDotController.h"
#include "ui/SaturateToInt32.h"

RedDotNode::RedDotNode(RedDotController& controller, std::string name)
    : m_controller(controller), m_name(std::move(name)) {}

void RedDotNode::ChangeValue(int32_t newValue) {
    const int32_t oldValue = m_value;
    // Stored before the listeners run, so one that reads Value() sees the new number.
    m_value = newValue;
    if (newValue == oldValue && !HasChild()) {
        return;
    }
    // A listener may add or remove listeners of this node (a view that closes its screen).
    const std::vector<RedDotCallback> listeners = m_onValueChange;
    for (const RedDotCallback& listener : listeners) {
        listener(newValue);
    }
    if (m_parent != nullptr) {
        m_parent->SetDirty();
    }
}

void RedDotNode::ChangeValueByChildren() {
    ChangeValue(ComputeValueByChild());
}

RedDotNode* RedDotNode::GetChild(std::string_view childName) const {
    const auto found = m_children.find(childName);
    return found == m_children.end() ? nullptr : found->second.get();
}

RedDotNode& RedDotNode::AddChild(std::unique_ptr<RedDotNode> child) {
    RedDotNode& added = *child;
    // try_emplace leaves `child` unmoved when the name is taken, so `added` is still alive for the
    // message.
    if (!m_children.try_emplace(added.m_name, std::move(child)).second) {
        throw std::invalid_argument("red-dot node " + m_name + " already has a child " + added.m_name);
    }
    added.m_parent = this;
    m_childValues.push_back(&added);
    return added;
}

void RedDotNode::RemoveListener(const RedDotCallback& callback) {
    const auto found = std::find(m_onValueChange.rbegin(), m_onValueChange.rend(), callback);
    if (found != m_onValueChange.rend()) {
        // The base() of a reverse iterator points one past its element, so the iterator is
        // advanced once to erase the element itself. With A, B, A stored, removing A erases the
        // last one and leaves A, B.
        m_onValueChange.erase(std::next(found).base());
    }
}

int32_t RedDotNode::ComputeValueByChild() const {
    if (!HasChild()) {
        return 0;
    }
    int64_t sum = 0;
    for (const RedDotNode* child : m_childValues) {
        sum += child->m_value;
    }
    // Two children of 2000000000 sum to 4000000000, which becomes 2147483647.
    const int32_t value = SaturateToInt32(sum);
    if (UDebug::Passes(LogLevel::Info, LogTags::None)) {
        UDebug::Log(fmt::format("{}{}", m_name, value));
    }
    return value;
}

void RedDotNode::SetDirty() {
    m_controller.SetDirty(*this);
}
