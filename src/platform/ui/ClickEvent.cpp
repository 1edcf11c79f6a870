#include "platform/ui/ClickEvent.h"

namespace engine {

void ClickEvent::AddListener(Listener listener) {
    if (listener) {
        m_listeners.push_back(std::move(listener));
    }
}

void ClickEvent::RemoveAllListeners() {
    m_listeners.clear();
}

void ClickEvent::Invoke() const {
    // A copy, so that listeners changing the list neither invalidate this loop nor destroy the
    // listener that is running.
    const std::vector<Listener> listeners = m_listeners;
    for (const Listener& listener : listeners) {
        listener();
    }
}

}  // namespace engine
