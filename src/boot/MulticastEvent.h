#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A list of handlers that are all called, in the order they were added, when the event is raised.
// Raising an event without handlers does nothing. A handler added or removed while the event is
// being raised takes effect from the next raise. An event destroyed by one of its handlers (the
// hub dropped at a logic restart) calls no further handler of that raise. Main thread only.
template <class... Args>
class MulticastEvent {
public:
    using Handler = std::function<void(Args...)>;

    MulticastEvent() = default;
    MulticastEvent(const MulticastEvent&) = delete;
    MulticastEvent& operator=(const MulticastEvent&) = delete;
    ~MulticastEvent() { *m_alive = false; }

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
        const std::shared_ptr<const bool> alive = m_alive;
        for (const auto& entry : handlers) {
            if (!*alive) {
                return;
            }
            entry.second(args...);
        }
    }

    size_t Count() const { return m_handlers.size(); }

private:
    std::vector<std::pair<uint64_t, Handler>> m_handlers;
    uint64_t m_nextId = 0;
    // Outlives the event in the raises running when it is destroyed.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
