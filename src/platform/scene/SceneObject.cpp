/*
 * Keeps a tree of objects consistent while they are switched, moved, reordered and given
 * components. A parent owns its children and the world owns the roots, so each move hands a
 * unique_ptr from one list to another. Two things flow down from a parent: its activity, which the
 * components are told about, and the use of a RectTransform. Destruction is only marked here, and
 * path searches skip marked objects.
 */
#include "platform/scene/SceneObject.h"

#include <algorithm>
#include <stdexcept>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/World.h"

namespace engine {

SceneObject::SceneObject(World& world, std::string name)
    : m_world(world), m_name(std::move(name)), m_transform(std::make_unique<Transform>(*this)) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetActive(bool active) {
    if (m_activeSelf == active) {
        return;
    }
    m_activeSelf = active;
    UpdateHierarchyActivity(m_parent == nullptr ? true : m_parent->m_activeInHierarchy);
}

void SceneObject::UpdateHierarchyActivity(bool parentActive) {
    const bool active = parentActive && m_activeSelf;
    // Children depend on this result and their own flags only, so an unchanged result ends the
    // walk. Switching on a child below an inactive parent gives false && true, still false, and
    // calls nothing.
    if (active == m_activeInHierarchy) {
        return;
    }
    m_activeInHierarchy = active;
    // Callbacks below may add components or children, or flip this object again: index the
    // vectors afresh and follow the current state, not the one we started with.
    for (size_t i = 0; i < m_components.size(); ++i) {
        Component& component = *m_components[i];
        if (!m_activeInHierarchy) {
            component.StopAllRoutines();
        }
        component.RefreshActivity();
    }
    for (size_t i = 0; i < m_children.size(); ++i) {
        m_children[i]->UpdateHierarchyActivity(m_activeInHierarchy);
    }
}

void SceneObject::SetParent(SceneObject* parent) {
    if (parent == m_parent) {
        return;
    }
    // Checked before anything is detached, so a refused move leaves the tree as it was.
    if (parent == this || (parent != nullptr && IsAncestorOf(*parent))) {
        throw std::invalid_argument("SceneObject '" + m_name + "' cannot be moved below itself");
    }
    // `self` is the only owner until the new list takes it; without it the object would be
    // destroyed on leaving the old one.
    std::unique_ptr<SceneObject> self = m_parent ? m_parent->DetachChild(*this) : m_world.DetachRoot(*this);
    m_parent = parent;
    if (parent != nullptr) {
        parent->m_children.push_back(std::move(self));
    } else {
        m_world.AdoptRoot(std::move(self));
    }
    if (parent != nullptr && parent->GetRectTransform() != nullptr) {
        AddRectTransform();
    }
    m_transform->MarkDirty();
    UpdateHierarchyActivity(parent == nullptr ? true : parent->m_activeInHierarchy);
}

// Discards the current transform with its values, unlike AddRectTransform, so it suits only an
// object that has not been placed yet.
void SceneObject::ChooseTransformForParent() {
    if (m_parent != nullptr && m_parent->GetRectTransform() != nullptr) {
        m_transform = std::make_unique<RectTransform>(*this);
    }
}

RectTransform* SceneObject::GetRectTransform() const {
    return m_transform->IsRect() ? static_cast<RectTransform*>(m_transform.get()) : nullptr;
}

RectTransform& SceneObject::AddRectTransform() {
    if (RectTransform* existing = GetRectTransform()) {
        return *existing;
    }
    auto rect = std::make_unique<RectTransform>(*this);
    rect->CopyLocalValues(*m_transform);
    // The old Transform is destroyed here, so references to it taken earlier become invalid.
    m_transform = std::move(rect);
    // The children's parent rectangle was none and is this one now.
    for (const auto& child : m_children) {
        // A child that is a rect already only has to be recalculated; any other is converted,
        // which carries the change on to its own children.
        if (child->GetRectTransform() != nullptr) {
            child->m_transform->MarkDirty();
        } else {
            child->AddRectTransform();
        }
    }
    return *GetRectTransform();
}

std::vector<std::unique_ptr<SceneObject>>& SceneObject::Siblings() const {
    return m_parent != nullptr ? m_parent->m_children : m_world.m_roots;
}

size_t SceneObject::SiblingIndex() const {
    const auto& siblings = Siblings();
    const auto found =
        std::find_if(siblings.begin(), siblings.end(), [this](const auto& sibling) { return sibling.get() == this; });
    return static_cast<size_t>(found - siblings.begin());
}

void SceneObject::SetSiblingIndex(size_t index) {
    auto& siblings = Siblings();
    const size_t from = SiblingIndex();
    // The object itself is in the list, so the size is at least 1 and the subtraction cannot wrap.
    // An index past the end means the last place.
    const size_t to = std::min(index, siblings.size() - 1);
    if (from < to) {
        // Shifts the objects in between by one and keeps their order: moving A in [A, B, C, D] to
        // 2 gives [B, C, A, D], and moving D to 1 gives [A, D, B, C].
        std::rotate(siblings.begin() + from, siblings.begin() + from + 1, siblings.begin() + to + 1);
    } else if (to < from) {
        std::rotate(siblings.begin() + to, siblings.begin() + from, siblings.begin() + from + 1);
    }
}

bool SceneObject::IsAncestorOf(const SceneObject& other) const {
    for (const SceneObject* node = other.m_parent; node != nullptr; node = node->m_parent) {
        if (node == this) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<SceneObject> SceneObject::DetachChild(SceneObject& child) {
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() == &child) {
            // Moved out before the erase, which would otherwise destroy the child.
            std::unique_ptr<SceneObject> detached = std::move(*it);
            m_children.erase(it);
            return detached;
        }
    }
    throw std::logic_error("SceneObject '" + child.m_name + "' is not a child of '" + m_name + "'");
}

// Takes the first child with a matching name at each level and does not go back to try a second
// one. An empty path gives null, not this object.
SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* node = this;
    while (!path.empty() && node != nullptr) {
        const size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const SceneObject* next = nullptr;
        for (const auto& child : node->m_children) {
            if (child->m_name == name && !child->IsDestroyRequested()) {
                next = child.get();
                break;
            }
        }
        node = next;
    }
    return const_cast<SceneObject*>(node == this ? nullptr : node);
}

