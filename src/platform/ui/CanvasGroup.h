#pragma once

#include "platform/scene/Component.h"

namespace engine {

class SceneObject;

// Settings for a whole subtree of a canvas. The groups from an object up to its canvas combine:
// their alphas multiply, and any of them that does not block ray casts (or is not interactable)
// makes the object so. A group with ignoreParentGroups stops the walk: the groups above it do not
// count. Main thread only.
class CanvasGroup final : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // The product of the alphas of the enabled groups at and above `object`.
    static float EffectiveAlpha(const SceneObject& object);
    // False when an enabled group at or above `object` does not block ray casts.
    static bool BlocksRaycasts(const SceneObject& object);
    static bool Interactable(const SceneObject& object);
};

}  // namespace engine
