#include "services/CounterManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "boot/UDebug.h"
#include "platform/scene/World.h"

namespace GameDll {

namespace {

constexpr int32_t kMostMilliseconds = std::numeric_limits<int32_t>::max();
constexpr int32_t kLeastMilliseconds = std::numeric_limits<int32_t>::min();

// Truncated toward zero, so fractions of a millisecond are dropped every frame; clamped because a
// frame longer than the range (or a NaN) has no defined conversion.
int32_t FrameMilliseconds(double seconds) {
    const double milliseconds = std::trunc(seconds * 1000.0);
    if (std::isnan(milliseconds)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(milliseconds, static_cast<double>(kLeastMilliseconds),
                                           static_cast<double>(kMostMilliseconds)));
}

// Saturates instead of overflowing, so a timer with an interval near the top of the range still
// reaches it.
int32_t AddMilliseconds(int32_t pastTime, int32_t elapsed) {
    const int64_t sum = static_cast<int64_t>(pastTime) + elapsed;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, kLeastMilliseconds, kMostMilliseconds));
}

// Adds the frame to the timer; true when the timer is due, its past time then starting from 0 again
// (what went beyond the interval is dropped). Kept out of the class so that it is inlined into the
// update loop.
bool Due(Counter& counter, int32_t elapsed) {
    counter.m_IntervalPastTime = AddMilliseconds(counter.m_IntervalPastTime, elapsed);
    if (counter.m_IntervalPastTime < counter.m_IntervalMMSeconds) {
        return false;
    }
    counter.m_IntervalPastTime = 0;
    return true;
}

}  // namespace

CounterManager& CounterManager::GetInstance() {
    static CounterManager instance;
    return instance;
}

int64_t CounterManager::AddCounter(int32_t intervalMMSec, int32_t count, std::function<void()> perCall) {
    Counter& counter = TakeCounter();
    counter.m_IntervalMMSeconds = intervalMMSec;
    counter.m_TotalCount = count;
    counter.m_PerCall = std::move(perCall);
    counter.m_Loop = count <= 0;
    m_CounterList.push_back(&counter);
    return counter.GetId();
}

void CounterManager::RemoveCounter(int64_t id) {
    const auto found = std::ranges::find_if(
        m_CounterList, [id](const Counter* counter) { return counter != nullptr && counter->GetId() == id; });
    if (found == m_CounterList.end()) {
        return;
    }
    Retire(static_cast<size_t>(found - m_CounterList.begin()));
    if (!m_Updating) {
        Settle();
    }
}

void CounterManager::Update() {
    if (m_CounterList.empty() || m_Updating) {
        return;
    }
    // Ends the update also when a callback throws: the scratch list is emptied and the timers
    // removed so far are settled.
    struct UpdateScope {
        explicit UpdateScope(CounterManager& manager) : m_Manager(manager) {
            m_Manager.m_Updating = true;
            m_Manager.m_CounterUpdateList.assign(m_Manager.m_CounterList.begin(),
                                                 m_Manager.m_CounterList.end());
        }
        ~UpdateScope() {
            m_Manager.m_CounterUpdateList.clear();
            m_Manager.m_Updating = false;
            m_Manager.Settle();
        }
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;

        CounterManager& m_Manager;
    };

    const int32_t elapsed = FrameMilliseconds(engine::World::Instance().GetTime().deltaTime());
    const UpdateScope scope(*this);
    for (size_t index = 0; index < m_CounterUpdateList.size(); ++index) {
        Counter* counter = m_CounterUpdateList[index];
        if (counter != nullptr && Due(*counter, elapsed)) {
            Fire(index);
        }
    }
}

void CounterManager::Destroy() {
    for (size_t index = 0; index < m_CounterList.size(); ++index) {
        if (m_CounterList[index] != nullptr) {
            Retire(index);
        }
    }
    if (!m_Updating) {
        Settle();
    }
    UDebug::Log("CounterManager Destroy", LogTags::None);
}

void CounterManager::Fire(size_t index) {
    Counter& counter = *m_CounterUpdateList[index];
    if (counter.m_PerCall) {
        counter.m_PerCall();
    }
    if (m_CounterUpdateList[index] == nullptr) {
        return;  // its callback removed it
    }
    // A looping timer counts on below 0; stopping at the bottom of the range keeps that defined.
    if (counter.m_TotalCount > std::numeric_limits<int32_t>::min()) {
        --counter.m_TotalCount;
    }
    if (counter.m_TotalCount <= 0 && !counter.m_Loop) {
        Retire(index);
    }
}

Counter& CounterManager::TakeCounter() {
    if (m_Free.empty()) {
        return m_Pool.emplace_back(Counter::CreateClass());
    }
    Counter& counter = *m_Free.back();
    m_Free.pop_back();
    counter.Init();
    return counter;
}

void CounterManager::Retire(size_t index) {
    m_Retired.push_back(std::exchange(m_CounterList[index], nullptr));
    if (index < m_CounterUpdateList.size()) {
        m_CounterUpdateList[index] = nullptr;
    }
}

void CounterManager::Settle() {
    if (m_Retired.empty()) {
        return;  // nothing removed, so no gaps in m_CounterList either
    }
    std::erase(m_CounterList, nullptr);
    while (!m_Retired.empty()) {
        Counter* counter = m_Retired.back();
        m_Retired.pop_back();
        m_Free.push_back(counter);
        // Destroyed last, with the lists consistent again: the destructors of its captures may
        // call back into the service.
        const std::function<void()> released = std::exchange(counter->m_PerCall, nullptr);
    }
}

}  // namespace GameDll