std::string SceneObject::Path() const {
    return m_parent == nullptr ? m_name : m_parent->Path() + "/" + m_name;
}

Component& SceneObject::AddComponent(std::unique_ptr<Component> component) {
    if (!component) {
        throw std::invalid_argument("SceneObject '" + m_name + "': cannot add an absent component");
    }
    // Bound before the move: only the ownership moves, so the reference stays valid for the
    // lookup. A type that is not registered takes part in all phases.
    const Component& added = *component;
    const ComponentRegistry::Type* type = ComponentRegistry::Instance().Find(typeid(added));
    return AddComponent(std::move(component), type == nullptr ? ComponentPhases::All() : type->phases);
}

Component& SceneObject::AddComponent(std::unique_ptr<Component> component, ComponentPhases phases) {
    Component& added = *component;
    // Owner and list are set before the world and RefreshActivity see the component, so it is
    // already attached when they use it.
    added.m_owner = this;
    m_components.push_back(std::move(component));
    m_world.RegisterComponent(added, phases);
    added.RefreshActivity();
    return added;
}

void SceneObject::DontDestroyOnLoad() {
    SceneObject* root = this;
    while (root->m_parent != nullptr) {
        root = root->m_parent;
    }
    // Set on the topmost ancestor, since scenes are unloaded by root; everything else below that
    // root stays too.
    root->m_keepAcrossScenes = true;
}

// Marks the whole subtree, components included, and frees nothing, so pointers into it stay valid
// after this call.
void SceneObject::MarkSubtreeDestroyRequested() {
    MarkDestroyRequested();
    for (const auto& component : m_components) {
        component->MarkDestroyed();
    }
    for (const auto& child : m_children) {
        child->MarkSubtreeDestroyRequested();
    }
}

}  // namespace engine
