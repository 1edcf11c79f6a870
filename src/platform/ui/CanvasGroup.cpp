/*
 * Combines the settings of the enabled groups from an object up to the top of its tree. The three
 * queries share the walk in ForEachGroup and differ only in how they fold a group into the result,
 * starting from the value that holds when there is no group.
 */
#include "platform/ui/CanvasGroup.h"

#include <algorithm>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"

KEEL_COMPONENT(engine::CanvasGroup, alpha, interactable, blocksRaycasts, ignoreParentGroups);

namespace engine {
namespace {

// Calls `visit` with each enabled group that applies to `object`, nearest first.
template <class Visit>
void ForEachGroup(const SceneObject& object, const Visit& visit) {
    for (const SceneObject* node = &object; node != nullptr; node = node->Parent()) {
        const CanvasGroup* group = node->GetComponent<CanvasGroup>();
        // A disabled group is passed over entirely: its ignoreParentGroups does not end the walk
        // either.
        if (group == nullptr || !group->IsEnabled()) {
            continue;
        }
        visit(*group);
        if (group->ignoreParentGroups) {
            return;
        }
    }
}

}  // namespace

float CanvasGroup::EffectiveAlpha(const SceneObject& object) {
    float product = 1.0f;
    // Clamping comes before multiplying, so alphas of 2 and 0.5 give 0.5, not 1.
    ForEachGroup(object,
                 [&product](const CanvasGroup& group) { product *= std::clamp(group.alpha, 0.0f, 1.0f); });
    return product;
}

bool CanvasGroup::BlocksRaycasts(const SceneObject& object) {
    bool blocks = true;
    ForEachGroup(object, [&blocks](const CanvasGroup& group) { blocks = blocks && group.blocksRaycasts; });
    return blocks;
}

bool CanvasGroup::Interactable(const SceneObject& object) {
    bool interactable = true;
    ForEachGroup(object, [&interactable](const CanvasGroup& group) {
        interactable = interactable && group.interactable;
    });
    return interactable;
}

}  // namespace engine
