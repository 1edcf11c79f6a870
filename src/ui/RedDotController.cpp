/*
 * Finds or creates nodes by walking dotted keys from the root, and carries value changes upward
 * through two lists of node pointers. A node whose value changes puts its parent on m_dirtyNodes;
 * Update takes that list and recomputes its nodes, whose own parents then wait for the next
 * Update. A static initialiser registers Clear to run at a logic restart.
 */
#include "ui/RedDotController.h"

#include <memory>

#include <fmt/format.h>

#include "boot/BootServices.h"
#include "boot/UDebug.h"

namespace {

const bool g_clearedAtRestart = [] {
    BootServices::Instance().AddRestartTeardown(BootServices::RestartStage::GameState,
                                                [] { RedDotController::Instance().Clear(); });
    return true;
}();

}  // namespace

RedDotController& RedDotController::Instance() {
    static RedDotController instance;
    return instance;
}

RedDotController::RedDotController() : m_rootNode(std::make_unique<RedDotNode>(*this, "root")) {}

void RedDotController::AddListener(std::string_view nodeName, RedDotCallback onValueChange) {
    if (RedDotNode* node = GetNode(nodeName)) {
        node->AddListener(onValueChange);
        node->ChangeValue(0);
    }
}

void RedDotController::RemoveListener(std::string_view nodeName, const RedDotCallback& onValueChange) {
    if (RedDotNode* node = GetNode(nodeName)) {
        node->RemoveListener(onValueChange);
    }
}

void RedDotController::SetNodeValue(std::string_view nodeName, int32_t value) {
    if (UDebug::Passes(LogLevel::Info, LogTags::None)) {
        UDebug::Log(fmt::format("Set {} {}", nodeName, value));
    }
    if (RedDotNode* node = GetNode(nodeName)) {
        node->ChangeValue(value);
    }
}

int32_t RedDotController::GetNodeValue(std::string_view name) {
    const RedDotNode* node = GetNode(name);
    return node == nullptr ? 0 : node->Value();
}

void RedDotController::Update() {
    m_dirtyNodesToHandleInCurrentFrame.clear();
    // Swapping first lets the recomputed nodes append their parents to m_dirtyNodes without
    // disturbing the loop. After "a.b.c" is set to 3 in an otherwise empty tree, the first Update
    // gives 3 to "a.b", the second to "a" and the third to the root.
    m_dirtyNodesToHandleInCurrentFrame.swap(m_dirtyNodes);
    for (RedDotNode* node : m_dirtyNodesToHandleInCurrentFrame) {
        node->ChangeValueByChildren();
    }
}

void RedDotController::Clear() {
    // Both lists hold plain pointers into the tree, so they are emptied before the old nodes are
    // freed.
    m_dirtyNodes.clear();
    m_dirtyNodesToHandleInCurrentFrame.clear();
    m_rootNode = std::make_unique<RedDotNode>(*this, "root");
}

RedDotNode* RedDotController::GetNode(std::string_view key) {
    if (key.empty()) {
        UDebug::LogError("ParseKey Error: Key不能为空!");
        return nullptr;
    }
    RedDotNode* node = m_rootNode.get();
    size_t begin = 0;
    while (true) {
        const size_t end = key.find('.', begin);
        // For the last segment `end` is npos, and substr cuts the oversized count to the rest of
        // the key. A key ending in '.' leaves `begin` at key.size(), which substr accepts, giving
        // an empty last segment.
        const std::string_view segment = key.substr(begin, end - begin);
        RedDotNode* child = node->GetChild(segment);
        // A missing segment is created on the way, so even a read or a RemoveListener can grow the
        // tree.
        node = child != nullptr ? child
                                : &node->AddChild(std::make_unique<RedDotNode>(*this, std::string(segment)));
        if (end == std::string_view::npos) {
            return node;
        }
        begin = end + 1;
    }
}
