#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/RedDotCallback.h"
#include "ui/RedDotNode.h"

// The tree of notification badges, addressed by dotted keys ("bag.weapons"). The game sets the
// values of leaves; Update, called once per frame, recomputes each node whose children changed
// from their sum, so a change climbs one level per Update. A node marked k times since the last
// Update is recomputed k times and its listeners hear k calls.
//
// Keys are split at every '.', empty segments included ("a..b" has three); segments compare
// exactly; "root" names a child of the root. An empty key is logged as an error and gives no node.
// Listeners run synchronously inside AddListener, SetNodeValue and Update. A logic restart clears
// the single instance (BootServices' GameState stage), so the restarted game starts from an empty
// tree. Main thread only.
class RedDotController {
public:
    // The single instance, made on first use.
    static RedDotController& Instance();

    // A tree of its own (tests, tools); the game uses Instance().
    RedDotController();
    RedDotController(const RedDotController&) = delete;
    RedDotController& operator=(const RedDotController&) = delete;

    // Adds the callback to the node's listeners, then sets the node's value to 0 through
    // ChangeValue(0): a value set before is lost, and the callbacks hear 0 unless the node is a leaf
    // that already held 0.
    void AddListener(std::string_view nodeName, RedDotCallback onValueChange);
    // Removes the most recently added equal callback; the node stays.
    void RemoveListener(std::string_view nodeName, const RedDotCallback& onValueChange);
    void SetNodeValue(std::string_view nodeName, int32_t value);
    // Creates the node (value 0) when needed; 0 for an empty key.
    int32_t GetNodeValue(std::string_view name);
    void Update();
    // Drops every node, listener and pending recompute; the controller stays usable. Not from a
    // listener.
    void Clear();

    const RedDotNode& Root() const { return *m_rootNode; }

private:
    friend class RedDotNode;

    RedDotNode* GetNode(std::string_view key);
    void SetDirty(RedDotNode& node) { m_dirtyNodes.push_back(&node); }

    std::vector<RedDotNode*> m_dirtyNodes;
    std::vector<RedDotNode*> m_dirtyNodesToHandleInCurrentFrame;
    std::unique_ptr<RedDotNode> m_rootNode;
};
