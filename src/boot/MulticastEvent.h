#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// A list of handlers that are all called, in the order they were added, when the event is raised.
// Raising an event without handlers does nothing. A handler added or removed while the event is
// being raised takes effect from the next raise. Main thread only.
template <class... Args>
class MulticastEvent {
public:
    using Handler = std::function<void(Args...)>;

    // Returns an id for Remove; an absent handler is not added and gives 0.
    uint64_t Add(Handler handler) {
        if (!handler) {
            return 0;
        }
        m_handlers.emplace_back(++m_nextId, std::move(handler));
        return m_nextId;
    }

    // Removing an unknown id, or removing twice, does nothing.
    void Remove(uint64_t id) {
        std::erase_if(m_handlers, [id](const auto& entry) { return entry.first == id; });
    }

    void Invoke(Args... args) const {
        const auto handlers = m_handlers;
        for (const auto& entry : handlers) {
            entry.second(args...);
        }
    }

    size_t Count() const { return m_handlers.size(); }

private:
    std::vector<std::pair<uint64_t, Handler>> m_handlers;
    uint64_t m_nextId = 0;
};
