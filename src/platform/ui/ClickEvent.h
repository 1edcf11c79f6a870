#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace engine {

// The listeners of a button's click, called in the order they were added. Main thread only.
class ClickEvent {
public:
    using Listener = std::function<void()>;

    // An empty listener is ignored.
    void AddListener(Listener listener);
    void RemoveAllListeners();
    size_t ListenerCount() const { return m_listeners.size(); }

    // Calls the listeners present when the call began. A listener may add or remove listeners (a
    // dialog's button that shows the next dialog); that takes effect from the next Invoke. An
    // exception from a listener propagates and the later listeners are not called.
    void Invoke() const;

private:
    std::vector<Listener> m_listeners;
};

}  // namespace engine
