#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/ComponentPhases.h"
#include "platform/scene/Object.h"
#include "platform/scene/Transform.h"

namespace engine {

class RectTransform;
class World;

// A node of the scene tree: name, active flag, layer, transform, parent and children (in sibling
// order, which is the draw order), components. Owned by
// the world (roots) or by its parent; everyone else holds Ref<SceneObject>. Main thread only.
// Destroy takes effect at the end of the frame.
class SceneObject final : public Object {
public:
    SceneObject(World& world, std::string name);
    ~SceneObject() override;

    World& GetWorld() const { return m_world; }
    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    bool ActiveSelf() const { return m_activeSelf; }
    bool ActiveInHierarchy() const { return m_activeInHierarchy; }
    // Activation runs Awake and OnEnable below, deactivation OnDisable and stops routines.
    void SetActive(bool active);

    int Layer() const { return m_layer; }
    void SetLayer(int layer) { m_layer = layer; }

    // Always present. A child of a RectTransform is a RectTransform: an object made below one
    // starts with a RectTransform of the default anchors, pivot and size at its anchors, and an
    // object moved below one (SetParent) becomes one, as by AddRectTransform. Anything else has a
    // plain Transform until AddRectTransform. A RectTransform stays one when its object moves out.
    Transform& GetTransform() const { return *m_transform; }
    // Null while the transform is a plain one.
    RectTransform* GetRectTransform() const;
    // Replaces a plain transform by a RectTransform with the same local position, rotation and
    // scale (default anchors, pivot and size), and so every plain transform below it; returns the
    // one there is when it already is one. A reference to a plain transform replaced is not valid
    // afterwards.
    RectTransform& AddRectTransform();

    SceneObject* Parent() const { return m_parent; }
    // Moves this object below `parent` (or to the roots when null), as the last sibling; the local
    // position, rotation and scale stay (Transform::SetParent can keep the world ones instead),
    // also when the move makes the transforms of this subtree RectTransforms. Refuses cycles.
    void SetParent(SceneObject* parent);
    // The position among the parent's children (or the world's roots).
    size_t SiblingIndex() const;
    // Moves this object to `index` among its siblings, clamped to the last place.
    void SetSiblingIndex(size_t index);
    size_t ChildCount() const { return m_children.size(); }
    SceneObject& Child(size_t index) const { return *m_children.at(index); }
    // A descendant by relative path ("Canvas/Mask"), inactive ones included; null when absent.
    SceneObject* Find(std::string_view path) const;
    // "Root/Child/Grandchild".
    std::string Path() const;

    template <class T, class... Args>
        requires std::derived_from<T, Component>
    T& AddComponent(Args&&... args) {
        return static_cast<T&>(
            AddComponent(std::make_unique<T>(std::forward<Args>(args)...), ComponentPhases::Of<T>()));
    }
    // A component of a registered type takes the frame phases its type defines; one of any other
    // type takes them all (ComponentPhases).
    Component& AddComponent(std::unique_ptr<Component> component);

    template <class T>
    T* GetComponent() const {
        for (const auto& component : m_components) {
            if (auto* typed = As<T>(*component); typed && !component->IsDestroyRequested()) {
                return typed;
            }
        }
        return nullptr;
    }

    // Pre-order search of this object and its descendants.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        std::vector<T*> found;
        CollectComponents(found, includeInactive, true);
        return found.empty() ? nullptr : found.front();
    }

    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> found;
        CollectComponents(found, includeInactive, false);
        return found;
    }

    size_t ComponentCount() const { return m_components.size(); }
    Component& ComponentAt(size_t index) const { return *m_components.at(index); }

    // Keeps this object's root across scene changes.
    void DontDestroyOnLoad();
    bool IsKeptAcrossScenes() const { return m_keepAcrossScenes; }

private:
    friend class World;

    // The component as a T, or null. For a final component type one comparison of type identities
    // gives dynamic_cast's answer (nothing derives from T) without its walk over the component's
    // bases, which costs a name comparison per base; ray casts look every object of a canvas over.
    template <class T>
    static T* As(Component& component) {
        if constexpr (std::is_final_v<T> && std::derived_from<T, Component>) {
            return typeid(component) == typeid(T) ? static_cast<T*>(&component) : nullptr;
        } else {
            return dynamic_cast<T*>(&component);
        }
    }

    template <class T>
    void CollectComponents(std::vector<T*>& found, bool includeInactive, bool firstOnly) const {
        if (!includeInactive && !m_activeInHierarchy) {
            return;
        }
        for (const auto& component : m_components) {
            if (auto* typed = As<T>(*component); typed && !component->IsDestroyRequested()) {
                found.push_back(typed);
                if (firstOnly) {
                    return;
                }
            }
        }
        for (const auto& child : m_children) {
            child->CollectComponents(found, includeInactive, firstOnly);
            if (firstOnly && !found.empty()) {
                return;
            }
        }
    }

    Component& AddComponent(std::unique_ptr<Component> component, ComponentPhases phases);
    // Gives an object just made below its parent a RectTransform when the parent has one.
    void ChooseTransformForParent();
    void UpdateHierarchyActivity(bool parentActive);
    void MarkSubtreeDestroyRequested();
    bool IsAncestorOf(const SceneObject& other) const;
    std::unique_ptr<SceneObject> DetachChild(SceneObject& child);
    std::vector<std::unique_ptr<SceneObject>>& Siblings() const;

    World& m_world;
    std::string m_name;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = false;
    bool m_keepAcrossScenes = false;
    int m_layer = 0;
    SceneObject* m_parent = nullptr;
    std::unique_ptr<Transform> m_transform;
    std::vector<std::unique_ptr<SceneObject>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
};

}  // namespace engine
