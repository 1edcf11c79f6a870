#pragma once

#include <cstdint>

// One listener of a red-dot node: a target object and the function called on it with the node's
// new value. Two callbacks are equal when both the target and the function are the same, so a view
// can remove exactly what it added; a plain std::function could not be compared. The target is
// not owned: whoever adds a callback removes it before the target goes away.
class RedDotCallback {
public:
    using Thunk = void (*)(void* target, int32_t value);

    // The member function Method of `target`.
    template <auto Method, class T>
    static RedDotCallback Bind(T& target) {
        return RedDotCallback(&target,
                              [](void* object, int32_t value) { (static_cast<T*>(object)->*Method)(value); });
    }

    void operator()(int32_t value) const { m_thunk(m_target, value); }
    friend bool operator==(const RedDotCallback&, const RedDotCallback&) = default;

private:
    RedDotCallback(void* target, Thunk thunk) : m_target(target), m_thunk(thunk) {}

    void* m_target;
    Thunk m_thunk;
};
