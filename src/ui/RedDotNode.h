#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/RedDotCallback.h"

class RedDotController;

// One node of the red-dot tree: a key segment, its children by name and a badge count with the
// listeners that hear it change. A leaf's value is what the game sets; a node with children takes
// the sum of theirs when its controller recomputes it. Owned by its parent (the root by its
// controller); nodes are never removed. Main thread only.
class RedDotNode {
public:
    RedDotNode(RedDotController& controller, std::string name);
    RedDotNode(const RedDotNode&) = delete;
    RedDotNode& operator=(const RedDotNode&) = delete;

    const std::string& Name() const { return m_name; }
    RedDotNode* Parent() const { return m_parent; }
    int32_t Value() const { return m_value; }
    bool HasChild() const { return !m_children.empty(); }

    // Stores the value; unless a leaf's value stayed the same, calls the listeners in the order
    // added and marks the parent for recomputing. A node with children therefore reports every call.
    void ChangeValue(int32_t newValue);
    // ChangeValue with the sum of the children's values, summed in 64 bits and saturated to 32.
    void ChangeValueByChildren();

    RedDotNode* GetChild(std::string_view childName) const;
    // Makes this node the child's parent and keeps it under its name; returns it. Throws
    // std::invalid_argument when a child of that name exists (the new one is then freed).
    RedDotNode& AddChild(std::unique_ptr<RedDotNode> child);

    // Duplicates are kept and each is called.
    void AddListener(RedDotCallback callback) { m_onValueChange.push_back(callback); }
    // Removes the most recently added callback equal to `callback`; nothing when there is none.
    void RemoveListener(const RedDotCallback& callback);
    size_t ListenerCount() const { return m_onValueChange.size(); }

private:
    int32_t ComputeValueByChild() const;
    void SetDirty();

    RedDotController& m_controller;
    std::string m_name;
    RedDotNode* m_parent = nullptr;
    std::map<std::string, std::unique_ptr<RedDotNode>, std::less<>> m_children;
    // The same children in a flat list: a parent is summed once per changed child, so the sum
    // walks a vector rather than the map's nodes.
    std::vector<const RedDotNode*> m_childValues;
    int32_t m_value = 0;
    std::vector<RedDotCallback> m_onValueChange;
};
