#pragma once

#include <concepts>
#include <cstddef>
#include <memory>

#include "platform/scene/Object.h"

namespace engine {

// A weak handle to a scene object or component. It reads as absent once its target has been
// freed (Destroy takes effect at the end of the frame). Main thread only.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : m_target(target), m_lifeline(target ? target->GetLifeline() : nullptr) {}
    Ref(T& target) : Ref(&target) {}

    template <class U>
        requires std::convertible_to<U*, T*>
    Ref(const Ref<U>& other) : m_target(other.Get()), m_lifeline(m_target ? m_target->GetLifeline() : nullptr) {}

    T* Get() const { return m_lifeline && m_lifeline->alive ? m_target : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

private:
    T* m_target = nullptr;
    std::shared_ptr<const Lifeline> m_lifeline;
};

}  // namespace engine
