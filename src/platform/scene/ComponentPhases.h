#pragma once

#include <concepts>

namespace engine {

class Component;

// Which of the per-frame methods (FixedUpdate, Update, LateUpdate) a component type defines, so
// that the frame loop walks only the components that take part in a phase. Read from the type
// itself by Of<T>(), never declared by hand: a method counts as defined unless the name found in T
// is Component's own empty one. Anything that cannot be told apart (an override T keeps protected
// or private, a hiding overload) counts as defined, so an override is never skipped; calling the
// empty default costs a call and nothing else. All() is for components whose type is unknown.
struct ComponentPhases {
    bool fixedUpdate = true;
    bool update = true;
    bool lateUpdate = true;

    static constexpr ComponentPhases All() { return {}; }
    bool operator==(const ComponentPhases&) const = default;

    // A friend of Component, so Component's own protected methods can be named through T here,
    // while an override T declares non-public cannot, and reads as defined.
    template <class T>
        requires std::derived_from<T, Component>
    static constexpr ComponentPhases Of() {
        using Hook = void (Component::*)();
        return {.fixedUpdate = !requires { { &T::FixedUpdate } -> std::same_as<Hook>; },
                .update = !requires { { &T::Update } -> std::same_as<Hook>; },
                .lateUpdate = !requires { { &T::LateUpdate } -> std::same_as<Hook>; }};
    }
};

}  // namespace engine
